// Fetching, SQLGetData, the catalog calls and the diagnostics of the repeater statement.
#include <array>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "framework/SqlTypes.h"
#include "framework/handles/Connection.h"
#include "framework/handles/Environment.h"
#include "framework/text/CatalogIdentifier.h"
#include "framework/text/TextEncoding.h"
#include "framework/text/TextUtil.h"
#include "framework/trace/TraceValueNames.h"
#include "repeater/ODBCRepeaterConnection.h"
#include "repeater/ODBCRepeaterStatement.h"
#include "repeater/PsqlOdbcSearchPattern.h"
#include "repeater/RepeaterLock.h"

namespace tarnwell {

namespace {

// A name argument for a wide catalog entry point: read within its length (or to its NUL), whole.
class WideName {
 public:
  // A null name stays null with length 0, so the driver sees no argument. Otherwise makeString
  // reads the UTF-8 text within its length or to its NUL, and the text is converted to UTF-16 and
  // owned here, so the pointer from get() lives as long as this object. For example, "abc" with
  // length 3 is held as u"abc".
  WideName(const SQLCHAR* name, SQLSMALLINT length) : present_(name != nullptr) {
    if (present_) text_ = utf8ToU16String(makeString(name, length));
  }
  // The pointer is not const because the wide ODBC entry points take SQLWCHAR*, not const
  // SQLWCHAR*.
  [[nodiscard]] SQLWCHAR* get() noexcept { return present_ ? reinterpret_cast<SQLWCHAR*>(text_.data()) : nullptr; }
  // std::u16string keeps a NUL after its text, so the converted name can always go to the driver
  // as SQL_NTS, whatever length the client gave.
  [[nodiscard]] SQLSMALLINT length() const noexcept { return present_ ? SQL_NTS : 0; }

 private:
  bool present_;
  std::u16string text_;
};

// The name arguments of a narrow catalog entry point in the driver's characters: as the client gave
// them where those are UTF-8, each converted (to its NUL or within its length) where they are not.
class DriverNames {
 public:
  // A name argument as an ODBC narrow call takes it: a pointer plus a length that may be SQL_NTS.
  struct Name {
    const SQLCHAR* text;
    SQLSMALLINT length;
  };
  // When the driver's code page is UTF-8, the names are kept as given and nothing is copied.
  // Otherwise converted_ is sized once, before the loop, so the c_str() pointers stored in names_
  // never move. Null names keep their null pointer and their length. The loop stops at the first
  // failed conversion, and callers must check failed() before using any name.
  DriverNames(CodePage driverCodePage, std::initializer_list<Name> names) : names_(names) {
    if (isUtf8CodePage(driverCodePage)) return;
    converted_.resize(names_.size());
    for (std::size_t i = 0; i < names_.size() && !failed_; ++i) {
      if (names_[i].text == nullptr) continue;
      // On failure the conversion fills fault_, and failed_ ends the loop after this name.
      failed_ = !utf8ToDriverText(makeString(names_[i].text, names_[i].length), driverCodePage, converted_[i], fault_);
      // The name now points at its converted copy, which is NUL-terminated, so the length becomes
      // SQL_NTS.
      names_[i] = Name{reinterpret_cast<const SQLCHAR*>(converted_[i].c_str()), SQL_NTS};
    }
  }
  // The narrow ODBC signatures take non-const SQLCHAR*, hence the const_cast on the stored
  // pointer.
  [[nodiscard]] SQLCHAR* text(std::size_t i) const noexcept { return const_cast<SQLCHAR*>(names_[i].text); }
  [[nodiscard]] SQLSMALLINT length(std::size_t i) const noexcept { return names_[i].length; }
  [[nodiscard]] bool failed() const noexcept { return failed_; }
  [[nodiscard]] const TextFault& fault() const noexcept { return fault_; }

 private:
  // Starts as the given names; each converted entry is replaced with a pointer into converted_.
  std::vector<Name> names_;
  // One slot per name, null names included, so index i always matches names_[i].
  std::vector<std::string> converted_;
  TextFault fault_;
  bool failed_ = false;
};

// A catalog call's arguments as the driver must read them to mean what the client meant: written
// over for psqlODBC where the database is PostgreSQL, as the client gave them elsewhere. With the
// statement's SQL_ATTR_METADATA_ID on (`identifiers`), which psqlODBC follows only so far as to
// compare every name whole, each is read as an identifier here (CatalogIdentifier.h: its quotes
// and letter case, an unquoted one in lower case as the server folds it); one that reads as no name
// at all goes as given, since psqlODBC would take an empty one for none and list every table.
// Without it, the search patterns are written in psqlODBC's reading (PsqlOdbcSearchPattern.h) and
// the names go as given.
class CatalogArguments {
 public:
  using Name = DriverNames::Name;
  struct Argument {
    Name name;
    bool pattern;
  };
  // An argument goes through untouched when the database is not PostgreSQL, when it is a plain
  // name and SQL_ATTR_METADATA_ID is off, or when it is null. Every other argument is rewritten
  // into written_, and names_ points at the rewritten copy with SQL_NTS. With identifiers on, an
  // unquoted MyTable is sent as mytable.
  CatalogArguments(bool psqlOdbc, bool identifiers, std::initializer_list<Argument> arguments) {
    // Reserving one slot per argument is an upper bound, since only rewritten arguments are
    // pushed; no later push_back can move the strings that names_ already points at.
    written_.reserve(arguments.size());
    for (const Argument& a : arguments) {
      if (!psqlOdbc || (!a.pattern && !identifiers) || a.name.text == nullptr) {
        names_.push_back(a.name);
        continue;
      }
      std::string given = makeString(a.name.text, a.name.length);
      if (identifiers) {
        std::string name = readCatalogIdentifier(given, UnquotedNameCase::Lower).name;
        // An identifier that reads as empty falls back to the client's own text, so the driver
        // never receives an empty name the repeater made up.
        written_.push_back(name.empty() ? std::move(given) : std::move(name));
      } else {
        written_.push_back(psqlOdbcSearchPattern(given));
      }
      names_.push_back({reinterpret_cast<const SQLCHAR*>(written_.back().c_str()), SQL_NTS});
    }
  }
  // A copy would point its names_ into the source's written_ strings, so copying is deleted.
  CatalogArguments(const CatalogArguments&) = delete;
  CatalogArguments& operator=(const CatalogArguments&) = delete;
  [[nodiscard]] const Name& operator[](std::size_t i) const noexcept { return names_[i]; }

 private:
  std::vector<Name> names_;
  std::vector<std::string> written_;  // reserved whole: the names point into it
};

}  // namespace

// Drops the partial SQLGetData state, so the next getData call after a fetch starts at the
// beginning of its column.
void ODBCRepeaterStatement::resetRowState() noexcept { getDataReader_.reset(); }

// The order matters: the driver's records are taken into diagnostics_ before the transaction's
// afterFailure reads them.
void ODBCRepeaterStatement::afterFetchFailure() {
  owner_->readOnlyTransaction().forgetState();
  takeDriverRecords();
  owner_->transaction().afterFailure(diagnostics_);
}

// Prepares the statement for a new result. Clearing defaultColumnsResolved_ makes the next fetch
// look again at the new result's column types for SQL_C_DEFAULT bindings.
void ODBCRepeaterStatement::startResult() noexcept {
  resetRowState();
  arrayRowCount_.reset();
  dropRowResults();
  rowResultClosed_ = false;
  defaultColumnsResolved_ = false;
}

// Each binding in SQL_C_DEFAULT is looked at against the current result. If its column's concise
// type is text, the binding gets a shadow in the client's default C type: the driver writes
// SQL_C_CHAR into the shadow, and the text is converted for the client after the fetch. Any other
// column is bound straight to the client's buffers, and an earlier shadow is dropped. The flag is
// set before the loop, so an early failing return still counts the columns as resolved.
SQLRETURN ODBCRepeaterStatement::resolveDefaultColumns() {
  defaultColumnsResolved_ = true;
  const AdaptedDriverFunctions& f = functions();
  // With no SQLBindCol in the driver, nothing can be bound, and resolution reports success.
  if (f.SQLBindCol == nullptr) return SQL_SUCCESS;
  for (auto& [number, b] : columnBindings_) {
    if (b.cType != SQL_C_DEFAULT) continue;
    SQLLEN type = 0;
    // If the attribute call fails, the type stays unknown and the column is bound as SQL_C_DEFAULT
    // without a shadow.
    const bool known = succeeded(adaptedColAttribute(number, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &type));
    const std::optional<ClientText> form =
        known && isTextType(static_cast<SQLSMALLINT>(type))
            ? shadowFormOf(owner_->getDefaultCType(static_cast<SQLSMALLINT>(type)), 0)
            : std::nullopt;
    SQLRETURN rc;
    if (form) {
      b.shadow = std::make_unique<ColumnShadow>(*form, b.value, b.bufferLength, b.indicator);
      (void)b.shadow->arrange(rowLayout());
      rc = f.SQLBindCol(driverStatement_, number, SQL_C_CHAR, b.shadow->driverValue(), b.shadow->driverLength(),
                        b.shadow->driverIndicator());
    } else {
      b.shadow.reset();
      rc = f.SQLBindCol(driverStatement_, number, SQL_C_DEFAULT, b.value, b.bufferLength, b.indicator);
    }
    if (!succeeded(rc)) return rc;
  }
  return SQL_SUCCESS;
}

// ---- fetching -----------------------------------------------------------------------------------

SQLRETURN ODBCRepeaterStatement::prepareShadowedColumns() {
  // Nothing to prepare unless some column is bound through a shadow.
  if (!shadowedColumnsBound_) return SQL_SUCCESS;
  // SQL_C_DEFAULT columns are resolved here, at the first fetch after startResult, because only
  // then does the result exist.
  if (defaultColumnsBound_ && !defaultColumnsResolved_) {
    if (const SQLRETURN rc = resolveDefaultColumns(); !succeeded(rc)) return rc;
  }
  const BoundArrayLayout layout = rowLayout();
  const AdaptedDriverFunctions& f = functions();
  for (auto& [number, b] : columnBindings_) {
    if (!b.shadow) continue;
    // The driver is rebound to the shadow only when arrange returns true for the current layout;
    // otherwise its earlier binding stands.
    if (b.shadow->arrange(layout) && f.SQLBindCol != nullptr) {
      const SQLRETURN rc = f.SQLBindCol(driverStatement_, number, SQL_C_CHAR, b.shadow->driverValue(),
                                        b.shadow->driverLength(), b.shadow->driverIndicator());
      if (!succeeded(rc)) return rc;
    }
    // Rows left from the previous fetch are cleared, so deliver() after this fetch sees only rows
    // the driver just wrote.
    b.shadow->clearRows();
  }
  return SQL_SUCCESS;
}

// After a fetch that succeeded, each shadow converts its text into the client's buffers in the
// driver's code page. If any column is cut and the driver said SQL_SUCCESS, one 01004 record is
// posted and SQL_SUCCESS_WITH_INFO is returned. A result that was already SQL_SUCCESS_WITH_INFO is
// returned without the extra record.
SQLRETURN ODBCRepeaterStatement::deliverShadowedColumns(SQLRETURN rc) {
  if (!shadowedColumnsBound_ || !succeeded(rc)) return rc;
  bool cut = false;
  // The |= runs deliver on every shadow, so columns after a cut one are still filled.
  for (const auto& [number, b] : columnBindings_)
    if (b.shadow) cut |= b.shadow->deliver(driverCodePage());
  if (cut && rc == SQL_SUCCESS) {
    diagnostics_.postDiagnostic("01004", 0, "", -1, -1);
    return SQL_SUCCESS_WITH_INFO;
  }
  return rc;
}

// Each binding is copied with its addresses moved to row 0 of the rowset, and the indicator is
// read with memcpy. The trace line shows the length, the column number and at most the buffer's
// bytes.
void ODBCRepeaterStatement::traceFetchedColumns() const {
  // The first row of the rowset, where the client's layout put it (a bind offset makes the bound
  // addresses relative); row-wise structures need not keep their length variables aligned.
  const BoundArrayLayout layout = rowLayout();
  for (const auto& [number, bound] : columnBindings_) {
    RepeaterColumnBinding b{bound.number,
                            bound.cType,
                            layout.element(bound.value, bound.bufferLength, 0),
                            bound.bufferLength,
                            layout.indicator(bound.indicator, 0),
                            nullptr};
    SQLLEN length = 0;
    // With no indicator bound, the length stays 0 and no bytes are dumped.
    if (b.indicator != nullptr) std::memcpy(&length, b.indicator, sizeof length);
    std::string line = "// repeater fetch column (" + std::to_string(length) + "): " + std::to_string(number) + ": ";
    // What the buffer holds: never past its end, and nothing for NULL or an unknown total.
    if (b.value != nullptr && (length > 0 || length == SQL_NO_TOTAL)) {
      // For example, a length of 40 in a 16-byte buffer shows 16 bytes. SQL_NO_TOTAL in a 16-byte
      // buffer also shows 16 bytes. With a buffer length of 0, SQL_NO_TOTAL shows none, and a
      // positive length is shown whole.
      std::size_t shown = length > 0 ? static_cast<std::size_t>(length) : 0;
      if (b.bufferLength > 0) {
        const auto room = static_cast<std::size_t>(b.bufferLength);
        if (length == SQL_NO_TOTAL || shown > room) shown = room;
      }
      line += byteDumpText(static_cast<const unsigned char*>(b.value), shown);
    }
    trace(line);
    // A timestamp column is also traced field by field; memcpy copies the struct out of a buffer
    // whose address may not be aligned.
    if (b.cType == SQL_C_TYPE_TIMESTAMP && b.value != nullptr && length != SQL_NULL_DATA) {
      SQL_TIMESTAMP_STRUCT ts{};
      std::memcpy(&ts, b.value, sizeof ts);
      trace("// repeater fetch timestamp: " + std::to_string(ts.year) + "-" + std::to_string(ts.month) + "-" +
            std::to_string(ts.day) + " " + std::to_string(ts.hour) + ":" + std::to_string(ts.minute) + ":" +
            std::to_string(ts.second) + "." + std::to_string(ts.fraction));
    }
  }
}

// Once the row result is closed, every fetch is refused with 24000 (invalid cursor state) before
// the driver is reached.
bool ODBCRepeaterStatement::refusedWithoutResult() {
  if (!rowResultClosed_) return false;
  (void)diagnostics_.fail("24000");
  return true;
}

// Under the connection's lock, the order is: reset the SQLGetData state, prepare the shadows,
// fetch, then either handle the failure or deliver the shadows. Only SQL_ERROR reaches the
// transaction's failure handling; any other return that did not succeed goes only through
// afterDriverFailure.
SQLRETURN ODBCRepeaterStatement::fetch() {
  const bool tracing = isTracing();
  if (tracing) trace("// repeater fetch");
  if (isDetached()) return refuseDetached();
  if (refusedWithoutResult()) return SQL_ERROR;
  SQLRETURN rc;
  if (functions().SQLFetch == nullptr) {
    rc = missing("// could not find fetch function");
  } else {
    const RepeaterLock lock(*owner_);
    resetRowState();
    rc = prepareShadowedColumns();
    if (succeeded(rc)) rc = functions().SQLFetch(driverStatement_);
    // A read from a server cursor that failed may have ended the transaction.
    if (rc == SQL_ERROR) owner_->readOnlyTransaction().forgetState();
    if (!succeeded(rc)) {
      afterDriverFailure();
      if (rc == SQL_ERROR) owner_->transaction().afterFailure(diagnostics_);
    } else {
      rc = deliverShadowedColumns(rc);
      // The columns are traced after delivery, so the dump shows what the client's buffers hold
      // after conversion.
      if (tracing) traceFetchedColumns();
    }
  }
  if (tracing) trace("// repeater fetch return: " + std::to_string(rc));
  return rc;
}

// Follows the same sequence as fetch, without tracing. Only SQL_ERROR runs the failure handling,
// and deliverShadowedColumns passes any other return through unchanged.
SQLRETURN ODBCRepeaterStatement::fetchScroll(SQLSMALLINT orientation, SQLLEN offset) {
  if (isDetached()) return refuseDetached();
  if (refusedWithoutResult()) return SQL_ERROR;
  if (functions().SQLFetchScroll == nullptr) return missing("// could not find fetch scroll function");
  const RepeaterLock lock(*owner_);
  resetRowState();
  SQLRETURN rc = prepareShadowedColumns();
  if (succeeded(rc)) rc = functions().SQLFetchScroll(driverStatement_, orientation, offset);
  if (rc == SQL_ERROR) afterFetchFailure();
  return deliverShadowedColumns(rc);
}

// Follows the same sequence as fetchScroll. rowCount and rowStatus go to the driver as given, and
// the driver fills them.
SQLRETURN ODBCRepeaterStatement::extendedFetch(SQLUSMALLINT orientation, SQLLEN row, SQLULEN* rowCount,
                                               SQLUSMALLINT* rowStatus) {
  if (isDetached()) return refuseDetached();
  if (refusedWithoutResult()) return SQL_ERROR;
  if (functions().SQLExtendedFetch == nullptr) return missing("// could not find extended fetch function");
  const RepeaterLock lock(*owner_);
  resetRowState();
  SQLRETURN rc = prepareShadowedColumns();
  if (succeeded(rc)) rc = functions().SQLExtendedFetch(driverStatement_, orientation, row, rowCount, rowStatus);
  if (rc == SQL_ERROR) afterFetchFailure();
  return deliverShadowedColumns(rc);
}

// Results kept from the rows of a parameter set are served first, each on its own driver
// statement. Only when none are left does the driver's SQLMoreResults move the current statement
// on. In both paths the row count is taken from SQLRowCount when the driver has it.
SQLRETURN ODBCRepeaterStatement::moreResults() {
  if (isDetached()) return refuseDetached();
  arrayRowCount_.reset();
  if (!laterResults_.empty()) {
    // The next row's result of a parameter set, on a statement of its own.
    const RepeaterLock lock(*owner_);
    // The finished handle is freed before the swap. The client's column bindings belonged to that
    // handle, so they must be bound again on the new one.
    freeKeptStatement(driverStatement_);
    driverStatement_ = laterResults_.front();
    laterResults_.pop_front();
    resetRowState();
    // The kept result may have other column types, so SQL_C_DEFAULT columns are resolved again at
    // the next fetch.
    defaultColumnsResolved_ = false;
    SQLRETURN rc = rebindColumns();
    if (!succeeded(rc)) {
      afterDriverFailure();
      return rc;
    }
    // When SQLRowCount is missing or fails, setRowCount is not called and the earlier row count
    // stays.
    SQLLEN count = -1;
    if (functions().SQLRowCount != nullptr && succeeded(functions().SQLRowCount(driverStatement_, &count)))
      setRowCount(count);
    return SQL_SUCCESS;
  }
  if (functions().SQLMoreResults == nullptr) return missing("// could not call more results function");
  const RepeaterLock lock(*owner_);
  startResult();
  const SQLRETURN rc = functions().SQLMoreResults(driverStatement_);
  // Read before the driver's next call (the row count after every execution) clears them.
  if (rc == SQL_SUCCESS_WITH_INFO) takeDriverRecords();
  // With no further result, the statement no longer needs the read-only transaction, so its share
  // is released.
  if (rc == SQL_NO_DATA) owner_->readOnlyTransaction().release(driverStatement_);
  if (rc == SQL_ERROR) afterFetchFailure();
  SQLLEN count = -1;
  if (succeeded(rc) && functions().SQLRowCount != nullptr &&
      succeeded(functions().SQLRowCount(driverStatement_, &count)))
    setRowCount(count);
  return rc;
}

// The guard shared by setPos and bulkOperations. The call is refused when the statement is
// detached, when it would change rows under a read-only transaction, or when the driver would use
// buffers that are shadowed. Only after these checks does the call run under the lock; only
// SQL_ERROR goes through the failure handling.
template <typename Call>
SQLRETURN ODBCRepeaterStatement::rowOperation(bool changesRows, bool readsBuffers, Call&& call) {
  if (isDetached()) return refuseDetached();
  if (changesRows && rowChangeRefusedAsReadOnly()) return SQL_ERROR;
  // Shadowed columns are our own buffers, converted after each fetch: the driver would read or
  // write its copies in its own characters, not what the client sees.
  if (readsBuffers && shadowedColumnsBound_) {
    return diagnostics_.fail("HYC00", 0,
                             "Rows are not refreshed or added through character columns on this data source", -1, -1);
  }
  const RepeaterLock lock(*owner_);
  const SQLRETURN rc = call();
  if (rc == SQL_ERROR) afterDriverFailure();
  return rc;
}

SQLRETURN ODBCRepeaterStatement::setPos(SQLSETPOSIROW rowNumber, SQLUSMALLINT operation, SQLUSMALLINT lockType) {
  if (functions().SQLSetPos == nullptr) return missing("// could not find set pos function");
  // Only SQL_POSITION leaves the bound buffers alone. For example, SQL_REFRESH counts as not
  // changing rows but as reading buffers, so with any shadowed column it is refused with HYC00.
  const bool changes = operation == SQL_UPDATE || operation == SQL_DELETE || operation == SQL_ADD;
  return rowOperation(changes, operation != SQL_POSITION,
                      [&] { return functions().SQLSetPos(driverStatement_, rowNumber, operation, lockType); });
}

SQLRETURN ODBCRepeaterStatement::bulkOperations(SQLSMALLINT operation) {
  if (functions().SQLBulkOperations == nullptr) return missing("// could not find bulk operations function");
  // Every bulk operation counts as reading buffers. Only SQL_FETCH_BY_BOOKMARK counts as not
  // changing rows.
  return rowOperation(operation != SQL_FETCH_BY_BOOKMARK, true,
                      [&] { return functions().SQLBulkOperations(driverStatement_, operation); });
}

SQLRETURN ODBCRepeaterStatement::getData(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer, SQLLEN bufferLength,
                                         SQLLEN* lengthOrIndicator) {
  if (isDetached()) return refuseDetached();
  const AdaptedDriverFunctions& f = functions();
  if (f.SQLGetData == nullptr) return missing("// could not find get data function");
  const RepeaterLock lock(*owner_);
  // A column asked for in its default C type is text in the client's narrow or wide form as the
  // column's type has it; the driver's own default would be its raw characters.
  if (cType == SQL_C_DEFAULT && convertsText()) {
    SQLLEN type = 0;
    if (succeeded(adaptedColAttribute(column, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &type)) &&
        isTextType(static_cast<SQLSMALLINT>(type)))
      cType = owner_->getDefaultCType(static_cast<SQLSMALLINT>(type));
  }
  // A C type with no client text form, SQL_C_DEFAULT included, goes straight to the driver.
  const std::optional<ClientText> form = cType != SQL_C_DEFAULT ? shadowFormOf(cType, 0) : std::nullopt;
  if (!form) {
    // A direct read discards any converted read in progress, so a later text read starts its
    // column afresh.
    getDataReader_.reset();
    return f.SQLGetData(driverStatement_, column, cType, buffer, bufferLength, lengthOrIndicator);
  }
  // The driver's characters, converted piece by piece into the client's form.
  SQLLEN length = 0;
  bool cut = false;
  // The reader fetches the column from the driver as SQL_C_CHAR in chunks, converts them to the
  // client's form in the driver's code page, and keeps its place between calls, so the client can
  // read a long value in parts.
  const SQLRETURN rc = getDataReader_.read(
      *form, column,
      [&](SQLPOINTER chunk, SQLLEN chunkLength, SQLLEN* chunkIndicator) {
        return f.SQLGetData(driverStatement_, column, SQL_C_CHAR, chunk, chunkLength, chunkIndicator);
      },
      buffer, bufferLength, &length, driverCodePage(), cut);
  if (!succeeded(rc)) return rc;
  // ODBC needs an indicator to report NULL, so a NULL value with none bound is the error 22002.
  if (length == SQL_NULL_DATA && lengthOrIndicator == nullptr) {
    return diagnostics_.fail("22002");
  }
  // The length reaches the client only after a read that succeeded.
  if (lengthOrIndicator != nullptr) *lengthOrIndicator = length;
  if (cut) diagnostics_.postDiagnostic("01004", 0, "", -1, -1);
  return rc;
}

// ---- catalog calls ------------------------------------------------------------------------------

template <typename Narrow, typename Wide>
SQLRETURN ODBCRepeaterStatement::catalogCall(const char* logText, const std::string& logTable, Narrow&& narrow,
                                             Wide&& wide, bool hasNarrow, bool hasWide) {
  // The connection is checked before the detached state, so a closed connection reports 08S01
  // either way.
  if (!owner_->isConnected()) {
    return diagnostics_.fail("08S01");
  }
  if (isDetached()) return refuseDetached();
  const RepeaterLock lock(*owner_);
  // A catalog call replaces the statement's result. Any prepared text is forgotten, so the
  // statement no longer counts as prepared afterward.
  startResult();
  driverPrepared_ = false;
  driverPreparedText_.clear();
  const bool logging = owner_->isQueryLogOn();
  if (logging) startQueryTimer();
  // The read-only transaction's work is begun for this handle; the result of begin is ignored and
  // the call goes ahead anyway.
  ReadOnlyTransaction::Work work(owner_->readOnlyTransaction(), driverStatement_, false);
  (void)work.begin(diagnostics_);
  SQLRETURN rc;
  // The narrow entry point is preferred when the driver has both.
  if (hasNarrow) {
    rc = narrow();
  } else if (hasWide) {
    rc = wide();
  } else {
    // A driver with neither entry point gets a configuration error, and the statement state stays
    // as startResult left it.
    postDriverConfigurationError();
    return SQL_ERROR;
  }
  if (succeeded(rc)) {
    if (logging) logLongQuery(std::string(logText) + logTable);
    // The result can now be fetched like that of an executed statement.
    state_ = kStateExecuted;
  } else {
    afterDriverFailure();
    owner_->transaction().afterFailure(diagnostics_);
  }
  // The driver answers a catalog call from its own queries, read whole.
  work.finish(rc, [] { return false; });
  return rc;
}

SQLRETURN ODBCRepeaterStatement::columnPrivileges(const SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                                  const SQLCHAR* schema, SQLSMALLINT schemaLength, const SQLCHAR* table,
                                                  SQLSMALLINT tableLength, const SQLCHAR* column,
                                                  SQLSMALLINT columnLength) {
  // Only the column name is a search pattern for this call.
  const AdaptedDriverFunctions& f = functions();
  const CatalogArguments a(owner_->isPostgres(), getMetadataId() != SQL_FALSE,
                           {{{catalog, catalogLength}, false},
                            {{schema, schemaLength}, false},
                            {{table, tableLength}, false},
                            {{column, columnLength}, true}});
  return catalogCall(
      "SQLColumnPrivileges: ", makeString(table, tableLength),
      [&] {
        // The names are converted to the driver's code page only on the narrow path. If the
        // conversion fails, its fault is posted and returned, and the driver is not called.
        const DriverNames n(driverCodePage(), {a[0], a[1], a[2], a[3]});
        if (n.failed()) return postTextFault(n.fault());
        return f.SQLColumnPrivileges(driverStatement_, n.text(0), n.length(0), n.text(1), n.length(1), n.text(2),
                                     n.length(2), n.text(3), n.length(3));
      },
      [&] {
        // The wide path converts the arguments, as CatalogArguments left them, from UTF-8 to
        // UTF-16.
        WideName c(a[0].text, a[0].length), s(a[1].text, a[1].length), t(a[2].text, a[2].length),
            n(a[3].text, a[3].length);
        return f.SQLColumnPrivilegesW(driverStatement_, c.get(), c.length(), s.get(), s.length(), t.get(), t.length(),
                                      n.get(), n.length());
      },
      f.SQLColumnPrivileges != nullptr, f.SQLColumnPrivilegesW != nullptr);
}

SQLRETURN ODBCRepeaterStatement::columns(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                         SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                         const SQLCHAR* column, SQLSMALLINT columnLength) {
  const bool tracing = isTracing();
  if (tracing) {
    // The lengths are traced separately, while the name is shown through quotedText without its
    // length.
    auto quoted = [](const SQLCHAR* name) { return quotedText(reinterpret_cast<const char*>(name)); };
    // A comment line like every other the layers add: the call lines stay the only lines of the trace
    // without "// ".
    trace("// repeater columns: " + quoted(catalog) + ", " + lengthText(catalogLength) + ", " + quoted(schema) + ", " +
          lengthText(schemaLength) + ", " + quoted(table) + ", " + lengthText(tableLength) + ", " + quoted(column) +
          ", " + lengthText(columnLength));
  }
  const AdaptedDriverFunctions& f = functions();
  // The schema, table and column names are search patterns for SQLColumns, and the catalog is a
  // plain name.
  const CatalogArguments a(owner_->isPostgres(), getMetadataId() != SQL_FALSE,
                           {{{catalog, catalogLength}, false},
                            {{schema, schemaLength}, true},
                            {{table, tableLength}, true},
                            {{column, columnLength}, true}});
  const SQLRETURN rc = catalogCall(
      "SQLColumns: ", makeString(table, tableLength),
      [&] {
        const DriverNames n(driverCodePage(), {a[0], a[1], a[2], a[3]});
        if (n.failed()) return postTextFault(n.fault());
        return f.SQLColumns(driverStatement_, n.text(0), n.length(0), n.text(1), n.length(1), n.text(2), n.length(2),
                            n.text(3), n.length(3));
      },
      [&] {
        WideName c(a[0].text, a[0].length), s(a[1].text, a[1].length), t(a[2].text, a[2].length),
            n(a[3].text, a[3].length);
        return f.SQLColumnsW(driverStatement_, c.get(), c.length(), s.get(), s.length(), t.get(), t.length(), n.get(),
                             n.length());
      },
      f.SQLColumns != nullptr, f.SQLColumnsW != nullptr);
  // The return is not traced when the statement is disconnected or detached once the call is done.
  if (tracing && (owner_->isConnected() && !isDetached())) trace("// repeater columns return: " + std::to_string(rc));
  return rc;
}

SQLRETURN ODBCRepeaterStatement::primaryKeys(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                             SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength) {
  const AdaptedDriverFunctions& f = functions();
  // None of the three names is a pattern here, so with SQL_ATTR_METADATA_ID off they reach
  // psqlODBC as given.
  const CatalogArguments a(
      owner_->isPostgres(), getMetadataId() != SQL_FALSE,
      {{{catalog, catalogLength}, false}, {{schema, schemaLength}, false}, {{table, tableLength}, false}});
  return catalogCall(
      "SQLPrimaryKeys: ", makeString(table, tableLength),
      [&] {
        const DriverNames n(driverCodePage(), {a[0], a[1], a[2]});
        if (n.failed()) return postTextFault(n.fault());
        return f.SQLPrimaryKeys(driverStatement_, n.text(0), n.length(0), n.text(1), n.length(1), n.text(2),
                                n.length(2));
      },
      [&] {
        WideName c(a[0].text, a[0].length), s(a[1].text, a[1].length), t(a[2].text, a[2].length);
        return f.SQLPrimaryKeysW(driverStatement_, c.get(), c.length(), s.get(), s.length(), t.get(), t.length());
      },
      f.SQLPrimaryKeys != nullptr, f.SQLPrimaryKeysW != nullptr);
}

SQLRETURN ODBCRepeaterStatement::specialColumns(SQLUSMALLINT identifierType, const SQLCHAR* catalog,
                                                SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                                SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                                SQLUSMALLINT scope, SQLUSMALLINT nullable) {
  const AdaptedDriverFunctions& f = functions();
  // The same argument rules as primaryKeys: three plain names.
  const CatalogArguments a(
      owner_->isPostgres(), getMetadataId() != SQL_FALSE,
      {{{catalog, catalogLength}, false}, {{schema, schemaLength}, false}, {{table, tableLength}, false}});
  return catalogCall(
      "SQLSpecialColumns: ", makeString(table, tableLength),
      [&] {
        const DriverNames n(driverCodePage(), {a[0], a[1], a[2]});
        if (n.failed()) return postTextFault(n.fault());
        return f.SQLSpecialColumns(driverStatement_, identifierType, n.text(0), n.length(0), n.text(1), n.length(1),
                                   n.text(2), n.length(2), scope, nullable);
      },
      [&] {
        WideName c(a[0].text, a[0].length), s(a[1].text, a[1].length), t(a[2].text, a[2].length);
        return f.SQLSpecialColumnsW(driverStatement_, identifierType, c.get(), c.length(), s.get(), s.length(), t.get(),
                                    t.length(), scope, nullable);
      },
      f.SQLSpecialColumns != nullptr, f.SQLSpecialColumnsW != nullptr);
}

SQLRETURN ODBCRepeaterStatement::statistics(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                            SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                            SQLUSMALLINT unique, SQLUSMALLINT reserved) {
  const AdaptedDriverFunctions& f = functions();
  // The same argument rules as primaryKeys; unique and reserved go to the driver unchanged.
  const CatalogArguments a(
      owner_->isPostgres(), getMetadataId() != SQL_FALSE,
      {{{catalog, catalogLength}, false}, {{schema, schemaLength}, false}, {{table, tableLength}, false}});
  return catalogCall(
      "SQLStatistics: ", makeString(table, tableLength),
      [&] {
        const DriverNames n(driverCodePage(), {a[0], a[1], a[2]});
        if (n.failed()) return postTextFault(n.fault());
        return f.SQLStatistics(driverStatement_, n.text(0), n.length(0), n.text(1), n.length(1), n.text(2), n.length(2),
                               unique, reserved);
      },
      [&] {
        WideName c(a[0].text, a[0].length), s(a[1].text, a[1].length), t(a[2].text, a[2].length);
        return f.SQLStatisticsW(driverStatement_, c.get(), c.length(), s.get(), s.length(), t.get(), t.length(), unique,
                                reserved);
      },
      f.SQLStatistics != nullptr, f.SQLStatisticsW != nullptr);
}

// This call takes no names, so there is no argument rewriting or code page conversion, and the log
// line names no table.
SQLRETURN ODBCRepeaterStatement::getTypeInfo(SQLSMALLINT dataType) {
  const AdaptedDriverFunctions& f = functions();
  return catalogCall(
      "SQLGetTypeInfo", std::string(), [&] { return f.SQLGetTypeInfo(driverStatement_, dataType); },
      [&] { return f.SQLGetTypeInfoW(driverStatement_, dataType); }, f.SQLGetTypeInfo != nullptr,
      f.SQLGetTypeInfoW != nullptr);
}

SQLRETURN ODBCRepeaterStatement::tables(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                        SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                        const SQLCHAR* tableType, SQLSMALLINT tableTypeLength) {
  // The table types are kept as UTF-8 text, apart from the application-name case below.
  std::string types = makeString(tableType, tableTypeLength);
  const std::string application = getEnvironment()->getApplicationName();
  // When includeViews_ is on and the application name begins with the 15 characters compared,
  // every call asks for tables and views, whatever types the client gave.
  if (includeViews_ && application.compare(0, 15, "Microsoft Query") == 0) types = "TABLE,VIEW";
  // ODBC's enumerations of the catalogs ('%', '', '') and of the table types ('', '', '', '%') name
  // empty strings; a client of a source without schemas (DBD::ODBC reads SQL_SCHEMA_USAGE) passes a
  // null schema there, which the driver would read as any schema and answer with tables.
  static const SQLCHAR kEmpty[] = "";
  const bool noSchema = makeString(schema, schemaLength).empty();
  const bool noTable = makeString(table, tableLength).empty();
  const std::string catalogText = makeString(catalog, catalogLength);
  // For example, catalog "%" with no schema, table or types becomes "%", "", "", so the catalogs
  // are listed. Catalog "" with types "%" becomes "", "", "", so the table types are listed. Any
  // other combination is left as the client gave it.
  if (noSchema && noTable && ((catalogText == "%" && types.empty()) || (catalogText.empty() && types == "%"))) {
    if (isTracing()) trace("// SQLTables enumerates " + std::string(types.empty() ? "catalogs" : "table types"));
    // An empty catalog text, whether it came as null or as "", is sent as "" in the table-type
    // enumeration.
    catalog = catalogText.empty() ? kEmpty : catalog;
    catalogLength = catalogText.empty() ? SQL_NTS : catalogLength;
    schema = kEmpty;
    schemaLength = SQL_NTS;
    table = kEmpty;
    tableLength = SQL_NTS;
  }
  // No type given means every type: an empty text would ask for none (psqlODBC answers no rows).
  const bool allTypes = types.empty();
  const AdaptedDriverFunctions& f = functions();
  const CatalogArguments a(
      owner_->isPostgres(), getMetadataId() != SQL_FALSE,
      {{{catalog, catalogLength}, true}, {{schema, schemaLength}, true}, {{table, tableLength}, true}});
  return catalogCall(
      "SQLTables: ", std::string(),
      [&] {
        const DriverNames n(driverCodePage(), {a[0], a[1], a[2]});
        if (n.failed()) return postTextFault(n.fault());
        // The types text goes to the narrow driver without code page conversion, unlike the names.
        return f.SQLTables(driverStatement_, n.text(0), n.length(0), n.text(1), n.length(1), n.text(2), n.length(2),
                           allTypes ? nullptr : reinterpret_cast<SQLCHAR*>(types.data()), allTypes ? 0 : SQL_NTS);
      },
      [&] {
        WideName c(a[0].text, a[0].length), s(a[1].text, a[1].length), t(a[2].text, a[2].length);
        // The types text is converted to UTF-16 inside the wide path, so the buffer lives through
        // the call.
        std::u16string wideTypes = utf8ToU16String(types);
        return f.SQLTablesW(driverStatement_, c.get(), c.length(), s.get(), s.length(), t.get(), t.length(),
                            allTypes ? nullptr : reinterpret_cast<SQLWCHAR*>(wideTypes.data()), allTypes ? 0 : SQL_NTS);
      },
      f.SQLTables != nullptr, f.SQLTablesW != nullptr);
}

// ---- diagnostics --------------------------------------------------------------------------------

const DiagnosticHeader& ODBCRepeaterStatement::currentDiagnostics() {
  // Moves the driver's pending records into diagnostics_ first, so the header returned includes
  // them.
  takeDriverRecords();
  return diagnostics_;
}

SQLRETURN ODBCRepeaterStatement::getDiagRec(SQLSMALLINT recordNumber, SQLCHAR* sqlState, SQLINTEGER* nativeError,
                                            SQLCHAR* message, SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  // The trace tells whether this call is the first to take the driver's records or finds them
  // already taken.
  if (isTracing())
    trace(diagnostics_.isEmpty() && !recordsTaken_ ? "// getting native ODBC records"
                                                   : "// getting records that were already added to repeater");
  takeDriverRecords();
  return Statement::getDiagRec(recordNumber, sqlState, nativeError, message, bufferLength, textLength);
}

// The ODBC 2 error call reads the same records, so it takes them first in the same way.
SQLRETURN ODBCRepeaterStatement::error(SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* message,
                                       SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  takeDriverRecords();
  return Statement::error(sqlState, nativeError, message, bufferLength, textLength);
}

// Header counts such as the row count come from the driver. This happens only when the statement
// holds no records of its own apart from those taken from the driver, and only while attached. For
// example, SQL_DIAG_ROW_COUNT after a plain execution comes from the driver. SQL_DIAG_NUMBER and
// every record field come from this statement, after the driver's records are taken.
SQLRETURN ODBCRepeaterStatement::getDiagField(SQLSMALLINT recordNumber, SQLSMALLINT identifier, SQLPOINTER info,
                                              SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
  if (isTracing()) trace("// getDiagField");
  // The counts of the header (rows affected, the dynamic function) are the driver's while the
  // records are; the number of records is what this statement holds.
  const bool driverHeader = isDiagnosticHeaderField(identifier) && identifier != SQL_DIAG_NUMBER &&
                            (diagnostics_.isEmpty() || recordsTaken_) && !isDetached();
  if (driverHeader) {
    if (functions().SQLGetDiagField != nullptr)
      return functions().SQLGetDiagField(SQL_HANDLE_STMT, driverStatement_, recordNumber, identifier, info,
                                         bufferLength, stringLength);
    // A driver that cannot tell its header's counts: the statement's own stand for them.
    if (isTracing()) trace("// could not call diag field function");
  }
  // Both a record field and a header count the driver cannot give are answered from the
  // statement's own diagnostics.
  takeDriverRecords();
  return Statement::getDiagField(recordNumber, identifier, info, bufferLength, stringLength);
}

}  // namespace tarnwell

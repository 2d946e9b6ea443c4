// SQLSetStmtAttr / SQLGetStmtAttr over the table of statement attributes, where each attribute is
// stored, and the negotiation of the cursor attributes (type, scrollability, sensitivity,
// concurrency) against what the connection says its cursors can do.
#include <cstdint>
#include <string>

#include "framework/descriptors/Descriptor.h"
#include "framework/handles/AttributeTable.h"
#include "framework/handles/AttributeValidation.h"
#include "framework/handles/Connection.h"
#include "framework/handles/Statement.h"

namespace tarnwell {

namespace {

// SQL_SCROLL_OPTIONS bits.
constexpr SQLUINTEGER kScrollKeyset = 0x02;
// The mixed bit is read only by setCursorScrollable, where it selects a dynamic cursor type when
// neither a static nor a keyset cursor is offered.
constexpr SQLUINTEGER kScrollDynamic = 0x04;
constexpr SQLUINTEGER kScrollMixed = 0x08;
constexpr SQLUINTEGER kScrollStatic = 0x10;
// SQL_CURSOR_SENSITIVITY bits.
constexpr SQLUINTEGER kSensitivityInsensitive = 0x01;
// setCursorType, setConcurrency and setCursorSensitivity all test this bit to decide whether a
// cursor's natural sensitivity is SQL_SENSITIVE or SQL_UNSPECIFIED.
constexpr SQLUINTEGER kSensitivitySensitive = 0x02;
// SQL_xxx_CURSOR_ATTRIBUTES2 concurrency bits.
constexpr SQLUINTEGER kCa2ReadOnly = 0x01;
// Each concurrency bit is tested against the SQL_xxx_CURSOR_ATTRIBUTES2 value of the statement's
// current cursor type, so the same request can succeed or fail depending on cursorType_.
constexpr SQLUINTEGER kCa2Lock = 0x02;
constexpr SQLUINTEGER kCa2RowVersions = 0x04;
constexpr SQLUINTEGER kCa2Values = 0x08;

// The cursor setters call one another; they always settle within a few steps, but a connection
// reporting contradictory bits must never make them recurse without end.
constexpr int kMaxNegotiationDepth = 16;

// Counts the nesting of the cursor setters for the lifetime of one call.
class DepthGuard {
 public:
  // The constructor increments the shared counter and the destructor decrements it, so every
  // return path, including the early HY000 refusal, restores the depth. Copying is deleted so that
  // each guard counts exactly once.
  explicit DepthGuard(int& depth) noexcept : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  // The outermost call runs at depth 1, so the 17th nested setter is the first to fail with HY000.
  [[nodiscard]] bool tooDeep() const noexcept { return depth_ > kMaxNegotiationDepth; }

 private:
  int& depth_;
};

// Nesting depth of the cursor setters on this thread (a statement is used by one thread at a time).
thread_local int tlsNegotiationDepth = 0;

}  // namespace

// ---- dispatch -------------------------------------------------------------------------------

SQLRETURN Statement::setStmtAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength) {
  // An unknown code is refused here; for a known row, setAttribute applies the row's rule and then
  // its setter.
  const StatementAttribute* row = findStatementAttribute(attribute);
  // A set that succeeded but could never be read back would tell the client something untrue.
  if (row == nullptr) {
    // For example, attribute 9999 produces the message "Unknown statement attribute 9999".
    const std::string message = "Unknown statement attribute " + std::to_string(attribute);
    return diagnostics_.fail("HY092", 0, message.c_str());
  }
  return setAttribute(*row, *this, diagnostics_, value, stringLength);
}

// bufferLength goes unused because this function writes no text: Text and None rows return
// SQL_SUCCESS without writing anything.
SQLRETURN Statement::getStmtAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER /*bufferLength*/,
                                 SQLINTEGER* stringLength) {
  // The length is zeroed before any check, so even a refused or unknown attribute leaves a defined
  // length.
  if (stringLength != nullptr) *stringLength = 0;
  const StatementAttribute* row = findStatementAttribute(attribute);
  // Success would have the client read whatever its variable held before.
  if (row == nullptr || row->get == nullptr) return diagnostics_.fail("HY092");
  // This check comes after the lookup, so an unknown attribute still fails with HY092; a null
  // buffer only skips the write.
  if (value == nullptr) return SQL_SUCCESS;
  std::string unused;
  // The getter returns every value widened to SQLULEN; the text it can also produce is not needed
  // here and is discarded.
  const SQLULEN stored = row->get(*this, unused);
  // The row's width decides how many bytes the client's buffer receives. For example, Unsigned32
  // stores only the low 32 bits into a SQLUINTEGER, while Length writes the full SQLULEN.
  switch (row->width) {
    case AttributeWidth::Unsigned32: *static_cast<SQLUINTEGER*>(value) = static_cast<SQLUINTEGER>(stored); break;
    case AttributeWidth::Length: *static_cast<SQLULEN*>(value) = stored; break;
    // attributeFrom turns the widened value back into the pointer the matching setter received.
    case AttributeWidth::Pointer: *static_cast<SQLPOINTER*>(value) = attributeFrom<SQLPOINTER>(stored); break;
    case AttributeWidth::None:
    case AttributeWidth::Text: break;
  }
  return SQL_SUCCESS;
}

// ---- plain setters --------------------------------------------------------------------------

SQLRETURN Statement::setAppParamDesc(Descriptor* descriptor) {
  // The ARD is passed as the other slot so that a descriptor used as both APD and ARD stays
  // attached after it leaves the APD slot.
  return useAppDescriptor(currentApd_, *implicitApd_, currentArd_, descriptor);
}

SQLRETURN Statement::setAppRowDesc(Descriptor* descriptor) {
  return useAppDescriptor(currentArd_, *implicitArd_, currentApd_, descriptor);
}

// A null descriptor restores the statement's implicit one. An automatically allocated descriptor
// that is not this slot's implicit one, such as another statement's implicit descriptor, is
// refused with HY017.
SQLRETURN Statement::useAppDescriptor(Descriptor*& current, Descriptor& implicit, const Descriptor* other,
                                      Descriptor* descriptor) {
  if (descriptor == nullptr) descriptor = &implicit;
  if (descriptor->getAllocType() == SQL_DESC_ALLOC_AUTO && descriptor != &implicit) {
    return diagnostics_.fail("HY017");
  }
  // The one that goes keeps track of this statement only while no other slot still uses it.
  if (current != &implicit && current != other) current->detachStatement(this);
  current = descriptor;
  // The implicit descriptor is never attached or detached, so only explicitly allocated
  // descriptors track the statements that use them.
  if (descriptor != &implicit) descriptor->attachStatement(this);
  return SQL_SUCCESS;
}

SQLRETURN Statement::setAsyncEnable(SQLUINTEGER value) {
  if (value == SQL_ASYNC_ENABLE_OFF) {
    asyncEnable_ = value;
  } else if (value == SQL_ASYNC_ENABLE_ON) {
    // Turning asynchronous execution on is refused with HYC00 when the connection reports no
    // asynchronous mode or connection-level mode only; turning it off needs no check.
    const SQLUINTEGER mode = connection_->getAsyncMode();
    if (mode == SQL_AM_NONE || mode == SQL_AM_CONNECTION) {
      return diagnostics_.fail("HYC00");
    }
    asyncEnable_ = value;
  }
  return SQL_SUCCESS;
}

SQLRETURN Statement::setEnableAutoIpd(SQLUINTEGER value) {
  enableAutoIpd_ = value;
  return SQL_SUCCESS;
}

SQLRETURN Statement::setFetchBookmarkPtr(SQLPOINTER value) {
  // The first pointer is always accepted. Replacing a non-null pointer is refused with HYC00 when
  // the connection reports bookmark persistence 0.
  if (fetchBookmarkPtr_ != nullptr && connection_->getBookmarkPersistence() == 0) {
    return diagnostics_.fail("HYC00");
  }
  fetchBookmarkPtr_ = value;
  return SQL_SUCCESS;
}

// The connection's limits were applied by the attribute's rule.
SQLRETURN Statement::setKeysetSize(SQLULEN value) {
  keysetSize_ = value;
  return SQL_SUCCESS;
}

SQLRETURN Statement::setMaxLength(SQLULEN value) {
  maxLength_ = value;
  return SQL_SUCCESS;
}

SQLRETURN Statement::setQueryTimeout(SQLUINTEGER value) {
  queryTimeout_ = value;
  return SQL_SUCCESS;
}

SQLRETURN Statement::setMaxRows(SQLULEN value) {
  maxRows_ = value;
  return SQL_SUCCESS;
}

SQLRETURN Statement::setMetadataId(SQLUINTEGER value) {
  metadataId_ = value;
  return SQL_SUCCESS;
}

SQLRETURN Statement::setNoscan(SQLUINTEGER value) {
  noscan_ = value;
  return SQL_SUCCESS;
}

SQLRETURN Statement::setRetrieveData(SQLUINTEGER value) {
  retrieveData_ = value;
  return SQL_SUCCESS;
}

// Descriptor-backed attributes.
SQLRETURN Statement::setParamBindOffsetPtr(SQLLEN* value) { return currentApd_->setBindOffsetPtr(value); }
// The parameter attributes are read from and written to the current APD, or the IPD for the status
// and processed pointers. After setAppParamDesc switches descriptors, they read the new
// descriptor's values.
SQLRETURN Statement::setParamBindType(SQLINTEGER value) { return currentApd_->setBindType(value); }
SQLRETURN Statement::setParamOperationPtr(SQLUSMALLINT* value) { return currentApd_->setArrayStatusPtr(value); }
SQLRETURN Statement::setParamStatusPtr(SQLUSMALLINT* value) { return ipd_->setArrayStatusPtr(value); }
SQLRETURN Statement::setParamsProcessedPtr(SQLULEN* value) { return ipd_->setRowsProcessedPtr(value); }
// The row attributes go to the current ARD, or the IRD for the status and fetched-count pointers,
// so they too follow an ARD switch.
SQLRETURN Statement::setRowBindOffsetPtr(SQLLEN* value) { return currentArd_->setBindOffsetPtr(value); }
SQLRETURN Statement::setRowBindType(SQLINTEGER value) { return currentArd_->setBindType(value); }
SQLRETURN Statement::setRowOperationPtr(SQLUSMALLINT* value) { return currentArd_->setArrayStatusPtr(value); }
SQLRETURN Statement::setRowStatusPtr(SQLUSMALLINT* value) { return ird_->setArrayStatusPtr(value); }
SQLRETURN Statement::setRowsFetchedPtr(SQLULEN* value) { return ird_->setRowsProcessedPtr(value); }

// Their rules refuse 0: a parameter set of no rows would make an execution run nothing and report
// nothing, a rowset of no rows would make a fetch move the cursor without delivering anything.
SQLRETURN Statement::setParamsetSize(SQLULEN value) { return currentApd_->setArraySize(value); }
// SQL_ROWSET_SIZE and SQL_ATTR_ROW_ARRAY_SIZE both arrive here, so they share one array size.
SQLRETURN Statement::setRowArraySize(SQLULEN value) { return currentArd_->setArraySize(value); }

// ---- attributes that may change only before preparing ----------------------------------------

namespace {
// 24000 after a fetch, HY011 while prepared or executed; SQL_SUCCESS in state 0.
[[nodiscard]] const char* stateRefusal(std::int32_t state) noexcept {
  // The fetched state is tested first, so a fetched statement reports 24000 even if kStateFetched
  // lies at or above kStatePrepared.
  if (state == kStateFetched) return "24000";
  if (state >= kStatePrepared) return "HY011";
  return nullptr;
}
}  // namespace

// The fields a static read-only cursor negotiates to, set directly: the setters refuse a used
// statement (HY011), and a refusal here would leave a record for a change the client never asked.
void Statement::useStaticReadOnlyCursor() noexcept {
  // No connection bits are consulted and no other setter runs, so these four fields are set even
  // if the connection offers no static cursor.
  concurrency_ = SQL_CONCUR_READ_ONLY;
  cursorType_ = SQL_CURSOR_STATIC;
  cursorScrollable_ = SQL_SCROLLABLE;
  cursorSensitivity_ = SQL_INSENSITIVE;
}

SQLRETURN Statement::setSimulateCursor(SQLUINTEGER value) {
  // SQL_ATTR_SIMULATE_CURSOR is refused after preparing; otherwise any value that passed the rule
  // is stored.
  if (const char* refusal = stateRefusal(state_)) {
    return diagnostics_.fail(refusal);
  }
  simulateCursor_ = value;
  return SQL_SUCCESS;
}

SQLRETURN Statement::setUseBookmarks(SQLUINTEGER value) {
  if (const char* refusal = stateRefusal(state_)) {
    return diagnostics_.fail(refusal);
  }
  // This is the same bookmark-persistence check as in setFetchBookmarkPtr, applied after the state
  // check.
  if (fetchBookmarkPtr_ != nullptr && connection_->getBookmarkPersistence() == 0) {
    return diagnostics_.fail("HYC00");
  }
  useBookmarks_ = value;
  return SQL_SUCCESS;
}

// The steps run in order: depth guard, state check, then range check. Using ODBC's codes,
// forward-only is 0 and static is 3, so anything above 3 fails with HY024.
SQLRETURN Statement::setCursorType(SQLUINTEGER value) {
  DepthGuard guard(tlsNegotiationDepth);
  if (guard.tooDeep()) {
    return diagnostics_.fail("HY000", 0, "Cursor attributes could not be reconciled");
  }
  if (const char* refusal = stateRefusal(state_)) {
    return diagnostics_.fail(refusal);
  }
  if (value > SQL_CURSOR_STATIC) {
    return diagnostics_.fail("HY024");
  }
  const SQLUINTEGER scroll = connection_->getScrollOptions();
  bool changed = false;
  // The downgrades cascade, so one call can fall several steps. For example, asking for dynamic
  // with scroll options 0x10 loses dynamic (no 0x04), then keyset (no 0x02), and stays static,
  // posting 01S02. Forward-only is never downgraded.
  if (value == SQL_CURSOR_DYNAMIC && (scroll & kScrollDynamic) == 0) {
    value = SQL_CURSOR_KEYSET_DRIVEN;
    changed = true;
  }
  if (value == SQL_CURSOR_KEYSET_DRIVEN && (scroll & kScrollKeyset) == 0) {
    value = SQL_CURSOR_STATIC;
    changed = true;
  }
  if (value == SQL_CURSOR_STATIC && (scroll & kScrollStatic) == 0) {
    value = SQL_CURSOR_FORWARD_ONLY;
    changed = true;
  }
  // The type is stored before the nested calls, so setCursorScrollable and setCursorSensitivity
  // see it and do not ask to change it back.
  cursorType_ = value;

  // The natural sensitivity is SQL_SENSITIVE when the connection reports the sensitive bit, and
  // SQL_UNSPECIFIED otherwise.
  const SQLUINTEGER natural =
      (connection_->getCursorSensitivity() & kSensitivitySensitive) != 0 ? SQL_SENSITIVE : SQL_UNSPECIFIED;
  // The nested setters leave their own records; their results do not change ours.
  switch (value) {
    case SQL_CURSOR_FORWARD_ONLY:
      // setCursorScrollable(SQL_NONSCROLLABLE) finds cursorType_ already forward-only and does not
      // call back into this function.
      if (cursorScrollable_ != SQL_NONSCROLLABLE) (void)setCursorScrollable(SQL_NONSCROLLABLE);
      break;
    case SQL_CURSOR_KEYSET_DRIVEN:
      if (cursorScrollable_ != SQL_SCROLLABLE) (void)setCursorScrollable(SQL_SCROLLABLE);
      // With read-only concurrency, the sensitivity of a keyset cursor is left as it is.
      if (concurrency_ != SQL_CONCUR_READ_ONLY && cursorSensitivity_ != natural) (void)setCursorSensitivity(natural);
      break;
    case SQL_CURSOR_DYNAMIC:
      if (cursorScrollable_ != SQL_SCROLLABLE) (void)setCursorScrollable(SQL_SCROLLABLE);
      if (concurrency_ != SQL_CONCUR_READ_ONLY && cursorSensitivity_ != SQL_SENSITIVE) {
        (void)setCursorSensitivity(SQL_SENSITIVE);
      }
      break;
    case SQL_CURSOR_STATIC:
      if (cursorScrollable_ != SQL_SCROLLABLE) (void)setCursorScrollable(SQL_SCROLLABLE);
      // A static read-only cursor is made insensitive. That nested call can set concurrency and
      // type again, which the depth guard bounds.
      if (concurrency_ == SQL_CONCUR_READ_ONLY) {
        if (cursorSensitivity_ != SQL_INSENSITIVE) (void)setCursorSensitivity(SQL_INSENSITIVE);
      } else if (cursorSensitivity_ != natural) {
        (void)setCursorSensitivity(natural);
      }
      break;
    default: break;
  }
  // Only a downgrade of the requested type yields SQL_SUCCESS_WITH_INFO; refusals from the nested
  // setters do not change this return.
  if (changed) {
    diagnostics_.postDiagnostic("01S02");
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

// There is no state check here. Nonscrollable forces a forward-only type; scrollable on a
// forward-only cursor picks the first type offered, in the order static, keyset, then dynamic for
// either the dynamic or the mixed bit.
SQLRETURN Statement::setCursorScrollable(SQLUINTEGER value) {
  DepthGuard guard(tlsNegotiationDepth);
  if (guard.tooDeep()) {
    return diagnostics_.fail("HY000", 0, "Cursor attributes could not be reconciled");
  }
  // Any other value was refused by the attribute's rule.
  if (value == SQL_NONSCROLLABLE) {
    // The nested setCursorType stores forward-only before it calls back here, so that call sets
    // scrollability and stops.
    if (cursorType_ != SQL_CURSOR_FORWARD_ONLY) (void)setCursorType(SQL_CURSOR_FORWARD_ONLY);
    cursorScrollable_ = value;
    return SQL_SUCCESS;
  }
  if (cursorType_ == SQL_CURSOR_FORWARD_ONLY) {
    const SQLUINTEGER scroll = connection_->getScrollOptions();
    SQLUINTEGER type;
    if ((scroll & kScrollStatic) != 0) {
      type = SQL_CURSOR_STATIC;
    } else if ((scroll & kScrollKeyset) != 0) {
      type = SQL_CURSOR_KEYSET_DRIVEN;
    } else if ((scroll & (kScrollDynamic | kScrollMixed)) != 0) {
      type = SQL_CURSOR_DYNAMIC;
    } else {
      // With no scrollable type offered, the call fails and cursorScrollable_ keeps its old value.
      return diagnostics_.fail("HYC00", 0,
                               "Can't make cursor scrollable because only forward-only cursors are supported");
    }
    (void)setCursorType(type);
  }
  cursorScrollable_ = value;
  return SQL_SUCCESS;
}

// There is neither a state check nor a range check before the switch. SQL_UNSPECIFIED is stored
// without consulting the connection, and an unknown value fails with HY024.
SQLRETURN Statement::setCursorSensitivity(SQLUINTEGER value) {
  DepthGuard guard(tlsNegotiationDepth);
  if (guard.tooDeep()) {
    return diagnostics_.fail("HY000", 0, "Cursor attributes could not be reconciled");
  }
  const SQLUINTEGER sensitivity = connection_->getCursorSensitivity();
  switch (value) {
    case SQL_UNSPECIFIED: cursorSensitivity_ = value; return SQL_SUCCESS;
    case SQL_INSENSITIVE: {
      if ((sensitivity & kSensitivityInsensitive) == 0) {
        return diagnostics_.fail("HYC00", 0, "Insensitive cursors not supported");
      }
      // Insensitivity needs read-only concurrency; where static cursors exist it also moves the
      // type to static, and otherwise it falls back to forward-only with 01000.
      if (concurrency_ != SQL_CONCUR_READ_ONLY) (void)setConcurrency(SQL_CONCUR_READ_ONLY);
      if ((connection_->getScrollOptions() & kScrollStatic) != 0) {
        if (cursorType_ != SQL_CURSOR_STATIC) (void)setCursorType(SQL_CURSOR_STATIC);
        cursorSensitivity_ = value;
        return SQL_SUCCESS;
      }
      if (cursorType_ != SQL_CURSOR_FORWARD_ONLY) (void)setCursorType(SQL_CURSOR_FORWARD_ONLY);
      diagnostics_.postDiagnostic("01000", 0, "Static cursors not supported, required for insensitive cursors");
      cursorSensitivity_ = value;
      return SQL_SUCCESS_WITH_INFO;
    }
    case SQL_SENSITIVE: {
      if ((sensitivity & kSensitivitySensitive) == 0) {
        return diagnostics_.fail("HYC00", 0, "Sensitive cursors not supported");
      }
      // The values-concurrency bit is read for the current cursor type, so the same request can
      // take either branch depending on cursorType_.
      if ((getCursorAttributes2() & SQL_CA2_OPT_VALUES_CONCURRENCY) != 0) {
        if (concurrency_ != SQL_CONCUR_VALUES) (void)setConcurrency(SQL_CONCUR_VALUES);
        cursorSensitivity_ = value;
        return SQL_SUCCESS;
      }
      // Concurrency is set directly here, without setConcurrency's checks or its nested
      // adjustments.
      concurrency_ = SQL_CONCUR_READ_ONLY;
      diagnostics_.postDiagnostic("01000", 0, "Values concurrency not supported, required for sensitive cursors");
      cursorSensitivity_ = value;
      return SQL_SUCCESS_WITH_INFO;
    }
    default: return diagnostics_.fail("HY024");
  }
}

// Using ODBC's codes, read-only is 1 and values is 4, so only 1 through 4 pass the range check.
SQLRETURN Statement::setConcurrency(SQLUINTEGER value) {
  DepthGuard guard(tlsNegotiationDepth);
  if (guard.tooDeep()) {
    return diagnostics_.fail("HY000", 0, "Cursor attributes could not be reconciled");
  }
  if (const char* refusal = stateRefusal(state_)) {
    return diagnostics_.fail(refusal);
  }
  if (value < SQL_CONCUR_READ_ONLY || value > SQL_CONCUR_VALUES) {
    return diagnostics_.fail("HY024");
  }
  const SQLUINTEGER a2 = getCursorAttributes2();
  bool changed = false;
  // The fallbacks go lock to rowver, rowver to values, and values back to rowver. With a2 of 0x09,
  // a request for lock ends at values with 01S02. With a2 of 0x01, it returns to rowver, and the
  // loop below refuses it with HYC00.
  if (value == SQL_CONCUR_LOCK && (a2 & kCa2Lock) == 0) {
    value = SQL_CONCUR_ROWVER;
    changed = true;
  }
  if (value == SQL_CONCUR_ROWVER && (a2 & kCa2RowVersions) == 0) {
    value = SQL_CONCUR_VALUES;
    changed = true;
  }
  if (value == SQL_CONCUR_VALUES && (a2 & kCa2Values) == 0) {
    value = SQL_CONCUR_ROWVER;
    changed = true;
  }
  struct Requirement {
    SQLUINTEGER concurrency;
    SQLUINTEGER bit;
    const char* refusal;
  };
  static constexpr Requirement kRequirements[] = {
      {SQL_CONCUR_READ_ONLY, kCa2ReadOnly, "Read-only concurrency not supported for cursor"},
      {SQL_CONCUR_LOCK, kCa2Lock, "Lock concurrency not supported for cursor"},
      {SQL_CONCUR_ROWVER, kCa2RowVersions, "Row version concurrency not supported for cursor"},
      {SQL_CONCUR_VALUES, kCa2Values, "Value concurrency not supported for cursor"},
  };
  // This final check also refuses read-only concurrency when bit 0x01 is missing, which no
  // fallback covers.
  for (const auto& requirement : kRequirements) {
    if (requirement.concurrency == value && (a2 & requirement.bit) == 0) {
      return diagnostics_.fail("HYC00", 0, requirement.refusal);
    }
  }
  // Concurrency is stored before the sensitivity adjustments, so setCursorSensitivity reads the
  // new value.
  concurrency_ = value;

  const SQLUINTEGER natural =
      (connection_->getCursorSensitivity() & kSensitivitySensitive) != 0 ? SQL_SENSITIVE : SQL_UNSPECIFIED;
  SQLRETURN rc = SQL_SUCCESS;
  if (value == SQL_CONCUR_READ_ONLY) {
    // Read-only concurrency sets insensitivity directly, without setCursorSensitivity's connection
    // checks.
    cursorSensitivity_ = SQL_INSENSITIVE;
  } else {
    // The result of the sensitivity call is kept and returned, unless a downgrade replaces it with
    // 01S02.
    if (cursorSensitivity_ != natural) rc = setCursorSensitivity(natural);
    // Values concurrency also moves the cursor type to static when the connection offers static
    // cursors.
    if (value == SQL_CONCUR_VALUES && (connection_->getScrollOptions() & kScrollStatic) != 0 &&
        cursorType_ != SQL_CURSOR_STATIC) {
      (void)setCursorType(SQL_CURSOR_STATIC);
    }
  }
  if (changed) {
    diagnostics_.postDiagnostic("01S02");
    return SQL_SUCCESS_WITH_INFO;
  }
  return rc;
}

// ---- getters --------------------------------------------------------------------------------

Descriptor* Statement::getImpRowDesc() const { return ird_.get(); }
SQLLEN* Statement::getParamBindOffsetPtr() const { return currentApd_->getBindOffsetPtr(); }
SQLINTEGER Statement::getParamBindType() const { return currentApd_->getBindType(); }
SQLUSMALLINT* Statement::getParamOperationPtr() const { return currentApd_->getArrayStatusPtr(); }
SQLUSMALLINT* Statement::getParamStatusPtr() const { return ipd_->getArrayStatusPtr(); }
SQLULEN* Statement::getParamsProcessedPtr() const { return ipd_->getRowsProcessedPtr(); }
SQLULEN Statement::getParamsetSize() const { return currentApd_->getArraySize(); }
SQLULEN Statement::getRowArraySize() const { return currentArd_->getArraySize(); }
SQLLEN* Statement::getRowBindOffsetPtr() const { return currentArd_->getBindOffsetPtr(); }
SQLINTEGER Statement::getRowBindType() const { return currentArd_->getBindType(); }
// The current row: the rowset's first, or the row SQLSetPos chose; 0 while no rowset is held.
SQLLEN Statement::getRowNumber() const {
  // rowNumberAt receives the row SQLSetPos selected, or position 1 when none was selected; this
  // getter has no setter, so the value is read-only.
  if (resultSet_ == nullptr || beforeFirst_ || afterLast_ || rowsetRowsDelivered_ <= 0) return 0;
  return rowNumberAt(selectedRowsetRow_ > 0 ? selectedRowsetRow_ : 1);
}
SQLUSMALLINT* Statement::getRowOperationPtr() const { return currentArd_->getArrayStatusPtr(); }
SQLUSMALLINT* Statement::getRowStatusPtr() const { return ird_->getArrayStatusPtr(); }
SQLULEN* Statement::getRowsFetchedPtr() const { return ird_->getRowsProcessedPtr(); }

// An unknown cursor type posts 01000 and returns 0, which reports no capabilities.
SQLUINTEGER Statement::getCursorAttributes1() {
  switch (cursorType_) {
    case SQL_CURSOR_FORWARD_ONLY: return connection_->getForwardOnlyCursorAttributes1();
    case SQL_CURSOR_KEYSET_DRIVEN: return connection_->getKeysetCursorAttributes1();
    case SQL_CURSOR_DYNAMIC: return connection_->getDynamicCursorAttributes1();
    case SQL_CURSOR_STATIC: return connection_->getStaticCursorAttributes1();
    default: diagnostics_.postDiagnostic("01000", 0, "Unknown cursor type"); return 0;
  }
}

// With an unknown type this returns 0, so setConcurrency refuses every value with HYC00.
SQLUINTEGER Statement::getCursorAttributes2() {
  switch (cursorType_) {
    case SQL_CURSOR_FORWARD_ONLY: return connection_->getForwardOnlyCursorAttributes2();
    case SQL_CURSOR_KEYSET_DRIVEN: return connection_->getKeysetCursorAttributes2();
    case SQL_CURSOR_DYNAMIC: return connection_->getDynamicCursorAttributes2();
    case SQL_CURSOR_STATIC: return connection_->getStaticCursorAttributes2();
    default: diagnostics_.postDiagnostic("01000", 0, "Unknown cursor type"); return 0;
  }
}

}  // namespace tarnwell

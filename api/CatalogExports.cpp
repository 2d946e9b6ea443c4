// The ten catalog functions, narrow and wide. Each traces its call in the timed frame, hands the
// names to one catalog operation of the statement and returns that operation's answer. The wide
// forms convert every name to UTF-8 first, so statements only ever see UTF-8 and byte lengths.
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/trace/CallTrace.h"
#include "api/Dispatch.h"
#include "framework/handles/Environment.h"
#include "framework/handles/Statement.h"
#include "framework/text/TextEncoding.h"
#include "framework/text/TextUtil.h"
#include "framework/trace/TraceValueNames.h"

namespace tarnwell {
namespace {

using trace::HandleKind;

// A narrow name as the call line shows it. A name with an explicit length need not be terminated,
// so it is read no further than that length.
std::string narrowNameText(const SQLCHAR* text, SQLSMALLINT length) {
  // A null name or a negative length, such as SQL_NTS, goes to quotedText. Otherwise exactly
  // `length` bytes are copied, so "abcdef" with length 3 shows as "abc".
  if (text == nullptr || length < 0) return quotedText(reinterpret_cast<const char*>(text));
  return "\"" + makeString(text, length) + "\"";
}

// A client name and its length exactly as given, unconverted, used only to build the call line.
struct NarrowName {
  const SQLCHAR* text;
  SQLSMALLINT length;
};

// The names of a narrow call in its call line. SQLForeignKeys has always written its sixth name
// with its own spacing; trace readers match on it.
std::string narrowNamePieces(std::initializer_list<NarrowName> names, bool foreignKeySpacing = false) {
  // Each name adds a cast, its quoted text and its length. A catalog "c" of length 1 gives `,
  // (SQLCHAR *) "c", ` followed by lengthText(1). The pieces follow the handle directly in the
  // call line.
  std::string pieces;
  std::size_t index = 0;
  for (const NarrowName& name : names) {
    // Index 5 is the sixth name, and only SQLForeignKeys passes six, so the flag changes nothing
    // for shorter lists.
    pieces += foreignKeySpacing && index == 5 ? ",(SQLCHAR *)  " : ", (SQLCHAR *) ";
    pieces += narrowNameText(name.text, name.length);
    pieces += ", ";
    pieces += lengthText(name.length);
    ++index;
  }
  return pieces;
}

// One name of a wide call, converted for the length of the call.
class WideName {
 public:
  // Converts at construction, so each WideName allocates as soon as it is built.
  // WideNames::convert builds them only inside the dispatch barrier.
  WideName(const SQLWCHAR* text, SQLSMALLINT length) {
    // -4 is how some wide clients spell SQL_NTS. Any other negative length is no length at all.
    if (length == -4) length = SQL_NTS;
    // A null text is accepted with any length. A non-null text is accepted with a length of zero
    // or more, or with SQL_NTS. A text with length -7 is invalid, is left unconverted and keeps
    // length_ at -1.
    valid_ = length >= 0 || length == SQL_NTS || text == nullptr;
    // The converted text's byte length replaces the client's unit count in length_, and that
    // length is what the statement receives.
    if (valid_) text_ = wideToNarrow(text, length, &length_);
  }
  [[nodiscard]] bool valid() const noexcept { return valid_; }
  [[nodiscard]] const SQLCHAR* bytes() const noexcept { return reinterpret_cast<const SQLCHAR*>(text_.get()); }
  [[nodiscard]] SQLSMALLINT length() const noexcept { return length_; }
  // The call line shows the converted UTF-8 text inside _T() together with its byte length, not
  // the client's unit count.
  [[nodiscard]] std::string piece() const {
    return ", (SQLTCHAR *) _T(" + quotedText(text_.get()) + "), " + lengthText(length_);
  }

 private:
  // Stays empty when the name is invalid.
  std::unique_ptr<char[]> text_;
  SQLSMALLINT length_ = -1;
  bool valid_ = true;
};

// Concatenates the converted names' pieces in their given order.
std::string widePieces(const std::vector<WideName>& names) {
  std::string pieces;
  for (const WideName& name : names) pieces += name.piece();
  return pieces;
}

// The catalog exports report an exception on standard error as well as in the trace, so that a
// client without tracing still leaves evidence; the statement gets the usual barrier record.
struct ReportOnStandardError {
  // The traced function name, put before each report.
  const char* function;
  void operator()(Statement& statement, const char* what) const {
    // The line is written to standard error and flushed at once, so it is not held in the stream's
    // buffer.
    const std::string line = std::string("ODBC Err: ") + function + " " + what;
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    // The same line goes into the trace only when the statement has an environment and that
    // environment is tracing.
    if (Environment* environment = statement.getEnvironment(); environment != nullptr && environment->isTracing()) {
      environment->trace(line);
    }
  }
};

// The frame of every catalog export: the barrier, the entry and call lines, the operation and
// the exit line. `prepare` converts the names of a wide call (false: a name length is unusable);
// `arguments` renders everything after the handle and runs only when tracing.
template <class Prepare, class Arguments, class Operation>
SQLRETURN catalogCall(SQLHSTMT handle, const char* function, Prepare&& prepare, Arguments&& arguments,
                      Operation&& operation) {
  // The third argument to dispatch receives the exceptions raised inside the lambda. That covers
  // the wide conversion in `prepare` as well as the catalog operation.
  return dispatch(
      fromHandle<Statement>(handle),
      [&](Statement& statement) -> SQLRETURN {
        // The Driver Manager passes name lengths on unchecked; one that is neither a length nor
        // SQL_NTS cannot be converted.
        if (!prepare()) {
          // The call fails before any trace line is written, so a rejected length leaves neither
          // an entry nor an exit in the trace.
          return statement.getDiagnosticHeader().fail("HY090");
        }
        const CallTrace trace = traceOf(statement);
        if (trace) {
          // The entry and call lines come before the operation runs. arguments() is evaluated only
          // here, so names are formatted only when tracing is on.
          trace.enter();
          trace.line(std::string("rc = ") + function + "(" + trace::handle(HandleKind::Stmt, &statement) + arguments() +
                     ");");
        }
        const SQLRETURN rc = operation(statement);
        // Tracing is looked up again after the operation rather than reusing `trace`, so the exit
        // line follows the tracing state at that moment.
        if (const CallTrace after = traceOf(statement)) after.exit(rc);
        return rc;
      },
      ReportOnStandardError{function});
}

// The narrow forms have nothing to convert, so their prepare step always succeeds.
constexpr auto kNothingToPrepare = [] { return true; };

using WideArg = std::pair<const SQLWCHAR*, SQLSMALLINT>;

// The converted names of one wide call. Only `convert` allocates, inside the barrier.
template <std::size_t N>
class WideNames {
 public:
  using Given = WideArg;
  // Only copies the pointer-and-length pairs; nothing is converted or allocated until convert
  // runs.
  explicit WideNames(const std::array<Given, N>& names) noexcept : given_(names) {}
  // Converts in the given order and stops at the first invalid name, leaving the names after it
  // unconverted. Returning false makes catalogCall fail the call with HY090.
  [[nodiscard]] bool convert() {
    // Reserves space for all the names before adding them, so the vector does not grow during the
    // loop.
    names_.reserve(given_.size());
    for (const auto& [text, length] : given_) {
      names_.emplace_back(text, length);
      if (!names_.back().valid()) return false;
    }
    return true;
  }
  [[nodiscard]] std::string pieces() const { return widePieces(names_); }
  // Index i follows the order of the array given at construction. text and length mean something
  // only after convert has returned true.
  [[nodiscard]] const SQLCHAR* text(std::size_t i) const noexcept { return names_[i].bytes(); }
  [[nodiscard]] SQLSMALLINT length(std::size_t i) const noexcept { return names_[i].length(); }

 private:
  // The client's pairs, kept until convert runs inside the barrier.
  std::array<Given, N> given_;
  std::vector<WideName> names_;
};

}  // namespace
}  // namespace tarnwell

using namespace tarnwell;

TARNWELL_EXPORT SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT handle, SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                                      SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* table,
                                                      SQLSMALLINT tableLength, SQLCHAR* column,
                                                      SQLSMALLINT columnLength) {
  // The narrow form passes the client's pointers and lengths straight to the statement, and they
  // appear unchanged in the trace.
  return catalogCall(
      handle, "SQLColumnPrivileges", kNothingToPrepare,
      [&] {
        return narrowNamePieces(
            {{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}, {column, columnLength}});
      },
      [&](Statement& statement) {
        return statement.columnPrivileges(catalog, catalogLength, schema, schemaLength, table, tableLength, column,
                                          columnLength);
      });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLColumnPrivilegesW(SQLHSTMT handle, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                                       SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                                       SQLSMALLINT tableLength, SQLWCHAR* column,
                                                       SQLSMALLINT columnLength) {
  // Built before dispatch, but holding only the client's pointers; the conversion runs later as
  // the prepare step inside the barrier.
  WideNames names(std::array{WideArg{catalog, catalogLength}, WideArg{schema, schemaLength},
                             WideArg{table, tableLength}, WideArg{column, columnLength}});
  return catalogCall(
      handle, "SQLColumnPrivilegesW", [&] { return names.convert(); }, [&] { return names.pieces(); },
      [&](Statement& statement) {
        // Indices follow the array above: 0 is catalog, 1 schema, 2 table and 3 column. Each is
        // UTF-8 with its byte length.
        return statement.columnPrivileges(names.text(0), names.length(0), names.text(1), names.length(1), names.text(2),
                                          names.length(2), names.text(3), names.length(3));
      });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLColumns(SQLHSTMT handle, SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                             SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* table,
                                             SQLSMALLINT tableLength, SQLCHAR* column, SQLSMALLINT columnLength) {
  // Same shape as SQLColumnPrivileges: four names, unchanged, handed to the statement's columns
  // operation.
  return catalogCall(
      handle, "SQLColumns", kNothingToPrepare,
      [&] {
        return narrowNamePieces(
            {{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}, {column, columnLength}});
      },
      [&](Statement& statement) {
        return statement.columns(catalog, catalogLength, schema, schemaLength, table, tableLength, column,
                                 columnLength);
      });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLColumnsW(SQLHSTMT handle, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                              SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                              SQLSMALLINT tableLength, SQLWCHAR* column, SQLSMALLINT columnLength) {
  // An invalid length on any of the four names fails the whole call with HY090 before the
  // statement is asked.
  WideNames names(std::array{WideArg{catalog, catalogLength}, WideArg{schema, schemaLength},
                             WideArg{table, tableLength}, WideArg{column, columnLength}});
  return catalogCall(
      handle, "SQLColumnsW", [&] { return names.convert(); }, [&] { return names.pieces(); },
      [&](Statement& statement) {
        return statement.columns(names.text(0), names.length(0), names.text(1), names.length(1), names.text(2),
                                 names.length(2), names.text(3), names.length(3));
      });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT handle, SQLCHAR* pkCatalog, SQLSMALLINT pkCatalogLength,
                                                 SQLCHAR* pkSchema, SQLSMALLINT pkSchemaLength, SQLCHAR* pkTable,
                                                 SQLSMALLINT pkTableLength, SQLCHAR* fkCatalog,
                                                 SQLSMALLINT fkCatalogLength, SQLCHAR* fkSchema,
                                                 SQLSMALLINT fkSchemaLength, SQLCHAR* fkTable,
                                                 SQLSMALLINT fkTableLength) {
  // The `true` flag gives the sixth name, the foreign-key table, its own spacing in the call line.
  return catalogCall(
      handle, "SQLForeignKeys", kNothingToPrepare,
      [&] {
        return narrowNamePieces({{pkCatalog, pkCatalogLength},
                                 {pkSchema, pkSchemaLength},
                                 {pkTable, pkTableLength},
                                 {fkCatalog, fkCatalogLength},
                                 {fkSchema, fkSchemaLength},
                                 {fkTable, fkTableLength}},
                                true);
      },
      [&](Statement& statement) {
        return statement.foreignKeys(pkCatalog, pkCatalogLength, pkSchema, pkSchemaLength, pkTable, pkTableLength,
                                     fkCatalog, fkCatalogLength, fkSchema, fkSchemaLength, fkTable, fkTableLength);
      });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLForeignKeysW(SQLHSTMT handle, SQLWCHAR* pkCatalog, SQLSMALLINT pkCatalogLength,
                                                  SQLWCHAR* pkSchema, SQLSMALLINT pkSchemaLength, SQLWCHAR* pkTable,
                                                  SQLSMALLINT pkTableLength, SQLWCHAR* fkCatalog,
                                                  SQLSMALLINT fkCatalogLength, SQLWCHAR* fkSchema,
                                                  SQLSMALLINT fkSchemaLength, SQLWCHAR* fkTable,
                                                  SQLSMALLINT fkTableLength) {
  // Primary-key names take indices 0 to 2 and foreign-key names take 3 to 5, matching the argument
  // order of foreignKeys.
  WideNames names(std::array{WideArg{pkCatalog, pkCatalogLength}, WideArg{pkSchema, pkSchemaLength},
                             WideArg{pkTable, pkTableLength}, WideArg{fkCatalog, fkCatalogLength},
                             WideArg{fkSchema, fkSchemaLength}, WideArg{fkTable, fkTableLength}});
  return catalogCall(
      handle, "SQLForeignKeysW", [&] { return names.convert(); }, [&] { return names.pieces(); },
      [&](Statement& statement) {
        return statement.foreignKeys(names.text(0), names.length(0), names.text(1), names.length(1), names.text(2),
                                     names.length(2), names.text(3), names.length(3), names.text(4), names.length(4),
                                     names.text(5), names.length(5));
      });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT handle, SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                                 SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* table,
                                                 SQLSMALLINT tableLength) {
  // Three names, with no column pattern; each is passed with the client's length.
  return catalogCall(
      handle, "SQLPrimaryKeys", kNothingToPrepare,
      [&] {
        return narrowNamePieces({{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}});
      },
      [&](Statement& statement) {
        return statement.primaryKeys(catalog, catalogLength, schema, schemaLength, table, tableLength);
      });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT handle, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                                  SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                                  SQLSMALLINT tableLength) {
  // Indices 0 to 2 hold catalog, schema and table, converted in that order.
  WideNames names(
      std::array{WideArg{catalog, catalogLength}, WideArg{schema, schemaLength}, WideArg{table, tableLength}});
  return catalogCall(
      handle, "SQLPrimaryKeysW", [&] { return names.convert(); }, [&] { return names.pieces(); },
      [&](Statement& statement) {
        return statement.primaryKeys(names.text(0), names.length(0), names.text(1), names.length(1), names.text(2),
                                     names.length(2));
      });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT handle, SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                                      SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* procedure,
                                                      SQLSMALLINT procedureLength, SQLCHAR* column,
                                                      SQLSMALLINT columnLength) {
  // The procedure name takes the third place and the column pattern the fourth, in both the call
  // line and the statement call.
  return catalogCall(
      handle, "SQLProcedureColumns", kNothingToPrepare,
      [&] {
        return narrowNamePieces(
            {{catalog, catalogLength}, {schema, schemaLength}, {procedure, procedureLength}, {column, columnLength}});
      },
      [&](Statement& statement) {
        return statement.procedureColumns(catalog, catalogLength, schema, schemaLength, procedure, procedureLength,
                                          column, columnLength);
      });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLProcedureColumnsW(SQLHSTMT handle, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                                       SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* procedure,
                                                       SQLSMALLINT procedureLength, SQLWCHAR* column,
                                                       SQLSMALLINT columnLength) {
  // Index 2 holds the procedure name and index 3 the column pattern.
  WideNames names(std::array{WideArg{catalog, catalogLength}, WideArg{schema, schemaLength},
                             WideArg{procedure, procedureLength}, WideArg{column, columnLength}});
  return catalogCall(
      handle, "SQLProcedureColumnsW", [&] { return names.convert(); }, [&] { return names.pieces(); },
      [&](Statement& statement) {
        return statement.procedureColumns(names.text(0), names.length(0), names.text(1), names.length(1), names.text(2),
                                          names.length(2), names.text(3), names.length(3));
      });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLProcedures(SQLHSTMT handle, SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                                SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* procedure,
                                                SQLSMALLINT procedureLength) {
  // Three names with the procedure last, passed unchanged.
  return catalogCall(
      handle, "SQLProcedures", kNothingToPrepare,
      [&] {
        return narrowNamePieces({{catalog, catalogLength}, {schema, schemaLength}, {procedure, procedureLength}});
      },
      [&](Statement& statement) {
        return statement.procedures(catalog, catalogLength, schema, schemaLength, procedure, procedureLength);
      });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLProceduresW(SQLHSTMT handle, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                                 SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* procedure,
                                                 SQLSMALLINT procedureLength) {
  // The conversion stops at the first invalid length, so a bad schema length leaves the procedure
  // name unconverted.
  WideNames names(
      std::array{WideArg{catalog, catalogLength}, WideArg{schema, schemaLength}, WideArg{procedure, procedureLength}});
  return catalogCall(
      handle, "SQLProceduresW", [&] { return names.convert(); }, [&] { return names.pieces(); },
      [&](Statement& statement) {
        return statement.procedures(names.text(0), names.length(0), names.text(1), names.length(1), names.text(2),
                                    names.length(2));
      });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT handle, SQLUSMALLINT identifierType, SQLCHAR* catalog,
                                                    SQLSMALLINT catalogLength, SQLCHAR* schema,
                                                    SQLSMALLINT schemaLength, SQLCHAR* table, SQLSMALLINT tableLength,
                                                    SQLUSMALLINT scope, SQLUSMALLINT nullable) {
  // The identifier type comes before the names, and scope and nullable come after them. Each is
  // cast to SQLSMALLINT only for naming, while the statement receives the unsigned values.
  return catalogCall(
      handle, "SQLSpecialColumns", kNothingToPrepare,
      [&] {
        return ", " + identifierTypeName(static_cast<SQLSMALLINT>(identifierType)) +
               narrowNamePieces({{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}}) + ", " +
               scopeName(static_cast<SQLSMALLINT>(scope)) + ", " + nullableName(static_cast<SQLSMALLINT>(nullable));
      },
      [&](Statement& statement) {
        return statement.specialColumns(identifierType, catalog, catalogLength, schema, schemaLength, table,
                                        tableLength, scope, nullable);
      });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLSpecialColumnsW(SQLHSTMT handle, SQLUSMALLINT identifierType, SQLWCHAR* catalog,
                                                     SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                                     SQLSMALLINT schemaLength, SQLWCHAR* table, SQLSMALLINT tableLength,
                                                     SQLUSMALLINT scope, SQLUSMALLINT nullable) {
  // Only the three names are converted; identifierType, scope and nullable pass through unchanged.
  WideNames names(
      std::array{WideArg{catalog, catalogLength}, WideArg{schema, schemaLength}, WideArg{table, tableLength}});
  return catalogCall(
      handle, "SQLSpecialColumnsW", [&] { return names.convert(); },
      [&] {
        return ", " + identifierTypeName(static_cast<SQLSMALLINT>(identifierType)) + names.pieces() + ", " +
               scopeName(static_cast<SQLSMALLINT>(scope)) + ", " + nullableName(static_cast<SQLSMALLINT>(nullable));
      },
      [&](Statement& statement) {
        return statement.specialColumns(identifierType, names.text(0), names.length(0), names.text(1), names.length(1),
                                        names.text(2), names.length(2), scope, nullable);
      });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLStatistics(SQLHSTMT handle, SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                                SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* table,
                                                SQLSMALLINT tableLength, SQLUSMALLINT unique, SQLUSMALLINT reserved) {
  // `unique` and `reserved` follow the names in the call line, with `reserved` shown through
  // accuracyName.
  return catalogCall(
      handle, "SQLStatistics", kNothingToPrepare,
      [&] {
        return narrowNamePieces({{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}}) + ", " +
               indexUniquenessName(static_cast<SQLSMALLINT>(unique)) + ", " +
               accuracyName(static_cast<SQLSMALLINT>(reserved));
      },
      [&](Statement& statement) {
        return statement.statistics(catalog, catalogLength, schema, schemaLength, table, tableLength, unique, reserved);
      });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT handle, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                                 SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                                 SQLSMALLINT tableLength, SQLUSMALLINT unique, SQLUSMALLINT reserved) {
  // Three converted names, with the two flags passed on unchanged.
  WideNames names(
      std::array{WideArg{catalog, catalogLength}, WideArg{schema, schemaLength}, WideArg{table, tableLength}});
  return catalogCall(
      handle, "SQLStatisticsW", [&] { return names.convert(); },
      [&] {
        return names.pieces() + ", " + indexUniquenessName(static_cast<SQLSMALLINT>(unique)) + ", " +
               accuracyName(static_cast<SQLSMALLINT>(reserved));
      },
      [&](Statement& statement) {
        return statement.statistics(names.text(0), names.length(0), names.text(1), names.length(1), names.text(2),
                                    names.length(2), unique, reserved);
      });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLTablePrivileges(SQLHSTMT handle, SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                                     SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* table,
                                                     SQLSMALLINT tableLength) {
  // Three names, passed unchanged to tablePrivileges.
  return catalogCall(
      handle, "SQLTablePrivileges", kNothingToPrepare,
      [&] {
        return narrowNamePieces({{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}});
      },
      [&](Statement& statement) {
        return statement.tablePrivileges(catalog, catalogLength, schema, schemaLength, table, tableLength);
      });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLTablePrivilegesW(SQLHSTMT handle, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                                      SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                                      SQLSMALLINT tableLength) {
  // Indices 0 to 2 hold catalog, schema and table.
  WideNames names(
      std::array{WideArg{catalog, catalogLength}, WideArg{schema, schemaLength}, WideArg{table, tableLength}});
  return catalogCall(
      handle, "SQLTablePrivilegesW", [&] { return names.convert(); }, [&] { return names.pieces(); },
      [&](Statement& statement) {
        return statement.tablePrivileges(names.text(0), names.length(0), names.text(1), names.length(1), names.text(2),
                                         names.length(2));
      });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLTables(SQLHSTMT handle, SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                            SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* table,
                                            SQLSMALLINT tableLength, SQLCHAR* tableType, SQLSMALLINT tableTypeLength) {
  // The table-type list is the fourth name, quoted and measured like the other three.
  return catalogCall(
      handle, "SQLTables", kNothingToPrepare,
      [&] {
        return narrowNamePieces(
            {{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}, {tableType, tableTypeLength}});
      },
      [&](Statement& statement) {
        return statement.tables(catalog, catalogLength, schema, schemaLength, table, tableLength, tableType,
                                tableTypeLength);
      });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLTablesW(SQLHSTMT handle, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                             SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                             SQLSMALLINT tableLength, SQLWCHAR* tableType,
                                             SQLSMALLINT tableTypeLength) {
  // The table-type list is converted along with the names, so a bad length on it also fails the
  // call with HY090.
  WideNames names(std::array{WideArg{catalog, catalogLength}, WideArg{schema, schemaLength},
                             WideArg{table, tableLength}, WideArg{tableType, tableTypeLength}});
  return catalogCall(
      handle, "SQLTablesW", [&] { return names.convert(); }, [&] { return names.pieces(); },
      [&](Statement& statement) {
        return statement.tables(names.text(0), names.length(0), names.text(1), names.length(1), names.text(2),
                                names.length(2), names.text(3), names.length(3));
      });
}

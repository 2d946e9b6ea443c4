/*
 * Answers SQLGetInfo and SQLGetFunctions for a connection. An information type is known only if
 * findInformationType has a row for it. The answer then comes from answerInfoDifferently when that
 * gives one, and from the row's own answer function otherwise. getInfo passes the number through
 * the row's limit when it has one, and writes it at the width the row names. getFunctions reports
 * the fixed kSupportedFunctions list in the three layouts ODBC defines.
 */
#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "framework/handles/Connection.h"
#include "framework/handles/Environment.h"
#include "framework/settings/HostInfo.h"
#include "framework/text/OutputBuffer.h"

// SQLGetInfo and SQLGetFunctions of the connection base: the answers read from the information
// table, the ones computed on the connection, and the supported-function table.

namespace tarnwell {

namespace {

constexpr std::array<SQLUSMALLINT, 71> kSupportedFunctions{{
    SQL_API_SQLALLOCCONNECT,   SQL_API_SQLALLOCENV,         SQL_API_SQLALLOCHANDLE,
    SQL_API_SQLALLOCSTMT,      SQL_API_SQLBINDCOL,          SQL_API_SQLBINDPARAMETER,
    SQL_API_SQLBULKOPERATIONS, SQL_API_SQLCANCEL,           SQL_API_SQLCLOSECURSOR,
    SQL_API_SQLCOLATTRIBUTES,  SQL_API_SQLCOLATTRIBUTES,    SQL_API_SQLCOLUMNPRIVILEGES,
    SQL_API_SQLCOLUMNS,        SQL_API_SQLCONNECT,          SQL_API_SQLCOPYDESC,
    SQL_API_SQLDESCRIBECOL,    SQL_API_SQLDESCRIBEPARAM,    SQL_API_SQLDISCONNECT,
    SQL_API_SQLDRIVERCONNECT,  SQL_API_SQLENDTRAN,          SQL_API_SQLERROR,
    SQL_API_SQLEXECDIRECT,     SQL_API_SQLEXECUTE,          SQL_API_SQLEXTENDEDFETCH,
    SQL_API_SQLFETCH,          SQL_API_SQLFETCHSCROLL,      SQL_API_SQLFOREIGNKEYS,
    SQL_API_SQLFREECONNECT,    SQL_API_SQLFREEENV,          SQL_API_SQLFREEHANDLE,
    SQL_API_SQLFREESTMT,       SQL_API_SQLGETCONNECTATTR,   SQL_API_SQLGETCONNECTOPTION,
    SQL_API_SQLGETCURSORNAME,  SQL_API_SQLGETDATA,          SQL_API_SQLGETDESCFIELD,
    SQL_API_SQLGETDESCREC,     SQL_API_SQLGETDIAGFIELD,     SQL_API_SQLGETDIAGREC,
    SQL_API_SQLGETENVATTR,     SQL_API_SQLGETFUNCTIONS,     SQL_API_SQLGETINFO,
    SQL_API_SQLGETSTMTATTR,    SQL_API_SQLGETSTMTOPTION,    SQL_API_SQLGETTYPEINFO,
    SQL_API_SQLMORERESULTS,    SQL_API_SQLNATIVESQL,        SQL_API_SQLNUMPARAMS,
    SQL_API_SQLNUMRESULTCOLS,  SQL_API_SQLPARAMDATA,        SQL_API_SQLPARAMOPTIONS,
    SQL_API_SQLPREPARE,        SQL_API_SQLPRIMARYKEYS,      SQL_API_SQLPROCEDURECOLUMNS,
    SQL_API_SQLPROCEDURES,     SQL_API_SQLPUTDATA,          SQL_API_SQLROWCOUNT,
    SQL_API_SQLSETCONNECTATTR, SQL_API_SQLSETCONNECTOPTION, SQL_API_SQLSETCURSORNAME,
    SQL_API_SQLSETDESCFIELD,   SQL_API_SQLSETDESCREC,       SQL_API_SQLSETENVATTR,
    SQL_API_SQLSETPOS,         SQL_API_SQLSETSTMTATTR,      SQL_API_SQLSETSTMTOPTION,
    SQL_API_SQLSPECIALCOLUMNS, SQL_API_SQLSTATISTICS,       SQL_API_SQLTABLEPRIVILEGES,
    SQL_API_SQLTABLES,         SQL_API_SQLTRANSACT,
}};

}  // namespace

// The base class has no answers of its own, so every known type falls through to the table row in
// answerInfo.
std::optional<InfoValue> Connection::answerInfoDifferently(SQLUSMALLINT /*infoType*/) { return std::nullopt; }

std::optional<InfoValue> Connection::answerInfo(SQLUSMALLINT infoType) {
  // A type with no table row is unknown even if a subclass could answer it, because the override
  // is consulted only after the row is found.
  const InformationType* row = findInformationType(infoType);
  if (row == nullptr) return std::nullopt;
  if (auto own = answerInfoDifferently(infoType)) return own;
  return row->answer.answer(*this);
}

// Gives 0 for an unknown type, so a caller cannot tell "unknown" apart from a real answer of 0.
SQLUINTEGER Connection::infoNumber(SQLUSMALLINT infoType) {
  const auto answer = answerInfo(infoType);
  return answer ? answer->number : 0;
}

// Gives an empty string when SQL_CATALOG_NAME has no answer.
std::string Connection::getCatalogName() {
  const auto answer = answerInfo(SQL_CATALOG_NAME);
  return answer ? std::string(answer->textView()) : std::string();
}

SQLRETURN Connection::getInfo(SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferLength,
                              SQLSMALLINT* stringLength) {
  const InformationType* row = findInformationType(infoType);
  // Both an unknown type and a row that produces no answer end in HY096, with the length set to 0.
  std::optional<InfoValue> answer = row != nullptr ? answerInfo(infoType) : std::nullopt;
  if (!answer) {
    if (stringLength != nullptr) *stringLength = 0;
    return diagnostics_.fail("HY096");
  }
  SQLSMALLINT reported = 0;
  SQLRETURN rc = SQL_SUCCESS;
  // The row's limit may lower or adjust the raw number for this connection before it is written.
  // The 16-bit case then narrows it by a plain cast.
  const SQLUINTEGER number = row->limit != nullptr ? row->limit(*this, answer->number) : answer->number;
  switch (row->width) {
    case InfoWidth::Number16:
      // A null value buffer still gets a reported length, so a client can ask for the width alone.
      if (value != nullptr) *static_cast<SQLUSMALLINT*>(value) = static_cast<SQLUSMALLINT>(number);
      reported = sizeof(SQLUSMALLINT);
      break;
    case InfoWidth::Number32:
      if (value != nullptr) *static_cast<SQLUINTEGER*>(value) = number;
      reported = sizeof(SQLUINTEGER);
      break;
    case InfoWidth::Text:
      // copyOutString returns true when the text did not fit in bufferLength. That case posts
      // 01004 and returns SQL_SUCCESS_WITH_INFO, with the full length still reported.
      if (copyOutString(value, &reported, answer->textView(), bufferLength, environment_->getOutputNts())) {
        diagnostics_.postDiagnostic("01004");
        rc = SQL_SUCCESS_WITH_INFO;
      }
      break;
  }
  if (stringLength != nullptr) *stringLength = reported;
  return rc;
}

SQLINTEGER Connection::getInfoValueType(SQLUSMALLINT infoType) {
  const InformationType* row = findInformationType(infoType);
  // An unknown type is reported as text rather than failing.
  return row != nullptr ? row->kindCode : kInfoKindText;
}

std::span<const SQLUSMALLINT> Connection::supportedFunctions() { return kSupportedFunctions; }

SQLRETURN Connection::getFunctions(SQLUSMALLINT functionId, SQLUSMALLINT* supported) {
  if (supported == nullptr) {
    return diagnostics_.fail("HY009");
  }
  const std::span<const SQLUSMALLINT> functions = supportedFunctions();
  if (functionId == SQL_API_ODBC3_ALL_FUNCTIONS) {
    // ODBC 3 layout: a bitmap of 16-bit words. Function id N sets bit N&15 of word N>>4; for
    // example, id 40 sets bit 8 of word 2, which adds 256. Ids beyond the bitmap's size are
    // skipped.
    std::fill_n(supported, SQL_API_ODBC3_ALL_FUNCTIONS_SIZE, SQLUSMALLINT{0});
    for (const SQLUSMALLINT id : functions) {
      if ((id >> 4) < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE)
        supported[id >> 4] |= static_cast<SQLUSMALLINT>(1u << (id & 15));
    }
  } else if (functionId == SQL_API_ALL_FUNCTIONS) {
    // ODBC 2 layout: a 100-element array of SQL_TRUE or SQL_FALSE indexed by id, so ids of 100 or
    // more cannot appear in it.
    std::fill_n(supported, 100, SQLUSMALLINT{SQL_FALSE});
    for (const SQLUSMALLINT id : functions) {
      if (id < 100) supported[id] = SQL_TRUE;
    }
  } else {
    *supported = std::find(functions.begin(), functions.end(), functionId) != functions.end() ? SQL_TRUE : SQL_FALSE;
  }
  return SQL_SUCCESS;
}

// --- the answers computed on the connection ---------------------------------------------------------

const char* Connection::getDataSourceName() { return dataSourceName_.c_str(); }
// The database name is whatever currentCatalog_ currently holds, not a value queried from the
// server.
std::string Connection::getDatabaseName() { return currentCatalog_; }
const char* Connection::getDbmsName() { return ""; }
std::string Connection::getDbmsVer() { return {}; }
// Driver name and version come from the environment, so they are the same for every connection.
std::string Connection::getDriverName() { return environment_->getDriverFileName(); }
std::string Connection::getDriverVer() { return getDriverVersion(environment_->getBundleIdentifier().c_str()); }
const char* Connection::getServerName() { return serverName_.c_str(); }
const char* Connection::getUserName() { return userName_.c_str(); }

}  // namespace tarnwell

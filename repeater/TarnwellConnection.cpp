#include "repeater/TarnwellConnection.h"

#include <memory>
#include <stdexcept>

#include "dialect/Db2Dialect.h"
#include "dialect/PostgresDialect.h"
#include "framework/handles/InformationTable.h"
#include "framework/text/TextUtil.h"
#include "mysqlfront/ColumnsCatalogQuery.h"
#include "repeater/ODBCRepeaterConnection.h"
#include "repeater/TarnwellStatement.h"

namespace tarnwell {

TarnwellConnection::TarnwellConnection(Environment* environment) : MySQLImpersonatorConnection(environment) {
  setTargetConnection(std::make_unique<ODBCRepeaterConnection>(environment));
}

TarnwellConnection::~TarnwellConnection() = default;

std::unique_ptr<Statement> TarnwellConnection::createStatement() {
  // The repeater connection ends when its adapted link is lost, while the Driver Manager, which lets
  // no statement be asked of a connection it does not count connected, still does: such a statement is
  // refused as every later call is.
  if (!getTargetConnection()->isConnected()) {
    // Where the link was lost, no call of the connection is under way now: the adapted one ends.
    getTargetConnection()->setConnected(false);
    (void)refuseLostLink(getDiagnosticHeader());
    return nullptr;
  }
  // A refusal leaves the adapted driver's record on the repeater connection, where the client
  // reads it while the front holds none of its own (the call cleared both sides before).
  try {
    return std::make_unique<TarnwellStatement>(this);
  } catch (const std::runtime_error&) {
    return nullptr;
  }
}

namespace {

// psqlODBC writes the escapes of these as calls of the same names, which PostgreSQL does not have
// ({fn SOUNDEX(...)} needs an extension, {fn DATABASE()} has no function at all): they fail with 42883.
struct UnservedFunctions {
  SQLUSMALLINT infoType;
  SQLUINTEGER functions;
};
constexpr UnservedFunctions kUnservedOverPostgres[] = {
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_SOUNDEX},
    {SQL_SYSTEM_FUNCTIONS, SQL_FN_SYS_DBNAME},
};

}  // namespace

std::optional<InfoValue> TarnwellConnection::answerInfoDifferently(SQLUSMALLINT infoType) {
  std::optional<InfoValue> answer = MySQLImpersonatorConnection::answerInfoDifferently(infoType);
  const auto* repeater = static_cast<const ODBCRepeaterConnection*>(getTargetConnection());
  if (!repeater->isPostgres()) return answer;
  for (const UnservedFunctions& unserved : kUnservedOverPostgres) {
    if (unserved.infoType != infoType) continue;
    // The face's own answer, or the one every connection gives.
    if (!answer) answer = findInformationType(infoType)->answer.answer(*this);
    answer->number &= ~unserved.functions;
  }
  return answer;
}

std::unique_ptr<TargetDialect> TarnwellConnection::createDialect(const std::string& redshiftSetting) {
  const std::string name = getNativeDbmsName();
  if (Db2Dialect::isDb2Name(name)) return std::make_unique<Db2Dialect>(name);
  // The connect accepts only DB2 and PostgreSQL ("POSTGRES" in any letter case).
  if (name.size() >= 8 && equalsNoCase(std::string_view(name).substr(0, 8), "POSTGRES")) {
    // The adapted driver rewrites ODBC escapes itself: the dialect's last step is the repeater
    // connection's own translation.
    const int version = majorVersionOf(getNativeDbmsVersion()) * 10000;
    return std::make_unique<PostgresDialect>(*getTargetConnection(), version, redshiftSetting);
  }
  return std::make_unique<TargetDialect>();
}

}  // namespace tarnwell

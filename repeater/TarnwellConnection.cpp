#include "repeater/TarnwellConnection.h"

#include <memory>
#include <stdexcept>

#include "dialect/Db2Dialect.h"
#include "dialect/PostgresDialect.h"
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

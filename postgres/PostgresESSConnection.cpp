/*
 * Builds the MySQL-facing front connection over a PostgresConnection it owns, hands out front
 * statements, and makes the dialect from the back end's server version and null-catalog option.
 */
#include "postgres/PostgresESSConnection.h"

#include <memory>
#include <stdexcept>

#include "dialect/PostgresDialect.h"
#include "postgres/PostgresConnection.h"
#include "postgres/PostgresESSStatement.h"

namespace tarnwell {

PostgresESSConnection::PostgresESSConnection(Environment* environment) : MySQLImpersonatorConnection(environment) {
  setTargetConnection(std::make_unique<PostgresConnection>(environment));
}

PostgresESSConnection::~PostgresESSConnection() = default;

std::unique_ptr<Statement> PostgresESSConnection::createStatement() {
  try {
    return std::make_unique<PostgresESSStatement>(this);
  } catch (const std::runtime_error&) {
    // A statement whose construction throws runtime_error comes back as null rather than as an
    // exception.
    return nullptr;
  }
}

std::unique_ptr<TargetDialect> PostgresESSConnection::createDialect(const std::string& redshiftSetting) {
  // The static_cast holds because the constructor set a PostgresConnection as the target.
  auto* target = static_cast<PostgresConnection*>(getTargetConnection());
  // Every statement of a client's transaction runs behind the statement savepoint here.
  auto dialect = std::make_unique<PostgresDialect>(*target, target->getServerVersion(), redshiftSetting, true);
  dialect->setColumnsNullCatalog(target->getColumnsNullCatalogOption());
  return dialect;
}

}  // namespace tarnwell

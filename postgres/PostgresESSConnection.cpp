#include "postgres/PostgresESSConnection.h"

#include <memory>

#include "postgres/PostgresConnection.h"
#include "postgres/PostgresESSStatement.h"

namespace tarnwell {

PostgresESSConnection::PostgresESSConnection(Environment* environment) : MySQLImpersonatorConnection(environment) {
  setTargetConnection(std::make_unique<PostgresConnection>(environment));
}

PostgresESSConnection::~PostgresESSConnection() = default;

Statement* PostgresESSConnection::createStatement() { return new PostgresESSStatement(this); }

}  // namespace tarnwell

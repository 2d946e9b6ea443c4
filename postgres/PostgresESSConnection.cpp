#include "postgres/PostgresESSConnection.h"

#include <memory>
#include <stdexcept>

#include "postgres/PostgresConnection.h"
#include "postgres/PostgresESSStatement.h"

namespace tarnwell {

PostgresESSConnection::PostgresESSConnection(Environment* environment) : MySQLImpersonatorConnection(environment) {
  setTargetConnection(std::make_unique<PostgresConnection>(environment));
}

PostgresESSConnection::~PostgresESSConnection() = default;

Statement* PostgresESSConnection::createStatement() {
  try {
    return new PostgresESSStatement(this);
  } catch (const std::runtime_error&) {
    return nullptr;
  }
}

}  // namespace tarnwell

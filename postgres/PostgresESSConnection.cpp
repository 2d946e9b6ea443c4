#include "postgres/PostgresESSConnection.h"

#include <memory>

#include "postgres/PostgresConnection.h"

namespace tarnwell {

PostgresESSConnection::PostgresESSConnection(Environment* environment) : MySQLImpersonatorConnection(environment) {
  setTargetConnection(std::make_unique<PostgresConnection>(environment));
}

PostgresESSConnection::~PostgresESSConnection() = default;

}  // namespace tarnwell

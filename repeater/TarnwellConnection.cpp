#include "repeater/TarnwellConnection.h"

#include <memory>

#include "repeater/ODBCRepeaterConnection.h"

namespace tarnwell {

TarnwellConnection::TarnwellConnection(Environment* environment) : MySQLImpersonatorConnection(environment) {
  setTargetConnection(std::make_unique<ODBCRepeaterConnection>(environment));
}

TarnwellConnection::~TarnwellConnection() = default;

}  // namespace tarnwell

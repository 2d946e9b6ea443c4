#include "repeater/TarnwellConnection.h"

#include <memory>

#include "repeater/Db2Dialect.h"
#include "repeater/ODBCRepeaterConnection.h"

namespace tarnwell {

TarnwellConnection::TarnwellConnection(Environment* environment) : MySQLImpersonatorConnection(environment) {
  setTargetConnection(std::make_unique<ODBCRepeaterConnection>(environment));
}

TarnwellConnection::~TarnwellConnection() = default;

std::unique_ptr<TargetDialect> TarnwellConnection::createDialect(const std::string&) {
  const std::string name = getNativeDbmsName();
  if (Db2Dialect::isDb2Name(name)) return std::make_unique<Db2Dialect>(name);
  return std::make_unique<TargetDialect>();
}

}  // namespace tarnwell

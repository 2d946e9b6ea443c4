/*
 * Builds the driver's one back-end registry on first use and hands each new environment its
 * address. The registry maps a Type key to a factory that makes the connection; PostgreSQL gets
 * its own entry, and the repeater is registered under the empty key.
 */
#include "driver/BackEnds.h"

#include "framework/handles/Environment.h"
#include "postgres/PostgresESSConnection.h"
#include "repeater/TarnwellConnection.h"

namespace tarnwell {

namespace {

std::unique_ptr<Connection> makePostgres(Environment* environment) {
  return std::make_unique<PostgresESSConnection>(environment);
}
std::unique_ptr<Connection> makeRepeater(Environment* environment) {
  return std::make_unique<TarnwellConnection>(environment);
}

BackEndRegistry buildBackEnds() {
  BackEndRegistry registry;
  registry.add("POSTGRESQL", &makePostgres);
  // Every other Type, none included, reaches another ODBC driver through the repeater.
  registry.add("", &makeRepeater);
  return registry;
}

}  // namespace

const BackEndRegistry& driverBackEnds() {
  // A function-local static is initialised once, even under concurrent first calls, and lives to
  // program end, so environments can keep its address.
  static const BackEndRegistry registry = buildBackEnds();
  return registry;
}

std::unique_ptr<Environment> createDriverEnvironment() {
  std::unique_ptr<Environment> environment = createEnvironment();
  environment->setBackEnds(&driverBackEnds());
  return environment;
}

}  // namespace tarnwell

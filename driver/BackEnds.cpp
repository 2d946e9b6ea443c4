#include "driver/BackEnds.h"

#include "framework/handles/Environment.h"
#include "postgres/PostgresESSConnection.h"
#include "repeater/TarnwellConnection.h"

namespace tarnwell {

namespace {

Connection* makePostgres(Environment* environment) { return new PostgresESSConnection(environment); }
Connection* makeRepeater(Environment* environment) { return new TarnwellConnection(environment); }

BackEndRegistry buildBackEnds() {
  BackEndRegistry registry;
  registry.add("POSTGRESQL", &makePostgres);
  // Every other Type, none included, reaches another ODBC driver through the repeater.
  registry.add("", &makeRepeater);
  return registry;
}

}  // namespace

const BackEndRegistry& driverBackEnds() {
  static const BackEndRegistry registry = buildBackEnds();
  return registry;
}

Environment* createDriverEnvironment() {
  Environment* environment = createEnvironment();
  environment->setBackEnds(&driverBackEnds());
  return environment;
}

}  // namespace tarnwell

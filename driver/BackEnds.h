#pragma once
// The back ends of the driver and the environment its exports hand out. This is the one place that
// knows every back end: a data source's "Type" is looked up in driverBackEnds(), and a back end
// joins the driver by adding its entry in BackEnds.cpp.
//
//   Type (upper-cased)   connection made
//   POSTGRESQL           PostgresESSConnection: the MySQL front over libpq (PostgreSQL, Redshift)
//   anything else        TarnwellConnection: the MySQL front over another ODBC driver (repeater)
//
// What a back end brings besides its connection class is its dialect (mysqlfront/TargetDialect.h):
// the front asks the dialect, never the back end's name.
#include <memory>

#include "framework/handles/BackEndRegistry.h"

namespace tarnwell {

class Environment;

// The table of back ends, filled once (thread-safe) and never changed afterwards.
[[nodiscard]] const BackEndRegistry& driverBackEnds();

// A new environment of the driver that chooses its connections from driverBackEnds(). Allocation
// failure throws.
[[nodiscard]] std::unique_ptr<Environment> createDriverEnvironment();

}  // namespace tarnwell

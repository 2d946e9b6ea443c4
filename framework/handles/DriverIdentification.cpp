// Which back end serves a connect: the data source's "Type" names it, and the environment's table
// of back ends (BackEndRegistry, filled above the framework) makes the connection.
#include <memory>
#include <string>

#include "framework/handles/BackEndRegistry.h"
#include "framework/handles/Connection.h"
#include "framework/text/ConnectionString.h"
#include "framework/handles/Environment.h"
#include "framework/text/TextUtil.h"

namespace tarnwell {

std::unique_ptr<Connection> Environment::identifyDriver(const SQLCHAR* text, SQLSMALLINT length) {
  const bool tracing = isTracing();

  // 1. The whole text as a data source name (SQLConnect's server name). Only a Type that names a
  //    back end of its own counts here: any other value found in this first place is dropped and
  //    the search goes on.
  const std::string name = makeString(text, length);
  std::string type = toUpperAscii(getDsnValue(name, "Type"));
  if (tracing) {
    trace("// identify driver: dsn: " + maskPasswords(text, length) + " nameLen: " + std::to_string(length) +
          " type: " + type);
  }
  if (backEnds_ == nullptr || !backEnds_->names(type)) {
    if (!type.empty() && tracing) trace("// unknown type, checking further");
    // 2. The "Type" keyword of the text read as a connection string: any non-empty value wins.
    const std::string connectionString = toConnectionString(text, length);
    type = getConnectionStringValue(connectionString, "Type");
    if (tracing) trace("// identify driver: connectionString: *** type: " + type);
    if (type.empty()) {
      // 3. The data source named by its "DSN" keyword.
      const std::string dsn = getConnectionStringValue(connectionString, "DSN");
      if (!dsn.empty()) type = getDsnValue(dsn, "Type");
      if (tracing) trace("// identify driver: dsn value: " + dsn + " type: " + type);
    }
    type = toUpperAscii(type);
  }

  const BackEndRegistry::Factory factory = backEnds_ != nullptr ? backEnds_->find(type) : nullptr;
  return factory != nullptr ? factory(this) : nullptr;
}

}  // namespace tarnwell

// TEMPORARY placeholders so that Statement links before its remaining topics land. Each topic's
// own file (StatementFetch.cpp, StatementParameters.cpp, StatementCatalog.cpp,
// StatementTypeInfo.cpp, StatementPositioned.cpp, the query timer with the connection's logs)
// replaces the matching block here; delete this file once all of them exist.
#include "framework/Statement.h"

namespace tarnwell {

// ---- query timer ----
void Statement::logLongQuery(const std::string&) {}
void Statement::startQueryTimer() {}

}  // namespace tarnwell

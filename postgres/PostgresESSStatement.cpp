#include "postgres/PostgresESSStatement.h"

#include "postgres/PostgresESSConnection.h"

namespace tarnwell {

// Parameter lengths pass unchanged: they are octet counts as ODBC defines them, whichever API the
// client connected through.
PostgresESSStatement::PostgresESSStatement(PostgresESSConnection* connection)
    : MySQLImpersonatorStatement(connection) {}

PostgresESSStatement::~PostgresESSStatement() = default;

}  // namespace tarnwell

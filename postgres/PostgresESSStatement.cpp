#include "postgres/PostgresESSStatement.h"

#include "framework/Connection.h"
#include "postgres/PostgresESSConnection.h"

namespace tarnwell {

PostgresESSStatement::PostgresESSStatement(PostgresESSConnection* connection)
    : MySQLImpersonatorStatement(connection) {}

PostgresESSStatement::~PostgresESSStatement() = default;

// The PostgreSQL connection's own rewriting (qualifiers, ODBC escapes, brace dates) is the last step.
SQLRETURN PostgresESSStatement::executeTranslated(const std::string& text) {
  Statement* target = getTargetStatement();
  return target->executeFinalizedQuery(target->getConnection()->translateSql(text), 0);
}

}  // namespace tarnwell

#include "postgres/PostgresESSStatement.h"

#include "postgres/PostgresEscapeRewriter.h"
#include "postgres/PostgresESSConnection.h"

namespace tarnwell {

PostgresESSStatement::PostgresESSStatement(PostgresESSConnection* connection)
    : MySQLImpersonatorStatement(connection) {}

PostgresESSStatement::~PostgresESSStatement() = default;

// The PostgreSQL connection's own text rewriting (qualifiers, ODBC escapes, brace dates), applied here
// directly so the front's final text gets it exactly once.
SQLRETURN PostgresESSStatement::executeTranslated(const std::string& text) {
  return getTargetStatement()->executeFinalizedQuery(rewritePostgresEscapes(text), 0);
}

}  // namespace tarnwell

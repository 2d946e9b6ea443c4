#include "postgres/PostgresESSStatement.h"

#include "framework/Connection.h"
#include "framework/Descriptor.h"
#include "framework/TextUtil.h"
#include "postgres/PostgresStatement.h"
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

SQLRETURN PostgresESSStatement::executeFinalizedQuery(const std::string& text, SQLLEN parameterRow) {
  if (!isShowStatusSsl(text)) return MySQLImpersonatorStatement::executeFinalizedQuery(text, parameterRow);
  if (isTracing()) trace("// finalized query: " + text);
  (void)getImpRowDesc()->clear();
  return executeTranslated(text);
}

SQLRETURN PostgresESSStatement::prepare(const SQLCHAR* text, SQLINTEGER length) {
  if (text == nullptr || !isShowStatusSsl(makeString(text, length))) return MySQLImpersonatorStatement::prepare(text, length);
  getDiagnosticHeader().clear();
  return getTargetStatement()->prepare(text, length);
}

}  // namespace tarnwell

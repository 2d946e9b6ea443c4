#include "postgres/PostgresESSStatement.h"

#include "framework/Connection.h"
#include "postgres/PostgresESSConnection.h"

namespace tarnwell {

PostgresESSStatement::PostgresESSStatement(PostgresESSConnection* connection)
    : MySQLImpersonatorStatement(connection) {}

PostgresESSStatement::~PostgresESSStatement() = default;

SQLRETURN PostgresESSStatement::executeTranslated(const std::string& text) {
  Statement* target = getTargetStatement();
  const std::string translated = target->getConnection()->translateSql(text);
  return target->executeFinalizedQuery(translated, 0);
}

}  // namespace tarnwell

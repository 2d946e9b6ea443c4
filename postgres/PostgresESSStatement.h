#pragma once
// The front statement over a PostgreSQL back-end statement. Everything PostgreSQL-specific of the
// road (the dialect's rewriting, the escapes, SHOW STATUS SSL) is the dialect's (PostgresDialect);
// the pair only makes the back-end statement.
#include "mysqlfront/MySQLImpersonatorStatement.h"

namespace tarnwell {

class PostgresESSConnection;

class PostgresESSStatement : public MySQLImpersonatorStatement {
 public:
  explicit PostgresESSStatement(PostgresESSConnection* connection);
  ~PostgresESSStatement() override;
};

}  // namespace tarnwell

#pragma once
// The front statement over a PostgreSQL back-end statement. Everything PostgreSQL-specific of the
// road (the dialect's rewriting, the escapes, SHOW STATUS SSL) is the dialect's (PostgresDialect);
// the pair only makes the back-end statement.
#include "mysqlfront/MySQLImpersonatorStatement.h"

namespace tarnwell {

class PostgresESSConnection;

// The pair PostgresESSStatement / PostgresStatement: a statement of a PostgreSQL data source as the
// client holds it, and the back-end statement it owns. ESS is the client's External SQL Sources,
// which reads a data source as a MySQL server: the ESS class is the MySQL front over the back end,
// PostgresStatement alone speaks to the server through libpq and knows nothing of MySQL.
class PostgresESSStatement : public MySQLImpersonatorStatement {
 public:
  explicit PostgresESSStatement(PostgresESSConnection* connection);
  ~PostgresESSStatement() override;
};

}  // namespace tarnwell

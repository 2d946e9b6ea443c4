#pragma once
// The front statement over a PostgreSQL back-end statement: the last rewriting step before a text
// goes to the server is the PostgreSQL connection's (ODBC escapes and brace date literals).
#include "mysqlfront/MySQLImpersonatorStatement.h"

namespace tarnwell {

class PostgresESSConnection;

class PostgresESSStatement : public MySQLImpersonatorStatement {
 public:
  explicit PostgresESSStatement(PostgresESSConnection* connection);
  ~PostgresESSStatement() override;

  // Parameter lengths pass unchanged: they are octet counts as ODBC defines them, whichever API the
  // client connected through.
  [[nodiscard]] SQLRETURN executeTranslated(const std::string& text) override;
};

}  // namespace tarnwell

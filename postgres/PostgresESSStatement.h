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
  // SHOW STATUS SSL goes to the back end as written: the front's identifier quoting would turn its
  // words into names, and the server would refuse them.
  [[nodiscard]] SQLRETURN executeFinalizedQuery(const std::string& text, SQLLEN parameterRow) override;
  [[nodiscard]] SQLRETURN prepare(const SQLCHAR* text, SQLINTEGER length) override;
};

}  // namespace tarnwell

#pragma once
// The MySQL front over a stand-in back end, as the back ends pair them, and a session on it: an
// environment, the connected front and one front statement.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "dialect/Db2Dialect.h"
#include "dialect/PostgresDialect.h"
#include "framework/handles/Environment.h"
#include "harness/ConnectionTestSupport.h"
#include "mysqlfront/MySQLImpersonatorConnection.h"
#include "mysqlfront/MySQLImpersonatorStatement.h"

namespace tarnwell::test {

// `BackEnd` is a TestConnection (or derived) that names itself `dbms`. The dialect is the one the
// back end of such a database registers: PostgreSQL's (as of `postgresVersion`), DB2's, or none.
template <class BackEnd>
class FrontOver : public MySQLImpersonatorConnection {
 public:
  FrontOver(Environment* environment, const std::string& dbms, int postgresVersion = 150004)
      : MySQLImpersonatorConnection(environment), postgresVersion_(postgresVersion) {
    auto target = std::make_unique<BackEnd>(environment);
    back = target.get();
    back->dbmsName = dbms;
    setTargetConnection(std::move(target));
  }

  std::unique_ptr<TargetDialect> createDialect(const std::string& redshift) override {
    if (back->dbmsName == "PostgreSQL") return std::make_unique<PostgresDialect>(*back, postgresVersion_, redshift);
    if (Db2Dialect::isDb2Name(back->dbmsName)) return std::make_unique<Db2Dialect>(back->dbmsName);
    return std::make_unique<TargetDialect>();
  }

  BackEnd* back;

 private:
  int postgresVersion_;
};

// `Front` is made with the environment followed by `arguments`, then connected.
template <class Front>
struct FrontSession {
  template <class... Arguments>
  explicit FrontSession(Arguments&&... arguments)
      : env(createEnvironment()), front(std::make_unique<Front>(env.get(), std::forward<Arguments>(arguments)...)) {
    EXPECT_EQ(front->connect("dsn", "u", "p"), SQL_SUCCESS);
    statement = ownedAs<MySQLImpersonatorStatement>(front->createStatement());
  }

  // As a client runs a text: through the export, which starts the call without earlier records.
  SQLRETURN exec(const std::string& text) {
    return SQLExecDirect(handle(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
  }
  [[nodiscard]] SQLHSTMT handle() const { return static_cast<Statement*>(statement.get()); }

  std::unique_ptr<Environment> env;
  std::unique_ptr<Front> front;
  std::unique_ptr<MySQLImpersonatorStatement> statement;
};

}  // namespace tarnwell::test

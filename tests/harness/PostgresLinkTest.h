#pragma once
// What the tests of the PostgreSQL back end's own classes (no Driver Manager between) have in common:
// the shared throwaway server, started; an environment; a PostgresConnection linked to the server's
// test database as the password role; SQL run as the superuser; the SQLSTATE a statement posted.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/diagnostics/DiagnosticHeader.h"
#include "framework/diagnostics/DiagnosticRecord.h"
#include "framework/handles/Environment.h"
#include "framework/handles/Statement.h"
#include "harness/PostgresServer.h"
#include "postgres/PostgresConnection.h"

namespace tarnwell::test {

class PostgresLinkTest : public ::testing::Test {
 protected:
  static PostgresServer& startedServer() {
    PostgresServer& shared = PostgresServer::shared();
    shared.start();
    return shared;
  }

  // A new connection (the former one goes) with the server's items over TLS, the password role's
  // credentials and `extra` items after them.
  SQLRETURN connect(const std::string& extra = "") {
    conn = std::make_unique<PostgresConnection>(env.get());
    const std::string text = server.odbcServerItems() + server.odbcCredentials() + extra;
    SQLSMALLINT length = 0;
    return conn->driverConnect(nullptr, reinterpret_cast<const SQLCHAR*>(text.c_str()), SQL_NTS, nullptr, 0, &length,
                               SQL_DRIVER_NOPROMPT);
  }

  // Runs SQL as the superuser in the test database and returns psql's output (unaligned, tuples only).
  std::string superuser(const std::string& sql) const { return server.superuserPsql(sql, server.database()); }

  // The SQLSTATE of the statement's first record, or "" when it has none.
  static std::string state(Statement& s) {
    const DiagnosticRecord* r = s.getDiagnosticHeader().getRecord(1);
    return r ? r->getSqlstate() : "";
  }

  PostgresServer& server = startedServer();
  std::unique_ptr<Environment> env{createEnvironment()};
  std::unique_ptr<PostgresConnection> conn;
};

}  // namespace tarnwell::test

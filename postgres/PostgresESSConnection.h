#pragma once
// The MySQL front over a PostgreSQL back-end connection: what a data source of Type PostgreSQL gets.
#include "mysqlfront/MySQLImpersonatorConnection.h"

namespace tarnwell {

// One of a pair: on a data source of Type PostgreSQL the client's connection is this front, the
// MySQL face, and the PostgresConnection it owns (the libpq back end) does the work. "ESS" stands
// for External SQL Sources, the client's way of reaching an outside SQL database, which talks to
// every such database as to a MySQL server: an ESS class is one that faces that client.
class PostgresESSConnection : public MySQLImpersonatorConnection {
 public:
  // Builds the front, then its PostgresConnection on the same environment. Both register in the
  // environment's connection list; nothing is connected or read from the configuration here.
  explicit PostgresESSConnection(Environment* environment);
  ~PostgresESSConnection() override;

  // A PostgresESSStatement over a new PostgresStatement.
  [[nodiscard]] std::unique_ptr<Statement> createStatement() override;

 protected:
  // PostgreSQL, or Redshift when the data source says so.
  [[nodiscard]] std::unique_ptr<TargetDialect> createDialect(const std::string& redshiftSetting) override;
};

}  // namespace tarnwell

#pragma once
// The MySQL front over an ODBC repeater back-end connection: what every data source whose Type is
// not PostgreSQL gets, one without a Type included.
#include "mysqlfront/MySQLImpersonatorConnection.h"

namespace tarnwell {

// One of a pair: on a data source of any other Type the client's connection is this front, the
// MySQL face the External SQL Sources (ESS) client talks to, and the ODBCRepeaterConnection it owns
// does the work by loading the adapted data source's own ODBC driver and forwarding to it. The
// PostgreSQL counterpart is PostgresESSConnection; this one carries the driver's own name, since
// it is what a data source without a Type gets.
class TarnwellConnection : public MySQLImpersonatorConnection {
 public:
  // Builds the front, then its ODBCRepeaterConnection on the same environment. Both register in
  // the environment's connection list; the adapted driver is loaded only at connect time.
  explicit TarnwellConnection(Environment* environment);
  ~TarnwellConnection() override;

  // A TarnwellStatement over a new ODBCRepeaterStatement; null when the repeater connection makes
  // none, with the adapted driver's reason for the client to read (08S01 after a lost link).
  [[nodiscard]] std::unique_ptr<Statement> createStatement() override;
  // The front's answers, less the scalar functions of its lists that the adapted driver's escapes do
  // not reach on its database.
  [[nodiscard]] std::optional<InfoValue> answerInfoDifferently(SQLUSMALLINT infoType) override;

 protected:
  // The dialect of the database the adapted data source reached: DB2's or PostgreSQL's by the
  // adapted driver's DBMS name; any other database keeps the front's plain dialect.
  [[nodiscard]] std::unique_ptr<TargetDialect> createDialect(const std::string& redshiftSetting) override;
};

}  // namespace tarnwell

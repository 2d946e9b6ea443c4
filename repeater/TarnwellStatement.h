#pragma once
// The front statement over a repeater back-end statement: everything the client sees is the
// front's; the pair only makes the back-end statement (an ODBCRepeaterStatement).
#include "mysqlfront/MySQLImpersonatorStatement.h"

namespace tarnwell {

class TarnwellConnection;

// The pair TarnwellStatement / ODBCRepeaterStatement: a statement of any other data source as the
// client holds it (the MySQL front, named after the driver), and the back-end statement it owns,
// which forwards to a statement of the adapted data source's own driver and knows nothing of MySQL.
class TarnwellStatement : public MySQLImpersonatorStatement {
 public:
  // Throws when the repeater connection makes no statement (see ODBCRepeaterConnection).
  explicit TarnwellStatement(TarnwellConnection* connection);
  ~TarnwellStatement() override;
};

}  // namespace tarnwell

#pragma once
// The front statement over a repeater back-end statement: everything the client sees is the
// front's; the pair only makes the back-end statement (an ODBCRepeaterStatement).
#include "mysqlfront/MySQLImpersonatorStatement.h"

namespace tarnwell {

class TarnwellConnection;

class TarnwellStatement : public MySQLImpersonatorStatement {
 public:
  // Throws when the repeater connection makes no statement (see ODBCRepeaterConnection).
  explicit TarnwellStatement(TarnwellConnection* connection);
  ~TarnwellStatement() override;
};

}  // namespace tarnwell

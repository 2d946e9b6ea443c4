#pragma once
// The back-end connection that loads another ODBC driver (the adapted data source's) and forwards
// every call to it.
#include <string>

#include "framework/Connection.h"

namespace tarnwell {

class ODBCRepeaterConnection : public Connection {
 public:
  explicit ODBCRepeaterConnection(Environment* environment);
  ~ODBCRepeaterConnection() override;

  [[nodiscard]] SQLRETURN connect(std::string server, std::string user, std::string password) override;
  [[nodiscard]] SQLRETURN driverConnect(SQLHWND window, const SQLCHAR* inText, SQLSMALLINT inLength,
                                        SQLCHAR* outText, SQLSMALLINT outBufferLength, SQLSMALLINT* outLength,
                                        SQLUSMALLINT completion) override;
  [[nodiscard]] SQLRETURN disconnect() override;
  // The adapted data source's DBMS name, or the product name while there is none.
  [[nodiscard]] const char* getNativeDbmsName() override;

 protected:
  // The adapted driver's SQL_DBMS_NAME; empty while no adapted driver is open.
  [[nodiscard]] virtual std::string adaptedDbmsName();

 private:
  std::string nativeDbmsName_;
};

}  // namespace tarnwell

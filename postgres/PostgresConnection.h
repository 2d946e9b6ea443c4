#pragma once
// The back-end connection to a PostgreSQL or Redshift server through libpq.
#include <string>

#include "framework/Connection.h"

namespace tarnwell {

class PostgresConnection : public Connection {
 public:
  explicit PostgresConnection(Environment* environment);
  ~PostgresConnection() override;

  [[nodiscard]] SQLRETURN connect(std::string server, std::string user, std::string password) override;
  [[nodiscard]] SQLRETURN driverConnect(SQLHWND window, const SQLCHAR* inText, SQLSMALLINT inLength,
                                        SQLCHAR* outText, SQLSMALLINT outBufferLength, SQLSMALLINT* outLength,
                                        SQLUSMALLINT completion) override;
  [[nodiscard]] SQLRETURN disconnect() override;
  [[nodiscard]] const char* getDbmsName() override;
};

}  // namespace tarnwell

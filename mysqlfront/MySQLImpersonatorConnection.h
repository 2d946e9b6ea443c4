#pragma once
// The connection the client talks to on an ESS data source: it presents a MySQL server and owns
// the back-end connection (the target) that does the real work. It is never used alone; a pair
// subclass (PostgresESSConnection, TarnwellConnection) makes the target.
#include <memory>
#include <string>

#include "framework/Connection.h"

namespace tarnwell {

class MySQLImpersonatorConnection : public Connection {
 public:
  explicit MySQLImpersonatorConnection(Environment* environment);
  ~MySQLImpersonatorConnection() override;

  [[nodiscard]] SQLRETURN connect(std::string server, std::string user, std::string password) override;
  [[nodiscard]] SQLRETURN driverConnect(SQLHWND window, const SQLCHAR* inText, SQLSMALLINT inLength,
                                        SQLCHAR* outText, SQLSMALLINT outBufferLength, SQLSMALLINT* outLength,
                                        SQLUSMALLINT completion) override;
  [[nodiscard]] SQLRETURN disconnect() override;
  [[nodiscard]] SQLRETURN getDiagRec(SQLSMALLINT recordNumber, SQLCHAR* sqlState, SQLINTEGER* nativeError,
                                     SQLCHAR* message, SQLSMALLINT bufferLength, SQLSMALLINT* textLength) override;
  [[nodiscard]] SQLRETURN getDiagField(SQLSMALLINT recordNumber, SQLSMALLINT identifier, SQLPOINTER info,
                                       SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) override;
  [[nodiscard]] SQLRETURN error(SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* message,
                                SQLSMALLINT bufferLength, SQLSMALLINT* textLength) override;
  [[nodiscard]] bool isConnected() override;
  void setConnected(bool connected) override;

  // The target's DBMS name, asked once it answers something and kept from then on.
  [[nodiscard]] const char* getNativeDbmsName() override;

  [[nodiscard]] virtual Connection* getTargetConnection() const noexcept { return target_.get(); }

 protected:
  // Called by the pair subclass's constructor; the front owns the target from then on.
  void setTargetConnection(std::unique_ptr<Connection> target) noexcept { target_ = std::move(target); }

 private:
  // While the front holds no record of its own, the client reads the target's.
  [[nodiscard]] bool readsTargetDiagnostics();

  std::unique_ptr<Connection> target_;
  std::string nativeDbmsName_;
};

}  // namespace tarnwell

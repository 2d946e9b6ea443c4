#pragma once
// The object behind an ODBC environment handle. Each SQLAllocHandle(SQL_HANDLE_ENV) makes a new
// one: there is no process-wide state. It carries the driver's identity strings, its settings,
// the trace switch and stream, its own diagnostics and the list of live connections made on it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/diagnostics/DiagnosticHeader.h"
#include "framework/diagnostics/DiagnosticOwner.h"
#include "framework/settings/DriverPreferences.h"
#include "framework/Odbc.h"
#include "framework/trace/TraceStream.h"
#include "framework/trace/TraceTarget.h"

namespace tarnwell {

class BackEndRegistry;
class Connection;

// The driver's identity.
inline constexpr const char* kBundleIdentifier = "com.brimel.tarnwell";
inline constexpr const char* kDriverFileName = "vantrelo.so";
inline constexpr const char* kProductName = "Brimel Tarnwell";
inline constexpr const char* kVendorName = "Brimel";
inline constexpr const char* kTeamIdentifier = "BRMTW7";

// The answer to SQL_DRIVER_ODBC_VER, before and after connect.
[[nodiscard]] constexpr const char* driverOdbcVersionText() noexcept { return "03.00"; }

class Environment : public DiagnosticOwner, public TraceTarget {
 public:
  // `preferences` is taken over; null makes a plain DriverPreferences for the product's section.
  Environment(std::string bundleIdentifier, std::string driverFileName, std::string productName, std::string vendorName,
              std::unique_ptr<DriverPreferences> preferences);
  ~Environment() override;
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  [[nodiscard]] bool isTracing() const override;
  [[nodiscard]] TraceStream& getTraceStream() override;
  // Diagnostics trace through the locked whole-line path.
  void writeTraceLine(std::string_view line) override;
  [[nodiscard]] virtual DiagnosticHeader& getDiagnosticHeader();
  // The start of every call on the handle but the ones that read the records.
  void clearDiagnostics() noexcept { diagnostics_.clear(); }
  virtual void addConnection(Connection* connection);
  virtual void removeConnection(Connection* connection);
  // Unlocked view of the list; callers on several threads lock with lockConnections().
  [[nodiscard]] virtual std::vector<Connection*>& getConnections();

  [[nodiscard]] virtual SQLRETURN setEnvAttr(SQLINTEGER attribute, SQLPOINTER value);
  [[nodiscard]] virtual SQLRETURN getEnvAttr(SQLINTEGER attribute, SQLINTEGER* value);
  [[nodiscard]] virtual SQLRETURN getDiagRec(SQLSMALLINT recordNumber, SQLCHAR* sqlState, SQLINTEGER* nativeError,
                                             SQLCHAR* message, SQLSMALLINT bufferLength, SQLSMALLINT* textLength);
  [[nodiscard]] virtual SQLRETURN getDiagField(SQLSMALLINT recordNumber, SQLSMALLINT identifier, SQLPOINTER info,
                                               SQLSMALLINT bufferLength, SQLSMALLINT* stringLength);
  // SQLError: the newest record, then all records are dropped.
  [[nodiscard]] virtual SQLRETURN error(SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* message,
                                        SQLSMALLINT bufferLength, SQLSMALLINT* textLength);
  // SQLEndTran on the environment: ends the transaction of every connected connection.
  [[nodiscard]] virtual SQLRETURN endTran(SQLSMALLINT completionType);
  [[nodiscard]] virtual SQLRETURN setOdbcVersion(SQLINTEGER version);
  [[nodiscard]] virtual SQLRETURN setOutputNts(SQLINTEGER value);
  [[nodiscard]] virtual SQLINTEGER getOdbcVersion() const;
  // Always on: the terminate flag that callers hand to the copy-out family.
  [[nodiscard]] virtual bool getOutputNts() const;

  [[nodiscard]] virtual const std::string& getBundleIdentifier() const;
  [[nodiscard]] virtual const std::string& getDriverFileName() const;
  [[nodiscard]] const std::string& getProductName() const override;
  [[nodiscard]] const std::string& getVendorName() const override;
  [[nodiscard]] virtual const std::string& getApplicationName() const;
  [[nodiscard]] virtual const std::string& getApplicationVersion() const;
  [[nodiscard]] virtual DriverPreferences* getPreferences() const;

  // Guard for the connection list. The base environment is single-threaded and does nothing.
  virtual void lockConnections() {}
  virtual void unlockConnections() {}

  // One whole line (newline added) into the trace, for every subsystem.
  void trace(std::string_view line);

  // Chooses the back end for a connect and creates its connection (driver identification).
  // `text` is the server name of SQLConnect or the connection string of SQLDriverConnect. Null
  // when the environment was given no table of back ends (or the table has no fallback).
  [[nodiscard]] std::unique_ptr<Connection> identifyDriver(const SQLCHAR* text, SQLSMALLINT length);
  // The back ends this environment's connects choose from; not owned, must outlive the environment.
  void setBackEnds(const BackEndRegistry* backEnds) noexcept { backEnds_ = backEnds; }

 protected:
  std::string bundleIdentifier_;
  std::string driverFileName_;
  std::string productName_;
  std::string vendorName_;
  std::unique_ptr<DriverPreferences> preferences_;
  TraceStream traceStream_;
  bool tracing_ = false;
  bool traceToStandardError_ = false;
  DiagnosticHeader diagnostics_;
  std::vector<Connection*> connections_;
  SQLINTEGER odbcVersion_ = SQL_OV_ODBC3;
  std::string applicationName_;
  std::string applicationVersion_;
  const BackEndRegistry* backEnds_ = nullptr;

 private:
  void decideTraceSwitch();
};

// Adds a re-entrant lock around changes of the connection list, because connections may be
// created and freed on different client threads.
class MutexEnvironment : public Environment {
 public:
  MutexEnvironment(std::string bundleIdentifier, std::string driverFileName, std::string productName,
                   std::string vendorName, std::unique_ptr<DriverPreferences> preferences);
  ~MutexEnvironment() override;

  void addConnection(Connection* connection) override;
  void removeConnection(Connection* connection) override;
  void lockConnections() override;
  void unlockConnections() override;

  virtual void lock();
  virtual void unlock();

 private:
  std::recursive_mutex mutex_;
};

// The environment that the driver's handle exports create.
class BrimelEnvironment : public MutexEnvironment {
 public:
  BrimelEnvironment(std::string bundleIdentifier, std::string driverFileName, std::string productName,
                    std::string vendorName, std::string teamIdentifier, std::string extra);
  ~BrimelEnvironment() override;
};

// A new environment with the driver's identity strings and no back ends: enough for a back-end
// connection made directly (the setup's database list). The exports make theirs with
// createDriverEnvironment (driver/BackEnds.h). Allocation failure throws.
[[nodiscard]] std::unique_ptr<Environment> createEnvironment();

}  // namespace tarnwell

#pragma once
// The Test Connection dialog (template 184): connects with a data source's attribute list through the
// driver's own ODBC functions, as a client would, runs a first statement as a client would, and reports
// what it learned: the adapted driver's and the database's versions, the TLS state, or the diagnostics
// of a failed connect or statement. The test runs while the dialog initialises, so the dialog shows the
// finished report.
#include <string>

#include "framework/Odbc.h"
#include "platform/DialogModel.h"
#include "setup/AttributeList.h"
#include "setup/StringResources.h"

namespace tarnwell {

enum class TestOutcome { Succeeded, Cancelled, Failed };

struct ConnectionTestRequest {
  int kind = 0;  // kKindPostgres or kKindAdapted
  // The items to connect with; its UID and PWD items are the login (asked for when empty and the
  // completion mode prompts).
  AttributeList attributes;
  // The owner window handed to SQLDriverConnect.
  void* window = nullptr;
  SQLUSMALLINT completion = SQL_DRIVER_COMPLETE_REQUIRED;
  // The Driver value applications reach this data source's driver by (its odbc.ini Driver key). The
  // test connects with the code it runs in; set, it first loads that library as the Driver Manager
  // would, and fails with the Driver Manager's reason when applications could not load it either.
  std::string registeredDriver;
};

struct ConnectionTestReport {
  std::string text;  // the report's lines, each ended by "\n"
  TestOutcome outcome = TestOutcome::Failed;
};

// Connects, reads what the connection tells, runs a statement, disconnects. Nothing of the password
// reaches the report.
[[nodiscard]] ConnectionTestReport runConnectionTest(Language language, const ConnectionTestRequest& request);

// A diagnostic as the report shows it: the front words a failed connect as a MySQL driver would, for
// the applications that expect one; the user of the setup asked for their own server, so the first
// "MySQL server: " in the text reads "host: ", or the first "MySQL: " "host:  ", whichever comes first.
[[nodiscard]] std::string reportedDiagnostic(std::string text);

// The text SQLDriverConnect receives: each item as key=value; (braced where a value needs it), then
// UID and PWD.
[[nodiscard]] std::string testConnectionString(const AttributeList& attributes);

class TestSheet final : public DialogModel {
 public:
  static constexpr int kTemplate = 184;
  static constexpr int kResultsLabel = 550, kReport = 576;

  TestSheet(Language language, ConnectionTestRequest request);
  [[nodiscard]] const ConnectionTestReport& report() const noexcept { return report_; }

 protected:
  void onInitDialog() override;
  bool onCommand(int id, int code) override;

 private:
  Language language_;
  ConnectionTestRequest request_;
  ConnectionTestReport report_;
};

}  // namespace tarnwell

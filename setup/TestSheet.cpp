#include "setup/TestSheet.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "dialect/Db2Dialect.h"
#include "framework/text/TextUtil.h"
#include "framework/handles/DriverInformationTypes.h"
#include "setup/DataSourceIni.h"
#include "setup/DataSourceSettings.h"

namespace tarnwell {

namespace {

class Report {
 public:
  explicit Report(Language language) : language_(language) {}
  std::string text(int id) const { return std::string(loadResourceString(language_, id)); }
  void append(std::string_view part) { text_ += part; }
  void line(std::string_view part = {}) {
    text_ += part;
    text_ += '\n';
  }
  std::string& result() { return text_; }

 private:
  Language language_;
  std::string text_;
};

// An information item's text and the call's return code.
struct InfoText {
  SQLRETURN rc = SQL_ERROR;
  std::string text;
};

// Most answers fit the first buffer; a longer one (a DB2 version text can be long) is read again whole.
InfoText readInfo(SQLHDBC dbc, SQLUSMALLINT item) {
  std::vector<char> buffer(256);
  SQLSMALLINT length = 0;
  InfoText info;
  info.rc = SQLGetInfo(dbc, item, buffer.data(), static_cast<SQLSMALLINT>(buffer.size()), &length);
  if (info.rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(buffer.size())) {
    buffer.resize(static_cast<std::size_t>(length) + 1);
    info.rc = SQLGetInfo(dbc, item, buffer.data(), static_cast<SQLSMALLINT>(buffer.size()), &length);
  }
  if (succeeded(info.rc)) info.text = buffer.data();
  return info;
}

// The front's words for the server it stands in for (the longer first), and what the report says instead.
constexpr std::pair<std::string_view, std::string_view> kServerWords[] = {
    {"MySQL server: ", "host: "},
    {"MySQL: ", "host:  "},
};

// Each record of the handle's diagnostics on a line of its own.
void appendDiagnostics(Report& report, SQLSMALLINT type, SQLHANDLE handle) {
  bool any = false;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    std::vector<SQLCHAR> message(1024);
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRec(type, handle, record, state, &native, message.data(),
                                 static_cast<SQLSMALLINT>(message.size()), &length);
    if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
      message.resize(static_cast<std::size_t>(length) + 1);
      rc = SQLGetDiagRec(type, handle, record, state, &native, message.data(), static_cast<SQLSMALLINT>(message.size()),
                         &length);
    }
    if (failed(rc)) break;
    std::string text(reinterpret_cast<const char*>(message.data()));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    report.line(reportedDiagnostic(std::move(text)));
    any = true;
  }
  if (!any) report.line(report.text(strings::kHostProblem));
}

// A statement that every database answers, run as a client's first one: a connection that no statement
// can use (an adapted session that reads text in another encoding than the data source says) fails
// the test with the reason every statement meets. Its records go into the report.
[[nodiscard]] SQLRETURN runFirstStatement(Report& report, SQLHDBC dbc, std::string_view dbmsName) {
  SQLHSTMT statement = SQL_NULL_HSTMT;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement);
  if (failed(rc)) {
    appendDiagnostics(report, SQL_HANDLE_DBC, dbc);
    return rc;
  }
  std::string text = Db2Dialect::isDb2Name(dbmsName) ? "SELECT 1 FROM SYSIBM.SYSDUMMY1" : "SELECT 1";
  rc = SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
  if (failed(rc)) appendDiagnostics(report, SQL_HANDLE_STMT, statement);
  (void)SQLFreeHandle(SQL_HANDLE_STMT, statement);
  return rc;
}

// The lines of a PostgreSQL connection's log that tell the user something the diagnostics may not:
// a wait that ran out or failed, and how far the attempt got. libpq's polling states and the final
// "Connection bad" are the attempt's inner workings, the same for every failure.
std::string tellingLogLines(std::string_view log) {
  std::string kept;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string_view::npos) end = log.size();
    std::string_view line = log.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    if (line.empty() || line.starts_with("Polling ") || line == "Connection bad" || line == "Connection OK") continue;
    kept += (kept.empty() ? "" : "\n") + std::string(line);
  }
  return kept;
}

}  // namespace

std::string reportedDiagnostic(std::string text) {
  // Only the first mention, the one the front put there; the server's own words after it stay.
  std::size_t first = std::string::npos;
  const std::pair<std::string_view, std::string_view>* chosen = nullptr;
  for (const auto& pair : kServerWords) {
    const std::size_t at = text.find(pair.first);
    if (at < first) {
      first = at;
      chosen = &pair;
    }
  }
  if (chosen != nullptr) text.replace(first, chosen->first.size(), chosen->second);
  return text;
}

std::string testConnectionString(const AttributeList& attributes) {
  std::string text;
  for (const Attribute& item : attributes.items()) {
    if (equalsNoCase(item.key, "UID") || equalsNoCase(item.key, "PWD")) continue;
    appendConnectionItem(text, item.key, item.value);
  }
  appendConnectionItem(text, "UID", attributes.value("UID"));
  appendConnectionItem(text, "PWD", attributes.value("PWD"));
  return text;
}

ConnectionTestReport runConnectionTest(Language language, const ConnectionTestRequest& request) {
  Report report(language);
  // Where nothing is adapted, the data source connected to is the one the user named.
  const std::string adapted = request.attributes.value("DriverDSN");
  report.line(formatResourceString(language, strings::kConnectingToAdaptedDsn,
                                   adapted.empty() ? request.attributes.value("DSN") : adapted));
  report.line();

  SQLRETURN outcome = SQL_ERROR;
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  std::optional<std::string> unloadable;
  if (!request.registeredDriver.empty()) unloadable = driverLibraryProblem(request.registeredDriver);
  if (unloadable) {
    // Applications never get as far as the driver: neither does the test.
    report.line(*unloadable);
  } else if (outcome = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env); failed(outcome)) {
    if (env != SQL_NULL_HENV)
      appendDiagnostics(report, SQL_HANDLE_ENV, env);
    else
      report.line(report.text(strings::kDatabaseConnectProblem));
  } else {
    (void)SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
    std::string text = testConnectionString(request.attributes);
    outcome = SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (succeeded(outcome)) {
      outcome = SQLDriverConnect(dbc, static_cast<SQLHWND>(request.window), reinterpret_cast<SQLCHAR*>(text.data()),
                                 SQL_NTS, nullptr, 0, nullptr, request.completion);
    }
    if (succeeded(outcome)) {
      const InfoText driverName = readInfo(dbc, kInfoTargetDriverName);
      const InfoText driverVersion = readInfo(dbc, kInfoTargetDriverVer);
      report.line(report.text(strings::kAdaptedDriverVersion) + " " + driverName.text + " " + driverVersion.text);
      report.line();
      const InfoText dbmsName = readInfo(dbc, kInfoNativeDbmsName);
      const InfoText dbmsVersion = readInfo(dbc, kInfoNativeDbmsVer);
      report.line(report.text(strings::kDatabaseVersion) + " " + dbmsName.text + " " + dbmsVersion.text);
      report.line();
      if (request.kind == kKindPostgres) {
        const InfoText tls = readInfo(dbc, kInfoTlsDetails);
        if (!tls.text.empty()) {
          report.line(report.text(strings::kSslEncrypted) + " " + report.text(strings::kYes));
          report.line(report.text(strings::kEncryptionMethod) + " " + tls.text);
          report.line();
        }
      }
      const SQLRETURN ran = runFirstStatement(report, dbc, dbmsName.text);
      (void)SQLDisconnect(dbc);
      // A version answered with a warning is still an answer: the connection worked, if a statement can
      // use it.
      outcome = failed(ran) ? ran : dbmsVersion.rc;
    } else if (outcome != SQL_NO_DATA) {
      if (dbc != SQL_NULL_HDBC) {
        // The diagnostics are read before the log is asked for: every call clears its handle's records.
        Report diagnostics(language);
        appendDiagnostics(diagnostics, SQL_HANDLE_DBC, dbc);
        if (request.kind == kKindPostgres) {
          const std::string log = tellingLogLines(readInfo(dbc, kInfoConnectionLog).text);
          if (!log.empty()) {
            report.line(log);
            report.line();
          }
        }
        report.append(diagnostics.result());
      } else {
        appendDiagnostics(report, SQL_HANDLE_ENV, env);
      }
    }
  }
  if (dbc != SQL_NULL_HDBC) (void)SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  if (env != SQL_NULL_HENV) (void)SQLFreeHandle(SQL_HANDLE_ENV, env);

  ConnectionTestReport result;
  if (succeeded(outcome)) {
    report.line(report.text(strings::kTestSucceeded));
    result.outcome = TestOutcome::Succeeded;
  } else if (outcome == SQL_NO_DATA) {
    report.line(report.text(strings::kTestCancelled));
    result.outcome = TestOutcome::Cancelled;
  } else {
    report.line();
    report.line();
    report.line(report.text(strings::kTestFailed));
    result.outcome = TestOutcome::Failed;
  }
  result.text = std::move(report.result());
  return result;
}

TestSheet::TestSheet(Language language, ConnectionTestRequest request)
    : DialogModel(kTemplate), language_(language), request_(std::move(request)) {
  auto text = [&](int id) { return std::string(loadResourceString(language, id)); };
  setTitle(text(strings::kTestTitle));
  addControl(kResultsLabel, ControlKind::Label, text(strings::kTestResultsLabel));
  Control& reportField = addControl(kReport, ControlKind::Edit);
  reportField.multiLine = true;
  reportField.readOnly = true;
  addControl(kIdOk, ControlKind::Button, text(strings::kOk));
  setFocus(kIdOk);
}

void TestSheet::onInitDialog() {
  report_ = runConnectionTest(language_, request_);
  setText(kReport, report_.text);
}

bool TestSheet::onCommand(int id, int) {
  if (id == kIdOk || id == kIdCancel) endDialog(id);
  return true;
}

}  // namespace tarnwell

#pragma once
// Asks the maker's update service whether a newer driver exists: one SOAP request over HTTPS, the
// text of the reply's Result element, and what that text means for the user. Nothing is downloaded
// and nothing is run. The server must prove its name with a certificate the trust store accepts
// before a single byte of the request leaves, and every wait is bounded, so an unreachable, silent
// or babbling server ends in the connection-problem answer instead of a hang.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "setup/StringResources.h"

namespace tarnwell {

// The default update host and the method's namespace; the host can be changed with UpdateHost.
inline constexpr std::string_view updateHost = "updates.brimel.com";
inline constexpr std::string_view updateNamespace = "http://www.brimel.com/";
inline constexpr std::string_view updateMethodName = "getUpdateVersion";
// The request path, also sent as the SOAPAction.
inline constexpr std::string_view updatePath = "/CheckUpdates.php";
inline constexpr std::uint16_t kDefaultUpdatePort = 443;
// The product number the service knows this driver by.
inline constexpr std::int32_t kUpdateProductId = 10;
// A reply longer than this is not a reply to our question.
inline constexpr std::size_t kMaxUpdateReplyBytes = 64 * 1024;

// The request's fields, in the order the body carries them. Fields left empty (nullopt) are left
// out of the body; productID and currentVersion are always sent.
struct UpdateRequest {
  std::int32_t productId = kUpdateProductId;
  std::string currentVersion;
  std::optional<std::string> architecture;
  std::optional<std::string> osVersion;
  std::optional<std::string> appName;
  std::optional<std::string> appVersion;
  std::optional<std::string> operation;
  std::optional<std::string> compatibility;
  std::optional<std::string> checksum;

  // What the setup program asks: this driver's version, the machine's architecture and OS, the
  // program's own name and version, operation "1", compatibility "unixODBC" and the request's
  // checksum (requestChecksum).
  [[nodiscard]] static UpdateRequest forThisDriver();
};

// The first 16 hexadecimal digits of the SHA-256 of the request's other fields (productID in
// decimal, then every present field after it, each followed by a line feed), so that the service
// can tell a request that arrived garbled.
[[nodiscard]] std::string requestChecksum(const UpdateRequest& request);

// Where the service is, from the UpdateHost, UpdatePort and UpdateCAFile keys of the driver's
// section in odbcinst.ini.
struct UpdateServer {
  std::string host = std::string(updateHost);
  std::uint16_t port = kDefaultUpdatePort;
  // PEM file of the certificate authorities to trust; empty: the system trust store, where
  // OpenSSL's SSL_CERT_FILE and SSL_CERT_DIR are honoured.
  std::string caFile;
  // Not empty when a setting cannot be used (a port that is not a number, a host name with
  // characters no host name has): the check then fails with this text without connecting.
  std::string problem;

  [[nodiscard]] static UpdateServer fromDriverSettings();
};

// Each wait of the exchange has its own limit, and the whole exchange one more.
struct UpdateTimeLimits {
  std::chrono::milliseconds connect{15000};
  std::chrono::milliseconds handshake{15000};
  std::chrono::milliseconds read{15000};  // longest silence while sending the request or reading the reply
  std::chrono::milliseconds total{30000};
};

enum class UpdateOutcome {
  UpToDate,    // the service answered "UP_TO_DATE"
  NewVersion,  // the service answered with a text beginning "ERR_"
  Other,       // the service answered something else
  // No answer: no connection, a time limit, a reply cut short, one whose HTTP status is not 200, one
  // that is not well-formed XML in UTF-8, or one without a Result in its SOAP body.
  ConnectionProblem,
  // No answer either: the server's certificate did not verify (no trusted authority signed it, it
  // names another host, it expired, ...), so nothing was sent. The connection itself was fine.
  CertificateRefused,
};

// The string ids of the setup texts that tell the user an outcome; 0 stands for no second text.
struct UpdateMessageIds {
  int first = 0;
  int second = 0;
};

[[nodiscard]] constexpr UpdateMessageIds updateMessageIds(UpdateOutcome outcome) noexcept {
  switch (outcome) {
    case UpdateOutcome::UpToDate: return {strings::kUpToDate, 0};
    case UpdateOutcome::NewVersion: return {strings::kNewVersion, strings::kDownloadFromSite};
    case UpdateOutcome::Other: return {strings::kServerProblem, strings::kContactSupport};
    case UpdateOutcome::CertificateRefused: return {strings::kServerProblem, strings::kCertificateRefused};
    case UpdateOutcome::ConnectionProblem: break;
  }
  return {strings::kServerProblem, strings::kCheckConnection};
}

struct UpdateCheckResult {
  UpdateOutcome outcome = UpdateOutcome::ConnectionProblem;
  // The Result element's text, when the reply held one (the outcome is then not ConnectionProblem).
  std::string resultText;
  // Why there was no answer (unresolved host, refused connection, certificate not trusted, time
  // limit, ...), for a line under the user's message; empty when the service answered.
  std::string detail;
  // Why the server's certificate was refused, in OpenSSL's words; empty when it was not.
  std::string certificateProblem;

  [[nodiscard]] UpdateMessageIds messages() const noexcept { return updateMessageIds(outcome); }
  // The texts of messages() in `language`, the second empty when there is none; that of a refused
  // certificate says why.
  [[nodiscard]] std::pair<std::string, std::string> messageTexts(Language language) const;
};

class UpdateCheck {
 public:
  explicit UpdateCheck(UpdateServer server, UpdateTimeLimits limits = {});

  // Asks the service and says what the answer means.
  [[nodiscard]] UpdateCheckResult run(const UpdateRequest& request) const;

  // 0 when the reply held a Result element, whose text is then stored in `result`; 1 otherwise,
  // with `result` unchanged.
  [[nodiscard]] int checkForUpdates(const UpdateRequest& request, std::string& result) const;
  // The exchange itself. `detail` receives the reason of a failure.
  [[nodiscard]] int sendSoapRequest(const UpdateRequest& request, std::string& result, std::string& detail) const;

  // The outcome of a call of checkForUpdates.
  [[nodiscard]] static UpdateOutcome classify(int code, std::string_view result) noexcept;

  // The SOAP envelope: values XML-escaped, characters XML cannot carry replaced.
  [[nodiscard]] static std::string buildEnvelope(const UpdateRequest& request);
  // The whole HTTP request carrying the envelope.
  [[nodiscard]] static std::string buildHttpRequest(const UpdateServer& server, std::string_view envelope);

  [[nodiscard]] const UpdateServer& server() const noexcept { return server_; }

 private:
  // sendSoapRequest, with the reason of a refused certificate in `certificateProblem`.
  [[nodiscard]] int exchange(const UpdateRequest& request, std::string& result, std::string& detail,
                             std::string& certificateProblem) const;

  UpdateServer server_;
  UpdateTimeLimits limits_;
};

}  // namespace tarnwell

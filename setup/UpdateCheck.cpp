#include "setup/UpdateCheck.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "framework/settings/DriverPreferences.h"
#include "framework/handles/Environment.h"
#include "framework/settings/HostInfo.h"
#include "postgres/SocketPoll.h"
#include "setup/HttpReply.h"
#include "setup/SoapResult.h"

namespace tarnwell {

namespace {

constexpr std::string_view kUpToDate = "UP_TO_DATE";
constexpr std::string_view kNewVersionPrefix = "ERR_";
constexpr std::string_view kCompatibility = "unixODBC";
constexpr std::string_view kOperationCheck = "1";
constexpr std::size_t kMaxHostNameLength = 253;
constexpr std::size_t kReadChunk = 16 * 1024;
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

constexpr std::string_view kEnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<SOAP-ENV:Envelope"
    " xmlns:xsd=\"http://www.w3.org/1999/XMLSchema\""
    " xmlns:xsi=\"http://www.w3.org/1999/XMLSchema-instance\""
    " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\""
    " xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
    " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
    "<SOAP-ENV:Body>";
constexpr std::string_view kEnvelopeEnd = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// ---- Texts ---------------------------------------------------------------------------------------

// What stands for an ASCII character in element text: an entity for the markup characters and CR
// (a raw CR would reach the service as LF), U+FFFD for the control characters XML 1.0 does not allow,
// empty for a character that stands for itself.
std::string_view asciiInXml(unsigned char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    case '\r': return "&#13;";
    case '\t':
    case '\n': return {};
    default: return c < 0x20 ? kReplacementCharacter : std::string_view();
  }
}

// Element text that stays well-formed whatever the host's program name or OS text holds: markup
// escaped, and bytes that are not UTF-8 (or a character XML cannot carry) replaced by U+FFFD.
void appendXmlText(std::string& out, std::string_view value) {
  for (std::size_t i = 0; i < value.size();) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (c < 0x80) {
      const std::string_view replacement = asciiInXml(c);
      if (replacement.empty()) {
        out += static_cast<char>(c);
      } else {
        out += replacement;
      }
      ++i;
      continue;
    }
    const std::size_t length = xmlCharacterLength(value.substr(i));
    if (length == 0) {
      out += kReplacementCharacter;
      ++i;
    } else {
      out.append(value, i, length);
      i += length;
    }
  }
}

void appendElement(std::string& out, std::string_view name, std::string_view type, std::string_view value) {
  out += '<';
  out += name;
  out += " xsi:type=\"";
  out += type;
  out += "\">";
  appendXmlText(out, value);
  out += "</";
  out += name;
  out += '>';
}

void appendOptional(std::string& out, std::string_view name, const std::optional<std::string>& value) {
  if (value) appendElement(out, name, "xsd:string", *value);
}

bool isIpv6Literal(const std::string& host) {
  in6_addr address{};
  return inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

bool isIpLiteral(const std::string& host) {
  in_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1 || isIpv6Literal(host);
}

// A host name goes into the Host header and the TLS name check as it is: letters, digits, dots,
// hyphens and underscores, or an IP address. Anything else (a line end above all) is refused.
bool isUsableHost(const std::string& host) {
  if (host.empty() || host.size() > kMaxHostNameLength) return false;
  if (isIpLiteral(host)) return true;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
  });
}

std::string durationText(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

std::string hostAndPort(const UpdateServer& server) {
  std::string text = isIpv6Literal(server.host) ? "[" + server.host + "]" : server.host;
  text += ':';
  text += std::to_string(server.port);
  return text;
}

// ---- The exchange's resources ------------------------------------------------------------------

struct AddressListFree {
  void operator()(addrinfo* list) const noexcept { freeaddrinfo(list); }
};
struct ContextFree {
  void operator()(SSL_CTX* context) const noexcept { SSL_CTX_free(context); }
};
struct ConnectionFree {
  void operator()(SSL* ssl) const noexcept { SSL_free(ssl); }
};

class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) noexcept : fd_(fd) {}
  ~Socket() { reset(); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  [[nodiscard]] int get() const noexcept { return fd_; }
  void reset() noexcept {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// A peer that has gone away turns our next write into SIGPIPE, whose default action ends the whole
// program. The signal is held back on this thread for the exchange and a SIGPIPE it raised is
// taken off again before the old mask returns.
class SigpipeBlock {
 public:
  SigpipeBlock() noexcept {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
    blocked_ = pthread_sigmask(SIG_BLOCK, &pipe_, &saved_) == 0;
  }
  ~SigpipeBlock() {
    if (!blocked_) return;
    sigset_t pending;
    sigemptyset(&pending);
    if (!pendingBefore_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      const timespec noWait{};
      while (sigtimedwait(&pipe_, nullptr, &noWait) < 0 && errno == EINTR) {}
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t saved_{};
  bool pendingBefore_ = false;
  bool blocked_ = false;
};

std::string openSslErrorText() {
  const unsigned long code = ERR_peek_last_error();
  if (code == 0) return {};
  std::array<char, 256> text{};
  ERR_error_string_n(code, text.data(), text.size());
  return text.data();
}

// Why a handshake failed: the certificate check's verdict when there is one, else OpenSSL's error.
std::string handshakeFailureText(SSL* ssl) {
  const long verify = SSL_get_verify_result(ssl);
  if (verify != X509_V_OK) return std::string("certificate not accepted: ") + X509_verify_cert_error_string(verify);
  std::string text = openSslErrorText();
  return text.empty() ? "the connection was closed" : text;
}

enum class IoStatus { Done, Failed, TimedOut };

// Runs one TLS operation on the non-blocking socket, waiting for the socket as OpenSSL asks until
// `deadline` (CLOCK_MONOTONIC microseconds). On Failed, `sslError` holds SSL_get_error's answer.
template <typename Operation>
IoStatus drive(SSL* ssl, int fd, int64_t deadline, Operation operation, int& result, int& sslError) {
  for (;;) {
    ERR_clear_error();
    result = operation();
    if (result > 0) return IoStatus::Done;
    sslError = SSL_get_error(ssl, result);
    if (sslError != SSL_ERROR_WANT_READ && sslError != SSL_ERROR_WANT_WRITE) return IoStatus::Failed;
    const int ready = pollSocket(fd, sslError == SSL_ERROR_WANT_READ, sslError == SSL_ERROR_WANT_WRITE, deadline);
    if (ready == 0) return IoStatus::TimedOut;
    if (ready < 0) return IoStatus::Failed;
  }
}

int64_t toMicroseconds(std::chrono::milliseconds limit) { return static_cast<int64_t>(limit.count()) * 1000; }

// Connects to the first address of the host that accepts, all within `deadline`.
Socket connectTo(const UpdateServer& server, int64_t deadline, std::chrono::milliseconds limit, std::string& detail) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(server.port);
  const int resolved = getaddrinfo(server.host.c_str(), port.c_str(), &hints, &found);
  if (resolved != 0) {
    detail = "could not resolve " + server.host + ": " +
             (resolved == EAI_SYSTEM ? std::string(std::strerror(errno)) : std::string(gai_strerror(resolved)));
    return {};
  }
  const std::unique_ptr<addrinfo, AddressListFree> addresses(found);
  std::string lastError = "no address";
  for (const addrinfo* address = addresses.get(); address != nullptr; address = address->ai_next) {
    // A family this machine cannot use (IPv6 switched off) only skips that address.
    Socket sock(socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol));
    if (sock.get() < 0) {
      lastError = std::strerror(errno);
      continue;
    }
    if (connect(sock.get(), address->ai_addr, address->ai_addrlen) == 0) return sock;
    if (errno != EINPROGRESS) {
      lastError = std::strerror(errno);
      continue;
    }
    const int ready = pollSocket(sock.get(), false, true, deadline);
    if (ready == 0) {
      detail = "no connection to " + hostAndPort(server) + " within " + durationText(limit);
      return {};
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (ready < 0) {
      error = errno;
    } else if (getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
      error = errno;
    }
    if (error == 0) return sock;
    lastError = std::strerror(error);
  }
  detail = "could not connect to " + hostAndPort(server) + ": " + lastError;
  return {};
}

// One request and its reply over TLS, step by step: each step answers false with the reason in
// `detail` when the exchange cannot go on. Every wait is bounded by its own limit and by the total.
class TlsExchange {
 public:
  TlsExchange(const UpdateServer& server, const UpdateTimeLimits& limits, std::string& detail)
      : server_(server), limits_(limits), detail_(detail), end_(currentTimeUSec() + toMicroseconds(limits.total)) {}

  // The TCP connection to the first address of the host that accepts.
  [[nodiscard]] bool connect() {
    const int64_t connectEnd = until(limits_.connect);
    sock_ = connectTo(server_, connectEnd, limits_.connect, detail_);
    if (sock_.get() >= 0) return true;
    if (connectEnd == end_ && currentTimeUSec() >= end_) detail_ = overTotal();
    return false;
  }

  // The TLS connection over it: the trust store loaded and the server's name to check set.
  [[nodiscard]] bool startTls() {
    context_.reset(SSL_CTX_new(TLS_client_method()));
    if (!context_) {
      detail_ = "no TLS context: " + openSslErrorText();
      return false;
    }
    SSL_CTX_set_verify(context_.get(), SSL_VERIFY_PEER, nullptr);
    const bool trustLoaded = server_.caFile.empty()
                                 ? SSL_CTX_set_default_verify_paths(context_.get()) == 1
                                 : SSL_CTX_load_verify_file(context_.get(), server_.caFile.c_str()) == 1;
    if (!trustLoaded) {
      detail_ = (server_.caFile.empty() ? std::string("could not load the system trust store")
                                        : "could not load UpdateCAFile " + server_.caFile) +
                ": " + openSslErrorText();
      return false;
    }

    ssl_.reset(SSL_new(context_.get()));
    if (!ssl_ || SSL_set_fd(ssl_.get(), sock_.get()) != 1) {
      detail_ = "no TLS connection: " + openSslErrorText();
      return false;
    }
    // The certificate must name the host we asked for; server name indication is for names only.
    bool named = false;
    if (isIpLiteral(server_.host)) {
      named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_.get()), server_.host.c_str()) == 1;
    } else {
      SSL_set_hostflags(ssl_.get(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      named = SSL_set_tlsext_host_name(ssl_.get(), server_.host.c_str()) == 1 &&
              SSL_set1_host(ssl_.get(), server_.host.c_str()) == 1;
    }
    if (!named) {
      detail_ = "cannot check the server's name " + server_.host;
      return false;
    }
    return true;
  }

  // The handshake, with the certificate verified before a byte of the request leaves.
  [[nodiscard]] bool handshake() {
    const int64_t handshakeEnd = until(limits_.handshake);
    const IoStatus done = runTls(handshakeEnd, [&] { return SSL_connect(ssl_.get()); });
    if (done == IoStatus::TimedOut) {
      detail_ = handshakeEnd == end_ ? overTotal() : "no TLS handshake within " + durationText(limits_.handshake);
      return false;
    }
    // The handshake fails on a certificate that does not verify; the second test only makes sure of
    // it before the request leaves.
    if (done != IoStatus::Done || SSL_get_verify_result(ssl_.get()) != X509_V_OK ||
        SSL_get0_peer_certificate(ssl_.get()) == nullptr) {
      detail_ = "TLS handshake with " + hostAndPort(server_) + " failed: " + handshakeFailureText(ssl_.get());
      const long verify = SSL_get_verify_result(ssl_.get());
      if (verify != X509_V_OK) certificateProblem_ = X509_verify_cert_error_string(verify);
      return false;
    }
    return true;
  }

  [[nodiscard]] bool send(const std::string& wire) {
    const int64_t writeEnd = until(limits_.read);
    const IoStatus sent =
        runTls(writeEnd, [&] { return SSL_write(ssl_.get(), wire.data(), static_cast<int>(wire.size())); });
    if (sent == IoStatus::TimedOut) {
      detail_ = writeEnd == end_ ? overTotal() : "the request could not be sent within " + durationText(limits_.read);
      return false;
    }
    if (sent != IoStatus::Done) {
      detail_ = "sending the request failed: " + openSslErrorText();
      return false;
    }
    return true;
  }

  // Reads the reply until it is whole, unusable or the connection ends; false only for a time limit.
  [[nodiscard]] bool receive(HttpReply& reply) {
    std::string buffer(kReadChunk, '\0');
    while (reply.state() == HttpReply::State::Incomplete) {
      const int64_t readEnd = until(limits_.read);
      const IoStatus read =
          runTls(readEnd, [&] { return SSL_read(ssl_.get(), buffer.data(), static_cast<int>(buffer.size())); });
      if (read == IoStatus::TimedOut) {
        detail_ = readEnd == end_ ? overTotal() : "no reply within " + durationText(limits_.read);
        return false;
      }
      if (read != IoStatus::Done) {
        // Only TLS's own closing message ends a body that runs to the close: a connection that merely
        // drops may have lost the rest on the way.
        if (sslError_ == SSL_ERROR_ZERO_RETURN) reply.finish();
        break;
      }
      reply.append(std::string_view(buffer.data(), static_cast<std::size_t>(rc_)));
    }
    if (reply.state() == HttpReply::State::Complete) SSL_shutdown(ssl_.get());
    return true;
  }

  // OpenSSL's reason when the handshake refused the server's certificate; empty otherwise.
  [[nodiscard]] const std::string& certificateProblem() const noexcept { return certificateProblem_; }

 private:
  // The earlier of the step's own limit from now and the end of the whole exchange.
  [[nodiscard]] int64_t until(std::chrono::milliseconds limit) const {
    return std::min(end_, currentTimeUSec() + toMicroseconds(limit));
  }
  [[nodiscard]] std::string overTotal() const { return "no answer within " + durationText(limits_.total); }
  template <typename Operation>
  [[nodiscard]] IoStatus runTls(int64_t deadline, Operation operation) {
    return drive(ssl_.get(), sock_.get(), deadline, operation, rc_, sslError_);
  }

  const UpdateServer& server_;
  const UpdateTimeLimits& limits_;
  std::string& detail_;
  std::string certificateProblem_;
  const int64_t end_;
  // Freed in the reverse order: the TLS connection, its context, then the socket.
  Socket sock_;
  std::unique_ptr<SSL_CTX, ContextFree> context_;
  std::unique_ptr<SSL, ConnectionFree> ssl_;
  int rc_ = 0;
  int sslError_ = 0;
};

// A reply is read only whole, and only when the service says it answered.
bool isWholeAnswer(const HttpReply& reply, std::string& detail) {
  if (reply.state() == HttpReply::State::Invalid) {
    detail = "unusable reply: " + reply.problem();
    return false;
  }
  if (reply.state() != HttpReply::State::Complete) {
    detail = reply.status() == 0 ? std::string("no reply")
                                 : "incomplete reply: the connection ended after " +
                                       std::to_string(reply.body().size()) + " bytes of the body";
    return false;
  }
  if (reply.status() != 200) {
    detail = "reply with HTTP status " + std::to_string(reply.status());
    return false;
  }
  return true;
}

}  // namespace

// ---- Request ----------------------------------------------------------------------------------------

UpdateRequest UpdateRequest::forThisDriver() {
  UpdateRequest request;
  request.currentVersion = getDriverVersion();
  std::string text;
  getArchitecture(text);
  request.architecture = text;
  getOsVersion(text);
  request.osVersion = text;
  std::string name;
  std::string version;
  getApplicationInfo(name, version);
  request.appName = name;
  request.appVersion = version;
  request.operation = std::string(kOperationCheck);
  request.compatibility = std::string(kCompatibility);
  request.checksum = requestChecksum(request);
  return request;
}

std::string requestChecksum(const UpdateRequest& request) {
  std::string text = std::to_string(request.productId) + '\n' + request.currentVersion + '\n';
  for (const auto* field : {&request.architecture, &request.osVersion, &request.appName, &request.appVersion,
                            &request.operation, &request.compatibility}) {
    if (*field) text += **field + '\n';
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) return {};
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < 8 && i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

UpdateServer UpdateServer::fromDriverSettings() {
  UpdateServer server;
  const DriverPreferences preferences(kBundleIdentifier, kProductName, kTeamIdentifier);
  if (std::string host = preferences.getPreference("UpdateHost"); !host.empty()) {
    // "[::1]" is how people write an IPv6 host next to a port.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (!isUsableHost(host)) server.problem = "UpdateHost is not a host name: " + host;
    server.host = std::move(host);
  }
  if (const std::string port = preferences.getPreference("UpdatePort"); !port.empty()) {
    unsigned long value = 0;
    const bool digits =
        port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) value = std::stoul(port);
    if (!digits || value == 0 || value > 65535) {
      if (server.problem.empty()) server.problem = "UpdatePort is not a port number: " + port;
    } else {
      server.port = static_cast<std::uint16_t>(value);
    }
  }
  server.caFile = preferences.getPreference("UpdateCAFile");
  return server;
}

// ---- Check ------------------------------------------------------------------------------------------

UpdateCheck::UpdateCheck(UpdateServer server, UpdateTimeLimits limits) : server_(std::move(server)), limits_(limits) {}

UpdateOutcome UpdateCheck::classify(int code, std::string_view result) noexcept {
  if (code != 0) return UpdateOutcome::ConnectionProblem;
  if (result == kUpToDate) return UpdateOutcome::UpToDate;
  if (result.substr(0, kNewVersionPrefix.size()) == kNewVersionPrefix) return UpdateOutcome::NewVersion;
  return UpdateOutcome::Other;
}

UpdateCheckResult UpdateCheck::run(const UpdateRequest& request) const {
  UpdateCheckResult answer;
  try {
    std::string result;
    const int code = exchange(request, result, answer.detail, answer.certificateProblem);
    answer.outcome = classify(code, result);
    if (code != 0 && !answer.certificateProblem.empty()) answer.outcome = UpdateOutcome::CertificateRefused;
    if (code == 0) answer.resultText = std::move(result);
  } catch (const std::exception& e) {
    answer.outcome = UpdateOutcome::ConnectionProblem;
    answer.detail = e.what();
  }
  return answer;
}

std::pair<std::string, std::string> UpdateCheckResult::messageTexts(Language language) const {
  const UpdateMessageIds ids = messages();
  std::string second;
  if (outcome == UpdateOutcome::CertificateRefused)
    second = formatResourceString(language, ids.second, certificateProblem);
  else if (ids.second != 0)
    second = loadResourceString(language, ids.second);
  return {std::string(loadResourceString(language, ids.first)), std::move(second)};
}

int UpdateCheck::checkForUpdates(const UpdateRequest& request, std::string& result) const {
  std::string detail;
  return sendSoapRequest(request, result, detail);
}

std::string UpdateCheck::buildEnvelope(const UpdateRequest& request) {
  std::string envelope;
  envelope.reserve(1024);
  envelope += kEnvelopeStart;
  envelope += "<m:";
  envelope += updateMethodName;
  envelope += " xmlns:m=\"";
  appendXmlText(envelope, updateNamespace);
  envelope += "\">";
  appendElement(envelope, "productID", "xsd:int", std::to_string(request.productId));
  appendElement(envelope, "currentVersion", "xsd:string", request.currentVersion);
  appendOptional(envelope, "architecture", request.architecture);
  appendOptional(envelope, "osVersion", request.osVersion);
  appendOptional(envelope, "appName", request.appName);
  appendOptional(envelope, "appVersion", request.appVersion);
  appendOptional(envelope, "operation", request.operation);
  appendOptional(envelope, "compatibility", request.compatibility);
  appendOptional(envelope, "checksum", request.checksum);
  envelope += "</m:";
  envelope += updateMethodName;
  envelope += '>';
  envelope += kEnvelopeEnd;
  return envelope;
}

std::string UpdateCheck::buildHttpRequest(const UpdateServer& server, std::string_view envelope) {
  std::string request;
  request.reserve(256 + envelope.size());
  request += "POST ";
  request += updatePath;
  request += " HTTP/1.1\r\nHost: ";
  if (server.port == kDefaultUpdatePort) {
    request += isIpv6Literal(server.host) ? "[" + server.host + "]" : server.host;
  } else {
    request += hostAndPort(server);
  }
  request += "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: ";
  request += std::to_string(envelope.size());
  request += "\r\nSOAPAction: ";
  request += updatePath;
  request += "\r\nConnection: close\r\n\r\n";
  request += envelope;
  return request;
}

int UpdateCheck::sendSoapRequest(const UpdateRequest& request, std::string& result, std::string& detail) const {
  std::string certificateProblem;
  return exchange(request, result, detail, certificateProblem);
}

int UpdateCheck::exchange(const UpdateRequest& request, std::string& result, std::string& detail,
                          std::string& certificateProblem) const {
  if (!server_.problem.empty()) {
    detail = server_.problem;
    return 1;
  }
  const std::string wire = buildHttpRequest(server_, buildEnvelope(request));
  if (wire.size() > static_cast<std::size_t>(INT_MAX)) {
    detail = "the request is too large";
    return 1;
  }
  SigpipeBlock sigpipe;
  TlsExchange tls(server_, limits_, detail);
  HttpReply reply(kMaxUpdateReplyBytes);
  if (!tls.connect() || !tls.startTls() || !tls.handshake() || !tls.send(wire) || !tls.receive(reply)) {
    certificateProblem = tls.certificateProblem();
    return 1;
  }
  if (!isWholeAnswer(reply, detail)) return 1;
  SoapResult answer = readSoapResult(reply.body());
  if (!answer.text) {
    detail = std::move(answer.problem);
    return 1;
  }
  result = std::move(*answer.text);
  return 0;
}

}  // namespace tarnwell

#pragma once
// The libpq keyword/value text that opens a PostgreSQL session.
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwell {

struct PostgresTlsSettings {
  std::string mode;     // SSLMODE as configured ("DISABLED" and empty mean: leave TLS to libpq's default)
  bool verify = false;  // SSLVERIFY=YES: insist on a verified certificate and host name, whatever the mode
  std::string keyFile;
  std::string certFile;
  std::string rootCertFile;
  std::string options;  // extra libpq ssl* keywords, "key=value key2='v 2'"
};

// SSLMODE values that switch TLS off: libpq's "disable", and "DISABLED" (any case).
[[nodiscard]] bool isTlsDisabledMode(std::string_view mode) noexcept;

class ConnectionInfoString {
 public:
  ConnectionInfoString(std::string_view host, uint16_t port, std::string_view database, const PostgresTlsSettings& tls);

  // Everything but the credentials.
  const std::string& fixedPart() const { return fixed_; }
  // What libpq receives.
  std::string withCredentials(std::string_view user, std::string_view password) const;
  // The same text for the trace: the password (and any TLS key passphrase) shown as ****.
  std::string forTrace(std::string_view user) const;
  // The sslmode value sent, empty when no TLS keywords are written.
  const std::string& effectiveSslMode() const { return sslMode_; }
  // ssl options that were dropped because they are not TLS keywords or do not parse.
  const std::string& rejectedOptions() const { return rejected_; }

  // A value between single quotes with \ and ' escaped, as libpq's parser expects.
  static std::string quoteValue(std::string_view value);

 private:
  void appendTlsOptions(std::string_view options);

  std::string fixed_;
  std::string traceFixed_;
  std::string sslMode_;
  std::string rejected_;
};

}  // namespace tarnwell

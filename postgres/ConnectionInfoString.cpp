#include "postgres/ConnectionInfoString.h"

#include <libpq-fe.h>

#include <cctype>
#include <memory>

#include "framework/text/TextUtil.h"

namespace tarnwell {

namespace {

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Keywords the ssl option text may set. sslmode stays with SSLMODE/SSLVERIFY so that the
// options cannot weaken a verification the data source asked for.
bool isAllowedTlsKeyword(std::string_view keyword) {
  return keyword.size() > 3 && keyword.substr(0, 3) == "ssl" && keyword != "sslmode";
}

// A keyword whose value is a secret (sslpassword, and whatever libpq adds later by that name).
bool isSecretKeyword(std::string_view keyword) { return lowerAscii(keyword).find("password") != std::string::npos; }

}  // namespace

bool isTlsDisabledMode(std::string_view mode) noexcept {
  return equalsNoCase(mode, "disable") || equalsNoCase(mode, "DISABLED");
}

std::string ConnectionInfoString::quoteValue(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '\'';
  for (char c : value) {
    if (c == '\0') break;  // libpq reads a C string; anything after a NUL would be lost anyway
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  out += '\'';
  return out;
}

ConnectionInfoString::ConnectionInfoString(std::string_view host, uint16_t port, std::string_view database,
                                           const PostgresTlsSettings& tls) {
  fixed_ = "host=" + quoteValue(host) + " port='" + std::to_string(port) + "'";
  fixed_ += " keepalives=1 keepalives_idle=30";
  // The session's encoding from its start: the server's own RESET ALL and DISCARD ALL return to it,
  // and PGCLIENTENCODING in the client's environment does not choose another.
  fixed_ += " client_encoding='UTF8'";
  if (!database.empty()) fixed_ += " dbname=" + quoteValue(database);
  traceFixed_ = fixed_;
  // SSLVERIFY=YES verifies whatever SSLMODE says; the connection refuses the one mode that
  // contradicts it (TLS off) before it gets here.
  if (tls.verify || (!tls.mode.empty() && !equalsNoCase(tls.mode, "DISABLED"))) {
    sslMode_ = tls.verify ? std::string("verify-full") : lowerAscii(tls.mode);
    std::string piece = " sslmode=" + quoteValue(sslMode_);
    if (!tls.keyFile.empty()) piece += " sslkey=" + quoteValue(tls.keyFile);
    if (!tls.certFile.empty()) piece += " sslcert=" + quoteValue(tls.certFile);
    if (!tls.rootCertFile.empty()) piece += " sslrootcert=" + quoteValue(tls.rootCertFile);
    fixed_ += piece;
    traceFixed_ += piece;
    if (!tls.options.empty()) appendTlsOptions(tls.options);
  }
}

void ConnectionInfoString::appendTlsOptions(std::string_view options) {
  // The options text is itself keyword/value syntax: let libpq parse it, then write back only TLS
  // keywords, each value quoted again, so that it cannot smuggle in host, user or password.
  std::string text(options);
  char* error = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(text.c_str(), &error);
  if (!parsed) {
    // The text may hold sslpassword, and libpq's reason quotes pieces of the text: neither is traced.
    rejected_ = "the whole options text, which is not keyword=value syntax";
    if (error) PQfreemem(error);
    return;
  }
  std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> guard(parsed, PQconninfoFree);
  for (PQconninfoOption* o = parsed; o->keyword; ++o) {
    if (!o->val) continue;
    std::string_view keyword = o->keyword;
    if (!isAllowedTlsKeyword(keyword)) {
      if (!rejected_.empty()) rejected_ += ' ';
      rejected_ += keyword;
      continue;
    }
    std::string piece = " " + std::string(keyword) + "=";
    fixed_ += piece + quoteValue(o->val);
    traceFixed_ += piece + (isSecretKeyword(keyword) ? std::string("'****'") : quoteValue(o->val));
  }
}

std::string ConnectionInfoString::withCredentials(std::string_view user, std::string_view password) const {
  return fixed_ + " user=" + quoteValue(user) + " password=" + quoteValue(password);
}

std::string ConnectionInfoString::forTrace(std::string_view user) const {
  return traceFixed_ + " user=" + quoteValue(user) + " password='****'";
}

}  // namespace tarnwell

/*
 * Reads a PostgreSQL connection's settings from a data source or a connection string and picks its
 * send and receive text encodings. SQLConnect reads every key from the data source.
 * SQLDriverConnect reads the string first, then lets keys fall back to the data source the string
 * names. The encoding choosers take already-read settings and work on a copy, so the caller's
 * settings stay as read. Their trace lines travel in the EncodingChoice for the connection to
 * write.
 */
#include "postgres/PostgresConnectSettings.h"

#include <cstdlib>

#include "framework/text/ApplicationEncoding.h"

namespace tarnwell {

namespace {

const char* flag(bool b) { return b ? "1" : "0"; }

// Step 2 and 3 of both forms: the string's own overrides.
void applySystemEncodingRules(PostgresConnectSettings& s, std::string& send, std::string& receive) {
  // Both directions start at MultiByteEncoding. Then an explicit "No" for either system-encoding
  // setting forces that one direction to UTF-8.
  send = receive = s.multiByteEncoding;
  if (isNo(s.sendSystemEncoding)) send = "UTF-8";
  if (isNo(s.receiveSystemEncoding)) receive = "UTF-8";
}

void applyAliasRules(PostgresConnectSettings& s) {
  if (isYes(s.returnUnicode)) s.unicodeTextTypes = "Yes";
  if (isYes(s.setAppLocale)) s.wideApi = "Yes";
}

}  // namespace

// Blanks are spaces and tabs only. Example: " 5432\t" gives 5432, while "+5432" gives nothing.
std::optional<uint16_t> parsePort(std::string_view text, uint16_t fallback) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return fallback;
  uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Checked after every digit, so the value never grows past 655359 and cannot wrap. Example:
    // "70000" is refused at its fifth digit.
    if (value > 65535) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<uint16_t>(value);
}

PostgresConnectSettings readDataSourceSettings(const KeyReader& dsn) {
  PostgresConnectSettings s;
  s.server = dsn("SERVER");
  s.database = dsn("DATABASE");
  s.port = dsn("Port");
  s.useKeychain = dsn("UseKeychain");
  // A stored user ID is read only when the data source itself turns the keychain on.
  if (isYes(s.useKeychain)) s.userId = dsn("UserID");
  s.columnsNullCatalog = dsn("Columns_Null_Catalog");
  s.sslKey = dsn("SSLKEY");
  s.sslCert = dsn("SSLCERT");
  s.sslCa = dsn("SSLCA");
  s.sslMode = dsn("SSLMODE");
  s.sslOptions = dsn("SSLOPTIONS");
  s.sslVerify = dsn("SSLVERIFY");
  s.readFrom(dsn);
  // Marks MultiByteEncoding as read from the data source.
  s.multiByteFromDataSource = true;
  s.initSql = dsn("INITSQL");
  s.serverPrepare = dsn("ServerPrepare");
  s.redshift = dsn("Redshift");
  return s;
}

PostgresConnectSettings readConnectionStringSettings(const KeyReader& str, const KeyReader& dsn) {
  PostgresConnectSettings s;
  s.server = str("SERVER");
  s.database = str("DATABASE");
  s.port = str("Port");
  s.useKeychain = str("UseKeychain");
  const bool stringKeychain = isYes(s.useKeychain);
  if (stringKeychain) s.userId = str("UserID");
  s.sslKey = str("SSLKEY");
  s.sslCert = str("SSLCERT");
  s.sslCa = str("SSLCA");
  s.sslMode = str("SSLMODE");
  s.sslOptions = str("SSLOPTIONS");
  s.sslVerify = str("SSLVERIFY");
  s.readFrom(str);
  (void)str("Parameters16Bit");
  s.initSql = str("InitSql");
  s.serverPrepare = str("ServerPrepare");
  s.redshift = str("Redshift");
  s.dataSource = str("DSN");
  // The aliases act only on what the string gave. They run before any key falls back to the data
  // source.
  applyAliasRules(s);

  if (!s.dataSource.empty()) {
    auto fallback = [&](std::string& field, const char* key) { fallBackKey(field, dsn, key); };
    fallback(s.server, "SERVER");
    fallback(s.database, "DATABASE");
    fallback(s.port, "Port");
    fallback(s.useKeychain, "UseKeychain");
    // The data source's UserID is taken only when its own UseKeychain turned the keychain on and
    // the string did not. Example: the string has no UseKeychain and the DSN has UseKeychain=Yes,
    // so UserID comes from the DSN.
    if (!stringKeychain && isYes(s.useKeychain) && s.userId.empty()) s.userId = dsn("UserID");
    fallback(s.sslKey, "SSLKEY");
    fallback(s.sslCert, "SSLCERT");
    fallback(s.sslCa, "SSLCA");
    fallback(s.sslMode, "SSLMODE");
    fallback(s.sslOptions, "SSLOPTIONS");
    fallback(s.sslVerify, "SSLVERIFY");
    fallback(s.serverPrepare, "ServerPrepare");
    fallback(s.redshift, "Redshift");
    fallback(s.initSql, "InitSql");
    s.fallBackTo(dsn);
  }
  // Read after the fallbacks and never from the data source, so a DSN's UID or PWD never reaches
  // the connection.
  s.uid = str("UID");
  s.pwd = str("PWD");
  return s;
}

// Port, keychain and encoding settings are left as they were.
void rereadAfterSetupDialog(PostgresConnectSettings& s, const KeyReader& source) {
  s.server = source("SERVER");
  s.database = source("DATABASE");
  s.sslKey = source("SSLKEY");
  s.sslCert = source("SSLCERT");
  s.sslCa = source("SSLCA");
  s.sslMode = source("SSLMODE");
  s.sslOptions = source("SSLOPTIONS");
  s.sslVerify = source("SSLVERIFY");
}

EncodingChoice chooseEncodingsForConnect(const PostgresConnectSettings& settings, bool connectionWide,
                                         bool connectionUnicode, const ApplicationLookup& lookup) {
  PostgresConnectSettings s = settings;
  EncodingChoice c;
  applySystemEncodingRules(s, c.send, c.receive);
  applyAliasRules(s);
  // unicodeTextTypes below comes from the setting alone. The flag the connection had on entry only
  // decides the lookup and the trace.
  c.wideApi = connectionWide || isYes(s.wideApi);
  const bool flagOnEntry = connectionUnicode;
  c.unicodeTextTypes = isYes(s.unicodeTextTypes);
  // The application table is consulted when AutoDetectEncoding is Yes, or when nothing else chose:
  // no wide API, no Unicode flag, no MultiByteEncoding and AutoDetectEncoding unset. Any other
  // AutoDetectEncoding value, "No" included, skips it.
  const bool lookUp = isYes(s.autoDetectEncoding) ||
                      (!c.wideApi && !flagOnEntry && s.multiByteEncoding.empty() && s.autoDetectEncoding.empty());
  if (lookUp && lookup) {
    if (const ApplicationEncoding* row = lookup()) c.takeApplication(*row);
  }
  c.traceChoice(flagOnEntry);
  return c;
}

EncodingChoice chooseEncodingsForDriverConnect(const PostgresConnectSettings& s, bool connectionWide,
                                               bool connectionUnicode, const ApplicationLookup& lookup) {
  EncodingChoice c;
  PostgresConnectSettings copy = s;
  applySystemEncodingRules(copy, c.send, c.receive);
  // A MultiByteEncoding that only the data source gives decides both directions.
  if (s.multiByteFromDataSource && !s.multiByteEncoding.empty()) c.send = c.receive = s.multiByteEncoding;
  c.traceLines.push_back(std::string("// (initial) wideAPI: ") + flag(connectionWide) + " unicodeTextTypes: " +
                         flag(connectionUnicode) + " sendEncoding: " + c.send + " receiveEncoding: " + c.receive);
  c.wideApi = connectionWide || isYes(s.wideApi);
  // Unlike SQLConnect, the flag the connection already had keeps Unicode text types on. The alias
  // rules are not applied here.
  c.unicodeTextTypes = connectionUnicode || isYes(s.unicodeTextTypes);
  c.traceLines.push_back(std::string("// (DSN) wideAPI: ") + flag(c.wideApi) +
                         " unicodeTextTypes: " + flag(c.unicodeTextTypes) + " sendEncoding: |" + c.send +
                         "| receiveEncoding: |" + c.receive + "| autoDetectEncoding: |" + s.autoDetectEncoding + "|");
  // The test reads the chosen encodings, not the setting. With SendSystemEncoding=No, send is
  // already "UTF-8", so the lookup is skipped unless AutoDetectEncoding is Yes.
  const bool lookUp = isYes(s.autoDetectEncoding) || (!c.wideApi && !c.unicodeTextTypes && c.send.empty() &&
                                                      c.receive.empty() && s.autoDetectEncoding.empty());
  if (lookUp && lookup) {
    c.traceLines.push_back("// Looking up encoding for application ");
    if (const ApplicationEncoding* row = lookup()) {
      c.traceLines.push_back("// application encoding found ");
      c.takeApplication(*row);
    }
  }
  if (c.unicodeTextTypes) c.traceLines.push_back("// Uses unicode text types");
  c.traceChoice(c.unicodeTextTypes);
  return c;
}

// The UserID line shows the stored user ID passed in. UID and PWD are never traced.
std::vector<std::string> settingsTraceLines(const PostgresConnectSettings& s, const std::string& storedUserId,
                                            const std::string& initSql) {
  return {
      "// SERVER: " + s.server,
      "// DATABASE: " + s.database,
      "// Port: " + s.port,
      "// UseKeychain: " + s.useKeychain,
      "// UserID: " + storedUserId,
      "// SSLMODE: " + s.sslMode,
      "// SSLKEY: " + s.sslKey,
      "// SSLCERT: " + s.sslCert,
      "// SSLCA: " + s.sslCa,
      "// SSLVERIFY: " + s.sslVerify,
      "// IncludeViews: " + s.includeViews,
      "// WideAPI: " + s.wideApi,
      "// UnicodeTextTypes: " + s.unicodeTextTypes,
      "// MultiByteEncoding: " + s.multiByteEncoding,
      "// QueryLog_On: " + s.queryLogOn,
      "// QueryLogTime: " + s.queryLogTime,
      "// QueryLogFile: " + s.queryLogFile,
      "// InitSql: " + initSql,
  };
}

}  // namespace tarnwell

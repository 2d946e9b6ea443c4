#pragma once
// The connection answers of a MySQL server: information values, keyword lists, supported functions and
// the one transaction isolation level MySQL clients get here. It holds no server connection; the front
// connection (MySQLImpersonatorConnection) adds the back end.
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/handles/Connection.h"

namespace tarnwell {

// The MySQL version whose answers the front gives (major * 10000 + minor * 100 + patch).
inline constexpr std::uint32_t kAnnouncedMySQLVersion = 50600;

class MySQLBaseConnection : public Connection {
 public:
  explicit MySQLBaseConnection(Environment* environment);
  ~MySQLBaseConnection() override;

  // Drops surplus catalog qualifiers of dotted names; backticks quote, backslash escapes.
  [[nodiscard]] std::string translateSql(std::string sqlText) override;
  // MySQL's literals read backslash escapes, and # begins a comment.
  [[nodiscard]] SqlTextRules getSqlTextRules() override;
  [[nodiscard]] bool allowsCloseWithoutCursor() override;
  [[nodiscard]] std::span<const SQLUSMALLINT> supportedFunctions() override;
  // Only SQL_TXN_READ_COMMITTED is accepted; anything else is "HYC00".
  [[nodiscard]] SQLRETURN setTxnIsolation(SQLUINTEGER value) override;

  // --- information answers ---------------------------------------------------------------------
  [[nodiscard]] std::optional<InfoValue> answerInfoDifferently(SQLUSMALLINT infoType) override;
  // The rows it answers from: what a MySQL server answers otherwise than the framework's table.
  [[nodiscard]] static std::span<const InfoDifference<MySQLBaseConnection>> informationDifferences() noexcept;
  [[nodiscard]] const char* getDbmsName() override;
  [[nodiscard]] std::string getDbmsVer() override;

  // --- options of the front --------------------------------------------------------------------
  [[nodiscard]] bool getIncludeViewsOption() const noexcept { return includeViews_; }
  [[nodiscard]] bool getUnicodeTextTypesOption() const noexcept { return unicodeTextTypesOption_; }

 private:
  bool includeViews_ = false;
  bool unicodeTextTypesOption_ = false;
  std::uint32_t mysqlVersion_ = kAnnouncedMySQLVersion;
  std::int32_t versionMajor_ = 0;
  std::int32_t versionMinor_ = 0;
  std::int32_t versionPatch_ = 0;
};

// The SQL_KEYWORDS answer for a MySQL version (the three lists MySQL servers give by release).
[[nodiscard]] std::string_view mysqlKeywordsFor(std::uint32_t mysqlVersion) noexcept;

}  // namespace tarnwell

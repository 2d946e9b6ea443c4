#pragma once
// What a PostgreSQL server is to ODBC: the SQLGetInfo answers that differ from the framework's,
// several of them by server version.
#include <cstdint>
#include <optional>
#include <string>

#include "framework/Odbc.h"

namespace tarnwell {

struct PostgresInfoAnswer {
  enum class Kind : std::uint8_t { Text, Number16, Number32 };
  Kind kind = Kind::Text;
  SQLUINTEGER number = 0;
  const char* text = "";
};

class PostgresInformation {
 public:
  // This back end's answer for `infoType` on a server of `serverVersion` (major*10000 + minor*100
  // + patch); none for the items whose framework answer stands. SQL_DBMS_VER is dbmsVersion's.
  [[nodiscard]] static std::optional<PostgresInfoAnswer> answer(SQLUSMALLINT infoType,
                                                                std::int32_t serverVersion) noexcept;
  // "major.minor.patch", the patch number included when it is 0.
  [[nodiscard]] static std::string dbmsVersion(std::int32_t major, std::int32_t minor, std::int32_t patch);
  // TLS cipher and protocol names joined by a blank; empty unless both are known.
  [[nodiscard]] static std::string tlsDescription(const std::string& cipher, const std::string& protocol);
};

}  // namespace tarnwell

#pragma once
// The one place that pulls in the ODBC headers, so every unit sees the same definitions.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <odbcinst.h>

static_assert(sizeof(SQLWCHAR) == 2, "SQLWCHAR must be UTF-16");
static_assert(sizeof(SQLLEN) == 8 && sizeof(SQLULEN) == 8, "64-bit SQLLEN expected");

#define TARNWELL_EXPORT extern "C" __attribute__((visibility("default")))

namespace tarnwell {

// SQL_SUCCEEDED as typed functions: a warning is success, everything else (SQL_NO_DATA and
// SQL_NEED_DATA included) is not.
[[nodiscard]] constexpr bool succeeded(SQLRETURN rc) noexcept {
  return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}
[[nodiscard]] constexpr bool failed(SQLRETURN rc) noexcept { return !succeeded(rc); }

}  // namespace tarnwell

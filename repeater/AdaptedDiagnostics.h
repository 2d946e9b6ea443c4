#pragma once
// The adapted driver's diagnostic records, read whole and taken over as records of this driver.
#include <cstdint>
#include <string_view>

#include "framework/diagnostics/DiagnosticHeader.h"
#include "framework/text/TextEncoding.h"
#include "repeater/AdaptedDriverFunctions.h"

namespace tarnwell {

// Which of its entry points the adapted driver's records are read through: SQLGetDiagRec,
// SQLGetDiagRecW, an ODBC 2 driver's SQLError, or none at all.
enum class AdaptedDiagnosticsRoad : std::uint8_t { Narrow, Wide, Odbc2, None };
[[nodiscard]] AdaptedDiagnosticsRoad adaptedDiagnosticsRoad(const AdaptedDriverFunctions& functions) noexcept;

// Every record the adapted driver holds for `handle` becomes one of `into`'s newest, in the
// driver's order: SQLSTATE, native code, the whole message (texts of a wide driver as UTF-8), and
// for a statement the row and column numbers; origin AdaptedDriver. Read through SQLGetDiagRec or
// SQLGetDiagRecW, asked again with room for a text longer than the first buffer; an ODBC 2
// driver's through SQLError, which hands each record out once (adaptedDiagnosticsRoad). Nothing
// when the driver has none of these entry points. A narrow driver's messages are in
// `driverCodePage`.
// Whether a record of the adapted driver in `sqlState` says that its link to the server is gone: a
// communication failure (08S01, 08003, 08006) or the server ending the session (57P01 an
// administrator's command, 57P02 a crash, 57P03 a server not taking sessions).
[[nodiscard]] bool reportsLostLink(std::string_view sqlState) noexcept;

void postAdaptedRecords(const AdaptedDriverFunctions& functions, SQLSMALLINT handleType, SQLHANDLE handle,
                        DiagnosticHeader& into, CodePage driverCodePage = kCodePageUtf8);

}  // namespace tarnwell

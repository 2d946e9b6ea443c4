#include "framework/diagnostics/DiagnosticRecord.h"

#include "framework/diagnostics/SqlStateText.h"

namespace tarnwell {
namespace {

constexpr std::string_view kOriginIso = "ISO 9075";
constexpr std::string_view kOriginOdbc = "ODBC 3.0";

}  // namespace

DiagnosticRecord::DiagnosticRecord(const char* sqlState, SQLINTEGER native, const char* message,
                                   SQLINTEGER columnNumber, SQLLEN rowNumber)
    : sqlState_(sqlState != nullptr ? sqlState : ""),
      native_(native),
      message_(message != nullptr ? message : ""),
      columnNumber_(columnNumber),
      rowNumber_(rowNumber) {}

std::string_view DiagnosticRecord::getEffectiveMessage() const noexcept {
  if (!message_.empty()) {
    return message_;
  }
  return lookupSqlStateText(sqlState_);
}

std::string_view DiagnosticRecord::getClassOrigin() const noexcept {
  return sqlState_.starts_with("IM") ? kOriginOdbc : kOriginIso;
}

std::string_view DiagnosticRecord::getSubclassOrigin() const noexcept {
  return isOdbcSubclass(sqlState_) ? kOriginOdbc : kOriginIso;
}

}  // namespace tarnwell

#pragma once
// One diagnostic of a handle: SQLSTATE, native code, message (without prefix), column and row.
#include <string>
#include <string_view>

#include "framework/Odbc.h"

namespace tarnwell {

class DiagnosticRecord {
 public:
  // Null texts are taken as empty.
  DiagnosticRecord(const char* sqlState, SQLINTEGER native, const char* message, SQLINTEGER columnNumber,
                   SQLLEN rowNumber);

  [[nodiscard]] const std::string& getSqlstate() const noexcept { return sqlState_; }
  [[nodiscard]] SQLINTEGER getNative() const noexcept { return native_; }
  // The message as posted; empty stands for the SQLSTATE's default text.
  [[nodiscard]] const std::string& getMessageText() const noexcept { return message_; }
  [[nodiscard]] SQLINTEGER getColumnNumber() const noexcept { return columnNumber_; }
  [[nodiscard]] SQLLEN getRowNumber() const noexcept { return rowNumber_; }
  // The message, or the SQLSTATE's default text when none was posted.
  [[nodiscard]] std::string_view getEffectiveMessage() const noexcept;
  // "ODBC 3.0" for class IM, else "ISO 9075".
  [[nodiscard]] std::string_view getClassOrigin() const noexcept;
  // "ODBC 3.0" for the SQLSTATEs whose subclass ODBC defines, else "ISO 9075".
  [[nodiscard]] std::string_view getSubclassOrigin() const noexcept;

 private:
  std::string sqlState_;
  SQLINTEGER native_;
  std::string message_;
  SQLINTEGER columnNumber_;
  SQLLEN rowNumber_;
};

}  // namespace tarnwell

#pragma once
// What a repeater statement remembers of the client's bindings. The adapted driver is handed the
// client's own buffers and length/indicator variables, as a Driver Manager hands them on, so that
// every value, NULL, length and data-at-execution token reaches it as the client set it at the
// moment of execution; these records only serve the trace, SQLParamData's tokens and the wide data
// that an ANSI driver cannot take itself (AnsiWideData.h).
#include <memory>

#include "framework/Odbc.h"

namespace tarnwell {

class WideParameterShadow;
class WideColumnShadow;

struct RepeaterParameterBinding {
  SQLUSMALLINT number = 0;
  SQLSMALLINT ioType = SQL_PARAM_INPUT;
  SQLSMALLINT cType = SQL_C_DEFAULT;
  SQLSMALLINT sqlType = SQL_VARCHAR;
  SQLULEN columnSize = 0;
  SQLSMALLINT decimalDigits = 0;
  SQLPOINTER value = nullptr;  // the client's buffer (or its data-at-execution token)
  SQLLEN bufferLength = 0;
  SQLLEN* indicator = nullptr;  // the client's length/indicator variable, may be null
  // Set when the client's SQL_C_WCHAR value goes to an ANSI driver as SQL_C_CHAR.
  std::unique_ptr<WideParameterShadow> wide;
};

struct RepeaterColumnBinding {
  SQLUSMALLINT number = 0;
  SQLSMALLINT cType = SQL_C_DEFAULT;
  SQLPOINTER value = nullptr;
  SQLLEN bufferLength = 0;
  SQLLEN* indicator = nullptr;
  // Set when the client's SQL_C_WCHAR column comes from an ANSI driver as SQL_C_CHAR.
  std::unique_ptr<WideColumnShadow> wide;
};

}  // namespace tarnwell

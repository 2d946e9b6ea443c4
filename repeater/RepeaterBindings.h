#pragma once
// What a repeater statement remembers of the client's bindings. The adapted driver is handed the
// client's own buffers and length/indicator variables, as a Driver Manager hands them on, so that
// every value, NULL, length and data-at-execution token reaches it as the client set it at the
// moment of execution; these records only serve the trace, SQLParamData's tokens and the text that
// the repeater converts itself (DriverTextShadows.h).
#include <memory>

#include "framework/Odbc.h"

namespace tarnwell {

class ParameterShadow;
class ColumnShadow;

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
  // Set when the client's text goes to the driver as SQL_C_CHAR in buffers of the repeater's.
  std::unique_ptr<ParameterShadow> shadow;
};

struct RepeaterColumnBinding {
  SQLUSMALLINT number = 0;
  SQLSMALLINT cType = SQL_C_DEFAULT;
  SQLPOINTER value = nullptr;
  SQLLEN bufferLength = 0;
  SQLLEN* indicator = nullptr;
  // Set when the client's text column comes from the driver as SQL_C_CHAR in buffers of the
  // repeater's.
  std::unique_ptr<ColumnShadow> shadow;
};

}  // namespace tarnwell

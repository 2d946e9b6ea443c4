// What the statement export files share: the trace frames around a dispatch, the texts of
// arguments and outputs in the trace, and the conversion of wide texts on the way in and out.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/trace/CallTrace.h"
#include "api/Dispatch.h"
#include "framework/handles/Connection.h"
#include "framework/handles/ConnectionProxy.h"
#include "framework/Odbc.h"
#include "framework/SqlTypes.h"
#include "framework/handles/Statement.h"
#include "framework/text/TextEncoding.h"
#include "framework/text/TextUtil.h"
#include "framework/trace/TraceValueNames.h"

namespace tarnwell::statement_exports {

using trace::HandleKind;

inline std::string stmtText(const Statement& statement) { return trace::handle(HandleKind::Stmt, &statement); }
inline std::string hex(const void* pointer) { return trace::hex(pointer); }
inline std::string number(std::int64_t value) { return trace::decimal(value); }
inline std::string unsignedNumber(std::uint64_t value) { return std::to_string(value); }

// "value" + pointer + ", ", or "NULL, ".
inline std::string bufferPiece(std::string_view base, const void* pointer) {
  return pointer != nullptr ? trace::variable(base, pointer) + ", " : std::string("NULL, ");
}
// "&len" + pointer, or "NULL".
inline std::string referencePiece(std::string_view base, const void* pointer) {
  return trace::reference(base, pointer);
}

// A client text argument, read no further than its length says.
inline std::string quotedArgument(const SQLCHAR* text, SQLLEN length) {
  if (text == nullptr) return "NULL";
  return quotedText(makeString(text, length).c_str());
}

// A client output buffer that may lack its terminator.
inline std::string quotedOutput(const void* buffer, std::int64_t capacity) {
  if (buffer == nullptr) return "NULL";
  return quotedText(trace::boundedText(static_cast<const char*>(buffer), capacity).c_str());
}

inline std::string quotedWideOutput(const SQLWCHAR* buffer, std::int64_t capacityUnits) {
  if (buffer == nullptr) return "NULL";
  std::size_t units = 0;
  while (static_cast<std::int64_t>(units) < capacityUnits && buffer[units] != 0) ++units;
  return quotedText(utf16ToString(reinterpret_cast<const char16_t*>(buffer), units).c_str());
}

// A wide input text as UTF-8: -4 stands for SQL_NTS as well.
struct WideInput {
  std::unique_ptr<char[]> text;
  SQLINTEGER length = -1;
};
inline WideInput narrowInput(const SQLWCHAR* text, SQLINTEGER length) {
  WideInput input;
  if (length == -4) length = SQL_NTS;
  input.text = wideToNarrowInt(text, length, &input.length);
  return input;
}

// The timed frame: "// ENTER:", the call line, the dispatch, "// EXIT:".
// The trace switch is decided when the environment is created, so one look per call serves both ends.
template <class Object, class Line, class Operation>
SQLRETURN timedCall(Object& object, Line&& line, Operation&& operation) {
  const CallTrace trace = traceOf(object);
  if (trace) {
    trace.enter();
    trace.line(line());
  }
  const SQLRETURN rc = operation();
  if (trace) trace.exit(rc);
  return rc;
}

// The short frame: declarations and call line, the dispatch, outputs on success, "// rc:".
template <class Object, class Before, class Operation, class After>
SQLRETURN shortCall(Object& object, Before&& before, Operation&& operation, After&& after) {
  const CallTrace trace = traceOf(object);
  if (trace) before(trace);
  const SQLRETURN rc = operation();
  if (trace) {
    if (succeeded(rc)) after(trace);
    trace.result(rc);
  }
  return rc;
}

inline constexpr auto noOutputs = [](const CallTrace&) {};

inline Statement* statementOf(SQLHSTMT handle) { return fromHandle<Statement>(handle); }

// ---- wide output texts of SQLGetCursorNameW, SQLNativeSqlW, SQLDescribeColW --------------------

// A text cut by the wide conversion: SQL_SUCCESS_WITH_INFO with its "01004", unless the call has
// already reported the cut (or something else) itself.
inline SQLRETURN reportCut(DiagnosticHeader& diagnostics, SQLRETURN rc) {
  if (rc != SQL_SUCCESS) return rc;
  diagnostics.postDiagnostic("01004", 0, "", -1, -1);
  return SQL_SUCCESS_WITH_INFO;
}

// Converts what the operation wrote into the narrow buffer and answers the length to report.
template <class Length>
Length wideResult(const char* narrow, Length narrowLength, SQLWCHAR* out, SQLLEN capacityUnits) {
  auto* target = reinterpret_cast<char16_t*>(out);
  const auto capacity = static_cast<std::size_t>(capacityUnits > 0 ? capacityUnits : 0);
  if (narrowLength <= capacityUnits) {
    const std::size_t units =
        narrowToWide(narrow, static_cast<std::ptrdiff_t>(narrowLength > 0 ? narrowLength : 0), target, capacity);
    return static_cast<Length>(units);
  }
  if (narrow != nullptr) (void)narrowToWide(narrow, -1, target, capacity);
  return narrowLength;
}

// Ends a wide output text the operation wrote narrow: converts it into the client's buffer, ends a
// cut text inside the buffer on a whole character (as the narrow form does) with its "01004", and
// reports the length in characters of the whole text.
template <class Length>
[[nodiscard]] SQLRETURN finishWideText(DiagnosticHeader& diagnostics, SQLRETURN rc, const char* narrow,
                                       Length narrowLength, SQLWCHAR* out, Length capacityUnits, Length* lengthPtr) {
  if (rc == SQL_ERROR) return rc;
  const Length reported = wideResult<Length>(narrow, narrowLength, out, capacityUnits);
  if (reported >= capacityUnits && out != nullptr) {
    terminateCutUtf16(reinterpret_cast<char16_t*>(out), static_cast<std::size_t>(capacityUnits));
    rc = reportCut(diagnostics, rc);
  }
  if (lengthPtr != nullptr) *lengthPtr = reported;
  return rc;
}

}  // namespace tarnwell::statement_exports

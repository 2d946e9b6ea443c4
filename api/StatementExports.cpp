// The exported statement functions: binding, describing, fetching, reading columns, parameters,
// preparing and executing, cursor names, positioning and data at execution. Each export traces its
// call as C source, reaches exactly one operation of the statement (or the connection proxy) through
// `dispatch`, and traces the outcome.
//
// Wide exports convert UTF-16 arguments to UTF-8 before the operation and UTF-8 results back after
// it; the conversion happens whether or not the call is traced.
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

namespace tarnwell {
namespace {

using trace::HandleKind;

// These are thin wrappers over the trace printers. number takes int64 so any signed ODBC length
// fits. unsignedNumber prints SQLULEN and row numbers without routing them through a signed type,
// where a value above the int64 range would turn negative.
std::string stmtText(const Statement& statement) { return trace::handle(HandleKind::Stmt, &statement); }
std::string hex(const void* pointer) { return trace::hex(pointer); }
std::string number(std::int64_t value) { return trace::decimal(value); }
std::string unsignedNumber(std::uint64_t value) { return std::to_string(value); }

// "value" + pointer + ", ", or "NULL, ".
std::string bufferPiece(std::string_view base, const void* pointer) {
  // Callers append the buffer's length right after this piece, so the separator travels with it
  // and a null buffer still leaves the argument list well formed.
  return pointer != nullptr ? trace::variable(base, pointer) + ", " : std::string("NULL, ");
}
// "&len" + pointer, or "NULL".
std::string referencePiece(std::string_view base, const void* pointer) { return trace::reference(base, pointer); }

// A client text argument, read no further than its length says.
std::string quotedArgument(const SQLCHAR* text, SQLLEN length) {
  // A null text prints NULL, and the length is not consulted at all.
  if (text == nullptr) return "NULL";
  return quotedText(makeString(text, length).c_str());
}

// A client output buffer that may lack its terminator.
std::string quotedOutput(const void* buffer, std::int64_t capacity) {
  // capacity bounds the read. The exports pass the client's BufferLength for client buffers, and
  // BufferLength + 1 for their own scratch buffers.
  if (buffer == nullptr) return "NULL";
  return quotedText(trace::boundedText(static_cast<const char*>(buffer), capacity).c_str());
}

std::string quotedWideOutput(const SQLWCHAR* buffer, std::int64_t capacityUnits) {
  if (buffer == nullptr) return "NULL";
  // Counts UTF-16 units up to the first zero or to capacityUnits, whichever comes first. Example:
  // capacity 4 over "ab" and a zero gives 2 units; over "abcd" with no terminator it gives 4; a
  // capacity of 0 or less gives an empty quoted text.
  std::size_t units = 0;
  while (static_cast<std::int64_t>(units) < capacityUnits && buffer[units] != 0) ++units;
  return quotedText(utf16ToString(reinterpret_cast<const char16_t*>(buffer), units).c_str());
}

// A wide input text as UTF-8: -4 stands for SQL_NTS as well.
struct WideInput {
  // Owns the converted bytes, so an export that keeps the WideInput alive can hand the same text
  // to both the trace line and the operation.
  std::unique_ptr<char[]> text;
  // The converted length in bytes as written by wideToNarrowInt; it stays -1 unless the conversion
  // writes it.
  SQLINTEGER length = -1;
};
WideInput narrowInput(const SQLWCHAR* text, SQLINTEGER length) {
  WideInput input;
  // -4 is read as SQL_NTS before conversion, so both spellings of a terminated text convert the
  // same way.
  if (length == -4) length = SQL_NTS;
  input.text = wideToNarrowInt(text, length, &input.length);
  return input;
}

// The timed frame: "// ENTER:", the call line, the dispatch, "// EXIT:".
// The trace switch is decided when the environment is created, so one look per call serves both ends.
template <class Object, class Line, class Operation>
SQLRETURN timedCall(Object& object, Line&& line, Operation&& operation) {
  // traceOf is asked once per call. The same handle decides both the ENTER and call line pair and
  // the EXIT line, so a call never logs one end without the other.
  const CallTrace trace = traceOf(object);
  if (trace) {
    trace.enter();
    // The line lambda runs only under tracing, so building and quoting the C text costs nothing
    // when the trace is off.
    trace.line(line());
  }
  const SQLRETURN rc = operation();
  if (trace) trace.exit(rc);
  return rc;
}

// The short frame: declarations and call line, the dispatch, outputs on success, "// rc:".
template <class Object, class Before, class Operation, class After>
SQLRETURN shortCall(Object& object, Before&& before, Operation&& operation, After&& after) {
  // before runs ahead of the operation, so anything it prints, such as a bound indicator, shows
  // the value the client passed in rather than what the operation writes.
  const CallTrace trace = traceOf(object);
  if (trace) before(trace);
  const SQLRETURN rc = operation();
  if (trace) {
    // Outputs print only when succeeded(rc) holds. After other codes the client's output buffers
    // are not read, but the rc line is written either way.
    if (succeeded(rc)) after(trace);
    trace.result(rc);
  }
  return rc;
}

// The after step for calls that leave nothing worth printing.
constexpr auto noOutputs = [](const CallTrace&) {};

Statement* statementOf(SQLHSTMT handle) { return fromHandle<Statement>(handle); }

// ---- SQLColAttribute family -------------------------------------------------------------------

enum class ColAttributeForm { Odbc2Narrow, Odbc2Wide, Odbc3Wide, Odbc3Narrow };

// One body serves SQLColAttributes, SQLColAttributesW, SQLColAttributeW and SQLColAttribute. form
// picks the name in the trace, whether character results go through UTF-16, and whether the
// numeric result passes through a local first.
SQLRETURN colAttributeExport(SQLHSTMT handle, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER character,
                             SQLSMALLINT bufferLength, SQLSMALLINT* stringLength, SQLLEN* numeric,
                             ColAttributeForm form) {
  return dispatch(statementOf(handle), [&](Statement& statement) -> SQLRETURN {
    const bool wide = form == ColAttributeForm::Odbc2Wide || form == ColAttributeForm::Odbc3Wide;
    const bool odbc3 = form == ColAttributeForm::Odbc3Wide || form == ColAttributeForm::Odbc3Narrow;
    const char* name = form == ColAttributeForm::Odbc2Narrow ? "SQLColAttributes"
                       : form == ColAttributeForm::Odbc2Wide ? "SQLColAttributesW"
                       : form == ColAttributeForm::Odbc3Wide ? "SQLColAttributeW"
                                                             : "SQLColAttribute";
    // The character buffer is declared as SQLTCHAR char for the ODBC 3 wide form and as char value
    // otherwise. The call line reuses the same base name, so the traced declaration and argument
    // match.
    const std::string_view characterBase = form == ColAttributeForm::Odbc3Wide ? "char" : "value";
    SQLLEN localNumber = 0;
    // The ODBC 3 forms hand the operation a local numeric target and copy it out only if the
    // client gave a pointer, so the operation always has somewhere to write. The ODBC 2 forms pass
    // the client's pointer straight through.
    SQLLEN* numericTarget = odbc3 ? &localNumber : numeric;
    // A negative BufferLength counts as no room for the wide copy below.
    const SQLSMALLINT capacity = bufferLength > 0 ? bufferLength : 0;
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          if (character != nullptr) {
            trace.line(std::string(form == ColAttributeForm::Odbc3Wide ? "SQLTCHAR char" : "char value") +
                       hex(character) + "[" + number(bufferLength) + "];");
          }
          if (stringLength != nullptr) trace.line("SQLSMALLINT len" + hex(stringLength) + " = 0;");
          if (numeric != nullptr) trace.line("SQLLEN num" + hex(numeric) + " = 0;");
          // The stringLength piece is spelled inline, but it yields the same &len or NULL shape
          // that referencePiece gives the numeric piece.
          trace.line("rc = " + std::string(name) + "(" + stmtText(statement) + ", " + number(column) + ", " +
                     descriptorFieldName(static_cast<SQLSMALLINT>(field)) + ", " +
                     bufferPiece(characterBase, character) + number(bufferLength) + ", " +
                     (stringLength != nullptr ? "&len" + hex(stringLength) + ", " : std::string("NULL, ")) +
                     referencePiece("num", numeric) + ");");
        },
        [&]() -> SQLRETURN {
          SQLRETURN rc = SQL_SUCCESS;
          if (!wide) {
            // The narrow forms pass every client argument straight to the operation, apart from
            // the numeric target chosen above.
            rc = statement.colAttribute(column, field, character, bufferLength, stringLength, numericTarget);
          } else {
            // The operation writes UTF-8; the client counts its buffer in bytes of UTF-16. The whole
            // text is fetched first so that the length reported is the whole text's.
            SQLSMALLINT narrowLength = 0;
            // First pass: no buffer and capacity 0, used only to learn the whole UTF-8 length in
            // narrowLength, along with the numeric result.
            rc = statement.colAttribute(column, field, nullptr, 0, &narrowLength, numericTarget);
            // Only descriptor text fields get the second pass and the UTF-16 copy; for other
            // fields the numeric result is what this path returns.
            if (succeeded(rc) && isDescriptorTextField(static_cast<SQLSMALLINT>(field))) {
              // The buffer is one byte longer than the whole length to hold the terminator, so the
              // second pass is not cut. A non-positive length gives a one-byte buffer holding only
              // the terminator.
              std::vector<char> narrow(static_cast<std::size_t>(narrowLength > 0 ? narrowLength : 0) + 1, '\0');
              // The second pass's code replaces the first pass's code, and the text is then read
              // from narrow up to its terminator.
              rc = statement.colAttribute(column, field, narrow.data(), static_cast<SQLSMALLINT>(narrow.size()),
                                          &narrowLength, numericTarget);
              const std::u16string text = utf8ToU16String(narrow.data());
              // The client counts its buffer in bytes, so room is in whole UTF-16 units. Example:
              // a BufferLength of 7 gives 3 units, and the odd last byte goes unused.
              const std::size_t room = static_cast<std::size_t>(capacity) / 2;
              if (character != nullptr && room > 0) {
                // Whole units up to the terminator, never half a surrogate pair.
                auto* out = static_cast<char16_t*>(character);
                // Example with room 3: "ab" copies 2 units and writes the terminator at index 2.
                // "abc" or "abcd" fill all 3 units, write no terminator here, and go on to
                // terminateCutUtf16, which ends the text inside the buffer.
                const std::size_t units = std::min(text.size(), room);
                std::copy_n(text.data(), units, out);
                if (units < room) out[units] = u'\0';
                if (text.size() >= room) terminateCutUtf16(out, room);
                // The cut warning is posted only when nothing else was reported; a code other than
                // SQL_SUCCESS from the operation is kept as it is.
                if (text.size() >= room && rc == SQL_SUCCESS) {
                  statement.getDiagnosticHeader().postDiagnostic("01004", 0, "", -1, -1);
                  rc = SQL_SUCCESS_WITH_INFO;
                }
              }
              // Reports the whole text's length in bytes of UTF-16, even when it is cut, so "abcd"
              // reports 8. The value is held to 32767 so that it fits SQLSMALLINT.
              if (stringLength != nullptr) {
                *stringLength = static_cast<SQLSMALLINT>(std::min<std::size_t>(text.size() * 2, 32767));
              }
            }
          }
          // Runs after either the wide or the narrow path, so in the ODBC 3 forms the client sees
          // the numeric result only through this copy.
          if (odbc3 && numeric != nullptr) *numeric = localNumber;
          return rc;
        },
        [&](const CallTrace& trace) {
          // The after step reads the character buffer with the wide or narrow printer, matching
          // what was written. It takes the numeric result from the local in the ODBC 3 forms, so
          // it prints even when the client gave no pointer.
          trace.output("value", wide ? descriptorFieldValueTextW(static_cast<SQLSMALLINT>(field), character)
                                     : descriptorFieldValueText(static_cast<SQLSMALLINT>(field), character));
          trace.output("len", smallIntPointerText(stringLength));
          trace.output("num", intPointerText(odbc3 ? &localNumber : numeric));
        });
  });
}

// ---- wide output texts of SQLGetCursorNameW, SQLNativeSqlW, SQLDescribeColW --------------------

// A text cut by the wide conversion: SQL_SUCCESS_WITH_INFO with its "01004", unless the call has
// already reported the cut (or something else) itself.
SQLRETURN reportCut(DiagnosticHeader& diagnostics, SQLRETURN rc) {
  // A code other than SQL_SUCCESS, whether a warning that is already posted or anything else, is
  // returned untouched, and no second 01004 is added.
  if (rc != SQL_SUCCESS) return rc;
  diagnostics.postDiagnostic("01004", 0, "", -1, -1);
  return SQL_SUCCESS_WITH_INFO;
}

// Converts what the operation wrote into the narrow buffer and answers the length to report.
template <class Length>
Length wideResult(const char* narrow, Length narrowLength, SQLWCHAR* out, SQLLEN capacityUnits) {
  // A negative unit count is clamped to 0 before it is used as the conversion's capacity.
  auto* target = reinterpret_cast<char16_t*>(out);
  const auto capacity = static_cast<std::size_t>(capacityUnits > 0 ? capacityUnits : 0);
  // If the narrow length is within the unit count, exactly narrowLength bytes are converted and
  // the number of units written is reported. Example: 5 ASCII bytes into 10 units report 5.
  if (narrowLength <= capacityUnits) {
    const std::size_t units =
        narrowToWide(narrow, static_cast<std::ptrdiff_t>(narrowLength > 0 ? narrowLength : 0), target, capacity);
    return static_cast<Length>(units);
  }
  // Otherwise the scratch text is converted up to its terminator as far as the buffer allows, and
  // the narrow length is reported, so the caller sees it reach or pass the capacity. Example: 12
  // bytes into 10 units report 12. With no scratch buffer only the length comes back.
  if (narrow != nullptr) (void)narrowToWide(narrow, -1, target, capacity);
  return narrowLength;
}

}  // namespace
}  // namespace tarnwell

using namespace tarnwell;

// ==== binding ========================================================================================

TARNWELL_EXPORT SQLRETURN SQL_API SQLBindCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                             SQLSMALLINT TargetType, SQLPOINTER TargetValuePtr, SQLLEN BufferLength,
                                             SQLLEN* StrLen_or_IndPtr) {
  // SQLBindCol prints everything in the before step; nothing is printed after the binding.
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          // Text targets get a declared len variable and an &len argument, while other types show
          // the indicator pointer as a bare address.
          const bool text = isTextType(TargetType);
          if (TargetValuePtr != nullptr) {
            trace.line("char value" + hex(TargetValuePtr) + "[" + number(BufferLength) + "];");
          }
          if (text && StrLen_or_IndPtr != nullptr) {
            // The declared variable's initializer is the indicator's current value, shown through
            // boundLengthIndicatorText.
            trace.line("SQLLEN len" + hex(StrLen_or_IndPtr) + " = " + boundLengthIndicatorText(StrLen_or_IndPtr) + ";");
          }
          std::string lengthPiece = "NULL";
          if (StrLen_or_IndPtr != nullptr) lengthPiece = (text ? "&len" : "") + hex(StrLen_or_IndPtr);
          trace.line("rc = SQLBindCol(" + stmtText(statement) + ", " + number(ColumnNumber) + ", " +
                     cTypeName(TargetType) + ", " + bufferPiece("value", TargetValuePtr) + number(BufferLength) + ", " +
                     lengthPiece + ");");
          // Printed in the before step, so this is the indicator's value at bind time, before the
          // operation runs.
          if (text && StrLen_or_IndPtr != nullptr) trace.output("len", boundLengthIndicatorText(StrLen_or_IndPtr));
        },
        [&]() { return statement.bindCol(ColumnNumber, TargetType, TargetValuePtr, BufferLength, StrLen_or_IndPtr); },
        noOutputs);
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLBindParameter(SQLHSTMT StatementHandle, SQLUSMALLINT ParameterNumber,
                                                   SQLSMALLINT InputOutputType, SQLSMALLINT ValueType,
                                                   SQLSMALLINT ParameterType, SQLULEN ColumnSize,
                                                   SQLSMALLINT DecimalDigits, SQLPOINTER ParameterValuePtr,
                                                   SQLLEN BufferLength, SQLLEN* StrLen_or_IndPtr) {
  // Unlike SQLBindCol, the len variable is declared for every value type whenever an indicator
  // pointer is given, and the len output is written in the before step even without one.
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          if (ParameterValuePtr != nullptr) {
            trace.line("char value" + hex(ParameterValuePtr) + "[" + number(BufferLength) + "];");
          }
          if (StrLen_or_IndPtr != nullptr) {
            trace.line("SQLLEN len" + hex(StrLen_or_IndPtr) + " = " + boundLengthIndicatorText(StrLen_or_IndPtr) + ";");
          }
          // ColumnSize is an SQLULEN, so it goes through unsignedNumber; DecimalDigits is signed
          // and uses number.
          trace.line("rc = SQLBindParameter(" + stmtText(statement) + ", " + number(ParameterNumber) + ", " +
                     parameterTypeName(InputOutputType) + ", " + cTypeName(ValueType) + ", " +
                     sqlTypeName(ParameterType) + ", " + unsignedNumber(ColumnSize) + ", " + number(DecimalDigits) +
                     ", " + bufferPiece("value", ParameterValuePtr) + number(BufferLength) + ", " +
                     referencePiece("len", StrLen_or_IndPtr) + ");");
          trace.output("len", boundLengthIndicatorText(StrLen_or_IndPtr));
        },
        [&]() {
          // All ten arguments pass straight to the statement, and the frame prints nothing
          // afterwards.
          return statement.bindParameter(ParameterNumber, InputOutputType, ValueType, ParameterType, ColumnSize,
                                         DecimalDigits, ParameterValuePtr, BufferLength, StrLen_or_IndPtr);
        },
        noOutputs);
  });
}

// ==== describing =====================================================================================

TARNWELL_EXPORT SQLRETURN SQL_API SQLColAttributes(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                                   SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttributePtr,
                                                   SQLSMALLINT BufferLength, SQLSMALLINT* StringLengthPtr,
                                                   SQLLEN* NumericAttributePtr) {
  // The four SQLColAttribute exports differ only in the form they pass. This ODBC 2 narrow form
  // writes character results as they are and gives the numeric result straight to the client
  // pointer.
  return colAttributeExport(StatementHandle, ColumnNumber, FieldIdentifier, CharacterAttributePtr, BufferLength,
                            StringLengthPtr, NumericAttributePtr, ColAttributeForm::Odbc2Narrow);
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLColAttributesW(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                                    SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttributePtr,
                                                    SQLSMALLINT BufferLength, SQLSMALLINT* StringLengthPtr,
                                                    SQLLEN* NumericAttributePtr) {
  // ODBC 2 wide: character results are converted to UTF-16, and the numeric result goes directly
  // to the client pointer.
  return colAttributeExport(StatementHandle, ColumnNumber, FieldIdentifier, CharacterAttributePtr, BufferLength,
                            StringLengthPtr, NumericAttributePtr, ColAttributeForm::Odbc2Wide);
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                                   SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttributePtr,
                                                   SQLSMALLINT BufferLength, SQLSMALLINT* StringLengthPtr,
                                                   SQLLEN* NumericAttributePtr) {
  // ODBC 3 wide: character results are in UTF-16, and the numeric result passes through the local
  // copy.
  return colAttributeExport(StatementHandle, ColumnNumber, FieldIdentifier, CharacterAttributePtr, BufferLength,
                            StringLengthPtr, NumericAttributePtr, ColAttributeForm::Odbc3Wide);
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLColAttribute(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                                  SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttributePtr,
                                                  SQLSMALLINT BufferLength, SQLSMALLINT* StringLengthPtr,
                                                  SQLLEN* NumericAttributePtr) {
  // ODBC 3 narrow: character results are written as they are, and the numeric result passes
  // through the local copy.
  return colAttributeExport(StatementHandle, ColumnNumber, FieldIdentifier, CharacterAttributePtr, BufferLength,
                            StringLengthPtr, NumericAttributePtr, ColAttributeForm::Odbc3Narrow);
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                                 SQLCHAR* ColumnName, SQLSMALLINT BufferLength,
                                                 SQLSMALLINT* NameLengthPtr, SQLSMALLINT* DataTypePtr,
                                                 SQLULEN* ColumnSizePtr, SQLSMALLINT* DecimalDigitsPtr,
                                                 SQLSMALLINT* NullablePtr) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          // Each output the client supplied is declared as a zeroed variable, so the trace reads
          // as C source; null outputs are neither declared nor referenced.
          if (ColumnName != nullptr) trace.line("SQLCHAR name" + hex(ColumnName) + "[" + number(BufferLength) + "];");
          if (NameLengthPtr != nullptr) trace.line("SQLSMALLINT len" + hex(NameLengthPtr) + " = 0;");
          if (DataTypePtr != nullptr) trace.line("SQLSMALLINT type" + hex(DataTypePtr) + " = 0;");
          if (ColumnSizePtr != nullptr) trace.line("SQLULEN size" + hex(ColumnSizePtr) + " = 0;");
          if (DecimalDigitsPtr != nullptr) trace.line("SQLSMALLINT dig" + hex(DecimalDigitsPtr) + " = 0;");
          if (NullablePtr != nullptr) trace.line("SQLSMALLINT null" + hex(NullablePtr) + " = 0;");
          trace.line("rc = SQLDescribeCol(" + stmtText(statement) + ", " + number(ColumnNumber) + ", " +
                     bufferPiece("name", ColumnName) + number(BufferLength) + ", " +
                     referencePiece("len", NameLengthPtr) + ", " + referencePiece("type", DataTypePtr) + ", " +
                     referencePiece("size", ColumnSizePtr) + ", " + referencePiece("dig", DecimalDigitsPtr) + ", " +
                     referencePiece("null", NullablePtr) + ");");
        },
        [&]() {
          // The narrow form passes the client's buffers straight through.
          return statement.describeCol(ColumnNumber, ColumnName, BufferLength, NameLengthPtr, DataTypePtr,
                                       ColumnSizePtr, DecimalDigitsPtr, NullablePtr);
        },
        [&](const CallTrace& trace) {
          // Each output is printed only if the client supplied it. The name is read at most
          // BufferLength bytes, and the type and nullability print by name rather than by number.
          if (ColumnName != nullptr) trace.output("name", quotedOutput(ColumnName, BufferLength));
          if (NameLengthPtr != nullptr) trace.output("*len", smallIntPointerText(NameLengthPtr));
          if (DataTypePtr != nullptr) trace.output("*type", sqlTypeName(*DataTypePtr));
          if (ColumnSizePtr != nullptr) trace.output("*size", intPointerText(ColumnSizePtr));
          if (DecimalDigitsPtr != nullptr) trace.output("*dig", smallIntPointerText(DecimalDigitsPtr));
          if (NullablePtr != nullptr) trace.output("*null", nullableName(*NullablePtr));
        });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                                  SQLWCHAR* ColumnName, SQLSMALLINT BufferLength,
                                                  SQLSMALLINT* NameLengthPtr, SQLSMALLINT* DataTypePtr,
                                                  SQLULEN* ColumnSizePtr, SQLSMALLINT* DecimalDigitsPtr,
                                                  SQLSMALLINT* NullablePtr) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    // BufferLength counts UTF-16 units; a character may take up to two bytes per unit in UTF-8
    // for the characters that fit, so the narrow buffer has twice the room.
    std::unique_ptr<char[]> narrow;
    // Example: BufferLength 20 gives a 41-byte scratch buffer. A BufferLength below 1 gives none,
    // so only the length and the other outputs come back.
    if (BufferLength >= 1) narrow = std::make_unique<char[]>(static_cast<std::size_t>(BufferLength) * 2 + 1);
    SQLSMALLINT localLength = 0;
    // A local length is needed to convert the scratch text or to answer NameLengthPtr; with
    // neither, the name is not handled at all.
    const bool lengthInUse = BufferLength >= 1 || NameLengthPtr != nullptr;
    SQLSMALLINT* lengthTarget = lengthInUse ? &localLength : nullptr;
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          if (ColumnName != nullptr) trace.line("SQLTCHAR name" + hex(ColumnName) + "[" + number(BufferLength) + "];");
          if (lengthInUse) trace.line("SQLSMALLINT len" + hex(lengthTarget) + " = 0;");
          if (DataTypePtr != nullptr) trace.line("SQLSMALLINT type" + hex(DataTypePtr) + " = 0;");
          if (ColumnSizePtr != nullptr) trace.line("SQLULEN size" + hex(ColumnSizePtr) + " = 0;");
          if (DecimalDigitsPtr != nullptr) trace.line("SQLSMALLINT dig" + hex(DecimalDigitsPtr) + " = 0;");
          if (NullablePtr != nullptr) trace.line("SQLSMALLINT null" + hex(NullablePtr) + " = 0;");
          // The traced call shows the client's name buffer but the local length, which is what the
          // operation really writes.
          trace.line("rc = SQLDescribeColW(" + stmtText(statement) + ", " + number(ColumnNumber) + ", name" +
                     hex(ColumnName) + ", " + number(BufferLength) + ", &len" + hex(lengthTarget) + ", &type" +
                     hex(DataTypePtr) + ", &size" + hex(ColumnSizePtr) + ", &dig" + hex(DecimalDigitsPtr) + ", &null" +
                     hex(NullablePtr) + ");");
        },
        [&]() -> SQLRETURN {
          // The scratch capacity is twice BufferLength, held to the SQLSMALLINT maximum: 20 gives
          // 40, 20000 gives 32767, and no room gives 0.
          const SQLSMALLINT narrowCapacity =
              static_cast<SQLSMALLINT>(std::min<int>(BufferLength >= 1 ? BufferLength * 2 : 0, 32767));
          SQLRETURN rc = statement.describeCol(ColumnNumber, reinterpret_cast<SQLCHAR*>(narrow.get()), narrowCapacity,
                                               lengthTarget, DataTypePtr, ColumnSizePtr, DecimalDigitsPtr, NullablePtr);
          // On SQL_ERROR nothing is converted and NameLengthPtr is left alone. The type, size,
          // digits and nullability went straight to the client's pointers in any case.
          if (rc != SQL_ERROR && lengthInUse) {
            // Example with ASCII: a 30-byte name into BufferLength 20 converts the scratch text
            // into at most 20 units and reports 30. That reaches the buffer size, so it counts as
            // a cut.
            const SQLSMALLINT reported = wideResult<SQLSMALLINT>(narrow.get(), localLength, ColumnName, BufferLength);
            if (reported >= BufferLength && ColumnName != nullptr) {
              // A cut name ends inside the buffer, on a whole character, as the narrow form's does.
              terminateCutUtf16(reinterpret_cast<char16_t*>(ColumnName), static_cast<std::size_t>(BufferLength));
              rc = reportCut(statement.getDiagnosticHeader(), rc);
            }
            if (NameLengthPtr != nullptr) *NameLengthPtr = reported;
          }
          return rc;
        },
        [&](const CallTrace& trace) {
          // The traced name is read from the client's wide buffer, at most BufferLength units,
          // stopping at the first zero.
          trace.output("name", quotedWideOutput(ColumnName, BufferLength));
          if (lengthInUse) trace.output("*len", smallIntPointerText(NameLengthPtr));
          if (DataTypePtr != nullptr) trace.output("*type", sqlTypeName(*DataTypePtr));
          if (ColumnSizePtr != nullptr) trace.output("*size", intPointerText(ColumnSizePtr));
          if (DecimalDigitsPtr != nullptr) trace.output("*dig", smallIntPointerText(DecimalDigitsPtr));
          trace.output("*null", smallIntPointerText(NullablePtr));
        });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT StatementHandle, SQLUSMALLINT ParameterNumber,
                                                   SQLSMALLINT* DataTypePtr, SQLULEN* ParameterSizePtr,
                                                   SQLSMALLINT* DecimalDigitsPtr, SQLSMALLINT* NullablePtr) {
  // Declares a zeroed variable for each supplied output, then after success prints the type by
  // name and the size, scale and nullability through the pointer printers.
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          if (DataTypePtr != nullptr) trace.line("SQLSMALLINT type" + hex(DataTypePtr) + " = 0;");
          if (ParameterSizePtr != nullptr) trace.line("SQLULEN size" + hex(ParameterSizePtr) + " = 0;");
          if (DecimalDigitsPtr != nullptr) trace.line("SQLSMALLINT scale" + hex(DecimalDigitsPtr) + " = 0;");
          if (NullablePtr != nullptr) trace.line("SQLSMALLINT null" + hex(NullablePtr) + " = 0;");
          trace.line("rc = SQLDescribeParam(" + stmtText(statement) + ", " + number(ParameterNumber) + ", " +
                     referencePiece("type", DataTypePtr) + ", " + referencePiece("size", ParameterSizePtr) + ", " +
                     referencePiece("scale", DecimalDigitsPtr) + ", " + referencePiece("null", NullablePtr) + ");");
        },
        [&]() {
          return statement.describeParameter(ParameterNumber, DataTypePtr, ParameterSizePtr, DecimalDigitsPtr,
                                             NullablePtr);
        },
        [&](const CallTrace& trace) {
          // Only the type is dereferenced here, so it checks for null itself; the other printers
          // take the pointer.
          trace.output("type", DataTypePtr != nullptr ? sqlTypeName(*DataTypePtr) : std::string("null"));
          trace.output("size", intPointerText(ParameterSizePtr));
          trace.output("scale", smallIntPointerText(DecimalDigitsPtr));
          trace.output("null", smallIntPointerText(NullablePtr));
        });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT StatementHandle, SQLSMALLINT* ColumnCountPtr) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          // The declared initializer is the count's value before the call, read through the
          // pointer printer.
          trace.line("SQLSMALLINT cols" + hex(ColumnCountPtr) + " = " + smallIntPointerText(ColumnCountPtr) + ";");
          trace.line("rc = SQLNumResultCols(" + stmtText(statement) + ", &cols" + hex(ColumnCountPtr) + ");");
        },
        [&]() { return statement.numResultCols(ColumnCountPtr); },
        [&](const CallTrace& trace) { trace.output("cols", smallIntPointerText(ColumnCountPtr)); });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLNumParams(SQLHSTMT StatementHandle, SQLSMALLINT* ParameterCountPtr) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          // Here the declared count always starts at 0, whatever the pointer holds.
          trace.line("SQLSMALLINT count" + hex(ParameterCountPtr) + " = 0;");
          trace.line("rc = SQLNumParams(" + stmtText(statement) + ", &count" + hex(ParameterCountPtr) + ");");
        },
        [&]() { return statement.numParams(ParameterCountPtr); },
        [&](const CallTrace& trace) { trace.output("count", smallIntPointerText(ParameterCountPtr)); });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLRowCount(SQLHSTMT StatementHandle, SQLLEN* RowCountPtr) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          // The declaration shows the row count's value before the call, read through the pointer
          // printer.
          trace.line("SQLLEN rows" + hex(RowCountPtr) + " = " + intPointerText(RowCountPtr) + ";");
          trace.line("rc = SQLRowCount(" + stmtText(statement) + ", &rows" + hex(RowCountPtr) + ");");
        },
        [&]() { return statement.rowCount(RowCountPtr); },
        [&](const CallTrace& trace) { trace.output("rows", intPointerText(RowCountPtr)); });
  });
}

// ==== fetching and reading ===========================================================================

TARNWELL_EXPORT SQLRETURN SQL_API SQLFetch(SQLHSTMT StatementHandle) {
  // Fetches print no outputs; any rows land in bound buffers, which this frame does not read.
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement, [&](const CallTrace& trace) { trace.line("rc = SQLFetch(" + stmtText(statement) + ");"); },
        [&]() { return statement.fetch(); }, noOutputs);
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT StatementHandle, SQLSMALLINT FetchOrientation,
                                                 SQLLEN FetchOffset) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          // The orientation prints by name, and FetchOffset is signed, so it prints as a number.
          trace.line("rc = SQLFetchScroll(" + stmtText(statement) + ", " + fetchOrientationName(FetchOrientation) +
                     ", " + number(FetchOffset) + ");");
        },
        [&]() { return statement.fetchScroll(FetchOrientation, FetchOffset); }, noOutputs);
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT StatementHandle, SQLUSMALLINT FetchOrientation,
                                                   SQLLEN FetchOffset, SQLULEN* RowCountPtr,
                                                   SQLUSMALLINT* RowStatusArray) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          // The orientation arrives unsigned, so it is cast to SQLSMALLINT for the name table.
          trace.line("rc = SQLExtendedFetch(" + stmtText(statement) + ", " +
                     fetchOrientationName(static_cast<SQLSMALLINT>(FetchOrientation)) + ", " + number(FetchOffset) +
                     ", count" + hex(RowCountPtr) + ", status" + hex(RowStatusArray) + ");");
        },
        [&]() { return statement.extendedFetch(FetchOrientation, FetchOffset, RowCountPtr, RowStatusArray); },
        [&](const CallTrace& trace) {
          trace.output("count", intPointerText(RowCountPtr));
          // The status array is handed to the SQLSMALLINT pointer printer as if it pointed to a
          // single value.
          trace.output("status", smallIntPointerText(reinterpret_cast<const SQLSMALLINT*>(RowStatusArray)));
        });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLGetData(SQLHSTMT StatementHandle, SQLUSMALLINT Col_or_Param_Num,
                                             SQLSMALLINT TargetType, SQLPOINTER TargetValuePtr, SQLLEN BufferLength,
                                             SQLLEN* StrLen_or_IndPtr) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          if (TargetValuePtr != nullptr) {
            trace.line("SQLCHAR value" + hex(TargetValuePtr) + "[" + number(BufferLength) + "];");
          }
          if (StrLen_or_IndPtr != nullptr) {
            trace.line("SQLLEN len" + hex(StrLen_or_IndPtr) + " = " + intPointerText(StrLen_or_IndPtr) + ";");
          }
          trace.line("rc = SQLGetData(" + stmtText(statement) + ", " + number(Col_or_Param_Num) + ", " +
                     cTypeName(TargetType) + ", " + bufferPiece("value", TargetValuePtr) + number(BufferLength) + ", " +
                     referencePiece("len", StrLen_or_IndPtr) + ");");
          // This before-step output shows the indicator as it was passed in. After success it is
          // printed again, through lengthIndicatorText, as the operation left it.
          if (StrLen_or_IndPtr != nullptr) trace.output("len", intPointerText(StrLen_or_IndPtr));
        },
        [&]() {
          return statement.getData(Col_or_Param_Num, TargetType, TargetValuePtr, BufferLength, StrLen_or_IndPtr);
        },
        [&](const CallTrace& trace) {
          if (StrLen_or_IndPtr != nullptr) trace.output("len", lengthIndicatorText(StrLen_or_IndPtr));
        });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLMoreResults(SQLHSTMT StatementHandle) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    // Like SQLFetch, this call traces only the call line and the rc.
    return shortCall(
        statement, [&](const CallTrace& trace) { trace.line("rc = SQLMoreResults(" + stmtText(statement) + ");"); },
        [&]() { return statement.moreResults(); }, noOutputs);
  });
}

// ==== parameters and data at execution ===============================================================

TARNWELL_EXPORT SQLRETURN SQL_API SQLParamData(SQLHSTMT StatementHandle, SQLPOINTER* ValuePtrPtr) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          trace.line("rc = SQLParamData(" + stmtText(statement) + ", value" + hex(ValuePtrPtr) + ");");
        },
        [&]() { return statement.paramData(ValuePtrPtr); },
        [&](const CallTrace& trace) {
          // Printed only on success and only when ValuePtrPtr is non-null; it shows the pointer
          // the operation stored there.
          trace.output("count", ValuePtrPtr != nullptr ? pointerText(*ValuePtrPtr) : std::string("null"));
        });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLPutData(SQLHSTMT StatementHandle, SQLPOINTER DataPtr, SQLLEN StrLen_or_Ind) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          // Only DataPtr's address is traced. StrLen_or_Ind prints as a signed number, so negative
          // indicators show as such.
          trace.line("rc = SQLPutData(" + stmtText(statement) + ", data" + hex(DataPtr) + ", " + number(StrLen_or_Ind) +
                     ");");
        },
        [&]() { return statement.putData(DataPtr, StrLen_or_Ind); }, noOutputs);
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLParamOptions(SQLHSTMT StatementHandle, SQLULEN crow, SQLULEN* pirow) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          trace.line("rc = SQLParamOptions(" + stmtText(statement) + ", " +
                     statementAttributeValueText(SQL_ATTR_PARAMSET_SIZE,
                                                 reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(crow))) +
                     ", " + statementAttributeValueText(SQL_ATTR_PARAMS_PROCESSED_PTR, pirow) + ");");
        },
        [&]() -> SQLRETURN {
          // The parameter set size is set first, with crow carried as an integer in the pointer
          // argument through uintptr_t.
          SQLRETURN rc = statement.setStmtAttr(SQL_ATTR_PARAMSET_SIZE,
                                               reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(crow)), 0);
          // The processed-rows pointer is set only if the size setting succeeded. Example: size
          // SQL_SUCCESS and pointer SQL_ERROR answer SQL_ERROR; a failed size setting answers its
          // own code.
          if (succeeded(rc)) rc = statement.setStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, pirow, 0);
          return rc;
        },
        noOutputs);
  });
}

// ==== preparing and executing ========================================================================

TARNWELL_EXPORT SQLRETURN SQL_API SQLPrepare(SQLHSTMT StatementHandle, SQLCHAR* StatementText, SQLINTEGER TextLength) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    // Preparing and executing use the timed frame, with ENTER and EXIT lines around the operation.
    return timedCall(
        statement,
        [&]() {
          return "rc = SQLPrepare(" + stmtText(statement) + ", (SQLCHAR *) " +
                 quotedArgument(StatementText, TextLength) + ", " + lengthText(TextLength) + ");";
        },
        [&]() { return statement.prepare(StatementText, TextLength); });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLPrepareW(SQLHSTMT StatementHandle, SQLWCHAR* StatementText,
                                              SQLINTEGER TextLength) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    // The text is converted before the frame starts. text owns the UTF-8 bytes for both the call
    // line and the operation, which gets the byte length in place of TextLength.
    const WideInput text = narrowInput(StatementText, TextLength);
    return timedCall(
        statement,
        [&]() {
          // The trace keeps the client's TextLength, counted in units, beside the converted text.
          return "rc = SQLPrepareW(" + stmtText(statement) + ", TEXT(" + quotedText(text.text.get()) + "), " +
                 lengthText(TextLength) + ");";
        },
        [&]() { return statement.prepare(reinterpret_cast<const SQLCHAR*>(text.text.get()), text.length); });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLExecDirect(SQLHSTMT StatementHandle, SQLCHAR* StatementText,
                                                SQLINTEGER TextLength) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return timedCall(
        statement,
        [&]() {
          return "rc = SQLExecDirect(" + stmtText(statement) + ", (SQLCHAR *) " +
                 quotedArgument(StatementText, TextLength) + ", " + lengthText(TextLength) + ");";
        },
        [&]() { return statement.execDirect(StatementText, TextLength); });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT StatementHandle, SQLWCHAR* StatementText,
                                                 SQLINTEGER TextLength) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    // Written before the frame opens, so these lines come ahead of the ENTER line. The second
    // shows TextLength with -4 read as SQL_NTS.
    if (CallTrace trace = traceOf(statement)) {
      trace.output("textLengthW", number(TextLength));
      trace.output("textLengthChars", number(TextLength == -4 ? SQL_NTS : TextLength));
    }
    // The same conversion as SQLPrepareW; the operation receives text.length in bytes.
    const WideInput text = narrowInput(StatementText, TextLength);
    return timedCall(
        statement,
        [&]() {
          return "rc = SQLExecDirectW(" + stmtText(statement) + ", TEXT(" + quotedText(text.text.get()) + "), " +
                 lengthText(TextLength) + ");";
        },
        [&]() { return statement.execDirect(reinterpret_cast<const SQLCHAR*>(text.text.get()), text.length); });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLExecute(SQLHSTMT StatementHandle) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return timedCall(
        statement, [&]() { return "rc = SQLExecute(" + stmtText(statement) + ");"; },
        [&]() { return statement.execute(); });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLCancel(SQLHSTMT StatementHandle) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return timedCall(
        statement, [&]() { return "rc = SQLCancel(" + stmtText(statement) + ");"; },
        [&]() { return statement.cancel(); });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT StatementHandle) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    // Closing and positioning use the timed frame as well.
    return timedCall(
        statement, [&]() { return "rc = SQLCloseCursor(" + stmtText(statement) + ");"; },
        [&]() { return statement.closeCursor(); });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLBulkOperations(SQLHSTMT StatementHandle, SQLSMALLINT Operation) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return timedCall(
        statement,
        [&]() { return "rc = SQLBulkOperations(" + stmtText(statement) + ", " + bulkOperationName(Operation) + ");"; },
        [&]() { return statement.bulkOperations(Operation); });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLSetPos(SQLHSTMT StatementHandle, SQLSETPOSIROW RowNumber, SQLUSMALLINT Operation,
                                            SQLUSMALLINT LockType) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return timedCall(
        statement,
        [&]() {
          // RowNumber is printed unsigned, and Operation and LockType are cast to SQLSMALLINT for
          // their name tables.
          return "rc = SQLSetPos(" + stmtText(statement) + ", " + unsignedNumber(RowNumber) + ", " +
                 setPosOperationName(static_cast<SQLSMALLINT>(Operation)) + ", " +
                 lockTypeName(static_cast<SQLSMALLINT>(LockType)) + ");";
        },
        [&]() { return statement.setPos(RowNumber, Operation, LockType); });
  });
}

// ==== cursor names and native SQL ====================================================================

TARNWELL_EXPORT SQLRETURN SQL_API SQLGetCursorName(SQLHSTMT StatementHandle, SQLCHAR* CursorName,
                                                   SQLSMALLINT BufferLength, SQLSMALLINT* NameLengthPtr) {
  // The output is printed after success, with the name read at most BufferLength bytes so that an
  // unterminated name still prints.
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          trace.line("rc = SQLGetCursorName(" + stmtText(statement) + ", name" + hex(CursorName) + ", " +
                     number(BufferLength) + ", len" + hex(NameLengthPtr) + ");");
        },
        [&]() { return statement.getCursorName(CursorName, BufferLength, NameLengthPtr); },
        [&](const CallTrace& trace) {
          trace.output("name", quotedOutput(CursorName, BufferLength));
          trace.output("len", smallIntPointerText(NameLengthPtr));
        });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLGetCursorNameW(SQLHSTMT StatementHandle, SQLWCHAR* CursorName,
                                                    SQLSMALLINT BufferLength, SQLSMALLINT* NameLengthPtr) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    std::unique_ptr<char[]> narrow;
    // A scratch buffer for the narrow operation, one byte longer than BufferLength; none is made
    // when the client gave no room.
    if (BufferLength >= 1) narrow = std::make_unique<char[]>(static_cast<std::size_t>(BufferLength) + 1);
    SQLSMALLINT localLength = 0;
    // A local length is needed to convert the scratch text or to answer NameLengthPtr; with
    // neither, the operation runs with null targets.
    const bool lengthInUse = BufferLength >= 1 || NameLengthPtr != nullptr;
    SQLSMALLINT* lengthTarget = lengthInUse ? &localLength : nullptr;
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          // The trace shows the scratch buffer and local length that the narrow operation
          // receives.
          trace.line("rc = SQLGetCursorNameW(" + stmtText(statement) + ", name" + hex(narrow.get()) + ", " +
                     number(BufferLength) + ", len" + hex(lengthTarget) + ");");
        },
        [&]() -> SQLRETURN {
          SQLRETURN rc = statement.getCursorName(reinterpret_cast<SQLCHAR*>(narrow.get()),
                                                 BufferLength >= 1 ? BufferLength : 0, lengthTarget);
          // On SQL_ERROR nothing is converted and NameLengthPtr is left alone.
          if (rc != SQL_ERROR && lengthInUse) {
            // Example: localLength 12 with BufferLength 10 converts the scratch text into at most
            // 10 units and reports 12.
            const SQLSMALLINT reported = wideResult<SQLSMALLINT>(narrow.get(), localLength, CursorName, BufferLength);
            // A reported length at or past BufferLength means the terminator did not fit. The text
            // is then ended inside the buffer, and 01004 is posted unless the operation already
            // answered something other than SQL_SUCCESS.
            if (reported >= BufferLength && CursorName != nullptr) {
              terminateCutUtf16(reinterpret_cast<char16_t*>(CursorName), static_cast<std::size_t>(BufferLength));
              rc = reportCut(statement.getDiagnosticHeader(), rc);
            }
            // NameLengthPtr gets the whole text's length, even when the buffer holds a cut text.
            if (NameLengthPtr != nullptr) *NameLengthPtr = reported;
          }
          return rc;
        },
        [&](const CallTrace& trace) {
          // Traced from the scratch buffer, up to BufferLength + 1 bytes, together with the local
          // length.
          trace.output("name", quotedOutput(narrow.get(), BufferLength >= 1 ? BufferLength + 1 : 0));
          trace.output("len", smallIntPointerText(lengthTarget));
        });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT StatementHandle, SQLCHAR* CursorName,
                                                   SQLSMALLINT NameLength) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          // The name is quoted only as far as NameLength allows.
          trace.line("rc = SQLSetCursorName(" + stmtText(statement) + ", " + quotedArgument(CursorName, NameLength) +
                     ", " + lengthText(NameLength) + ");");
        },
        [&]() { return statement.setCursorName(CursorName, NameLength); }, noOutputs);
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLSetCursorNameW(SQLHSTMT StatementHandle, SQLWCHAR* CursorName,
                                                    SQLSMALLINT NameLength) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    SQLSMALLINT length = -1;
    // -4 is read as SQL_NTS. The converted byte count replaces NameLength both for the operation
    // and in the trace line.
    const std::unique_ptr<char[]> name = wideToNarrow(CursorName, NameLength == -4 ? SQL_NTS : NameLength, &length);
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          trace.line("rc = SQLSetCursorNameW(" + stmtText(statement) + ", " + quotedText(name.get()) + ", " +
                     lengthText(length) + ");");
        },
        [&]() { return statement.setCursorName(reinterpret_cast<const SQLCHAR*>(name.get()), length); }, noOutputs);
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLNativeSql(SQLHDBC ConnectionHandle, SQLCHAR* InStatementText,
                                               SQLINTEGER TextLength1, SQLCHAR* OutStatementText,
                                               SQLINTEGER BufferLength, SQLINTEGER* TextLength2Ptr) {
  // Resolves a ConnectionProxy rather than a statement and traces it as a Dbc handle.
  return dispatch(fromHandle<ConnectionProxy>(ConnectionHandle), [&](ConnectionProxy& proxy) -> SQLRETURN {
    return shortCall(
        proxy,
        [&](const CallTrace& trace) {
          trace.line("rc = SQLNativeSql(" + trace::handle(HandleKind::Dbc, &proxy) + ", " +
                     quotedArgument(InStatementText, TextLength1) + ", " + lengthText(TextLength1) + ", native" +
                     hex(OutStatementText) + ", " + number(BufferLength) + ", len" + hex(TextLength2Ptr) + ");");
        },
        [&]() { return proxy.nativeSql(InStatementText, TextLength1, OutStatementText, BufferLength, TextLength2Ptr); },
        [&](const CallTrace& trace) {
          // Printed after success, at most BufferLength bytes of the output text.
          trace.output("native", quotedOutput(OutStatementText, BufferLength));
          trace.output("len", intPointerText(TextLength2Ptr));
        });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLNativeSqlW(SQLHDBC ConnectionHandle, SQLWCHAR* InStatementText,
                                                SQLINTEGER TextLength1, SQLWCHAR* OutStatementText,
                                                SQLINTEGER BufferLength, SQLINTEGER* TextLength2Ptr) {
  return dispatch(fromHandle<ConnectionProxy>(ConnectionHandle), [&](ConnectionProxy& proxy) -> SQLRETURN {
    // The input is converted once, ahead of the frame. The output path follows SQLGetCursorNameW,
    // with SQLINTEGER lengths.
    const WideInput text = narrowInput(InStatementText, TextLength1);
    std::unique_ptr<char[]> narrow;
    if (BufferLength >= 1) narrow = std::make_unique<char[]>(static_cast<std::size_t>(BufferLength) + 1);
    SQLINTEGER localLength = 0;
    const bool lengthInUse = BufferLength >= 1 || TextLength2Ptr != nullptr;
    SQLINTEGER* lengthTarget = lengthInUse ? &localLength : nullptr;
    return shortCall(
        proxy,
        [&](const CallTrace& trace) {
          trace.line("rc = SQLNativeSqlW(" + trace::handle(HandleKind::Dbc, &proxy) + ", " +
                     quotedText(text.text.get()) + ", " + lengthText(TextLength1) + ", native" + hex(narrow.get()) +
                     ", " + number(BufferLength) + ", len" + hex(lengthTarget) + ");");
        },
        [&]() -> SQLRETURN {
          // The operation gets the converted input with its byte length, and a scratch capacity of
          // BufferLength, or 0 without room.
          SQLRETURN rc = proxy.nativeSql(reinterpret_cast<const SQLCHAR*>(text.text.get()), text.length,
                                         reinterpret_cast<SQLCHAR*>(narrow.get()), BufferLength >= 1 ? BufferLength : 0,
                                         lengthTarget);
          // Skipped on SQL_ERROR, and also when neither room nor a length pointer was given.
          if (rc != SQL_ERROR && lengthInUse) {
            const SQLINTEGER reported =
                wideResult<SQLINTEGER>(narrow.get(), localLength, OutStatementText, BufferLength);
            if (reported >= BufferLength && OutStatementText != nullptr) {
              terminateCutUtf16(reinterpret_cast<char16_t*>(OutStatementText), static_cast<std::size_t>(BufferLength));
              // A cut is posted on the connection's diagnostics when the proxy has a connection,
              // and on the proxy's own diagnostics otherwise.
              Connection* connection = proxy.getConnection();
              rc = reportCut(connection != nullptr ? connection->getDiagnosticHeader() : proxy.getDiagnosticHeader(),
                             rc);
            }
            // The whole text's length is reported, even when the text is cut.
            if (TextLength2Ptr != nullptr) *TextLength2Ptr = reported;
          }
          return rc;
        },
        [&](const CallTrace& trace) {
          // Traced from the scratch buffer and local length, not from the client's wide buffer.
          trace.output("native", quotedOutput(narrow.get(), BufferLength >= 1 ? BufferLength + 1 : 0));
          trace.output("len", intPointerText(lengthTarget));
        });
  });
}

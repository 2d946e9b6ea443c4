// The exported statement functions that bind columns and parameters and describe results and
// parameters. Each export traces its call as C source, reaches exactly one operation of the statement
// through `dispatch`, and traces the outcome.
//
// Wide exports convert UTF-16 arguments to UTF-8 before the operation and UTF-8 results back after
// it; the conversion happens whether or not the call is traced.
#include "api/StatementExportFrames.h"

namespace tarnwell {
namespace {

using namespace statement_exports;

// ---- SQLColAttribute family -------------------------------------------------------------------

enum class ColAttributeForm { Odbc2Narrow, Odbc2Wide, Odbc3Wide, Odbc3Narrow };

// All four column-attribute exports share this body, which differs only by form. Narrow forms pass
// the client's buffer straight to the operation. Wide forms measure first, read the UTF-8 text
// into a buffer of their own, and then write UTF-16 into the client's buffer. The ODBC 3 forms
// route the numeric result through a local variable that is copied out afterwards.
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
    // Only SQLColAttributeW traces its character buffer as "char"; the other three forms trace it
    // as "value".
    const std::string_view characterBase = form == ColAttributeForm::Odbc3Wide ? "char" : "value";
    SQLLEN localNumber = 0;
    // For the ODBC 3 forms the operation always receives a valid address, and the client's pointer
    // is written only afterwards if it is non-null. For the ODBC 2 forms the client's pointer,
    // which may be null, goes straight through.
    SQLLEN* numericTarget = odbc3 ? &localNumber : numeric;
    // A negative buffer length is treated as zero room, so it can never become a huge unsigned
    // size in the division below.
    const SQLSMALLINT capacity = bufferLength > 0 ? bufferLength : 0;
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          // The declaration of the client's buffer is traced only when it exists, with the
          // declared length the client passed.
          if (character != nullptr) {
            trace.line(std::string(form == ColAttributeForm::Odbc3Wide ? "SQLTCHAR char" : "char value") +
                       hex(character) + "[" + number(bufferLength) + "];");
          }
          if (stringLength != nullptr) trace.line("SQLSMALLINT len" + hex(stringLength) + " = 0;");
          if (numeric != nullptr) trace.line("SQLLEN num" + hex(numeric) + " = 0;");
          trace.line("rc = " + std::string(name) + "(" + stmtText(statement) + ", " + number(column) + ", " +
                     descriptorFieldName(static_cast<SQLSMALLINT>(field)) + ", " +
                     bufferPiece(characterBase, character) + number(bufferLength) + ", " +
                     (stringLength != nullptr ? "&len" + hex(stringLength) + ", " : std::string("NULL, ")) +
                     referencePiece("num", numeric) + ");");
        },
        [&]() -> SQLRETURN {
          SQLRETURN rc = SQL_SUCCESS;
          if (!wide) {
            // Narrow forms hand the client's buffer, length and length pointer to the operation
            // unchanged.
            rc = statement.colAttribute(column, field, character, bufferLength, stringLength, numericTarget);
          } else {
            // The operation writes UTF-8; the client counts its buffer in bytes of UTF-16. The whole
            // text is fetched first so that the length reported is the whole text's.
            SQLSMALLINT narrowLength = 0;
            // The measuring call passes no buffer and only receives the UTF-8 length. For a field
            // that is not text, this call alone yields the result, and the character buffer is
            // never touched.
            rc = statement.colAttribute(column, field, nullptr, 0, &narrowLength, numericTarget);
            if (succeeded(rc) && isDescriptorTextField(static_cast<SQLSMALLINT>(field))) {
              // One byte more than the measured length leaves room for the terminator; a measured
              // length of 12 gives 13 bytes, and a negative length gives one byte.
              std::vector<char> narrow(static_cast<std::size_t>(narrowLength > 0 ? narrowLength : 0) + 1, '\0');
              // What the measuring call posted is said again, or mended, by the reading one.
              statement.clearDiagnostics();
              rc = statement.colAttribute(column, field, narrow.data(), static_cast<SQLSMALLINT>(narrow.size()),
                                          &narrowLength, numericTarget);
              const std::u16string text = utf8ToU16String(narrow.data());
              // The room is counted in whole UTF-16 units: a buffer length of 10 bytes gives 5
              // units, and an odd byte is dropped.
              const std::size_t room = static_cast<std::size_t>(capacity) / 2;
              if (character != nullptr && room > 0) {
                // Whole units up to the terminator, never half a surrogate pair.
                auto* out = static_cast<char16_t*>(character);
                const std::size_t units = std::min(text.size(), room);
                std::copy_n(text.data(), units, out);
                // The terminator is written only when it fits inside the room. With room 5, a
                // 4-unit text gets out[4] = 0, while a text of 5 or more units fills every unit
                // and is left to terminateCutUtf16.
                if (units < room) out[units] = u'\0';
                if (text.size() >= room) terminateCutUtf16(out, room);
                // A text of at least as many units as the room did not fit with its terminator.
                // With room 5, even a 5-unit text is cut, and 01004 is posted. The 01004 is posted
                // only when the call had fully succeeded, so an earlier SQL_SUCCESS_WITH_INFO
                // keeps its own records.
                if (text.size() >= room && rc == SQL_SUCCESS) {
                  statement.getDiagnosticHeader().postDiagnostic("01004", 0, "", -1, -1);
                  rc = SQL_SUCCESS_WITH_INFO;
                }
              }
              // The length reported is the whole UTF-16 text in bytes, not what was copied: 7
              // units gives 14 even when the room is 5. The value is capped at 32767 to fit the
              // SQLSMALLINT.
              if (stringLength != nullptr) {
                *stringLength = static_cast<SQLSMALLINT>(std::min<std::size_t>(text.size() * 2, 32767));
              }
            }
          }
          // The local result reaches the client only when the client gave a pointer for it.
          if (odbc3 && numeric != nullptr) *numeric = localNumber;
          return rc;
        },
        [&](const CallTrace& trace) {
          // The value is read back from the client's buffer after the call, as UTF-16 for the wide
          // forms. For the ODBC 3 forms the numeric result is read from the local variable.
          trace.output("value", wide ? descriptorFieldValueTextW(static_cast<SQLSMALLINT>(field), character)
                                     : descriptorFieldValueText(static_cast<SQLSMALLINT>(field), character));
          trace.output("len", smallIntPointerText(stringLength));
          trace.output("num", intPointerText(odbc3 ? &localNumber : numeric));
        });
  });
}

}  // namespace
}  // namespace tarnwell

using namespace tarnwell;
using namespace tarnwell::statement_exports;

// ==== binding ========================================================================================

TARNWELL_EXPORT SQLRETURN SQL_API SQLBindCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                             SQLSMALLINT TargetType, SQLPOINTER TargetValuePtr, SQLLEN BufferLength,
                                             SQLLEN* StrLen_or_IndPtr) {
  // Binding only records the client's pointers in the statement. The trace therefore writes the
  // indicator as it stands at bind time and lists no outputs after the call.
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          const bool text = isTextType(TargetType);
          if (TargetValuePtr != nullptr) {
            trace.line("char value" + hex(TargetValuePtr) + "[" + number(BufferLength) + "];");
          }
          if (text && StrLen_or_IndPtr != nullptr) {
            trace.line("SQLLEN len" + hex(StrLen_or_IndPtr) + " = " + boundLengthIndicatorText(StrLen_or_IndPtr) + ";");
          }
          std::string lengthPiece = "NULL";
          // For non-text C types the indicator pointer is traced as a bare address, not as a
          // reference to a declared variable, because no variable was declared for it.
          if (StrLen_or_IndPtr != nullptr) lengthPiece = (text ? "&len" : "") + hex(StrLen_or_IndPtr);
          trace.line("rc = SQLBindCol(" + stmtText(statement) + ", " + number(ColumnNumber) + ", " +
                     cTypeName(TargetType) + ", " + bufferPiece("value", TargetValuePtr) + number(BufferLength) + ", " +
                     lengthPiece + ");");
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
  // Every parameter reaches bindParameter unchanged. The indicator is traced both before and after
  // the call line, and both times with its value at bind time.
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
          trace.line("rc = SQLBindParameter(" + stmtText(statement) + ", " + number(ParameterNumber) + ", " +
                     parameterTypeName(InputOutputType) + ", " + cTypeName(ValueType) + ", " +
                     sqlTypeName(ParameterType) + ", " + unsignedNumber(ColumnSize) + ", " + number(DecimalDigits) +
                     ", " + bufferPiece("value", ParameterValuePtr) + number(BufferLength) + ", " +
                     referencePiece("len", StrLen_or_IndPtr) + ");");
          // The indicator's content is shown as an output even though the operation has not yet
          // run at this point.
          trace.output("len", boundLengthIndicatorText(StrLen_or_IndPtr));
        },
        [&]() {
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
  return colAttributeExport(StatementHandle, ColumnNumber, FieldIdentifier, CharacterAttributePtr, BufferLength,
                            StringLengthPtr, NumericAttributePtr, ColAttributeForm::Odbc2Narrow);
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLColAttributesW(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                                    SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttributePtr,
                                                    SQLSMALLINT BufferLength, SQLSMALLINT* StringLengthPtr,
                                                    SQLLEN* NumericAttributePtr) {
  return colAttributeExport(StatementHandle, ColumnNumber, FieldIdentifier, CharacterAttributePtr, BufferLength,
                            StringLengthPtr, NumericAttributePtr, ColAttributeForm::Odbc2Wide);
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                                   SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttributePtr,
                                                   SQLSMALLINT BufferLength, SQLSMALLINT* StringLengthPtr,
                                                   SQLLEN* NumericAttributePtr) {
  return colAttributeExport(StatementHandle, ColumnNumber, FieldIdentifier, CharacterAttributePtr, BufferLength,
                            StringLengthPtr, NumericAttributePtr, ColAttributeForm::Odbc3Wide);
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLColAttribute(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                                  SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttributePtr,
                                                  SQLSMALLINT BufferLength, SQLSMALLINT* StringLengthPtr,
                                                  SQLLEN* NumericAttributePtr) {
  return colAttributeExport(StatementHandle, ColumnNumber, FieldIdentifier, CharacterAttributePtr, BufferLength,
                            StringLengthPtr, NumericAttributePtr, ColAttributeForm::Odbc3Narrow);
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                                 SQLCHAR* ColumnName, SQLSMALLINT BufferLength,
                                                 SQLSMALLINT* NameLengthPtr, SQLSMALLINT* DataTypePtr,
                                                 SQLULEN* ColumnSizePtr, SQLSMALLINT* DecimalDigitsPtr,
                                                 SQLSMALLINT* NullablePtr) {
  // The narrow form hands every client pointer straight to describeCol. The trace after the call
  // reads each output only where the client gave a pointer for it.
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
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
          return statement.describeCol(ColumnNumber, ColumnName, BufferLength, NameLengthPtr, DataTypePtr,
                                       ColumnSizePtr, DecimalDigitsPtr, NullablePtr);
        },
        [&](const CallTrace& trace) {
          if (ColumnName != nullptr) trace.output("name", quotedOutput(ColumnName, BufferLength));
          if (NameLengthPtr != nullptr) trace.output("*len", smallIntPointerText(NameLengthPtr));
          // The type and nullability are dereferenced here, so these two lines are guarded by
          // their null checks; the other outputs go through the pointer-text helpers.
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
  // The wide form asks describeCol for UTF-8 into a buffer of its own. finishWideText then turns
  // that text into UTF-16 for the client's name buffer and length pointer.
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    // BufferLength counts UTF-16 units; a character may take up to two bytes per unit in UTF-8
    // for the characters that fit, so the narrow buffer has twice the room.
    std::unique_ptr<char[]> narrow;
    // The buffer has one byte more than the capacity passed below, so a text that fills the
    // capacity still has room for its terminator. A BufferLength of 20 allocates 41 bytes. With no
    // room at all, no buffer is made and the pointer stays null.
    if (BufferLength >= 1) narrow = std::make_unique<char[]>(static_cast<std::size_t>(BufferLength) * 2 + 1);
    SQLSMALLINT localLength = 0;
    const bool lengthInUse = BufferLength >= 1 || NameLengthPtr != nullptr;
    // The name length is always taken into a local variable, because the client's length counts
    // UTF-16 and the operation's counts UTF-8. When the client wants neither the name nor its
    // length, no length is requested.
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
          trace.line("rc = SQLDescribeColW(" + stmtText(statement) + ", " + number(ColumnNumber) + ", name" +
                     hex(ColumnName) + ", " + number(BufferLength) + ", &len" + hex(lengthTarget) + ", &type" +
                     hex(DataTypePtr) + ", &size" + hex(ColumnSizePtr) + ", &dig" + hex(DecimalDigitsPtr) + ", &null" +
                     hex(NullablePtr) + ");");
        },
        [&]() -> SQLRETURN {
          // The capacity is twice the units, capped at 32767 to fit the SQLSMALLINT: BufferLength
          // 20 gives 40, and 0 or less gives 0 together with the null buffer.
          const SQLSMALLINT narrowCapacity =
              static_cast<SQLSMALLINT>(std::min<int>(BufferLength >= 1 ? BufferLength * 2 : 0, 32767));
          SQLRETURN rc = statement.describeCol(ColumnNumber, reinterpret_cast<SQLCHAR*>(narrow.get()), narrowCapacity,
                                               lengthTarget, DataTypePtr, ColumnSizePtr, DecimalDigitsPtr, NullablePtr);
          // Without a name buffer or length pointer, there is no text to convert and the
          // operation's code is returned as it is.
          if (!lengthInUse) return rc;
          // The conversion receives the operation's code and the statement's diagnostics, so it
          // can change the result and post records on the same handle.
          return finishWideText<SQLSMALLINT>(statement.getDiagnosticHeader(), rc, narrow.get(), localLength, ColumnName,
                                             BufferLength, NameLengthPtr);
        },
        [&](const CallTrace& trace) {
          // The name is read back from the client's buffer as UTF-16. The length is traced from
          // the client's pointer, not from the local UTF-8 length.
          trace.output("name", quotedWideOutput(ColumnName, BufferLength));
          if (lengthInUse) trace.output("*len", smallIntPointerText(NameLengthPtr));
          if (DataTypePtr != nullptr) trace.output("*type", sqlTypeName(*DataTypePtr));
          if (ColumnSizePtr != nullptr) trace.output("*size", intPointerText(ColumnSizePtr));
          if (DecimalDigitsPtr != nullptr) trace.output("*dig", smallIntPointerText(DecimalDigitsPtr));
          trace.output("*null", smallIntPointerText(NullablePtr));
        });
  });
}

// Every output pointer reaches describeParameter unchanged. A null type pointer is traced as
// "null", because sqlTypeName needs a value.
TARNWELL_EXPORT SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT StatementHandle, SQLUSMALLINT ParameterNumber,
                                                   SQLSMALLINT* DataTypePtr, SQLULEN* ParameterSizePtr,
                                                   SQLSMALLINT* DecimalDigitsPtr, SQLSMALLINT* NullablePtr) {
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
          // The column count is traced with whatever the client's variable holds before the call,
          // unlike SQLNumParams, whose trace declares its variable as 0.
          trace.line("SQLSMALLINT cols" + hex(ColumnCountPtr) + " = " + smallIntPointerText(ColumnCountPtr) + ";");
          trace.line("rc = SQLNumResultCols(" + stmtText(statement) + ", &cols" + hex(ColumnCountPtr) + ");");
        },
        [&]() { return statement.numResultCols(ColumnCountPtr); },
        [&](const CallTrace& trace) { trace.output("cols", smallIntPointerText(ColumnCountPtr)); });
  });
}

// The parameter count is written by numParams into the client's pointer, and it is traced after
// the call from that same pointer.
TARNWELL_EXPORT SQLRETURN SQL_API SQLNumParams(SQLHSTMT StatementHandle, SQLSMALLINT* ParameterCountPtr) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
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
          // The row count, like the column count, is traced with the variable's content from
          // before the call, so the trace shows what the call changed.
          trace.line("SQLLEN rows" + hex(RowCountPtr) + " = " + intPointerText(RowCountPtr) + ";");
          trace.line("rc = SQLRowCount(" + stmtText(statement) + ", &rows" + hex(RowCountPtr) + ");");
        },
        [&]() { return statement.rowCount(RowCountPtr); },
        [&](const CallTrace& trace) { trace.output("rows", intPointerText(RowCountPtr)); });
  });
}

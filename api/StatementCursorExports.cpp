// The exported statement functions that close and position cursors and name them. Each export
// traces its call as C source, reaches exactly one operation of the statement through `dispatch`,
// and traces the outcome.
//
// Wide exports convert UTF-16 arguments to UTF-8 before the operation and UTF-8 results back after
// it; the conversion happens whether or not the call is traced.
#include "api/StatementExportFrames.h"

using namespace tarnwell;
using namespace tarnwell::statement_exports;

// ==== closing and positioning ========================================================================

TARNWELL_EXPORT SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT StatementHandle) {
  // SQLCloseCursor, SQLBulkOperations and SQLSetPos use the timed frame. The call line is built
  // only when tracing is on, and the ENTER and EXIT lines bracket the operation.
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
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
          // Operation and LockType arrive unsigned but the name tables take SQLSMALLINT, hence the
          // casts. RowNumber goes through unsignedNumber, so a large SQLSETPOSIROW is never pushed
          // through the signed decimal printer.
          return "rc = SQLSetPos(" + stmtText(statement) + ", " + unsignedNumber(RowNumber) + ", " +
                 setPosOperationName(static_cast<SQLSMALLINT>(Operation)) + ", " +
                 lockTypeName(static_cast<SQLSMALLINT>(LockType)) + ");";
        },
        [&]() { return statement.setPos(RowNumber, Operation, LockType); });
  });
}
// ==== cursor names ===================================================================================

TARNWELL_EXPORT SQLRETURN SQL_API SQLGetCursorName(SQLHSTMT StatementHandle, SQLCHAR* CursorName,
                                                   SQLSMALLINT BufferLength, SQLSMALLINT* NameLengthPtr) {
  // Reading the name leaves the records of earlier calls in place, and a cut name answers
  // SQL_SUCCESS_WITH_INFO without a record of its own.
  return dispatchKeepingDiagnostics(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          trace.line("rc = SQLGetCursorName(" + stmtText(statement) + ", name" + hex(CursorName) + ", " +
                     number(BufferLength) + ", len" + hex(NameLengthPtr) + ");");
        },
        [&]() { return statement.getCursorName(CursorName, BufferLength, NameLengthPtr); },
        [&](const CallTrace& trace) {
          // Printed only after a successful call. The client buffer is read at most BufferLength
          // bytes, so a name left without its terminator still prints.
          trace.output("name", quotedOutput(CursorName, BufferLength));
          trace.output("len", smallIntPointerText(NameLengthPtr));
        });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLGetCursorNameW(SQLHSTMT StatementHandle, SQLWCHAR* CursorName,
                                                    SQLSMALLINT BufferLength, SQLSMALLINT* NameLengthPtr) {
  // As SQLGetCursorName, the records of earlier calls stay.
  return dispatchKeepingDiagnostics(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    // The narrow operation writes into this scratch buffer, which is one byte longer than
    // BufferLength. With no client room (BufferLength below 1) none is made, and only the length
    // can come back.
    std::unique_ptr<char[]> narrow;
    if (BufferLength >= 1) narrow = std::make_unique<char[]>(static_cast<std::size_t>(BufferLength) + 1);
    SQLSMALLINT localLength = 0;
    // The operation needs a length either to convert the scratch text or to answer the client.
    // When neither is wanted, it runs with null targets and its code is returned as it stands.
    const bool lengthInUse = BufferLength >= 1 || NameLengthPtr != nullptr;
    SQLSMALLINT* lengthTarget = lengthInUse ? &localLength : nullptr;
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          // The traced call shows the scratch buffer and the local length, which are the arguments
          // the narrow operation really receives, rather than the client's wide buffer.
          trace.line("rc = SQLGetCursorNameW(" + stmtText(statement) + ", name" + hex(narrow.get()) + ", " +
                     number(BufferLength) + ", len" + hex(lengthTarget) + ");");
        },
        [&]() -> SQLRETURN {
          SQLRETURN rc = statement.getCursorName(reinterpret_cast<SQLCHAR*>(narrow.get()),
                                                 BufferLength >= 1 ? BufferLength : 0, lengthTarget);
          if (!lengthInUse) return rc;
          // Example: localLength 12 with BufferLength 10 converts the scratch text into at most 10
          // units and reports 12. Since 12 reaches the buffer size, the text is ended inside the
          // buffer and the answer becomes SQL_SUCCESS_WITH_INFO with 01004, unless the operation
          // already answered something other than SQL_SUCCESS.
          return finishWideText<SQLSMALLINT>(statement.getDiagnosticHeader(), rc, narrow.get(), localLength, CursorName,
                                             BufferLength, NameLengthPtr);
        },
        [&](const CallTrace& trace) {
          // The scratch buffer is traced over its full BufferLength + 1 bytes; with no scratch
          // buffer the capacity is 0.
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
          // The name is quoted only as far as NameLength allows, so an unterminated name is not
          // read past its stated length.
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
    // -4 is taken as SQL_NTS, as for the other wide inputs. The converted byte length lands in
    // length and replaces NameLength, both for the operation and in the trace line.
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

// The exported statement functions that fetch rows, read columns and move to the next result. Each
// export traces its call as C source, reaches exactly one operation of the statement through
// `dispatch`, and traces the outcome.
#include "api/StatementExportFrames.h"

using namespace tarnwell;
using namespace tarnwell::statement_exports;

// ==== fetching and reading ===========================================================================

namespace {

// SQLFetch and SQLGetData run once per row and once per cell: without tracing they go straight to
// the statement, and the frame's texts stay out of their way in functions of their own.
[[gnu::noinline, gnu::cold]] SQLRETURN tracedFetch(Statement& statement) {
  return shortCall(
      statement, [&](const CallTrace& trace) { trace.line("rc = SQLFetch(" + stmtText(statement) + ");"); },
      [&]() { return statement.fetch(); }, noOutputs);
}

// The tracing twin of SQLGetData: the first lambda writes the call as C source, the second makes
// it, and the third reports what the driver wrote back. SQLGetData only comes here when the
// statement is tracing.
[[gnu::noinline, gnu::cold]] SQLRETURN tracedGetData(Statement& statement, SQLUSMALLINT Col_or_Param_Num,
                                                     SQLSMALLINT TargetType, SQLPOINTER TargetValuePtr,
                                                     SQLLEN BufferLength, SQLLEN* StrLen_or_IndPtr) {
  return shortCall(
      statement,
      [&](const CallTrace& trace) {
        // The value buffer is declared only when the caller passed one, sized by BufferLength, so
        // that the traced source names a real array for bufferPiece to refer to.
        if (TargetValuePtr != nullptr) {
          trace.line("SQLCHAR value" + hex(TargetValuePtr) + "[" + number(BufferLength) + "];");
        }
        if (StrLen_or_IndPtr != nullptr) {
          // The length variable is declared with the value it holds on entry, so that the traced
          // source starts from the same state the driver sees.
          trace.line("SQLLEN len" + hex(StrLen_or_IndPtr) + " = " + intPointerText(StrLen_or_IndPtr) + ";");
        }
        trace.line("rc = SQLGetData(" + stmtText(statement) + ", " + number(Col_or_Param_Num) + ", " +
                   cTypeName(TargetType) + ", " + bufferPiece("value", TargetValuePtr) + number(BufferLength) + ", " +
                   referencePiece("len", StrLen_or_IndPtr) + ");");
        if (StrLen_or_IndPtr != nullptr) trace.output("len", intPointerText(StrLen_or_IndPtr));
      },
      [&]() { return statement.getData(Col_or_Param_Num, TargetType, TargetValuePtr, BufferLength, StrLen_or_IndPtr); },
      [&](const CallTrace& trace) {
        if (StrLen_or_IndPtr != nullptr) trace.output("len", lengthIndicatorText(StrLen_or_IndPtr));
      });
}

}  // namespace

TARNWELL_EXPORT SQLRETURN SQL_API SQLFetch(SQLHSTMT StatementHandle) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    // Without tracing, fetch is called directly and skips shortCall. The traced path is kept in
    // the cold, non-inlined tracedFetch, so the per-row path carries none of the trace strings.
    return statement.isTracing() ? tracedFetch(statement) : statement.fetch();
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT StatementHandle, SQLSMALLINT FetchOrientation,
                                                 SQLLEN FetchOffset) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    // Unlike SQLFetch and SQLGetData, SQLFetchScroll has no untraced branch here: every call goes
    // through shortCall.
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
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
          // FetchOrientation is unsigned here but fetchOrientationName takes SQLSMALLINT, hence
          // the cast. The two output pointers appear in the call line only as addresses.
          trace.line("rc = SQLExtendedFetch(" + stmtText(statement) + ", " +
                     fetchOrientationName(static_cast<SQLSMALLINT>(FetchOrientation)) + ", " + number(FetchOffset) +
                     ", count" + hex(RowCountPtr) + ", status" + hex(RowStatusArray) + ");");
        },
        [&]() { return statement.extendedFetch(FetchOrientation, FetchOffset, RowCountPtr, RowStatusArray); },
        [&](const CallTrace& trace) {
          trace.output("count", intPointerText(RowCountPtr));
          // The status array is read through a SQLSMALLINT view because smallIntPointerText takes
          // that type. Both outputs are reported whether or not the caller passed the pointers.
          trace.output("status", smallIntPointerText(reinterpret_cast<const SQLSMALLINT*>(RowStatusArray)));
        });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLGetData(SQLHSTMT StatementHandle, SQLUSMALLINT Col_or_Param_Num,
                                             SQLSMALLINT TargetType, SQLPOINTER TargetValuePtr, SQLLEN BufferLength,
                                             SQLLEN* StrLen_or_IndPtr) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    // This is the same split as SQLFetch: the traced work runs in tracedGetData, and otherwise
    // getData is called straight away.
    if (statement.isTracing())
      return tracedGetData(statement, Col_or_Param_Num, TargetType, TargetValuePtr, BufferLength, StrLen_or_IndPtr);
    return statement.getData(Col_or_Param_Num, TargetType, TargetValuePtr, BufferLength, StrLen_or_IndPtr);
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLMoreResults(SQLHSTMT StatementHandle) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    // SQLMoreResults returns nothing through pointers, so its outcome is the return code alone.
    return shortCall(
        statement, [&](const CallTrace& trace) { trace.line("rc = SQLMoreResults(" + stmtText(statement) + ");"); },
        [&]() { return statement.moreResults(); }, noOutputs);
  });
}

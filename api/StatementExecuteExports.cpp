// The exported statement functions that prepare, execute and cancel statements, feed data at
// execution and translate SQL text. Each export traces its call as C source, reaches exactly one
// operation of the statement (or the connection proxy) through `dispatch`, and traces the outcome.
//
// Wide exports convert UTF-16 arguments to UTF-8 before the operation and UTF-8 results back after
// it; the conversion happens whether or not the call is traced.
#include "api/StatementExportFrames.h"
#include "framework/handles/AttributeTable.h"

using namespace tarnwell;
using namespace tarnwell::statement_exports;

// ==== parameters and data at execution ===============================================================

TARNWELL_EXPORT SQLRETURN SQL_API SQLParamData(SQLHSTMT StatementHandle, SQLPOINTER* ValuePtrPtr) {
  // The after step reads *ValuePtrPtr only on success and only when the pointer itself is
  // non-null, printing null otherwise. It shows the pointer the operation stored there.
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          trace.line("rc = SQLParamData(" + stmtText(statement) + ", value" + hex(ValuePtrPtr) + ");");
        },
        [&]() { return statement.paramData(ValuePtrPtr); },
        [&](const CallTrace& trace) {
          trace.output("count", ValuePtrPtr != nullptr ? pointerText(*ValuePtrPtr) : std::string("null"));
        });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLPutData(SQLHSTMT StatementHandle, SQLPOINTER DataPtr, SQLLEN StrLen_or_Ind) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return shortCall(
        statement,
        [&](const CallTrace& trace) {
          // Only DataPtr's address is traced; its contents are never read here. StrLen_or_Ind
          // prints as a signed number, so indicators such as SQL_NULL_DATA show as their negative
          // values.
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
          // The call is traced as its two statement settings. crow rides in the pointer argument
          // as an integer, through uintptr_t, because statement attributes carry integer values in
          // that slot. It is named through the attribute value printer.
          trace.line("rc = SQLParamOptions(" + stmtText(statement) + ", " +
                     statementAttributeValueText(SQL_ATTR_PARAMSET_SIZE,
                                                 reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(crow))) +
                     ", " + statementAttributeValueText(SQL_ATTR_PARAMS_PROCESSED_PTR, pirow) + ");");
        },
        [&]() -> SQLRETURN {
          // SQL_ATTR_PARAMSET_SIZE is set first. If it fails, the processed-rows pointer is never
          // set and the size setting's code is the answer.
          const SQLRETURN size = statement.setStmtAttr(
              SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(crow)), 0);
          if (!succeeded(size)) return size;
          // Example: size SQL_SUCCESS_WITH_INFO and processed SQL_SUCCESS answer
          // SQL_SUCCESS_WITH_INFO; both SQL_SUCCESS answer SQL_SUCCESS; processed SQL_ERROR
          // answers SQL_ERROR whatever the size setting gave.
          const SQLRETURN processed = statement.setStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, pirow, 0);
          // A warning of the first setting is still on the statement: the answer says so.
          return processed == SQL_SUCCESS ? size : processed;
        },
        noOutputs);
  });
}

// ==== preparing and executing ========================================================================

TARNWELL_EXPORT SQLRETURN SQL_API SQLPrepare(SQLHSTMT StatementHandle, SQLCHAR* StatementText, SQLINTEGER TextLength) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    return timedCall(
        statement,
        [&]() {
          // The text is quoted only as far as TextLength allows, and lengthText prints the length
          // argument as the client gave it.
          return "rc = SQLPrepare(" + stmtText(statement) + ", (SQLCHAR *) " +
                 quotedArgument(StatementText, TextLength) + ", " + lengthText(TextLength) + ");";
        },
        [&]() { return statement.prepare(StatementText, TextLength); });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLPrepareW(SQLHSTMT StatementHandle, SQLWCHAR* StatementText,
                                              SQLINTEGER TextLength) {
  return dispatch(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    // The text is converted before the frame starts, so the conversion runs whether or not tracing
    // is on. text owns the UTF-8 bytes and stays alive for both the call line and the operation,
    // which therefore see the same bytes.
    const WideInput text = narrowInput(StatementText, TextLength);
    return timedCall(
        statement,
        [&]() {
          // The trace shows the converted text beside the client's TextLength in units, while the
          // operation gets text.length, the UTF-8 byte count.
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
    // These two lines are written before the timed frame opens, so they come ahead of the ENTER
    // line. The second shows TextLength after -4 is read as SQL_NTS, which is the value the
    // conversion below works from.
    if (CallTrace trace = traceOf(statement)) {
      trace.output("textLengthW", number(TextLength));
      trace.output("textLengthChars", number(TextLength == -4 ? SQL_NTS : TextLength));
    }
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
  // Another thread may cancel a statement while it runs: its records are the running call's.
  return dispatchKeepingDiagnostics(statementOf(StatementHandle), [&](Statement& statement) -> SQLRETURN {
    // Traced with the timed frame like execution, so a cancel shows its own ENTER and EXIT lines
    // even while another call on the statement is still running.
    return timedCall(
        statement, [&]() { return "rc = SQLCancel(" + stmtText(statement) + ");"; },
        [&]() { return statement.cancel(); });
  });
}

// ==== native SQL =====================================================================================

TARNWELL_EXPORT SQLRETURN SQL_API SQLNativeSql(SQLHDBC ConnectionHandle, SQLCHAR* InStatementText,
                                               SQLINTEGER TextLength1, SQLCHAR* OutStatementText,
                                               SQLINTEGER BufferLength, SQLINTEGER* TextLength2Ptr) {
  // SQLNativeSql works on a connection handle. It resolves a ConnectionProxy, traces it as a Dbc
  // handle, and prints the output text only after success, bounded by BufferLength bytes.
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
          trace.output("native", quotedOutput(OutStatementText, BufferLength));
          trace.output("len", intPointerText(TextLength2Ptr));
        });
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLNativeSqlW(SQLHDBC ConnectionHandle, SQLWCHAR* InStatementText,
                                                SQLINTEGER TextLength1, SQLWCHAR* OutStatementText,
                                                SQLINTEGER BufferLength, SQLINTEGER* TextLength2Ptr) {
  return dispatch(fromHandle<ConnectionProxy>(ConnectionHandle), [&](ConnectionProxy& proxy) -> SQLRETURN {
    // The input is converted once up front. The output side follows SQLGetCursorNameW: a scratch
    // buffer of BufferLength + 1 bytes, plus a local length whenever there is room or the client
    // wants the length.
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
          // BufferLength, or 0 when the client gave no room.
          SQLRETURN rc = proxy.nativeSql(reinterpret_cast<const SQLCHAR*>(text.text.get()), text.length,
                                         reinterpret_cast<SQLCHAR*>(narrow.get()), BufferLength >= 1 ? BufferLength : 0,
                                         lengthTarget);
          // With neither buffer room nor a length pointer there is nothing to convert, so the
          // operation's code goes back unchanged.
          if (!lengthInUse) return rc;
          // A cut is posted on the connection's diagnostics when the proxy has a connection, and
          // on the proxy's own diagnostics otherwise.
          Connection* connection = proxy.getConnection();
          // Example: localLength 40 with BufferLength 32 converts the scratch text up to its
          // terminator into at most 32 units and writes 40 to *TextLength2Ptr. The answer becomes
          // SQL_SUCCESS_WITH_INFO with 01004 unless the operation already answered otherwise.
          return finishWideText<SQLINTEGER>(
              connection != nullptr ? connection->getDiagnosticHeader() : proxy.getDiagnosticHeader(), rc, narrow.get(),
              localLength, OutStatementText, BufferLength, TextLength2Ptr);
        },
        [&](const CallTrace& trace) {
          // The trace prints the scratch UTF-8 text and the local length, not the client's wide
          // buffer.
          trace.output("native", quotedOutput(narrow.get(), BufferLength >= 1 ? BufferLength + 1 : 0));
          trace.output("len", intPointerText(lengthTarget));
        });
  });
}

// Attribute getters and setters of environments, connections and statements, SQLGetInfo and
// SQLGetFunctions, SQLGetTypeInfo. Each traces its call in the short form and dispatches.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/trace/CallTrace.h"
#include "api/Dispatch.h"
#include "framework/handles/AttributeTable.h"
#include "framework/handles/Connection.h"
#include "framework/handles/ConnectionProxy.h"
#include "framework/handles/Environment.h"
#include "framework/trace/FunctionIdNames.h"
#include "framework/handles/Statement.h"
#include "framework/text/TextEncoding.h"
#include "framework/text/TextUtil.h"
#include "framework/trace/TraceValueNames.h"

namespace tarnwell {
namespace {

using trace::HandleKind;

// SQLGetConnectOption and SQLGetStmtOption pass this as the buffer length. Their trace lines
// declare a 256-character buffer with their own literal, so a change here leaves those lines
// showing the old size.
constexpr SQLINTEGER kOptionBufferLength = 256;  // ODBC 2 option getters have no buffer length

// The connection attributes whose values are strings. The getter uses this to read such a value
// only within the client's buffer. The wide setter uses it to choose which values it converts from
// UTF-16. Every other attribute passes on as its pointer or integer, untouched.
[[nodiscard]] bool isTextConnectAttribute(SQLINTEGER attribute) noexcept {
  return attribute == SQL_ATTR_TRACEFILE || attribute == SQL_ATTR_TRANSLATE_LIB ||
         attribute == SQL_ATTR_CURRENT_CATALOG;
}

// A UTF-16 text in a buffer of `bufferLength` bytes, up to its terminator or the buffer's end.
[[nodiscard]] std::string boundedWideText(const void* value, SQLINTEGER bufferLength) {
  const auto* units = static_cast<const char16_t*>(value);
  // Capacity counts whole UTF-16 units. A 7-byte buffer gives 3 units, with the odd byte dropped.
  // A zero or negative length gives none, and the result is then empty.
  const std::size_t capacity = bufferLength > 0 ? static_cast<std::size_t>(bufferLength) / sizeof(char16_t) : 0;
  std::size_t count = 0;
  while (count < capacity && units[count] != u'\0') ++count;
  // The units found before a terminator are converted to UTF-8, or all of them when the buffer
  // ends first.
  return utf16ToString(units, count);
}

// The test treats the descriptor-handle attributes as one run of consecutive values, from
// SQL_ATTR_APP_ROW_DESC to SQL_ATTR_IMP_PARAM_DESC.
[[nodiscard]] bool isDescriptorHandleAttribute(SQLINTEGER attribute) noexcept {
  return attribute >= SQL_ATTR_APP_ROW_DESC && attribute <= SQL_ATTR_IMP_PARAM_DESC;
}

// Shared by SQLGetConnectAttr and SQLGetConnectAttrW. Both forms call the proxy with the same
// arguments and convert nothing. `wide` only picks the traced function name and how the returned
// value is rendered. The trace writes the C declarations and the call before the proxy runs, and
// writes the outputs and the result after it.
SQLRETURN getConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                         SQLINTEGER* stringLength, bool wide) {
  return dispatch(fromHandle<ConnectionProxy>(handle), [&](ConnectionProxy& proxy) -> SQLRETURN {
    const CallTrace trace = traceOf(proxy);
    if (trace) {
      // The declared buffer takes the client's byte length, whatever the attribute is.
      if (value != nullptr)
        trace.line("char " + trace::variable("value", value) + "[" + trace::decimal(bufferLength) + "];");
      if (stringLength != nullptr) trace.line("SQLINTEGER " + trace::variable("len", stringLength) + " = 0;");
      trace.line(std::string(wide ? "rc = SQLGetConnectAttrW(" : "rc = SQLGetConnectAttr(") +
                 trace::handle(HandleKind::Dbc, &proxy) + ", " + connectAttributeName(attribute) + ", " +
                 (value != nullptr ? trace::variable("value", value) : std::string("NULL")) + ", " +
                 attributeLengthText(bufferLength) + ", " + trace::reference("len", stringLength) + ");");
    }
    // The proxy fills the client's own buffer and length directly; nothing is copied or converted
    // here, even for the wide form.
    const SQLRETURN rc = proxy.getConnectAttr(attribute, value, bufferLength, stringLength);
    if (trace) {
      if (succeeded(rc)) {
        // A text value is read only within the client's buffer: a cut one may lack its terminator.
        const bool text = value != nullptr && isTextConnectAttribute(attribute);
        if (wide) {
          // A text value is read up to its terminator or the end of the buffer. Any other non-null
          // value goes to the attribute's own rendering, and an absent value shows as "null".
          trace.output("value", text               ? boundedWideText(value, bufferLength)
                                : value != nullptr ? connectAttributeOutputTextW(attribute, value)
                                                   : "null");
          // Unlike the narrow branch below, the wide branch writes the len output even when
          // stringLength is null.
          trace.output("len", intPointerText(stringLength));
        } else {
          if (value != nullptr) {
            // A narrow text value is bounded by bufferLength in the same way, so a cut value
            // missing its terminator is not read past the buffer.
            trace.output("value", text ? trace::boundedText(static_cast<const char*>(value), bufferLength)
                                       : connectAttributeOutputText(attribute, value));
          }
          if (stringLength != nullptr) trace.output("len", intPointerText(stringLength));
        }
      }
      // The result line is written whether or not the call succeeded, but the value and length
      // outputs come only on success.
      trace.result(rc);
    }
    return rc;
  });
}

// SQLSetConnectAttr and its ODBC 2 and wide forms. Text values of the wide forms arrive in UTF-16
// and go on as UTF-8; `wideUnits` is their length in units (or SQL_NTS).
SQLRETURN setConnectAttr(SQLHDBC handle, std::string_view function, SQLINTEGER attribute, SQLPOINTER value,
                         SQLINTEGER stringLength, bool optionForm, bool wideText) {
  return dispatch(fromHandle<ConnectionProxy>(handle), [&](ConnectionProxy& proxy) -> SQLRETURN {
    // Owns the UTF-8 copy of a converted text. It is declared in the lambda, so it outlives the
    // proxy call below that reads it.
    std::unique_ptr<char[]> converted;
    SQLPOINTER passed = value;
    SQLINTEGER passedLength = stringLength;
    if (wideText && value != nullptr && isTextConnectAttribute(attribute)) {
      // The client gives a byte count, and halving it gives UTF-16 units, so 10 bytes become 5
      // units. Zero and every negative length, SQL_NTS included, go on as SQL_NTS.
      const SQLINTEGER units = stringLength > 0 ? stringLength / 2 : SQL_NTS;
      SQLINTEGER bytes = 0;
      converted = wideToNarrowInt(static_cast<const SQLWCHAR*>(value), units, &bytes);
      // From here on, both the trace line and the proxy see the UTF-8 copy instead of the client's
      // pointer.
      passed = converted.get();
      // The copy is handed on with SQL_NTS, so the proxy measures it itself rather than trusting
      // the client's length.
      passedLength = SQL_NTS;
    }
    const CallTrace trace = traceOf(proxy);
    if (trace) {
      std::string line = "rc = ";
      line.append(function);
      line += "(" + trace::handle(HandleKind::Dbc, &proxy) + ", " + connectAttributeName(attribute) + ", ";
      // The ODBC 2 form has no length argument, so its line ends after the value. The ODBC 3 form
      // casts the value to SQLPOINTER and adds the client's original stringLength, not the length
      // of the converted copy.
      if (optionForm) {
        line += connectAttributeValueText(attribute, passed) + ");";
      } else {
        line +=
            "(SQLPOINTER) " + connectAttributeValueText(attribute, passed) + ", " + trace::decimal(stringLength) + ");";
      }
      trace.line(line);
    }
    const SQLRETURN rc = proxy.setConnectAttr(attribute, passed, passedLength);
    trace.result(rc);
    return rc;
  });
}

SQLRETURN getStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                      SQLINTEGER* stringLength, bool wide) {
  // Shared by SQLGetStmtAttr and SQLGetStmtAttrW. The statement receives the same arguments in
  // both forms and the value is rendered the same way; `wide` only changes the traced function
  // name.
  return dispatch(fromHandle<Statement>(handle), [&](Statement& statement) -> SQLRETURN {
    const CallTrace trace = traceOf(statement);
    if (trace) {
      // The descriptor-handle attributes are commented out so that the generated C source does
      // not use the returned handle as a variable.
      const std::string prefix = isDescriptorHandleAttribute(attribute) ? "// " : "";
      const std::string variable = trace::variable("value", value);
      if (value != nullptr) {
        // bufferLength doubles as a type code here. Each SQL_IS_* code declares a scalar or
        // pointer of that type. Any other non-negative value declares a char buffer of that many
        // bytes. Any other negative value declares nothing.
        switch (bufferLength) {
          case SQL_IS_SMALLINT: trace.line(prefix + "SQLSMALLINT " + variable + " = 0;"); break;
          case SQL_IS_USMALLINT: trace.line(prefix + "SQLUSMALLINT " + variable + " = 0;"); break;
          case SQL_IS_INTEGER: trace.line(prefix + "SQLINTEGER " + variable + " = 0;"); break;
          case SQL_IS_UINTEGER: trace.line(prefix + "SQLUINTEGER " + variable + " = 0;"); break;
          case SQL_IS_POINTER: trace.line(prefix + "SQLPOINTER " + variable + " = NULL;"); break;
          default:
            if (bufferLength >= 0) trace.line(prefix + "char " + variable + "[" + trace::decimal(bufferLength) + "];");
        }
      }
      if (stringLength != nullptr) trace.line(prefix + "SQLINTEGER " + trace::variable("len", stringLength) + " = 0;");
      std::string target = "NULL, ";
      if (value != nullptr) {
        // The range tested here, from SQL_IS_SMALLINT up to SQL_IS_UINTEGER, covers the four
        // integer codes. Those variables are passed by address, while char buffers and the
        // SQL_IS_POINTER variable are passed by name.
        const bool scalar = bufferLength >= SQL_IS_SMALLINT && bufferLength <= SQL_IS_UINTEGER;
        target = (scalar ? "&" : "") + variable + ", ";
      }
      trace.line(prefix + (wide ? "rc = SQLGetStmtAttrW(" : "rc = SQLGetStmtAttr(") +
                 trace::handle(HandleKind::Stmt, &statement) + ", " + statementAttributeName(attribute) +
                 ", (SQLPOINTER) " + target + attributeLengthText(bufferLength) + ", " +
                 trace::reference("len", stringLength) + ");");
    }
    // The wide form converts nothing; the statement writes straight into the client's buffer.
    const SQLRETURN rc = statement.getStmtAttr(attribute, value, bufferLength, stringLength);
    if (trace) {
      if (succeeded(rc)) {
        // Every returned value goes through the attribute's own rendering. Unlike the connection
        // getter, there is no bounded text reading here.
        if (value != nullptr) trace.output("value", statementAttributeOutputText(attribute, value));
        if (stringLength != nullptr) trace.output("len", intPointerText(stringLength));
      }
      trace.result(rc);
    }
    return rc;
  });
}

SQLRETURN setStmtAttr(SQLHSTMT handle, std::string_view function, SQLINTEGER attribute, SQLPOINTER value,
                      SQLINTEGER stringLength, bool optionForm) {
  // Shared by SQLSetStmtAttr, SQLSetStmtAttrW and SQLSetStmtOption. Nothing is converted for the
  // wide form: the value reaches the statement exactly as the client gave it.
  return dispatch(fromHandle<Statement>(handle), [&](Statement& statement) -> SQLRETURN {
    const CallTrace trace = traceOf(statement);
    if (trace) {
      std::string line = "rc = ";
      line.append(function);
      line += "(" + trace::handle(HandleKind::Stmt, &statement) + ", " + statementAttributeName(attribute) + ", ";
      if (optionForm) {
        line += statementAttributeValueText(attribute, value) + ");";
      } else {
        // The ODBC 3 form shows the length through attributeLengthText, whereas the connection
        // setter prints it as a plain decimal.
        line += "(SQLPOINTER) " + statementAttributeValueText(attribute, value) + ", " +
                attributeLengthText(stringLength) + ");";
      }
      trace.line(line);
    }
    const SQLRETURN rc = statement.setStmtAttr(attribute, value, stringLength);
    trace.result(rc);
    return rc;
  });
}

// Writes the declarations and the call line for both SQLGetInfo and SQLGetInfoW. `function`
// supplies the name, so both forms produce the same shape.
void traceGetInfoCall(const CallTrace& trace, std::string_view function, const ConnectionProxy& proxy,
                      SQLUSMALLINT infoType, const void* value, SQLSMALLINT bufferLength, const SQLSMALLINT* length) {
  // The length is shown as unsigned, so a bufferLength of -1 appears as 65535 in both the
  // declaration and the call.
  const std::string capacity = trace::decimal(static_cast<SQLUSMALLINT>(bufferLength));
  if (value != nullptr) trace.line("char " + trace::variable("value", value) + "[" + capacity + "];");
  if (length != nullptr) trace.line("SQLSMALLINT " + trace::variable("len", length) + " = 0;");
  std::string line = "rc = ";
  line.append(function);
  line += "(" + trace::handle(HandleKind::Dbc, &proxy) + ", " + infoTypeName(infoType) + ", " +
          (value != nullptr ? trace::variable("value", value) : std::string("NULL")) + ", " + capacity + ", " +
          trace::reference("len", length) + ");";
  trace.line(line);
}

SQLRETURN getTypeInfo(SQLHSTMT handle, SQLSMALLINT dataType, bool wide) {
  // `wide` only picks the traced name; both forms call the statement's getTypeInfo with the same
  // data type.
  return dispatch(fromHandle<Statement>(handle), [&](Statement& statement) -> SQLRETURN {
    const CallTrace trace = traceOf(statement);
    if (trace) {
      trace.line(std::string(wide ? "rc = SQLGetTypeInfoW(" : "rc = SQLGetTypeInfo(") +
                 trace::handle(HandleKind::Stmt, &statement) + ", " + sqlTypeOrAllName(dataType) + ");");
    }
    const SQLRETURN rc = statement.getTypeInfo(dataType);
    trace.result(rc);
    return rc;
  });
}

}  // namespace
}  // namespace tarnwell

using namespace tarnwell;

TARNWELL_EXPORT SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV handle, SQLINTEGER attribute, SQLPOINTER value,
                                                SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
  // The environment is reached directly, with no proxy. The trace declares a char buffer of the
  // client's length whatever the attribute is.
  return dispatch(fromHandle<Environment>(handle), [&](Environment& environment) -> SQLRETURN {
    const CallTrace trace = traceOf(environment);
    if (trace) {
      if (value != nullptr)
        trace.line("char " + trace::variable("value", value) + "[" + trace::decimal(bufferLength) + "];");
      if (stringLength != nullptr) trace.line("SQLINTEGER " + trace::variable("len", stringLength) + " = 0;");
      trace.line("rc = SQLGetEnvAttr(" + trace::handle(HandleKind::Env, &environment) + ", " +
                 envAttributeName(attribute) + ", " +
                 (value != nullptr ? trace::variable("value", value) : std::string("NULL")) + ", " +
                 attributeLengthText(bufferLength) + ", " + trace::reference("len", stringLength) + ");");
    }
    SQLRETURN rc = SQL_SUCCESS;
    // A null value for these two attributes fails with HY009 before the environment is asked. For
    // any other attribute, a null pointer goes on to the environment.
    if (value == nullptr && (attribute == SQL_ATTR_ODBC_VERSION || attribute == SQL_ATTR_OUTPUT_NTS)) {
      rc = environment.getDiagnosticHeader().fail("HY009");
    } else {
      // The value is treated as an SQLINTEGER*. Neither bufferLength nor stringLength reaches the
      // environment, so len is only read for the trace and never set here.
      rc = environment.getEnvAttr(attribute, static_cast<SQLINTEGER*>(value));
    }
    if (trace) {
      if (succeeded(rc)) {
        if (value != nullptr) trace.output("value", envAttributeOutputText(attribute, value));
        if (stringLength != nullptr) trace.output("len", intPointerText(stringLength));
      }
      trace.result(rc);
    }
    return rc;
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV handle, SQLINTEGER attribute, SQLPOINTER value,
                                                SQLINTEGER stringLength) {
  return dispatch(fromHandle<Environment>(handle), [&](Environment& environment) -> SQLRETURN {
    const CallTrace trace = traceOf(environment);
    if (trace) {
      trace.line("rc = SQLSetEnvAttr(" + trace::handle(HandleKind::Env, &environment) + ", " +
                 envAttributeName(attribute) + ", (SQLPOINTER) " + envAttributeValueText(attribute, value) + ", " +
                 trace::decimal(stringLength) + ");");
    }
    // Only the attribute and the value reach the environment; stringLength appears in the trace
    // alone.
    const SQLRETURN rc = environment.setEnvAttr(attribute, value);
    trace.result(rc);
    return rc;
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                                                    SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
  return getConnectAttr(handle, attribute, value, bufferLength, stringLength, false);
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                                                     SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
  return getConnectAttr(handle, attribute, value, bufferLength, stringLength, true);
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLGetConnectOption(SQLHDBC handle, SQLUSMALLINT option, SQLPOINTER value) {
  return dispatch(fromHandle<ConnectionProxy>(handle), [&](ConnectionProxy& proxy) -> SQLRETURN {
    const CallTrace trace = traceOf(proxy);
    if (trace) {
      // The declaration is written even when value is null, and its size matches
      // kOptionBufferLength.
      trace.line("char " + trace::variable("value", value) + "[256];");
      trace.line("rc = SQLGetConnectOption(" + trace::handle(HandleKind::Dbc, &proxy) + ", " +
                 connectAttributeName(option) + ", " + trace::variable("value", value) + ");");
    }
    // No length pointer is passed, because the ODBC 2 call has none.
    const SQLRETURN rc = proxy.getConnectAttr(option, value, kOptionBufferLength, nullptr);
    if (trace) {
      if (succeeded(rc)) trace.output("value", value != nullptr ? connectAttributeOutputText(option, value) : "null");
      trace.result(rc);
    }
    return rc;
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                                                    SQLINTEGER stringLength) {
  return setConnectAttr(handle, "SQLSetConnectAttr", attribute, value, stringLength, false, false);
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                                                     SQLINTEGER stringLength) {
  return setConnectAttr(handle, "SQLSetConnectAttrW", attribute, value, stringLength, false, true);
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLSetConnectOption(SQLHDBC handle, SQLUSMALLINT option, SQLULEN value) {
  // The ODBC 2 value arrives as an SQLULEN and is reinterpreted as a pointer. It is passed with
  // SQL_NTS, so a text option is read up to its terminator.
  return setConnectAttr(handle, "SQLSetConnectOption", option, reinterpret_cast<SQLPOINTER>(value), SQL_NTS, true,
                        false);
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLSetConnectOptionW(SQLHDBC handle, SQLUSMALLINT option, SQLULEN value) {
  // With wideText set, a text option's integer is read as a pointer to UTF-16. Because the length
  // is SQL_NTS, the setter converts it up to its terminator.
  return setConnectAttr(handle, "SQLSetConnectOptionW", option, reinterpret_cast<SQLPOINTER>(value), SQL_NTS, true,
                        true);
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value,
                                                 SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
  return getStmtAttr(handle, attribute, value, bufferLength, stringLength, false);
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value,
                                                  SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
  return getStmtAttr(handle, attribute, value, bufferLength, stringLength, true);
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLGetStmtOption(SQLHSTMT handle, SQLUSMALLINT option, SQLPOINTER value) {
  return dispatch(fromHandle<Statement>(handle), [&](Statement& statement) -> SQLRETURN {
    const CallTrace trace = traceOf(statement);
    if (trace) {
      trace.line("char " + trace::variable("value", value) + "[256];");
      trace.line("rc = SQLGetStmtOption(" + trace::handle(HandleKind::Stmt, &statement) + ", " +
                 statementAttributeName(option) + ", " + trace::variable("value", value) + ");");
    }
    const SQLRETURN rc = statement.getStmtAttr(option, value, kOptionBufferLength, nullptr);
    if (trace) {
      if (succeeded(rc)) trace.output("value", value != nullptr ? statementAttributeOutputText(option, value) : "null");
      trace.result(rc);
    }
    return rc;
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value,
                                                 SQLINTEGER stringLength) {
  return setStmtAttr(handle, "SQLSetStmtAttr", attribute, value, stringLength, false);
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value,
                                                  SQLINTEGER stringLength) {
  // This wide statement setter differs from the narrow one only in its traced name.
  return setStmtAttr(handle, "SQLSetStmtAttrW", attribute, value, stringLength, false);
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLSetStmtOption(SQLHSTMT handle, SQLUSMALLINT option, SQLULEN value) {
  // The integer value becomes a pointer and the length becomes SQL_NTS; the trace line takes the
  // ODBC 2 shape, with no length.
  return setStmtAttr(handle, "SQLSetStmtOption", option, reinterpret_cast<SQLPOINTER>(value), SQL_NTS, true);
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLGetFunctions(SQLHDBC handle, SQLUSMALLINT functionId, SQLUSMALLINT* supported) {
  return dispatch(fromHandle<ConnectionProxy>(handle), [&](ConnectionProxy& proxy) -> SQLRETURN {
    const CallTrace trace = traceOf(proxy);
    if (trace) {
      const std::string variable = trace::variable("supported", supported);
      // The declared shape follows the function id. SQL_API_ODBC3_ALL_FUNCTIONS gets an array of
      // SQL_API_ODBC3_ALL_FUNCTIONS_SIZE, SQL_API_ALL_FUNCTIONS gets a 100-element array, and any
      // other id gets a single zeroed value. The call line takes its address in all three cases.
      const char* shape = functionId == SQL_API_ODBC3_ALL_FUNCTIONS ? "[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];"
                          : functionId == SQL_API_ALL_FUNCTIONS     ? "[100];"
                                                                    : " = 0;";
      trace.line("SQLUSMALLINT " + variable + shape);
      trace.line("rc = SQLGetFunctions(" + trace::handle(HandleKind::Dbc, &proxy) + ", " + functionIdName(functionId) +
                 ", &" + variable + ");");
    }
    // The proxy writes the client's array or single value directly.
    const SQLRETURN rc = proxy.getFunctions(functionId, supported);
    if (trace) {
      if (succeeded(rc))
        trace.output("*supported", supported != nullptr ? supportedFunctionsText(functionId, supported) : "null");
      trace.result(rc);
    }
    return rc;
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLGetInfo(SQLHDBC handle, SQLUSMALLINT infoType, SQLPOINTER value,
                                             SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
  return dispatch(fromHandle<ConnectionProxy>(handle), [&](ConnectionProxy& proxy) -> SQLRETURN {
    const CallTrace trace = traceOf(proxy);
    if (trace) traceGetInfoCall(trace, "SQLGetInfo", proxy, infoType, value, bufferLength, stringLength);
    // The narrow form hands the client's buffer and lengths straight to the proxy; only the wide
    // form below reworks the answer.
    const SQLRETURN rc = proxy.getInfo(infoType, value, bufferLength, stringLength);
    if (trace) {
      if (succeeded(rc)) {
        // A text item with no room for even its terminator left the client's buffer untouched.
        const bool textUnwritten = bufferLength <= 0 && proxy.getInfoValueType(infoType) == kInfoKindText;
        if (value != nullptr && !textUnwritten) trace.output("value", infoValueText(infoType, value));
        // stringLength is dereferenced only on success and only once it is known to be non-null.
        if (stringLength != nullptr) trace.output("*len", trace::decimal(*stringLength));
      }
      trace.result(rc);
    }
    return rc;
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLGetInfoW(SQLHDBC handle, SQLUSMALLINT infoType, SQLPOINTER value,
                                              SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
  return dispatch(fromHandle<ConnectionProxy>(handle), [&](ConnectionProxy& proxy) -> SQLRETURN {
    const CallTrace trace = traceOf(proxy);
    if (trace) traceGetInfoCall(trace, "SQLGetInfoW", proxy, infoType, value, bufferLength, stringLength);
    // Marks the proxy as used through the wide API before it is asked for the answer.
    proxy.setWideApi(true);

    // The narrow answer goes into a buffer of our own, large enough for the whole text, so that
    // the length the client receives is the full length even when its buffer is too small.
    const std::size_t capacityBytes = bufferLength > 0 ? static_cast<std::size_t>(bufferLength) : 0;
    // The buffer is twice the client's byte count, never less than 8, plus 2 zero bytes. A 20-byte
    // client buffer gives 42 bytes, and a zero or negative one gives 10. The zero fill leaves
    // every text that fits terminated.
    std::vector<char> narrow(std::max<std::size_t>(2 * capacityBytes, 8) + 2, 0);
    SQLSMALLINT narrowLength = 0;
    // The size passed is capped at 32767 so that it fits an SQLSMALLINT.
    SQLRETURN rc = proxy.getInfo(infoType, narrow.data(),
                                 static_cast<SQLSMALLINT>(std::min<std::size_t>(narrow.size(), 32767)), &narrowLength);
    const bool isText = proxy.getInfoValueType(infoType) == kInfoKindText;
    // A text whose reported length plus terminator exceeds the buffer is fetched again at full
    // size. For example, with 42 bytes and a reported length of 60, the buffer grows to 61 bytes.
    // Non-text items and failed calls are never retried.
    if (succeeded(rc) && isText && narrowLength >= 0 && static_cast<std::size_t>(narrowLength) + 1 > narrow.size()) {
      narrow.assign(static_cast<std::size_t>(narrowLength) + 1, 0);
      narrowLength = 0;
      // The first try's cut was ours to mend, not the client's to read.
      proxy.clearDiagnostics();
      rc = proxy.getInfo(infoType, narrow.data(), static_cast<SQLSMALLINT>(std::min<std::size_t>(narrow.size(), 32767)),
                         &narrowLength);
    }

    if (succeeded(rc)) {
      SQLSMALLINT length = 0;
      if (!isText) {
        // A non-text item copies at most two SQLUINTEGERs, and never more than its reported
        // length. That length is reported unchanged.
        const std::size_t bytes = std::min<std::size_t>(narrowLength > 0 ? static_cast<std::size_t>(narrowLength) : 0,
                                                        sizeof(SQLUINTEGER) * 2);
        if (value != nullptr) std::memcpy(value, narrow.data(), bytes);
        length = narrowLength;
      } else {
        // Reads up to the first zero byte, which the zeroed buffer always supplies.
        const std::string text(narrow.data());
        // Only whole units count, so a 9-byte client buffer holds 4 units.
        const std::size_t capacityUnits = capacityBytes / 2;
        std::size_t units = 0;
        if (value != nullptr && capacityUnits > 0) {
          auto* target = static_cast<char16_t*>(value);
          units = stringToWide(text, target, capacityUnits);
          // A count that reaches the capacity leaves no room for a terminator. The last unit is
          // then replaced by one, 01004 is posted and the result becomes SQL_SUCCESS_WITH_INFO.
          if (units >= capacityUnits) {
            // A cut text still ends inside the client's buffer.
            target[capacityUnits - 1] = 0;
            proxy.getDiagnosticHeader().postDiagnostic("01004", 0, "", -1, -1);
            rc = SQL_SUCCESS_WITH_INFO;
          }
        } else {
          // With no buffer, or one too small for a single unit, the text is only measured. A
          // buffer that is present but too small still counts as a cut text.
          units = stringToWide(text, nullptr, 0);
          if (value != nullptr) {
            proxy.getDiagnosticHeader().postDiagnostic("01004", 0, "", -1, -1);
            rc = SQL_SUCCESS_WITH_INFO;
          }
        }
        // The length is reported in bytes, two per unit, and capped at 32767, so 10 units give 20.
        length = static_cast<SQLSMALLINT>(std::min<std::size_t>(units * 2, 32767));
      }
      // Written only on success; on failure, the client's length is left as it was.
      if (stringLength != nullptr) *stringLength = length;
    }

    if (trace) {
      if (succeeded(rc)) {
        // A client buffer under two bytes holds no unit and was left untouched, so it is not read
        // for the trace.
        const bool textUnwritten = isText && capacityBytes < 2;
        if (value != nullptr && !textUnwritten) trace.output("value", infoValueTextW(infoType, value));
        if (stringLength != nullptr) trace.output("*len", trace::decimal(*stringLength));
      }
      trace.result(rc);
    }
    return rc;
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT handle, SQLSMALLINT dataType) {
  return getTypeInfo(handle, dataType, false);
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLGetTypeInfoW(SQLHSTMT handle, SQLSMALLINT dataType) {
  return getTypeInfo(handle, dataType, true);
}

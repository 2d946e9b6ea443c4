// Connect, disconnect and transaction end. The connect exports decide the back end: the
// environment identifies it from the data source, the proxy installs the new connection,
// replays the attributes set so far and forwards the connect.
#include <memory>
#include <vector>

#include "framework/trace/CallTrace.h"
#include "api/ConnectionHandles.h"
#include "api/Dispatch.h"
#include "framework/handles/Connection.h"
#include "framework/handles/ConnectionProxy.h"
#include "framework/text/ConnectionString.h"
#include "framework/handles/Environment.h"
#include "framework/text/TextEncoding.h"
#include "framework/text/TextUtil.h"
#include "framework/trace/TraceValueNames.h"

namespace tarnwell {
namespace {

using trace::HandleKind;

// A client text as the trace shows it. A text with an explicit length is read only that far:
// it need not be terminated.
std::string clientText(const SQLCHAR* text, SQLSMALLINT length) {
  // A null client text is traced as a bare NULL so it can be told apart from an empty string; any
  // other text is quoted, read only up to the given length.
  if (text == nullptr) return "NULL";
  return "\"" + makeString(text, length) + "\"";
}

// Each connect export calls this before forwarding the connect, so that the connect reaches the
// connection the environment chose from this data-source text rather than whatever the proxy held
// before.
void installConnection(ConnectionProxy& proxy, const SQLCHAR* text, SQLSMALLINT length) {
  proxy.setConnection(proxy.getEnvironment()->identifyDriver(text, length));
}

// The completed connection string as the trace shows it, read no further than the buffer.
std::string maskedOutput(const SQLCHAR* out, SQLSMALLINT capacity) {
  // boundedText stops at outCapacity bytes, so an output the back end cut or left unterminated is
  // not read past the client's buffer. The masked pass can then use SQL_NTS because the
  // std::string is always terminated.
  const std::string text = trace::boundedText(reinterpret_cast<const char*>(out), capacity);
  if (text.empty()) return "\"\"";
  return "\"" + maskPasswords(reinterpret_cast<const SQLCHAR*>(text.c_str()), SQL_NTS) + "\"";
}

// A narrow copy of one UTF-16 client argument, converted once and shared by the trace and the
// forwarded call. length is the narrow length that wideToNarrow reports, so traced and forwarded
// lengths are those of the converted text, not the client's UTF-16 unit counts.
struct WideCopy {
  // Declared before the text: the conversion that makes the text writes the length, and a member
  // initialised after it would overwrite what it wrote.
  SQLSMALLINT length = -1;
  std::unique_ptr<char[]> text;

  WideCopy(const SQLWCHAR* wide, SQLSMALLINT units) : text(wideToNarrow(wide, units, &length)) {}
  [[nodiscard]] const SQLCHAR* bytes() const noexcept { return reinterpret_cast<const SQLCHAR*>(text.get()); }
  // A null text, as for a null client pointer, traces as NULL; otherwise the copy is read up to
  // its terminator.
  [[nodiscard]] std::string quoted() const { return text ? "\"" + std::string(text.get()) + "\"" : "NULL"; }
};

// Shared by the environment paths of SQLEndTran and SQLTransact, so both end an environment's
// transactions the same way.
SQLRETURN endTranOnEnvironment(Environment& environment, SQLSMALLINT completionType) {
  return environment.endTran(completionType);
}

}  // namespace
}  // namespace tarnwell

using namespace tarnwell;

TARNWELL_EXPORT SQLRETURN SQL_API SQLConnect(SQLHDBC handle, SQLCHAR* server, SQLSMALLINT serverLength, SQLCHAR* user,
                                             SQLSMALLINT userLength, SQLCHAR* password, SQLSMALLINT passwordLength) {
  return dispatch(fromHandle<ConnectionProxy>(handle), [&](ConnectionProxy& proxy) -> SQLRETURN {
    const CallTrace trace = traceOf(proxy);
    // The call line is built only when tracing is on, so the argument texts are never formatted
    // for a call that is not traced.
    if (trace) {
      trace.enter();
      // The password is never shown, not even its length's worth of it.
      trace.line("rc = SQLConnect(" + trace::handle(HandleKind::Dbc, &proxy) + ", (SQLCHAR *) " +
                 clientText(server, serverLength) + ", " + lengthText(serverLength) + ", (SQLCHAR *) " +
                 clientText(user, userLength) + ", " + lengthText(userLength) + ", (SQLCHAR *) \"***\", " +
                 lengthText(passwordLength) + ");");
    }
    // The server name picks the back end, so installing must precede proxy.connect, which forwards
    // to the installed connection.
    installConnection(proxy, server, serverLength);
    const SQLRETURN rc = proxy.connect(server, serverLength, user, userLength, password, passwordLength);
    trace.exit(rc);
    return rc;
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLConnectW(SQLHDBC handle, SQLWCHAR* server, SQLSMALLINT serverLength,
                                              SQLWCHAR* user, SQLSMALLINT userLength, SQLWCHAR* password,
                                              SQLSMALLINT passwordLength) {
  return dispatch(fromHandle<ConnectionProxy>(handle), [&](ConnectionProxy& proxy) -> SQLRETURN {
    // rc is declared outside the inner block so that the three copies, the password among them,
    // are destroyed before trace.exit runs.
    SQLRETURN rc = SQL_SUCCESS;
    const CallTrace trace = traceOf(proxy);
    {
      const WideCopy serverCopy(server, serverLength);
      const WideCopy userCopy(user, userLength);
      const WideCopy passwordCopy(password, passwordLength);
      if (trace) {
        trace.enter();
        trace.line("rc = SQLConnectW(" + trace::handle(HandleKind::Dbc, &proxy) + ", (SQLTCHAR *) _T(" +
                   serverCopy.quoted() + "), " + lengthText(serverCopy.length) + ", (SQLTCHAR *) _T(" +
                   userCopy.quoted() + "), " + lengthText(userCopy.length) + ", (SQLTCHAR *) _T(\"***\"), " +
                   lengthText(passwordCopy.length) + ");");
      }
      installConnection(proxy, serverCopy.bytes(), serverCopy.length);
      // Set after the connection is installed and before the connect is forwarded, so it is in
      // place on the new connection when the connect reaches it.
      proxy.setWideApi(true);
      rc = proxy.connect(serverCopy.bytes(), serverCopy.length, userCopy.bytes(), userCopy.length, passwordCopy.bytes(),
                         passwordCopy.length);
    }
    trace.exit(rc);
    return rc;
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLDriverConnect(SQLHDBC handle, SQLHWND window, SQLCHAR* in, SQLSMALLINT inLength,
                                                   SQLCHAR* out, SQLSMALLINT outCapacity, SQLSMALLINT* outLength,
                                                   SQLUSMALLINT completion) {
  return dispatch(fromHandle<ConnectionProxy>(handle), [&](ConnectionProxy& proxy) -> SQLRETURN {
    const CallTrace trace = traceOf(proxy);
    if (trace) {
      trace.enter();
      // These two lines declare the out buffer and len variable that the traced SQLDriverConnect
      // line below refers to.
      trace.line("SQLCHAR " + trace::variable("out", out) + "[" + trace::decimal(outCapacity) + "];");
      trace.line("SQLSMALLINT " + trace::variable("len", outLength) + " = " + smallIntPointerText(outLength) + ";");
      trace.line("rc = SQLDriverConnect(" + trace::handle(HandleKind::Dbc, &proxy) + ", (HWND) " + trace::hex(window) +
                 ", (SQLCHAR *) " + (in != nullptr ? "\"" + maskPasswords(in, inLength) + "\"" : std::string("NULL")) +
                 ", " + lengthText(inLength) + ", " + trace::variable("out", out) + ", " + trace::decimal(outCapacity) +
                 ", &" + trace::variable("len", outLength) + ", " + driverCompletionName(completion) + ");");
    }
    installConnection(proxy, in, inLength);
    const SQLRETURN rc = proxy.driverConnect(window, in, inLength, out, outCapacity, outLength, completion);
    if (trace) {
      // The output is traced only after the call, when the back end has filled it; passwords in
      // the completed string are masked like those in the input.
      trace.output("out", maskedOutput(out, outCapacity));
      trace.output("len", smallIntPointerText(outLength));
      trace.exit(rc);
    }
    return rc;
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC handle, SQLHWND window, SQLWCHAR* in, SQLSMALLINT inLength,
                                                    SQLWCHAR* out, SQLSMALLINT outCapacity, SQLSMALLINT* outLength,
                                                    SQLUSMALLINT completion) {
  return dispatch(fromHandle<ConnectionProxy>(handle), [&](ConnectionProxy& proxy) -> SQLRETURN {
    const CallTrace trace = traceOf(proxy);
    const WideCopy input(in, inLength);

    // The back end writes UTF-8 into a staging buffer of the client's capacity; it is converted
    // into the client's UTF-16 buffer afterwards.
    std::vector<SQLCHAR> staging(outCapacity > 0 ? static_cast<std::size_t>(outCapacity) + 1 : 0, 0);
    SQLCHAR* stagingBuffer = staging.empty() ? nullptr : staging.data();
    SQLSMALLINT localLength = 0;
    // The back end never writes the client's outLength directly: it writes localLength, which is
    // converted below. A local length is passed whenever there is a buffer to convert or a client
    // length to report, and null only when neither exists.
    SQLSMALLINT* lengthArgument = (stagingBuffer != nullptr || outLength != nullptr) ? &localLength : nullptr;

    if (trace) {
      trace.enter();
      trace.line("SQLTCHAR " + trace::variable("out", stagingBuffer) + "[" + trace::decimal(outCapacity) + "];");
      trace.line("SQLSMALLINT " + trace::variable("len", lengthArgument) + " = " + smallIntPointerText(lengthArgument) +
                 ";");
      const std::string masked = input.text ? maskPasswords(input.bytes(), input.length) : std::string();
      trace.line("rc = SQLDriverConnectW(" + trace::handle(HandleKind::Dbc, &proxy) + ", " + trace::hex(window) +
                 ", (SQLTCHAR *) _T(\"" + masked + "\"), " + lengthText(input.length) + ", " +
                 trace::variable("out", stagingBuffer) + ", " + trace::decimal(outCapacity) + ", &" +
                 trace::variable("len", lengthArgument) + ", " + driverCompletionName(completion) + ");");
    }

    installConnection(proxy, input.bytes(), input.length);
    proxy.setWideApi(true);
    SQLRETURN rc = proxy.driverConnect(window, input.bytes(), input.length, stagingBuffer, outCapacity, lengthArgument,
                                       completion);

    // On SQL_ERROR the staged output is not trusted and the client's buffer and length are left
    // untouched.
    if (rc != SQL_ERROR && lengthArgument != nullptr) {
      // A negative reported length is treated as zero.
      std::size_t reported = localLength > 0 ? static_cast<std::size_t>(localLength) : 0;
      const std::size_t capacity = outCapacity > 0 ? static_cast<std::size_t>(outCapacity) : 0;
      bool cut = false;
      if (out != nullptr && capacity > 0) {
        const std::size_t bytes = std::min(reported, capacity);
        auto* target = reinterpret_cast<char16_t*>(out);
        // No more than the staged bytes that fit the client's capacity are converted, and
        // narrowToWide writes at most capacity UTF-16 units, returning how many it wrote.
        const std::size_t units = narrowToWide(reinterpret_cast<const char*>(stagingBuffer),
                                               static_cast<std::ptrdiff_t>(bytes), target, capacity);
        // When the whole text fit, the length reported to the client becomes its UTF-16 unit
        // count; for example, 10 bytes holding one two-byte "é" become 9 units. A longer text
        // keeps the back end's byte count.
        if (reported <= capacity) reported = units;
        // With capacity 5 and reported 7, the last unit, target[4], is zeroed and the text counts
        // as cut.
        if (reported >= capacity) {
          // A cut text still ends inside the client's buffer, so the client never reads past it.
          target[capacity - 1] = 0;
          cut = true;
        }
      }
      // The 01004 truncation diagnostic is posted only over plain success. A call that already
      // returned SQL_SUCCESS_WITH_INFO keeps its status unchanged.
      if (cut && rc == SQL_SUCCESS) {
        proxy.getDiagnosticHeader().postDiagnostic("01004", 0, "", -1, -1);
        rc = SQL_SUCCESS_WITH_INFO;
      }
      // The length is clamped to 32767, the largest SQLSMALLINT, so a large byte count cannot wrap
      // negative.
      if (outLength != nullptr) *outLength = static_cast<SQLSMALLINT>(std::min<std::size_t>(reported, 32767));
    }

    if (trace) {
      // The trace shows the staged UTF-8 text and the back end's own length, not the converted
      // length given to the client.
      trace.output("out", maskedOutput(stagingBuffer, outCapacity));
      trace.output("len", trace::decimal(localLength));
      trace.exit(rc);
    }
    return rc;
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC handle) {
  return dispatch(fromHandle<ConnectionProxy>(handle), [&](ConnectionProxy& proxy) -> SQLRETURN {
    const CallTrace trace = traceOf(proxy);
    if (trace) {
      trace.enter();
      trace.line("rc = SQLDisconnect(" + trace::handle(HandleKind::Dbc, &proxy) + ");");
    }
    const SQLRETURN rc = proxy.disconnect();
    trace.exit(rc);
    return rc;
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLEndTran(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT completionType) {
  switch (handleType) {
    case SQL_HANDLE_ENV:
      // Environment handles are not listed in ConnectionHandles, so this path checks the handle
      // with fromHandle alone.
      return dispatch(fromHandle<Environment>(handle), [&](Environment& environment) -> SQLRETURN {
        const CallTrace trace = traceOf(environment);
        if (trace) {
          trace.enter();
          trace.line("rc = SQLEndTran(" + handleTypeName(handleType) + ", " +
                     trace::handle(HandleKind::Env, &environment) + ", " + completionTypeName(completionType) + ");");
        }
        const SQLRETURN rc = endTranOnEnvironment(environment, completionType);
        trace.exit(rc);
        return rc;
      });
    case SQL_HANDLE_DBC: {
      // The Driver Manager's walk of an environment's connections calls this on a connection that
      // another thread may be freeing (ConnectionHandles.h). unixODBC clears its copy of our handle
      // before it marks its connection disconnected, so the walk can also hand us null there: no
      // connection, no transaction to end.
      if (handle == nullptr) return SQL_SUCCESS;
      // The hold lasts until held is destroyed at the end of this case. Until then
      // ConnectionHandles::remove on another thread waits, so the proxy cannot be deleted during
      // the call.
      const ConnectionHandles::Hold held = ConnectionHandles::hold(handle);
      if (held.freed()) return SQL_SUCCESS;
      return dispatch(ConnectionHandles::target(held, handle), [&](ConnectionProxy& proxy) -> SQLRETURN {
        // A connection not yet connected at a freed address is answering a late walk call meant
        // for its predecessor, which has no transaction left to end.
        if (held.reused() && !proxy.hasConnection()) return SQL_SUCCESS;
        const CallTrace trace = traceOf(proxy);
        if (trace) {
          trace.enter();
          trace.line("rc = SQLEndTran(" + handleTypeName(handleType) + ", " + trace::handle(HandleKind::Dbc, &proxy) +
                     ", " + completionTypeName(completionType) + ");");
        }
        const SQLRETURN rc = proxy.endTran(completionType);
        trace.exit(rc);
        return rc;
      });
    }
    // Any handle type other than SQL_HANDLE_ENV or SQL_HANDLE_DBC ends up here.
    default:
      // Transactions end on an environment or a connection only; nothing was done.
      return SQL_ERROR;
  }
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLTransact(SQLHENV environmentHandle, SQLHDBC connectionHandle,
                                              SQLUSMALLINT completionType) {
  // The unsigned completion type is narrowed once, so both paths pass the same value that
  // SQLEndTran would receive.
  const auto completion = static_cast<SQLSMALLINT>(completionType);
  // Shared by both paths; the traced call line shows both handles, even when one of them is null.
  auto callLine = [&]() {
    return "rc = SQLTransact(" + trace::handle(HandleKind::Env, environmentHandle) + ", " +
           trace::handle(HandleKind::Dbc, connectionHandle) + ", " + completionTypeName(completion) + ");";
  };
  // When an environment handle is given, it wins and the connection handle is ignored.
  if (environmentHandle != nullptr) {
    return dispatch(fromHandle<Environment>(environmentHandle), [&](Environment& environment) -> SQLRETURN {
      const CallTrace trace = traceOf(environment);
      if (trace) {
        trace.enter();
        trace.line(callLine());
      }
      const SQLRETURN rc = endTranOnEnvironment(environment, completion);
      trace.exit(rc);
      return rc;
    });
  }
  // Without either handle: the Driver Manager's environment walk after it cleared a connection it
  // is freeing (as for SQLEndTran); there is no transaction to end.
  if (connectionHandle == nullptr) return SQL_SUCCESS;
  // Same registry hold as SQLEndTran's connection path, with the same outcome for freed and reused
  // handles.
  const ConnectionHandles::Hold held = ConnectionHandles::hold(connectionHandle);
  if (held.freed()) return SQL_SUCCESS;
  return dispatch(ConnectionHandles::target(held, connectionHandle), [&](ConnectionProxy& proxy) -> SQLRETURN {
    if (held.reused() && !proxy.hasConnection()) return SQL_SUCCESS;
    const CallTrace trace = traceOf(proxy);
    if (trace) {
      trace.enter();
      trace.line(callLine());
    }
    // Forwarded exactly like SQLEndTran on a connection handle, using the narrowed completion
    // type.
    const SQLRETURN rc = proxy.endTran(completion);
    trace.exit(rc);
    return rc;
  });
}

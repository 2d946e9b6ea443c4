// Allocating and freeing handles. Each handle is handed out as a pointer to the base class of its
// object (Environment, ConnectionProxy, Statement, Descriptor), so every later call casts it back
// to exactly that type. Each new object stays owned here until every step that can fail has run;
// only then is it released into the client's handle.
#include <memory>

#include "framework/trace/CallTrace.h"
#include "api/ConnectionHandles.h"
#include "api/Dispatch.h"
#include "driver/BackEnds.h"
#include "framework/handles/ConnectionProxy.h"
#include "framework/descriptors/Descriptor.h"
#include "framework/handles/Environment.h"
#include "framework/handles/Statement.h"
#include "framework/trace/TraceValueNames.h"

namespace tarnwell {
namespace {

using trace::HandleKind;

// A null output pointer answers SQL_ERROR before anything is created, since there is no handle to
// post a record on and no place to put a new one. The new environment traces its own creation
// because the trace stream is the environment's own and exists only once the environment does.
SQLRETURN allocEnvironment(SQLHANDLE* output, bool viaAllocHandle) {
  if (output == nullptr) return SQL_ERROR;
  // No handle exists yet to post on: a failed allocation answers SQL_ERROR without a record.
  return dispatchUnbound([&]() -> SQLRETURN {
    // Held by the unique_ptr until the last trace line is written: if tracing throws, the
    // environment is destroyed on unwind and dispatchUnbound answers SQL_ERROR, so the client
    // never gets a handle to an object whose creation failed halfway.
    std::unique_ptr<Environment> environment = createDriverEnvironment();
    if (CallTrace trace = traceOf(*environment)) {
      const std::string handle = trace::handle(HandleKind::Env, environment.get());
      trace.enter();
      trace.line("SQLRETURN rc = SQL_SUCCESS;");
      trace.line("SQLHANDLE " + handle + ";");
      if (viaAllocHandle) {
        trace.line("rc = SQLAllocHandle(" + handleTypeName(SQL_HANDLE_ENV) + ", NULL, &" + handle + ");");
      } else {
        trace.line("rc = SQLAllocEnv( &" + handle + ");");
      }
      trace.output("*oh", trace::hex(environment.get()));
      trace.result(SQL_SUCCESS);
    }
    *output = environment.release();
    return SQL_SUCCESS;
  });
}

// The declaration and call-line text of the client's output variable: its content before the call.
std::string outputVariable(std::string_view base, const SQLHANDLE* output) {
  // The variable's text is built from what the client's output variable holds before the call; a
  // null output pointer is traced with a null handle.
  return trace::variable(base, output != nullptr ? *output : nullptr);
}

SQLRETURN allocConnection(SQLHANDLE input, SQLHANDLE* output, bool viaAllocHandle) {
  Environment* environment = fromHandle<Environment>(input);
  // The client's output is set to SQL_NULL_HANDLE so it does not keep whatever it held before this
  // failed call.
  if (environment == nullptr) {
    if (output != nullptr) *output = SQL_NULL_HANDLE;
    return SQL_INVALID_HANDLE;
  }
  return dispatch(environment, [&](Environment& env) -> SQLRETURN {
    const CallTrace trace = traceOf(env);
    if (trace) {
      const std::string variable = outputVariable("dbc", output);
      trace.enter();
      if (output != nullptr) trace.line("SQLHANDLE " + variable + ";");
      const std::string target = output != nullptr ? "&" + variable : "NULL";
      if (viaAllocHandle) {
        trace.line("rc = SQLAllocHandle(" + handleTypeName(SQL_HANDLE_DBC) + ", " +
                   trace::handle(HandleKind::Env, &env) + ", " + target + ");");
      } else {
        trace.line("rc = SQLAllocConnect(" + trace::handle(HandleKind::Env, &env) + ", " + target + ");");
      }
    }
    // dispatch has already cleared the environment's records, so this HY009 is the only record the
    // client can read after the call.
    if (output == nullptr) {
      env.getDiagnosticHeader().postDiagnostic("HY009", 0, "", -1, -1);
      trace.result(SQL_ERROR);
      return SQL_ERROR;
    }
    // The proxy stays owned here while its trace lines are written and while it is added to
    // ConnectionHandles; the client's handle receives it only after both have run.
    auto proxy = std::make_unique<ConnectionProxy>(&env);
    if (trace) {
      trace.output("*oh", trace::hex(proxy.get()));
      trace.result(SQL_SUCCESS);
    }
    ConnectionHandles::add(proxy.get());
    *output = proxy.release();
    return SQL_SUCCESS;
  });
}

// Chooses which of the connection's factory calls runs and which of the two allocation forms is
// traced.
enum class ChildKind { Statement, Descriptor };

SQLRETURN allocChild(SQLHANDLE input, SQLHANDLE* output, ChildKind kind, bool viaAllocHandle) {
  auto* proxy = fromHandle<ConnectionProxy>(input);
  if (proxy == nullptr) {
    if (output != nullptr) *output = SQL_NULL_HANDLE;
    // The same as for a null environment: the output never keeps stale content.
    return SQL_INVALID_HANDLE;
  }
  return dispatch(proxy, [&](ConnectionProxy& connection) -> SQLRETURN {
    const CallTrace trace = traceOf(connection);
    if (trace) {
      const std::string dbc = trace::handle(HandleKind::Dbc, &connection);
      trace.enter();
      if (kind == ChildKind::Descriptor) {
        trace.line("rc = SQLAllocHandle(" + handleTypeName(SQL_HANDLE_DESC) + ", " + dbc + ", oh" + trace::hex(output) +
                   ");");
      } else {
        const std::string variable = outputVariable("stmt", output);
        if (output != nullptr) trace.line("SQLHANDLE " + variable + ";");
        const std::string target = output != nullptr ? "&" + variable : "NULL";
        if (viaAllocHandle) {
          trace.line("rc = SQLAllocHandle(" + handleTypeName(SQL_HANDLE_STMT) + ", " + dbc + ", " + target + ");");
        } else {
          trace.line("rc = SQLAllocStmt(" + dbc + ", " + target + ");");
        }
      }
    }
    if (output == nullptr) {
      connection.getDiagnosticHeader().postDiagnostic("HY009", 0, "", -1, -1);
      trace.result(SQL_ERROR);
      return SQL_ERROR;
    }
    std::unique_ptr<Statement> statement;
    std::unique_ptr<Descriptor> descriptor;
    // Only one of the two owners is filled; the other stays null and releases nothing.
    if (kind == ChildKind::Statement) {
      statement = connection.createStatement();
    } else {
      descriptor = connection.createDescriptor();
    }
    const void* child = kind == ChildKind::Statement ? static_cast<const void*>(statement.get()) : descriptor.get();
    SQLRETURN rc = SQL_SUCCESS;
    // A connection that said why it made no child keeps its own reason.
    SQLCHAR givenState[6] = {};
    // dispatch cleared the connection's records first, so any record found here was posted by this
    // call's createStatement or createDescriptor. SQL_NO_DATA means no reason was given, and only
    // then is the generic HY000 posted.
    if (child == nullptr && connection.getDiagRec(1, givenState, nullptr, nullptr, 0, nullptr) == SQL_NO_DATA) {
      connection.getDiagnosticHeader().postDiagnostic("HY000", 0,
                                                      kind == ChildKind::Statement
                                                          ? "Can't create a statement before connection is made"
                                                          : "Can't create a descriptor before connection is made",
                                                      -1, -1);
    }
    if (child == nullptr) rc = SQL_ERROR;
    if (trace) {
      trace.output("*oh", trace::hex(child));
      trace.result(rc);
    }
    *output = kind == ChildKind::Statement ? static_cast<SQLHANDLE>(statement.release()) : descriptor.release();
    return rc;
  });
}

SQLRETURN freeEnvironment(SQLHANDLE handle, bool viaFreeHandle) {
  // The environment is deleted inside the barrier; no result line follows, because the stream that
  // would take it is gone.
  return dispatch(fromHandle<Environment>(handle), [&](Environment& env) -> SQLRETURN {
    if (const CallTrace trace = traceOf(env)) {
      const std::string text = trace::handle(HandleKind::Env, &env);
      trace.enter();
      trace.line(viaFreeHandle ? "rc = SQLFreeHandle(" + handleTypeName(SQL_HANDLE_ENV) + ", " + text + ");"
                               : "rc = SQLFreeEnv(" + text + ");");
    }
    // The trace stream belongs to the environment: no line can follow its deletion.
    delete &env;
    return SQL_SUCCESS;
  });
}

SQLRETURN freeConnection(SQLHANDLE handle, bool viaFreeHandle) {
  // Once no other thread's call holds it (ConnectionHandles.h), and before anything of it is touched.
  ConnectionHandles::remove(handle);
  return dispatch(fromHandle<ConnectionProxy>(handle), [&](ConnectionProxy& proxy) -> SQLRETURN {
    if (const CallTrace trace = traceOf(proxy)) {
      const std::string text = trace::handle(HandleKind::Dbc, &proxy);
      trace.enter();
      trace.line(viaFreeHandle ? "rc = SQLFreeHandle(" + handleTypeName(SQL_HANDLE_DBC) + ", " + text + ");"
                               : "rc = SQLFreeConnect(" + text + ");");
    }
    // Read before the delete: the result line goes to the environment's trace, which outlives the
    // connection.
    Environment* environment = proxy.getEnvironment();
    delete &proxy;
    traceResultAfterFree(environment, SQL_SUCCESS);
    return SQL_SUCCESS;
  });
}

SQLRETURN freeStatement(SQLHANDLE handle) {
  return dispatch(fromHandle<Statement>(handle), [&](Statement& statement) -> SQLRETURN {
    if (const CallTrace trace = traceOf(statement)) {
      trace.enter();
      trace.line("rc = SQLFreeHandle(" + handleTypeName(SQL_HANDLE_STMT) + ", " +
                 trace::handle(HandleKind::Stmt, &statement) + ");");
    }
    Environment* environment = statement.getEnvironment();
    (void)statement.freeStmt(SQL_DROP);
    delete &statement;
    traceResultAfterFree(environment, SQL_SUCCESS);
    return SQL_SUCCESS;
  });
}

SQLRETURN freeDescriptor(SQLHANDLE handle) {
  return dispatch(fromHandle<Descriptor>(handle), [&](Descriptor& descriptor) -> SQLRETURN {
    if (const CallTrace trace = traceOf(descriptor)) {
      trace.enter();
      trace.line("rc = SQLFreeHandle(" + handleTypeName(SQL_HANDLE_DESC) + ", " +
                 trace::handle(HandleKind::Desc, &descriptor) + ");");
    }
    // The descriptor's trace target is taken before the delete so that the result line can still
    // be written afterwards.
    TraceTarget* target = descriptor.getTraceTarget();
    delete &descriptor;
    traceResultAfterFree(target, SQL_SUCCESS);
    return SQL_SUCCESS;
  });
}

}  // namespace
}  // namespace tarnwell

using namespace tarnwell;

TARNWELL_EXPORT SQLRETURN SQL_API SQLAllocEnv(SQLHENV* output) { return allocEnvironment(output, false); }

TARNWELL_EXPORT SQLRETURN SQL_API SQLAllocConnect(SQLHENV environment, SQLHDBC* output) {
  return allocConnection(environment, output, false);
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLAllocStmt(SQLHDBC connection, SQLHSTMT* output) {
  return allocChild(connection, output, ChildKind::Statement, false);
}

// Dispatches on the handle type; for SQL_HANDLE_ENV the input handle is not read.
TARNWELL_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT handleType, SQLHANDLE input, SQLHANDLE* output) {
  switch (handleType) {
    case SQL_HANDLE_ENV: return allocEnvironment(output, true);
    case SQL_HANDLE_DBC: return allocConnection(input, output, true);
    case SQL_HANDLE_STMT: return allocChild(input, output, ChildKind::Statement, true);
    case SQL_HANDLE_DESC: return allocChild(input, output, ChildKind::Descriptor, true);
    default:
      // Nothing was allocated, so the call must not look successful.
      return SQL_ERROR;
  }
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLFreeEnv(SQLHENV environment) { return freeEnvironment(environment, false); }

TARNWELL_EXPORT SQLRETURN SQL_API SQLFreeConnect(SQLHDBC connection) { return freeConnection(connection, false); }

TARNWELL_EXPORT SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT handleType, SQLHANDLE handle) {
  switch (handleType) {
    case SQL_HANDLE_ENV: return freeEnvironment(handle, true);
    case SQL_HANDLE_DBC: return freeConnection(handle, true);
    case SQL_HANDLE_STMT: return freeStatement(handle);
    case SQL_HANDLE_DESC: return freeDescriptor(handle);
    default:
      // An unknown type says nothing about what the pointer is: free nothing.
      return SQL_ERROR;
  }
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option) {
  // Only an SQL_DROP that succeeds deletes the statement. Any other option, or a drop that failed,
  // keeps it alive, and its result is traced through the environment.
  return dispatch(fromHandle<Statement>(handle), [&](Statement& statement) -> SQLRETURN {
    if (const CallTrace trace = traceOf(statement)) {
      trace.enter();
      trace.line("rc = SQLFreeStmt(" + trace::handle(trace::HandleKind::Stmt, &statement) + ", " +
                 freeStmtOptionName(option) + ");");
    }
    Environment* environment = statement.getEnvironment();
    const SQLRETURN rc = statement.freeStmt(option);
    if (option == SQL_DROP && succeeded(rc)) {
      delete &statement;
      traceResultAfterFree(environment, rc);
      return rc;
    }
    CallTrace(environment).result(rc);
    return rc;
  });
}

TARNWELL_EXPORT SQLRETURN SQL_API SQLCopyDesc(SQLHDESC source, SQLHDESC target) {
  // dispatch runs on the target descriptor, so the clearing of earlier records and any new record
  // both land on the target. The source is only cast here, with no check in this function.
  return dispatch(fromHandle<Descriptor>(target), [&](Descriptor& descriptor) -> SQLRETURN {
    const CallTrace trace = traceOf(descriptor);
    if (trace) {
      trace.enter();
      trace.line("rc = SQLCopyDesc( src" + trace::hex(source) + ", dest" + trace::hex(&descriptor) + ");");
    }
    const SQLRETURN rc = descriptor.copyDesc(fromHandle<Descriptor>(source));
    trace.result(rc);
    return rc;
  });
}

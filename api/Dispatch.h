#pragma once
// The one road from an exported ODBC function into the object behind its handle.
//
// Every export body runs inside `dispatch`, which is the driver's only exception barrier at the C
// boundary: a C++ exception must never unwind into the Driver Manager. A failed allocation becomes
// "HY001", anything else "HY000", posted on the handle's own diagnostics with an empty message (the
// client then reads the standard text), and the call answers SQL_ERROR.
//
// The object type needs `getDiagnosticHeader()` (returning the header by pointer or reference), a
// `clearDiagnostics()` that may not throw, and a way to its environment's trace (`traceTargetOf`
// below); the header's class must be complete where the template is instantiated.
#include <concepts>
#include <exception>
#include <new>
#include <type_traits>
#include <utility>

#include "framework/handles/Environment.h"
#include "framework/trace/CallTrace.h"
#include "framework/Odbc.h"

namespace tarnwell {

// The trace a handle object writes to: its environment's.
inline TraceTarget* traceTargetOf(Environment& environment) noexcept { return &environment; }
template <class Object>
requires requires(Object& object) { object.getEnvironment(); }
TraceTarget* traceTargetOf(Object& object) noexcept { return object.getEnvironment(); }

template <class Object>
requires(!requires(Object & object) { object.getEnvironment(); }) && requires(Object& object) {
  { object.getTraceTarget() } -> std::convertible_to<TraceTarget*>;
}
TraceTarget* traceTargetOf(Object& object) noexcept { return object.getTraceTarget(); }

// The trace frame of a handle object: on only when its environment traces. An object that keeps the
// switch itself answers without a walk to its environment (the per-cell calls).
template <class Object>
[[nodiscard]] CallTrace traceOf(Object& object) noexcept {
  if constexpr (requires(const Object& o) {
                  { o.isTracing() }
                  noexcept;
                }) {
    if (!object.isTracing()) return CallTrace();
  }
  return CallTrace(traceTargetOf(object));
}

namespace detail {

// The handle object's diagnostics, whether its class hands them out by pointer or by reference.
template <class Object>
[[nodiscard]] auto* headerOf(Object& object) {
  auto&& header = object.getDiagnosticHeader();
  if constexpr (std::is_pointer_v<std::remove_reference_t<decltype(header)>>) {
    return header;
  } else {
    return &header;
  }
}

// How an escaping exception is told in the trace of most calls.
struct TraceException {
  template <class Object>
  void operator()(Object& object, const char* what) const {
    if (CallTrace trace = traceOf(object)) trace.exception(what);
  }
};

// Tells the failure through `report` and gives the object the barrier's record. Neither may throw
// out of here: posting that runs out of memory still leaves the return code to tell the client.
template <class Object, class Report>
[[nodiscard]] SQLRETURN barrierFailure(Object& object, const char* sqlState, const char* what,
                                       Report& report) noexcept {
  try {
    report(object, what != nullptr ? what : "");
  } catch (...) {}
  try {
    if (auto* header = headerOf(object)) header->postDiagnostic(sqlState, 0, "", -1, -1);
  } catch (...) {}
  return SQL_ERROR;
}

}  // namespace detail

// The barrier itself: runs `operation()`; an escaping exception goes to `onFailure(sqlState, what)`.
template <class Operation, class OnFailure>
[[nodiscard]] SQLRETURN barrier(Operation&& operation, OnFailure&& onFailure) noexcept {
  try {
    return std::forward<Operation>(operation)();
  } catch (const std::bad_alloc& error) {
    return onFailure("HY001", error.what());
  } catch (const std::exception& error) {
    return onFailure("HY000", error.what());
  } catch (...) {
    return onFailure("HY000", "unknown exception");
  }
}

// `dispatch` for the calls that leave the records of earlier calls in place: the ones that read
// them (SQLGetDiagRec, SQLGetDiagField, SQLError), SQLCancel, which another thread may call while
// the statement runs (the operation clears them itself when nothing runs), and SQLGetCursorName,
// which has never cleared them.
template <class Object, class Operation, class Report = detail::TraceException>
[[nodiscard]] SQLRETURN dispatchKeepingDiagnostics(Object* object, Operation&& operation, Report report = {}) noexcept {
  if (object == nullptr) return SQL_INVALID_HANDLE;
  return barrier([&]() -> SQLRETURN { return std::forward<Operation>(operation)(*object); },
                 [&](const char* sqlState, const char* what) noexcept {
                   return detail::barrierFailure(*object, sqlState, what, report);
                 });
}

// Runs `operation(*object)` behind the barrier, with the records of earlier calls on the handle
// cleared first: a client reads, after any call, only what that call posted. An escaping exception
// becomes the object's record after `report(object, what)` has told it (by default in the trace).
// A null handle answers SQL_INVALID_HANDLE without calling anything (the Driver Manager filters
// these, a direct caller may not).
template <class Object, class Operation, class Report = detail::TraceException>
[[nodiscard]] SQLRETURN dispatch(Object* object, Operation&& operation, Report report = {}) noexcept {
  static_assert(noexcept(object->clearDiagnostics()), "the clear runs outside the barrier");
  if (object == nullptr) return SQL_INVALID_HANDLE;
  object->clearDiagnostics();
  return dispatchKeepingDiagnostics(object, std::forward<Operation>(operation), std::move(report));
}

// For the one call that has no handle object yet (creating an environment): a failure can only
// be told through the return code.
template <class Operation>
[[nodiscard]] SQLRETURN dispatchUnbound(Operation&& operation) noexcept {
  return barrier(std::forward<Operation>(operation),
                 [](const char*, const char*) noexcept -> SQLRETURN { return SQL_ERROR; });
}

// The last line of a call whose handle object is gone: the barrier must not post on it, so a
// failure to write the line is dropped here.
inline void traceResultAfterFree(TraceTarget* target, SQLRETURN rc) noexcept {
  try {
    CallTrace(target).result(rc);
  } catch (...) {}
}

// The handle as the object type it was created as. Handles are always handed out as a pointer to
// the base class named here, so the cast back is exact.
template <class Object>
[[nodiscard]] Object* fromHandle(SQLHANDLE handle) noexcept {
  return static_cast<Object*>(handle);
}

}  // namespace tarnwell

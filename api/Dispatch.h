#pragma once
// The one road from an exported ODBC function into the object behind its handle.
//
// Every export body runs inside `dispatch`, which is the driver's only exception barrier at the C
// boundary: a C++ exception must never unwind into the Driver Manager. A failed allocation becomes
// "HY001", anything else "HY000", posted on the handle's own diagnostics with an empty message (the
// client then reads the standard text), and the call answers SQL_ERROR.
//
// The object type needs `getDiagnosticHeader()` (returning the header by pointer or reference) and a
// way to its environment for the trace (`environmentOf` below); the header's class must be complete
// where the template is instantiated.
#include <exception>
#include <new>
#include <type_traits>
#include <utility>

#include "api/CallTrace.h"
#include "framework/Odbc.h"

namespace tarnwell {

class Environment;

// The environment whose trace a handle object writes to.
inline Environment* environmentOf(Environment& environment) noexcept { return &environment; }
template <class Object>
  requires requires(Object& object) { object.getEnvironment(); }
Environment* environmentOf(Object& object) noexcept {
  return object.getEnvironment();
}

template <class Object>
  requires(!requires(Object& object) { object.getEnvironment(); }) &&
          requires(Object& object) { object.getConnection()->getEnvironment(); }
Environment* environmentOf(Object& object) noexcept {
  auto* connection = object.getConnection();
  return connection != nullptr ? connection->getEnvironment() : nullptr;
}

// The trace frame of a handle object: on only when its environment traces. An object that keeps the
// switch itself answers without a walk to its environment (the per-cell calls).
template <class Object>
[[nodiscard]] CallTrace traceOf(Object& object) noexcept {
  if constexpr (requires(const Object& o) {
                  { o.isTracing() } noexcept;
                }) {
    if (!object.isTracing()) return CallTrace();
  }
  return CallTrace(environmentOf(object));
}

namespace detail {

template <class Object>
void postBarrierRecord(Object& object, const char* sqlState) noexcept {
  try {
    auto&& header = object.getDiagnosticHeader();
    if constexpr (std::is_pointer_v<std::remove_reference_t<decltype(header)>>) {
      if (header != nullptr) header->postDiagnostic(sqlState, 0, "", -1, -1);
    } else {
      header.postDiagnostic(sqlState, 0, "", -1, -1);
    }
  } catch (...) {
    // Posting itself ran out of memory: the return code still tells the client the call failed.
  }
}

template <class Object>
[[nodiscard]] SQLRETURN barrierFailure(Object& object, const char* sqlState, const char* what) noexcept {
  try {
    if (CallTrace trace = traceOf(object)) trace.exception(what != nullptr ? what : "");
  } catch (...) {
  }
  postBarrierRecord(object, sqlState);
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

// Runs `operation(*object)` behind the barrier, posting a failure on the object's diagnostics.
// A null handle answers SQL_INVALID_HANDLE without calling anything (the Driver Manager filters
// these, a direct caller may not).
template <class Object, class Operation>
[[nodiscard]] SQLRETURN dispatch(Object* object, Operation&& operation) noexcept {
  if (object == nullptr) return SQL_INVALID_HANDLE;
  return barrier([&]() -> SQLRETURN { return std::forward<Operation>(operation)(*object); },
                 [&](const char* sqlState, const char* what) noexcept {
                   return detail::barrierFailure(*object, sqlState, what);
                 });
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
inline void traceResultAfterFree(Environment* environment, SQLRETURN rc) noexcept {
  try {
    CallTrace(environment).result(rc);
  } catch (...) {
  }
}

// The handle as the object type it was created as. Handles are always handed out as a pointer to
// the base class named here, so the cast back is exact.
template <class Object>
[[nodiscard]] Object* fromHandle(SQLHANDLE handle) noexcept {
  return static_cast<Object*>(handle);
}

}  // namespace tarnwell

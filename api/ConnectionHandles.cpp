#include "api/ConnectionHandles.h"

#include "api/Dispatch.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <unordered_map>

namespace tarnwell {

namespace {

struct Entry {
  int holds = 0;
  bool freeing = false;
  bool reused = false;
};

// The Driver Manager names a freed connection only until it makes that connection again: the last
// few freed are enough to remember.
constexpr std::size_t kRememberedFreed = 256;

struct Registry {
  std::mutex mutex;
  std::condition_variable released;
  std::unordered_map<const void*, Entry> handles;
  std::array<const void*, kRememberedFreed> freed{};
  std::size_t nextFreed = 0;
};

// Built on first use and never destroyed: a call may come while the process exits.
Registry& registry() {
  static Registry* const instance = new Registry();
  return *instance;
}

}  // namespace

ConnectionHandles::Hold::~Hold() {
  if (proxy_ == nullptr) return;
  Registry& r = registry();
  const std::lock_guard<std::mutex> guard(r.mutex);
  const auto found = r.handles.find(proxy_);
  if (found != r.handles.end() && --found->second.holds == 0) r.released.notify_all();
}

void ConnectionHandles::add(ConnectionProxy* proxy) {
  Registry& r = registry();
  const std::lock_guard<std::mutex> guard(r.mutex);
  const auto freed = std::find(r.freed.begin(), r.freed.end(), static_cast<const void*>(proxy));
  r.handles[proxy] = Entry{.reused = freed != r.freed.end()};
  // The address is a live connection's again.
  std::replace(freed, r.freed.end(), static_cast<const void*>(proxy), static_cast<const void*>(nullptr));
}

void ConnectionHandles::remove(SQLHANDLE handle) noexcept {
  if (handle == nullptr) return;
  Registry& r = registry();
  std::unique_lock<std::mutex> lock(r.mutex);
  const auto found = r.handles.find(handle);
  if (found == r.handles.end()) return;
  found->second.freeing = true;
  r.released.wait(lock, [&] { return found->second.holds == 0; });
  r.handles.erase(found);
  r.freed[r.nextFreed] = handle;
  r.nextFreed = (r.nextFreed + 1) % kRememberedFreed;
}

ConnectionHandles::Hold ConnectionHandles::hold(SQLHANDLE handle) noexcept {
  if (handle == nullptr) return Hold(nullptr, false);
  Registry& r = registry();
  const std::lock_guard<std::mutex> guard(r.mutex);
  const auto found = r.handles.find(handle);
  if (found == r.handles.end())
    return Hold(nullptr, std::find(r.freed.begin(), r.freed.end(), handle) != r.freed.end());
  // Being freed: its transaction is ended with it.
  if (found->second.freeing) return Hold(nullptr, true);
  ++found->second.holds;
  return Hold(static_cast<ConnectionProxy*>(const_cast<void*>(found->first)), false, found->second.reused);
}

ConnectionProxy* ConnectionHandles::target(const Hold& held, SQLHANDLE handle) noexcept {
  return held.get() != nullptr ? held.get() : fromHandle<ConnectionProxy>(handle);
}

}  // namespace tarnwell

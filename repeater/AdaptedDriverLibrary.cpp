#include "repeater/AdaptedDriverLibrary.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>

#include "framework/settings/InstallerConfig.h"

namespace tarnwell {

namespace {

thread_local int openingDepth = 0;

// The start of the module that holds `address`, or null.
const void* moduleBaseOf(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

// Held around dlopen and around reading the link map it wrote. The loader orders the two with a lock
// of its own, unseen by ThreadSanitizer, which then takes a library another thread has just loaded for
// a race; connections load their driver seldom enough for one more lock.
std::mutex& loaderLock() {
  static std::mutex lock;
  return lock;
}

// The start of a loaded library: its dynamic section always lies inside it.
const void* moduleBaseOfHandle(void* handle) {
  struct link_map* map = nullptr;
  const std::lock_guard<std::mutex> guard(loaderLock());
  if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  return moduleBaseOf(map->l_ld);
}

bool isPath(std::string_view value) { return value.find('/') != std::string_view::npos; }

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

std::string directoryOf(const char* file) {
  if (file == nullptr) return {};
  const std::string_view path(file);
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

void* symbolInside(void* handle, const void* base, const char* name) {
  void* address = handle != nullptr ? dlsym(handle, name) : nullptr;
  if (address != nullptr && (base == nullptr || moduleBaseOf(address) != base)) return nullptr;
  return address;
}

void bindEntries(void* handle, AdaptedDriverFunctions& functions, bool connectEntries) {
  const void* base = moduleBaseOfHandle(handle);
  for (const AdaptedDriverEntry& entry : kAdaptedDriverEntries) {
    bool isConnectEntry = false;
    for (const char* name : kAdaptedDriverConnectEntries)
      isConnectEntry = isConnectEntry || std::strcmp(name, entry.name) == 0;
    if (isConnectEntry != connectEntries) continue;
    entry.set(functions, symbolInside(handle, base, entry.name));
  }
}

}  // namespace

void* ownSymbol(void* handle, const char* name) { return symbolInside(handle, moduleBaseOfHandle(handle), name); }

std::string driverLibraryOf(const std::string& driverValue) {
  if (driverValue.empty() || isPath(driverValue)) return driverValue;
  ConfigModeGuard mode(ODBC_BOTH_DSN);
  for (const char* key : {"Driver64", "Driver"}) {
    if (auto library = readProfileString(driverValue, key, kOdbcInstIniFile); library && !library->empty())
      return *library;
  }
  return driverValue;
}

std::string unixOdbcDriverDirectory() {
  // The installer library is the one this process's Driver Manager uses; its drivers sit beside it.
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&SQLGetPrivateProfileString), &info) != 0) {
    const std::string beside = directoryOf(info.dli_fname) + "/odbc";
    if (isDirectory(beside)) return beside;
  }
  return TARNWELL_UNIXODBC_DRIVER_DIR;
}

std::vector<std::string> libraryCandidates(const std::string& library) {
  std::vector<std::string> candidates;
  if (library.empty()) return candidates;
  candidates.push_back(library);
  if (!isPath(library)) candidates.push_back(unixOdbcDriverDirectory() + "/" + library);
  return candidates;
}

LibraryLoad openLibrary(const std::string& library) {
  LibraryLoad load;
  for (const std::string& candidate : libraryCandidates(library)) {
    std::unique_lock<std::mutex> guard(loaderLock());
    (void)dlerror();
    load.handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char* message = load.handle == nullptr ? dlerror() : nullptr;
    guard.unlock();
    if (load.handle != nullptr) {
      load.path = candidate;
      load.reason.clear();
      return load;
    }
    // The first failure says the most (a missing dependency, a wrong architecture); later
    // candidates usually only say that no such file exists.
    if (load.reason.empty()) {
      load.reason = message != nullptr ? message : "cannot load " + candidate;
    }
  }
  return load;
}

bool isOwnModule(void* handle) {
  const void* own = moduleBaseOf(reinterpret_cast<const void*>(&moduleBaseOf));
  return own != nullptr && own == moduleBaseOfHandle(handle);
}

void bindConnectEntries(void* handle, AdaptedDriverFunctions& functions) { bindEntries(handle, functions, true); }

void bindOtherEntries(void* handle, AdaptedDriverFunctions& functions) { bindEntries(handle, functions, false); }

std::vector<std::string> librarySearchReport() {
  auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "");
  };
  std::string executable;
  {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) executable.assign(buffer, static_cast<std::size_t>(n));
  }
  std::string current;
  {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) != nullptr) current = buffer;
  }
  return {
      "// dll directory: " + variable("LD_LIBRARY_PATH"),
      "// application directory: " + executable,
      "// system directory: " + unixOdbcDriverDirectory(),
      "// current directory: " + current,
      "// PATH variable: " + variable("PATH"),
  };
}

AdaptedDriverNesting::AdaptedDriverNesting() noexcept : nested_(openingDepth > 0) { ++openingDepth; }

AdaptedDriverNesting::~AdaptedDriverNesting() { --openingDepth; }

}  // namespace tarnwell

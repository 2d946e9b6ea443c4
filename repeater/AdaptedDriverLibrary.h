#pragma once
// Finding, loading and binding the adapted data source's driver library the way unixODBC's Driver
// Manager would find it, without handing control to a library that is this driver again.
#include <string>
#include <vector>

#include "repeater/AdaptedDriverFunctions.h"

namespace tarnwell {

// The library that a data source's "Driver" value names: a value holding "/" is a path; any other
// value names a section of odbcinst.ini, whose Driver64 (else Driver) key gives the library. A
// name without such a section is taken as a file name. Empty for an empty value.
[[nodiscard]] std::string driverLibraryOf(const std::string& driverValue);

// unixODBC's directory of driver libraries: "odbc" beside the installer library this process
// uses, else the one of the unixODBC we were built against.
[[nodiscard]] std::string unixOdbcDriverDirectory();

// Where to look for a library, in order: the value as given (dlopen's own search for a bare
// name), then a bare name in unixODBC's driver directory.
[[nodiscard]] std::vector<std::string> libraryCandidates(const std::string& library);

struct LibraryLoad {
  void* handle = nullptr;  // never closed: the adapted driver may keep threads or callbacks
  std::string path;        // the candidate that loaded
  std::string reason;      // why none loaded (the loader's message)
};
// dlopen(RTLD_NOW | RTLD_LOCAL) of the first candidate that loads.
[[nodiscard]] LibraryLoad openLibrary(const std::string& library);

// True when `handle` is the module that holds this code (the driver itself).
[[nodiscard]] bool isOwnModule(void* handle);

// The address of `name` when the library itself defines it; null when it does not, also when dlsym
// finds the name in a library it links (the Driver Manager's SQLConnect, to a library that links it).
[[nodiscard]] void* ownSymbol(void* handle, const char* name);

// Binds the connection entries only, or every other entry, of the table from the library. A name
// is bound only when the library itself defines it (ownSymbol): a library that links the Driver
// Manager would otherwise hand over the Driver Manager's function of a name it lacks.
void bindConnectEntries(void* handle, AdaptedDriverFunctions& functions);
void bindOtherEntries(void* handle, AdaptedDriverFunctions& functions);

// The report on how libraries are searched, one "// label: value" line each.
[[nodiscard]] std::vector<std::string> librarySearchReport();

// Marks the calling thread as being inside the opening of an adapted data source for this scope.
// A library that leads back into this driver (through copies of it, or data sources naming each
// other) reaches an opening on a thread that is already inside one: that is a cycle, refused
// before it can recurse until the stack runs out.
class AdaptedDriverNesting {
 public:
  AdaptedDriverNesting() noexcept;
  ~AdaptedDriverNesting();
  AdaptedDriverNesting(const AdaptedDriverNesting&) = delete;
  AdaptedDriverNesting& operator=(const AdaptedDriverNesting&) = delete;
  // True when an opening further up this thread's stack was already under way.
  [[nodiscard]] bool isNested() const noexcept { return nested_; }

 private:
  bool nested_;
};

}  // namespace tarnwell

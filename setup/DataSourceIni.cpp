#include "setup/DataSourceIni.h"

#include <dlfcn.h>

#include <algorithm>

#include "framework/settings/IniLine.h"
#include "framework/settings/InstallerConfig.h"
#include "framework/text/TextUtil.h"
#include "repeater/AdaptedDriverLibrary.h"

namespace tarnwell {

namespace {

constexpr std::string_view kModuleFileName = "vantrelo.so";

std::string_view baseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The name as the file spells it, when the scope has a section of that name (ignoring case).
std::optional<std::string> sectionName(const std::string& name) {
  for (std::string& section : readProfileNames(nullptr, kOdbcIniFile))
    if (equalsNoCase(section, name)) return std::move(section);
  return std::nullopt;
}

bool lessNoCase(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = asciiUpper(static_cast<unsigned char>(a[i]));
    const unsigned char y = asciiUpper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace

std::vector<std::string> listDataSources(UWORD scope) {
  ConfigModeGuard mode(scope);
  std::vector<std::string> names;
  for (std::string& section : readProfileNames(nullptr, kOdbcIniFile)) {
    const std::vector<std::string> keys = readProfileNames(&section, kOdbcIniFile);
    if (std::any_of(keys.begin(), keys.end(), [](const std::string& k) { return equalsNoCase(k, "Driver"); }))
      names.push_back(std::move(section));
  }
  return names;
}

std::optional<std::string> dataSourceDriver(const std::string& name, UWORD scope) {
  ConfigModeGuard mode(scope);
  const std::optional<std::string> section = sectionName(name);
  if (!section) return std::nullopt;
  const std::vector<std::string> keys = readProfileNames(&*section, kOdbcIniFile);
  if (std::none_of(keys.begin(), keys.end(), [](const std::string& k) { return equalsNoCase(k, "Driver"); }))
    return std::nullopt;
  return readProfileString(*section, "Driver", kOdbcIniFile).value_or(std::string());
}

AttributeList readDataSource(const std::string& name, UWORD scope) {
  ConfigModeGuard mode(scope);
  AttributeList list;
  const std::optional<std::string> section = sectionName(name);
  if (!section) return list;
  for (std::string& key : readProfileNames(&*section, kOdbcIniFile)) {
    std::string value = readProfileString(*section, key, kOdbcIniFile).value_or(std::string());
    list.add(std::move(key), std::move(value));
  }
  return list;
}

bool writeDataSourceEntry(const std::string& name, const std::string& driver, UWORD scope) {
  // The installer writes the section and its Driver line as given, past the check of writeProfileString.
  if (!isIniSectionName(name) || iniLineFault("Driver", driver) != IniLineFault::None) return false;
  ConfigModeGuard mode(scope);
  return SQLWriteDSNToIni(name.c_str(), driver.c_str()) != 0;
}

bool writeDataSourceKey(const std::string& name, const std::string& key, const std::string& value, UWORD scope) {
  ConfigModeGuard mode(scope);
  return writeProfileString(name, key, value.c_str(), kOdbcIniFile);
}

bool removeDataSourceKey(const std::string& name, const std::string& key, UWORD scope) {
  ConfigModeGuard mode(scope);
  return writeProfileString(name, key, nullptr, kOdbcIniFile);
}

bool removeDataSourceEntry(const std::string& name, UWORD scope) {
  ConfigModeGuard mode(scope);
  return SQLRemoveDSNFromIni(name.c_str()) != 0;
}

bool namesThisDriver(std::string_view driverValue, std::string_view driverDescription) {
  if (driverValue.empty()) return false;
  if (!driverDescription.empty() && equalsNoCase(driverValue, driverDescription)) return true;
  if (baseName(driverValue) == kModuleFileName) return true;
  if (driverValue.find('/') == std::string_view::npos) {
    // A section of odbcinst.ini: ours when the library it names is.
    for (const char* key : {"Driver64", "Driver"}) {
      const auto library = readProfileString(std::string(driverValue), key, kOdbcInstIniFile);
      if (library && !library->empty()) return baseName(*library) == kModuleFileName;
    }
  }
  return false;
}

std::optional<std::string> driverLibraryProblem(const std::string& driverValue) {
  const std::string library = driverLibraryOf(driverValue);
  std::string reason = "file not found";
  for (const std::string& candidate : libraryCandidates(library)) {
    // As the Driver Manager opens it: lazily, so that only what it cannot load at all fails here. The
    // library stays loaded, as it would in an application.
    (void)dlerror();
    if (dlopen(candidate.c_str(), RTLD_LAZY | RTLD_LOCAL) != nullptr) return std::nullopt;
    // The first failure says the most (a missing dependency, a wrong architecture).
    if (candidate == library) {
      const char* message = dlerror();
      if (message != nullptr) reason = message;
      // The loader names the file first; the message names it already.
      if (reason.starts_with(candidate + ": ")) reason.erase(0, candidate.size() + 2);
    }
  }
  return "Can't open lib '" + library + "' : " + reason;
}

std::optional<DriverLibraryFault> driverLibraryFault(const std::string& library) {
  // What the Driver Manager calls to connect, and the installer to configure a data source.
  constexpr const char* kEntries[] = {"SQLAllocHandle", "SQLConnect", "SQLDriverConnect", "ConfigDSN"};
  (void)dlerror();
  void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* message = dlerror();
    std::string reason = message != nullptr ? message : "cannot be loaded";
    if (reason.starts_with(library + ": ")) reason.erase(0, library.size() + 2);
    return DriverLibraryFault{reason, {}};
  }
  // The library stays loaded: a driver's constructors ran, and may have left what its destructors
  // cannot take back in the middle of a program.
  std::string missing;
  for (const char* name : kEntries)
    if (ownSymbol(handle, name) == nullptr) missing += (missing.empty() ? "" : ", ") + std::string(name);
  if (missing.empty()) return std::nullopt;
  return DriverLibraryFault{{}, missing};
}

std::vector<std::string> adaptableDataSources(UWORD targetScope, std::string_view driverDescription) {
  std::vector<std::string> names;
  auto collect = [&](UWORD scope) {
    for (std::string& name : listDataSources(scope)) {
      const std::optional<std::string> driver = dataSourceDriver(name, scope);
      if (!driver || namesThisDriver(*driver, driverDescription)) continue;
      names.push_back(std::move(name));
    }
  };
  collect(ODBC_SYSTEM_DSN);
  if (targetScope == ODBC_USER_DSN) collect(ODBC_USER_DSN);
  std::sort(names.begin(), names.end(), lessNoCase);
  names.erase(std::unique(names.begin(), names.end(),
                          [](const std::string& a, const std::string& b) { return equalsNoCase(a, b); }),
              names.end());
  return names;
}

}  // namespace tarnwell

#pragma once
// Data sources in one scope of odbc.ini (user or system), through unixODBC's installer functions.
// Each call selects the scope for itself and puts the installer's configuration mode back.
// unixODBC keeps no "[ODBC Data Sources]" list: a data source is a section with a Driver key.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/Odbc.h"
#include "setup/AttributeList.h"

namespace tarnwell {

// The data sources of the scope, in file order.
[[nodiscard]] std::vector<std::string> listDataSources(UWORD scope);
// The Driver value of the data source (names match ignoring case, as unixODBC matches them);
// nothing when the scope has no such data source.
[[nodiscard]] std::optional<std::string> dataSourceDriver(const std::string& name, UWORD scope);
// Every key of the data source with its value, in file order (Driver included).
[[nodiscard]] AttributeList readDataSource(const std::string& name, UWORD scope);
// Creates the entry with its Driver key, replacing an entry of the same name.
[[nodiscard]] bool writeDataSourceEntry(const std::string& name, const std::string& driver, UWORD scope);
[[nodiscard]] bool writeDataSourceKey(const std::string& name, const std::string& key, const std::string& value,
                                      UWORD scope);
[[nodiscard]] bool removeDataSourceKey(const std::string& name, const std::string& key, UWORD scope);
[[nodiscard]] bool removeDataSourceEntry(const std::string& name, UWORD scope);

// Whether a Driver value names this driver: its odbcinst.ini section name (the description the
// installer passes), the library that section names, or a library file called vantrelo.so.
[[nodiscard]] bool namesThisDriver(std::string_view driverValue, std::string_view driverDescription);

// What applications meet when the Driver Manager loads the library a data source's Driver value names
// (a library path, or an odbcinst.ini section with Driver64 or Driver, found as unixODBC finds it):
// nothing when it loads, else the Driver Manager's words, "Can't open lib '<library>' : <reason>".
[[nodiscard]] std::optional<std::string> driverLibraryProblem(const std::string& driverValue);

// What keeps a file from being registered as this driver: the loader's reason when it cannot load it
// (lazily, as the Driver Manager loads a driver), or the entry points of a driver and its setup
// (SQLAllocHandle, SQLConnect, SQLDriverConnect, ConfigDSN) that the library does not define itself.
// Nothing when it is such a library.
struct DriverLibraryFault {
  std::string loaderReason;    // not empty: the file cannot be loaded
  std::string missingEntries;  // not empty: the names it lacks, separated by ", "
};
[[nodiscard]] std::optional<DriverLibraryFault> driverLibraryFault(const std::string& library);

// The data sources the adapted-DSN list offers: the system ones, and the user ones too when the
// target scope is the user's; never one of this driver; sorted ignoring ASCII case, no duplicates.
[[nodiscard]] std::vector<std::string> adaptableDataSources(UWORD targetScope, std::string_view driverDescription);

}  // namespace tarnwell

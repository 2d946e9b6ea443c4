#pragma once
// The odbc.ini keys the driver reads from a data source: whatever the back ends' settings readers ask
// a data source for, on both connect roads, and the keys the setup keeps itself (Driver, Description).
// Asked of the readers themselves, so a key a back end learns to read is known here without a list
// of its own to keep in step.
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// Sorted ignoring ASCII case, each key once, spelled as its reader asks for it.
[[nodiscard]] const std::vector<std::string>& dataSourceKeysRead();
// Whether the driver reads the key (ASCII case ignored, as unixODBC matches keys).
[[nodiscard]] bool isDataSourceKeyRead(std::string_view key);

}  // namespace tarnwell

#pragma once
// The odbc.ini keys the driver reads from a data source: whatever the back ends' settings readers ask
// a data source for, on both connect roads, and the keys the setup keeps itself (Driver, Description).
// Asked of the readers themselves, so a key a back end learns to read is known here without a list
// of its own to keep in step.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// Sorted ignoring ASCII case, each key once, spelled as its reader asks for it.
[[nodiscard]] const std::vector<std::string>& dataSourceKeysRead();
// Whether the driver reads the key (ASCII case ignored, as unixODBC matches keys).
[[nodiscard]] bool isDataSourceKeyRead(std::string_view key);

// A value of a yes/no key that is neither Yes nor No (any case), and not empty: whether the driver
// reads it as yes. Nothing for such values, for empty ones and for keys that are no yes/no keys.
[[nodiscard]] std::optional<bool> unclearYesNo(std::string_view key, std::string_view value);

}  // namespace tarnwell

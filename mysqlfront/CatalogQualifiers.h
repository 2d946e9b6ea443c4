#pragma once
// The front's catalog qualifiers: MySQL names a table database.table, and a client may write
// catalog.schema.table; what serves the text has no catalog part, so it is dropped.
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

// Drops the first part of dotted names that have more than `parts` parts (one part fewer suffices in
// table position: after FROM, INTO or UPDATE up to the next clause keyword).
[[nodiscard]] std::string stripCatalogQualifiers(std::string_view text, std::int32_t parts, SqlTextRules rules);

}  // namespace tarnwell

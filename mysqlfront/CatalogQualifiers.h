// Drops the first part of dotted names that have more than `parts` parts (one part fewer suffices in
// table position: after FROM, INTO or UPDATE up to the next clause keyword).
[[nodiscard]] std::string stripCatalogQualifiers(std::string_view text, std::int32_t parts, SqlTextRules rules);


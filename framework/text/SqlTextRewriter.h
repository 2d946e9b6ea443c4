// `text` with the marker at markers[k] replaced by values[k]; markers without a value stay. A blank is
// put between a value and a neighbouring byte that would run into it (a name, a number, a quote, a
// dollar sign, a dot), so that each value stays one value: E? must not turn a string into an E'' string,
// ?? must not join two strings into one.
[[nodiscard]] std::string insertParameterValues(std::string_view text, const std::vector<std::size_t>& markers,
                                                const std::vector<std::string>& values);

// Replaces the first `token` (ASCII case ignored) outside quoted regions and comments by `replacement`;
// when `closingToken` is not empty, its next occurrence outside regions after the match becomes
// `closingReplacement`. A match may begin on the quote that closes a quoted region. Returns true when a
// replacement was made. An empty token is never found.
[[nodiscard]] bool replaceFirstUnquoted(std::string& text, std::string_view token, std::string_view replacement,
                                        std::string_view closingToken, std::string_view closingReplacement,
                                        SqlTextRules rules = kMySQLTextRules);

// Every `token` outside quoted regions and comments replaced as by replaceFirstUnquoted, in one pass over
// the text as given: text that this call inserted is never searched again.
[[nodiscard]] std::string replaceUnquoted(std::string_view text, std::string_view token, std::string_view replacement,
                                          std::string_view closingToken, std::string_view closingReplacement,
                                          SqlTextRules rules = kMySQLTextRules);


#pragma once
// The SQL texts behind SQLSetPos and SQLBulkOperations. The table comes from the client's own
// query and the column names from the server's description of the result, so both are treated as
// untrusted: names are re-rendered as identifiers, never pasted, and a table reference that cannot
// be read with certainty gives no table at all rather than a guess.
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// The table reference that follows the FROM of a SELECT, as the query writes it (quotes and
// qualifying dots kept), or empty when there is none or it is not plainly one table name.
//
// FROM counts only as a whole word outside quoted text, comments and parentheses (a subquery in
// the select list has a FROM of its own). The reference ends at white space, ",", ";", ")" or the
// end of the text; anything else right after it, or a reference that does not parse as dotted
// names, makes the answer empty.
[[nodiscard]] std::string tableFromQuery(std::string_view sql);

// `name` as one double-quoted identifier, embedded double quotes doubled.
[[nodiscard]] std::string quoteIdentifier(std::string_view name);

// A table reference as tableFromQuery returns it, rendered for generated SQL: a bare part stays
// bare (so the server folds its case as it did for the query) but must be a plain identifier; a
// part quoted with double quotes or backticks becomes a double-quoted identifier. Empty when the
// reference does not parse.
[[nodiscard]] std::string renderTableReference(std::string_view reference);

// "insert into T (c1, c2) values (v1, v2)"; `table` is already rendered, columns are quoted here,
// values are finished literals.
[[nodiscard]] std::string buildInsertText(std::string_view table, const std::vector<std::string>& columns,
                                          const std::vector<std::string>& values);
// "update T set c1=v1, c2=v2 where current of CURSOR".
[[nodiscard]] std::string buildUpdateText(std::string_view table, const std::vector<std::string>& columns,
                                          const std::vector<std::string>& values, std::string_view cursorName);
// "delete from T where current of CURSOR".
[[nodiscard]] std::string buildDeleteText(std::string_view table, std::string_view cursorName);

}  // namespace tarnwell

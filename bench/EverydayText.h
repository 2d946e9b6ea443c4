#pragma once
// The ten kilobytes of everyday SQL the text benchmarks share: qualified and aliased columns, a join,
// literals, markers, an ODBC escape and comments. With `backticks` MySQL's quoted names as a MySQL
// client writes them (sql_text_bench); without, double quotes, which every driver reads alike (so that
// psqlODBC runs the same text in pg_execdirect_bench). `tag` goes into the first pattern, so that each
// tag makes a text of its own.
#include <string>

namespace bench {

inline std::string everydayText(bool backticks, const std::string& tag = "") {
  const std::string q = backticks ? "`" : "\"";
  std::string text =
      "SELECT /* report */ o." + q + "id" + q + ", o.customer_id, c.name AS customer_name, {fn UCASE(c.city)}";
  for (int i = 0; text.size() < 5000; ++i)
    text += ", o.amount_" + std::to_string(i) + " * 1.5 AS total_" + std::to_string(i);
  text += "\nFROM " + q + "shop" + q + "." + q + "orders" + q +
          " o LEFT JOIN customers c ON c.id = o.customer_id -- who ordered\n"
          "WHERE o.created > {d '2020-01-01'} AND o.status IN ('new', 'paid', 'it''s')";
  for (int i = 0; text.size() < 10200; ++i)
    text += "\n  AND (o.field_" + std::to_string(i) + " = ? OR o.note_" + std::to_string(i) + " LIKE 'pre" +
            (i == 0 ? tag : std::string()) + "%')";
  text += "\nORDER BY o.created DESC LIMIT 100";
  return text;
}

}  // namespace bench

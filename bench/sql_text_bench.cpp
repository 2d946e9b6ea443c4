// The text work every statement goes through on its way to PostgreSQL, without a server: qualifier
// stripping, backtick conversion, identifier quoting, the MySQL-dialect rewrites, the writing of the
// MySQL text for PostgreSQL, the ODBC escapes and the marker scan with the values put in. Prints
// microseconds per statement for a few everyday texts and for long ones. `sql_text_bench N
// [short|long|10k]` runs every text N times fewer, or only the texts named (for profilers such as
// callgrind, whose instruction counts are steady where the clock is not).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EverydayText.h"
#include "framework/text/SqlTextScanner.h"
#include "framework/text/SqlTextRewriter.h"
#include "mysqlfront/CatalogQualifiers.h"
#include "mysqlfront/IdentifierQuoting.h"
#include "mysqlfront/MySQLDialectRewriter.h"
#include "mysqlfront/MySQLImpersonatorStatement.h"
#include "mysqlfront/MySQLTextWriter.h"
#include "postgres/PostgresEscapeRewriter.h"

using namespace tarnwell;

namespace {

std::string roadOf(const std::string& client) {
  std::string text = stripCatalogQualifiers(client, 2, kMySQLTextRules);
  text = backticksToDoubleQuotes(text);
  text = quoteIdentifiers(text, '"', kMySQLTextRules);
  text = rewriteForPostgres(text);
  text = rewriteZeroDates(text);
  text = writeForDatabase(text, kPostgresLexis).text;
  text = rewritePostgresEscapes(text, kPostgresTextRules);
  const std::vector<std::size_t> markers = findParameterMarkers(text, kPostgresTextRules);
  const std::vector<std::string> values(markers.size(), "'value'");
  return insertParameterValues(text, markers, values);
}

double microsecondsPer(const std::string& text, int rounds) {
  std::size_t sink = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) sink += roadOf(text).size();
  const auto elapsed = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  if (sink == 0) std::puts("");
  return elapsed / rounds;
}

}  // namespace

int main(int argc, char** argv) {
  const int divisor = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 1;
  auto rounds = [divisor](int n) { return n / divisor > 0 ? n / divisor : 1; };
  const std::string only = argc > 2 ? argv[2] : "";
  auto wanted = [&only](const char* name) { return only.empty() || only == name; };
  const std::string texts[] = {
      "SELECT `id`, `name`, price*qty FROM `shop`.`orders` WHERE id = ? AND born > {d '2020-01-01'}",
      "INSERT INTO customers (id, name, born, note) VALUES (?, ?, ?, 'it\\'s # not a comment')",
      "SELECT {fn UCASE(name)}, CAST(id AS char), COUNT(*) FROM people p LEFT JOIN orders o ON p.id = o.pid "
      "WHERE p.name LIKE 'a%' -- recent\nGROUP BY 1, 2 ORDER BY 3 DESC LIMIT 10",
  };
  if (wanted("short")) {
    for (const std::string& text : texts)
      std::printf("%8.2f us  %.60s...\n", microsecondsPer(text, rounds(20000)), text.c_str());
  }
  std::string longText = "SELECT ";
  for (int i = 0; i < 2000; ++i) longText += "col" + std::to_string(i) + " + ?, ";
  longText += "1 FROM wide_table";
  if (wanted("long")) {
    std::printf("%8.2f us  a select of 2000 columns and markers (%zu bytes)\n", microsecondsPer(longText, rounds(200)),
                longText.size());
  }
  // Ten kilobytes of everyday SQL: qualified and aliased columns, a join, literals, markers, an ODBC
  // escape and comments.
  const std::string tenK = bench::everydayText(true);
  if (wanted("10k"))
    std::printf("%8.2f us  everyday SQL of %zu bytes\n", microsecondsPer(tenK, rounds(500)), tenK.size());
  return 0;
}

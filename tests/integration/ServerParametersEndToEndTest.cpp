// Values sent beside the statement text must not change an answer: the corpus of StatementCorpus.py
// (casts, operators with and without blanks, comments, keywords in any case, negative and huge
// numbers, years before 1000, NULLs, bytes, dates and times, parameter arrays, texts the server
// cannot take with parameters and parameters it cannot type) runs through the unixODBC Driver
// Manager on every road, once on a data source that sends values beside the text and once on one
// that writes them into it (ServerPrepare=NO); every line, rows, described types and SQLSTATEs,
// must be the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "harness/PostgresSourceTest.h"

namespace tarnwell::test {
namespace {

class ServerParametersEndToEnd : public PostgresSourceTest {
 protected:
  static void SetUpTestSuite() {
    superuser(
        "DROP TABLE IF EXISTS corpus;"
        "CREATE TABLE corpus (k serial PRIMARY KEY, t text, n numeric(10,2), d date, f float8);" +
        ownedByRole({"corpus"}));
  }

  void SetUp() override {
    sandbox.addDataSource("pgsrc", server().dataSourceKeys());
    IniSection literal = server().dataSourceKeys();
    literal.push_back({"ServerPrepare", "NO"});
    sandbox.addDataSource("pgsrc_literal", literal);
  }

  // The corpus's lines on a data source, from the same table.
  [[nodiscard]] std::vector<std::string> corpus(const std::string& dataSource) const {
    superuser("TRUNCATE corpus RESTART IDENTITY; INSERT INTO corpus (t, n, d) VALUES ('abc', 1.5, '0999-01-02')");
    const std::string script = std::string(TARNWELL_SOURCE_DIR) + "/tests/integration/StatementCorpus.py";
    const ChildResult r = runChild({"/usr/bin/python3", script, connectionString(dataSource)}, sandbox.env());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(ServerParametersEndToEnd, EveryRoadAnswersAsWithLiterals) {
  const std::vector<std::string> server = corpus("pgsrc");
  const std::vector<std::string> literal = corpus("pgsrc_literal");
  ASSERT_GE(server.size(), 3U);
  ASSERT_EQ(server.size(), literal.size());
  EXPECT_EQ(server.back(), "done");
  // All but the count of the statements the server holds parsed, which tells the roads apart.
  for (std::size_t i = 0; i + 2 < server.size(); ++i) EXPECT_EQ(server[i], literal[i]);
  EXPECT_EQ(literal[literal.size() - 2], "prepared 0");
  // The server road parsed statements on the server, and the freed ones were deallocated: a bounded
  // number is left, not one for each of the hundred-odd statements the corpus prepared.
  const int held = std::atoi(server[server.size() - 2].substr(std::string("prepared ").size()).c_str());
  EXPECT_GT(held, 0) << server[server.size() - 2];
  EXPECT_LT(held, 40) << server[server.size() - 2];
}

}  // namespace
}  // namespace tarnwell::test

// Many client threads on one ODBC environment, as pyodbc gives them: each thread has its own
// connection to the PostgreSQL back end and runs parameterised inserts, reads them back, and ends
// transactions with autocommit off, while other connections are opened and closed beside them, and the
// driver's call trace is on. Every thread's results must be right, the trace must hold whole lines
// only, and the table must hold exactly what was committed.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "harness/PostgresSourceTest.h"

namespace tarnwell::test {
namespace {

constexpr int kThreads = 8;
constexpr int kIterations = 50;

// The threads' work. argv: connection string, pooling ("on"/"off"), threads, iterations.
// Prints "thread N ok" per thread that saw every value right, "churn ok", then "done".
const char* const kScript = R"PY(
import sys, threading, decimal
import pyodbc
pyodbc.pooling = (sys.argv[2] == 'on')
conn_str = sys.argv[1]
threads = int(sys.argv[3])
iterations = int(sys.argv[4])
problems = []
lock = threading.Lock()

def problem(text):
    with lock:
        problems.append(text)

def worker(t):
    try:
        cn = pyodbc.connect(conn_str, autocommit=True)
        cur = cn.cursor()
        for k in range(iterations):
            note = 'thread %d row %d %s' % (t, k, 'x' * (k % 7))
            amount = decimal.Decimal('%d.%02d' % (t * 1000 + k, k % 100))
            cur.execute('INSERT INTO conc (t, k, note, amount) VALUES (?, ?, ?, ?)', t, k, note, amount)
            if cur.rowcount != 1:
                problem('thread %d iteration %d insert rowcount %r' % (t, k, cur.rowcount))
            row = cur.execute('SELECT note, amount, k FROM conc WHERE t = ? AND k = ?', t, k).fetchall()
            if [tuple(r) for r in row] != [(note, amount, k)]:
                problem('thread %d iteration %d read %r' % (t, k, row))
            # A transaction that is rolled back, then one that is committed.
            cn.autocommit = False
            cur.execute('INSERT INTO conc (t, k, note, amount) VALUES (?, ?, ?, ?)', t, 1000 + k, 'rolled back', 0)
            seen = cur.execute('SELECT count(*) FROM conc WHERE t = ? AND k = ?', t, 1000 + k).fetchone()[0]
            if seen != 1:
                problem('thread %d iteration %d own uncommitted row seen %r' % (t, k, seen))
            cn.rollback()
            cur.execute('INSERT INTO conc (t, k, note, amount) VALUES (?, ?, ?, ?)', t, 2000 + k, 'committed', k)
            cn.commit()
            cn.autocommit = True
            count = cur.execute('SELECT count(*) FROM conc WHERE t = ? AND k IN (?, ?, ?)',
                                t, k, 1000 + k, 2000 + k).fetchone()[0]
            if count != 2:
                problem('thread %d iteration %d count %r' % (t, k, count))
            if k % 10 == 0:
                # A short-lived connection of this thread beside its long one.
                other = pyodbc.connect(conn_str, autocommit=True)
                got = other.cursor().execute('SELECT count(*) FROM conc WHERE t = ? AND k < 1000', t).fetchone()[0]
                if got != k + 1:
                    problem('thread %d iteration %d other connection count %r' % (t, k, got))
                other.close()
        mine = cur.execute('SELECT k FROM conc WHERE t = ? ORDER BY k', t).fetchall()
        expected = list(range(iterations)) + [2000 + k for k in range(iterations)]
        if [r[0] for r in mine] != expected:
            problem('thread %d final rows %r' % (t, [r[0] for r in mine]))
        cn.close()
        with lock:
            print('thread', t, 'ok')
    except Exception as e:
        problem('thread %d raised %r' % (t, e))

def churn():
    # Connections opened and closed while the workers run.
    try:
        for n in range(iterations):
            c = pyodbc.connect(conn_str, autocommit=(n % 2 == 0))
            if c.cursor().execute('SELECT ?', n).fetchone()[0] != n:
                problem('churn %d wrong answer' % n)
            if n % 2:
                c.rollback()
            c.close()
        with lock:
            print('churn ok')
    except Exception as e:
        problem('churn raised %r' % (e,))

workers = [threading.Thread(target=worker, args=(t,)) for t in range(threads)]
workers.append(threading.Thread(target=churn))
for w in workers:
    w.start()
for w in workers:
    w.join()
for p in problems:
    print('problem', p)
print('done')
)PY";

class Concurrency : public PostgresSourceTest {
 protected:
  void SetUp() override {
    superuser(
        "DROP TABLE IF EXISTS conc;"
        "CREATE TABLE conc (t integer, k integer, note varchar(60), amount numeric(10,2), PRIMARY KEY (t, k));" +
        ownedByRole({"conc"}));
    sandbox.addDataSource("pgsrc", server().dataSourceKeys());
    sandbox.setDriverSettings({{"TraceFile", trace().string()}});
  }

  std::filesystem::path trace() const { return sandbox.dir() / "threads.log"; }

  void runAndCheck(const std::string& pooling) {
    const ChildResult r = sandbox.run({"/usr/bin/python3", "-c", kScript, connectionString(), pooling,
                                       std::to_string(kThreads), std::to_string(kIterations)},
                                      {}, 600);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_FALSE(contains(r.out, "problem")) << r.out;
    ASSERT_TRUE(contains(r.out, "done")) << r.out << r.err;
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(contains(r.out, "thread " + std::to_string(t) + " ok")) << r.out;
    EXPECT_TRUE(contains(r.out, "churn ok")) << r.out;

    // Exactly the committed rows are in the table.
    EXPECT_EQ(superuser("SELECT count(*) FROM conc WHERE k < 1000"), std::to_string(kThreads * kIterations) + "\n");
    EXPECT_EQ(superuser("SELECT count(*) FROM conc WHERE k >= 1000 AND k < 2000"), "0\n");
    EXPECT_EQ(superuser("SELECT count(*) FROM conc WHERE k >= 2000 AND note = 'committed' AND amount = k - 2000"),
              std::to_string(kThreads * kIterations) + "\n");

    checkTraceLinesAreWhole();
  }

  // Lines of different threads never run into each other. Each line is one trace item: a comment, a
  // call ("rc = SQL..."), or a C declaration ("SQLLEN len... = 0;", "char value...[0];"); the markers
  // that begin an item appear nowhere but at the start of a line (a commented call line aside), and
  // the file ends with a line end.
  void checkTraceLinesAreWhole() {
    ASSERT_TRUE(std::filesystem::exists(trace()));
    const std::string text = readFile(trace());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::istringstream lines(text);
    std::string line;
    std::size_t enters = 0;
    std::size_t calls = 0;
    std::size_t inserts = 0;
    std::size_t broken = 0;
    std::string firstBroken;
    const auto isDeclaration = [](const std::string& l) {
      if (l.rfind("char ", 0) == 0) return true;
      if (l.rfind("SQL", 0) != 0) return false;
      std::size_t end = 3;
      while (end < l.size() && l[end] >= 'A' && l[end] <= 'Z') ++end;
      return end > 3 && end < l.size() && l[end] == ' ';
    };
    for (std::size_t number = 1; std::getline(lines, line); ++number) {
      const bool comment = line.rfind("//", 0) == 0;
      const bool call = line.rfind("rc = SQL", 0) == 0;
      bool whole = comment || call || isDeclaration(line);
      if (line.rfind("// ENTER: ", 0) == 0) ++enters;
      if (call) ++calls;
      if (call && contains(line, "INSERT INTO conc")) ++inserts;
      for (const char* marker : {"// ENTER:", "// EXIT:"}) {
        const std::size_t at = line.find(marker);
        if (at != std::string::npos && (at != 0 || line.find(marker, 1) != std::string::npos)) whole = false;
      }
      // Comments aside, "//" does not occur inside an item.
      if (!comment && contains(line, "//")) whole = false;
      const std::size_t at = line.find("rc = SQL");
      if (at != std::string::npos) {
        const bool placed = at == 0 || (at == 3 && comment) || line == "SQLRETURN rc = SQL_SUCCESS;";
        if (!placed || line.find("rc = SQL", at + 1) != std::string::npos) whole = false;
      }
      if (!whole && broken++ == 0) firstBroken = std::to_string(number) + ": " + line;
    }
    EXPECT_EQ(broken, 0u) << "first: " << firstBroken;
    EXPECT_GT(enters, 0u);
    EXPECT_GT(calls, enters);
    // Each thread's inserts were traced.
    EXPECT_GE(inserts, static_cast<std::size_t>(kThreads * kIterations));
  }

  OdbcSandbox sandbox;
};

TEST_F(Concurrency, ThreadsOnOneEnvironmentWithTraceOn) { runAndCheck("on"); }

TEST_F(Concurrency, ThreadsWithPyodbcPoolingOff) { runAndCheck("off"); }

// Connects on many threads at once all read the same system data source: one thread's reading of the
// installer files must not send another thread's read to the wrong scope (which left the server name
// empty, so libpq went to a local socket instead).
TEST_F(Concurrency, ConnectsOnManyThreadsAllFindTheDataSource) {
  const PostgresServer& server = PostgresServer::shared();
  const ChildResult r = sandbox.run({"/usr/bin/python3", "-c",
                                     "import sys, threading, pyodbc\n"
                                     "pyodbc.pooling = False\n"
                                     "failures = []\n"
                                     "def connects():\n"
                                     "    for n in range(25):\n"
                                     "        try:\n"
                                     "            pyodbc.connect(sys.argv[1], autocommit=True).close()\n"
                                     "        except pyodbc.Error as e:\n"
                                     "            failures.append(str(e))\n"
                                     "threads = [threading.Thread(target=connects) for t in range(12)]\n"
                                     "for t in threads: t.start()\n"
                                     "for t in threads: t.join()\n"
                                     "print('failures', len(failures))\n"
                                     "for f in failures[:3]: print(f)\n",
                                     "DSN=pgsrc;" + server.odbcCredentials()},
                                    {}, 600);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "failures 0\n")) << r.out;
}

}  // namespace
}  // namespace tarnwell::test

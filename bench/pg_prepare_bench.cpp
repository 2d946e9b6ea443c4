// What a server-side prepared statement would gain over sending the statement's text each time:
// libpq alone, on one connection, a one-row SELECT by primary key and a four-column INSERT, each
// run --calls times
//   literal   PQexec of the text with the values written into it (how the driver sends a
//             statement run again: its parameters travel as literals in the rewritten text)
//   prepared  PQprepare once, then PQexecPrepared with the values as text parameters
// in turns within every run (literal, prepared, literal, ...), so that both share the machine's
// state. Prints microseconds per call, the median of --runs runs, and prepared/literal.
//
//   pg_prepare_bench [--calls N] [--runs N] CONNINFO
//
// It makes (and drops) the tables bench_prepared (10,000 rows) and bench_prepared_insert.
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kKeys = 10000;

struct Options {
  int calls = 5000;
  int runs = 5;
  std::string conninfo;
};

bool ok(PGresult* result, const char* what) {
  const ExecStatusType status = PQresultStatus(result);
  const bool good = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (!good) std::fprintf(stderr, "%s: %s", what, PQresultErrorMessage(result));
  PQclear(result);
  return good;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The values of call `n`: a key that exists, and a row to insert.
struct Values {
  char key[16];
  char id[16];
  char name[32];
  char qty[16];
  const char* born = "2024-01-02";
  explicit Values(int n) {
    std::snprintf(key, sizeof key, "%d", 1 + (n * 7919) % kKeys);
    std::snprintf(id, sizeof id, "%d", n);
    std::snprintf(name, sizeof name, "name-%d", n);
    std::snprintf(qty, sizeof qty, "%d", n % 1000);
  }
};

using Call = bool (*)(PGconn*, int);

bool selectLiteral(PGconn* conn, int n) {
  const Values v(n);
  const std::string text = std::string("SELECT id, name, qty, born FROM bench_prepared WHERE id = ") + v.key;
  PGresult* result = PQexec(conn, text.c_str());
  const bool good = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1;
  return ok(result, "select") && good;
}

bool selectPrepared(PGconn* conn, int n) {
  const Values v(n);
  const char* values[] = {v.key};
  PGresult* result = PQexecPrepared(conn, "by_key", 1, values, nullptr, nullptr, 0);
  const bool good = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1;
  return ok(result, "select prepared") && good;
}

bool insertLiteral(PGconn* conn, int n) {
  const Values v(n);
  const std::string text = std::string("INSERT INTO bench_prepared_insert (id, name, qty, born) VALUES (") + v.id +
                           ", '" + v.name + "', " + v.qty + ", '" + v.born + "')";
  return ok(PQexec(conn, text.c_str()), "insert");
}

bool insertPrepared(PGconn* conn, int n) {
  const Values v(n);
  const char* values[] = {v.id, v.name, v.qty, v.born};
  return ok(PQexecPrepared(conn, "insert_row", 4, values, nullptr, nullptr, 0), "insert prepared");
}

// Microseconds per call of `calls` calls, numbered from `first`; negative on failure.
double timed(PGconn* conn, Call call, int first, int calls) {
  const auto start = std::chrono::steady_clock::now();
  for (int n = first; n < first + calls; ++n) {
    if (!call(conn, n)) return -1;
  }
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / calls;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--calls" || arg == "--runs") && i + 1 < argc) {
      (arg == "--calls" ? options.calls : options.runs) = std::max(1, std::atoi(argv[++i]));
    } else if (options.conninfo.empty() && !arg.starts_with("--")) {
      options.conninfo = arg;
    } else {
      std::fprintf(stderr, "usage: pg_prepare_bench [--calls N] [--runs N] CONNINFO\n");
      return 2;
    }
  }
  if (options.conninfo.empty()) {
    std::fprintf(stderr, "usage: pg_prepare_bench [--calls N] [--runs N] CONNINFO\n");
    return 2;
  }
  PGconn* conn = PQconnectdb(options.conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    std::fprintf(stderr, "connect: %s", PQerrorMessage(conn));
    PQfinish(conn);
    return 1;
  }
  const std::string setup =
      "SET client_min_messages = warning;"
      "DROP TABLE IF EXISTS bench_prepared, bench_prepared_insert;"
      "CREATE TABLE bench_prepared (id int PRIMARY KEY, name text, qty int, born date);"
      "INSERT INTO bench_prepared SELECT g, 'name-' || g, g % 1000, date '2000-01-01' + g % 9000 "
      "FROM generate_series(1, " +
      std::to_string(kKeys) +
      ") g;"
      "CREATE TABLE bench_prepared_insert (id int PRIMARY KEY, name text, qty int, born date);"
      "ANALYZE bench_prepared;";
  if (!ok(PQexec(conn, setup.c_str()), "setup") ||
      !ok(PQprepare(conn, "by_key", "SELECT id, name, qty, born FROM bench_prepared WHERE id = $1", 1, nullptr),
          "prepare select") ||
      !ok(PQprepare(conn, "insert_row",
                    "INSERT INTO bench_prepared_insert (id, name, qty, born) VALUES ($1, $2, $3, $4)", 4, nullptr),
          "prepare insert")) {
    PQfinish(conn);
    return 1;
  }

  struct Measure {
    const char* name;
    Call literal;
    Call prepared;
    std::vector<double> literalTimes;
    std::vector<double> preparedTimes;
  };
  std::vector<Measure> measures = {{"SELECT one row by key", selectLiteral, selectPrepared, {}, {}},
                                   {"INSERT one row", insertLiteral, insertPrepared, {}, {}}};
  int next = 0;  // the inserts' keys stay unique over every run
  for (int run = 0; run < options.runs; ++run) {
    for (Measure& m : measures) {
      const double literal = timed(conn, m.literal, next, options.calls);
      next += options.calls;
      const double prepared = timed(conn, m.prepared, next, options.calls);
      next += options.calls;
      if (literal < 0 || prepared < 0) {
        PQfinish(conn);
        return 1;
      }
      m.literalTimes.push_back(literal);
      m.preparedTimes.push_back(prepared);
    }
  }
  std::printf("libpq, %d calls each, median of %d runs\n", options.calls, options.runs);
  for (const Measure& m : measures) {
    const double literal = median(m.literalTimes);
    const double prepared = median(m.preparedTimes);
    std::printf("  %-22s literal text %7.1f us   prepared %7.1f us   prepared/literal %.2f\n", m.name, literal,
                prepared, prepared / literal);
  }
  (void)ok(PQexec(conn, "DROP TABLE bench_prepared, bench_prepared_insert"), "drop");
  PQfinish(conn);
  return 0;
}

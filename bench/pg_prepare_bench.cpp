// Small statements one at a time, side by side: the driver and psqlODBC through the unixODBC Driver
// Manager, and libpq alone, each on its own connection to the same server, for
//   SELECT prepared     a one-row SELECT by key, SQLPrepare once + SQLExecute (PQexecPrepared)
//   INSERT autocommit   a four-column INSERT with parameters, prepared, each committing on its own
//                       (PQexecPrepared)
//   SELECT direct       the one-row SELECT with its parameter, SQLExecDirect each time (PQexecParams)
//   INSERT in one txn   the INSERT, prepared, every call inside one transaction (PQexecPrepared
//                       between BEGIN and COMMIT)
//   INSERT mixed        a three-column INSERT, prepared, in autocommit: an int, a varchar(40) and a
//                       double bound as SQL_INTEGER, SQL_VARCHAR and SQL_DOUBLE, the double taking
//                       1, 1.25, 1.5, 1.75 in turn (PQexecPrepared with untyped text values)
// run --calls times each, the clients one after the other within every run so that they share the
// machine's state. With more than one run, the runs follow a balanced Latin square (below) in whole
// cycles (--runs rounds up: 6 runs for three clients, 4 for four), after one untimed run of every
// client and workload, so that neither the first turn in a fresh process nor the client that ran just
// before falls more on one client than on another; --runs 1 is one plain run in the order given,
// every statement counted once. Prints for each the medians over the runs of microseconds per
// statement, the client's CPU per statement (this process) and the server's (the backend serving
// the connection, from /proc: the server must be local), and the ratios to psqlODBC and libpq.
//
//   pg_prepare_bench [--calls N] [--runs N] [--workload NAME] CONNINFO DSN[=label] -u USER -p PWD ...
//
// --workload runs only the one named (select-prepared, insert-autocommit, select-direct,
// insert-transaction, insert-mixed, select-transaction), for a profiler's look at it: bench/run-prepare-bench.sh counts
// each client's instructions per statement so, the figure a machine busy with other work does not
// move, and the server's Parse messages of the mixed INSERT.
// It makes (and drops) the tables bench_prepared (10,000 rows), bench_prepared_insert and
// bench_mixed_insert.
#include <libpq-fe.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DriverManagerBench.h"

namespace {

constexpr int kKeys = 10000;
constexpr const char* kSelect = "SELECT id, name, qty, born FROM bench_prepared WHERE id = ?";
constexpr const char* kInsert = "INSERT INTO bench_prepared_insert (id, name, qty, born) VALUES (?, ?, ?, ?)";
constexpr const char* kInsertMixed = "INSERT INTO bench_mixed_insert (id, name, amount) VALUES (?, ?, ?)";

using bench::median;

struct Options {
  int calls = 5000;
  int workload = -1;  // all of them
  std::string conninfo;
};

double clientCpuUSec() {
  rusage usage{};
  (void)getrusage(RUSAGE_SELF, &usage);
  return 1e6 * static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The client's CPU time outside the kernel: the part a driver's own code decides, where the kernel's
// share (the round trip's system calls) is the same for every driver that makes the same calls.
double clientUserCpuUSec() {
  rusage usage{};
  (void)getrusage(RUSAGE_SELF, &usage);
  return 1e6 * static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec);
}

// The CPU time a backend has used so far (utime + stime in /proc/PID/stat).
double serverCpuUSec(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = all.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(all.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int k = 3; k <= 15 && fields >> field; ++k) {
    if (k == 14 || k == 15) ticks += std::atof(field.c_str());
  }
  return ticks * 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The values of call `n`: a key that exists, and a row to insert. Written with to_chars, whose
// few instructions leave the clients' own the larger part of a count.
struct Values {
  int keyNumber;
  int idNumber;
  int qtyNumber;
  double amountNumber;  // 1, 1.25, 1.5, 1.75: whole, then not
  char key[16] = {};
  char id[16] = {};
  char name[32] = "name-";
  char qty[16] = {};
  char born[11] = "2024-01-02";
  char amount[32] = {};
  explicit Values(int n)
      : keyNumber(1 + static_cast<int>((static_cast<long long>(n) * 7919) % kKeys)),
        idNumber(n),
        qtyNumber(n % 1000),
        amountNumber(1 + 0.25 * (n % 4)) {
    (void)std::to_chars(key, key + sizeof key - 1, keyNumber);
    (void)std::to_chars(id, id + sizeof id - 1, n);
    (void)std::to_chars(name + 5, name + sizeof name - 1, n);
    (void)std::to_chars(qty, qty + sizeof qty - 1, qtyNumber);
    (void)std::to_chars(amount, amount + sizeof amount - 1, amountNumber);
  }
};

enum class Workload {
  SelectPrepared,
  InsertAutocommit,
  SelectDirect,
  InsertTransaction,
  InsertMixed,
  SelectTransaction
};
constexpr Workload kWorkloads[] = {Workload::SelectPrepared, Workload::InsertAutocommit,
                                   Workload::SelectDirect,   Workload::InsertTransaction,
                                   Workload::InsertMixed,    Workload::SelectTransaction};
constexpr const char* kWorkloadNames[] = {
    "SELECT one row by key, prepared",         "INSERT one row, autocommit",
    "SELECT one row, SQLExecDirect",           "INSERT inside one transaction",
    "INSERT int, varchar, double, autocommit", "SELECT by key inside one transaction"};
constexpr const char* kWorkloadKeys[] = {"select-prepared",    "insert-autocommit", "select-direct",
                                         "insert-transaction", "insert-mixed",      "select-transaction"};

// The workloads that run inside one transaction, with autocommit off.
[[nodiscard]] constexpr bool inTransaction(Workload workload) {
  return workload == Workload::InsertTransaction || workload == Workload::SelectTransaction;
}
constexpr std::size_t kWorkloadCount = std::size(kWorkloads);

struct Figures {
  std::vector<double> wall, client, clientUser, server;
};

// One client on its own connection: runs `calls` statements of a workload from call number `first`.
class Client {
 public:
  virtual ~Client() = default;
  // Connects and prepares; the connection before, if any, is closed first.
  [[nodiscard]] virtual bool open() = 0;
  [[nodiscard]] virtual bool run(Workload workload, int first, int calls) = 0;
  [[nodiscard]] virtual int backendPid() = 0;
  std::string label;
  Figures figures[kWorkloadCount];
};

class LibpqClient : public Client {
 public:
  explicit LibpqClient(const std::string& conninfo) : conninfo_(conninfo) { label = "libpq"; }
  ~LibpqClient() override { PQfinish(conn_); }
  [[nodiscard]] bool open() override {
    PQfinish(conn_);
    conn_ = PQconnectdb(conninfo_.c_str());
    return PQstatus(conn_) == CONNECTION_OK &&
           ok(PQprepare(conn_, "by_key", "SELECT id, name, qty, born FROM bench_prepared WHERE id = $1", 1, nullptr),
              "prepare select") &&
           ok(PQprepare(conn_, "insert_row",
                        "INSERT INTO bench_prepared_insert (id, name, qty, born) VALUES ($1, $2, $3, $4)", 4, nullptr),
              "prepare insert") &&
           ok(PQprepare(conn_, "libpq_mixed", "INSERT INTO bench_mixed_insert (id, name, amount) VALUES ($1, $2, $3)",
                        3, nullptr),
              "prepare mixed insert");
  }
  int backendPid() override { return PQbackendPID(conn_); }
  bool run(Workload workload, int first, int calls) override {
    const bool transaction = inTransaction(workload);
    if (transaction && !ok(PQexec(conn_, "BEGIN"), "begin")) return false;
    for (int n = first; n < first + calls; ++n) {
      const Values v(n);
      switch (workload) {
        case Workload::SelectPrepared:
        case Workload::SelectTransaction:
        case Workload::SelectDirect: {
          const char* values[] = {v.key};
          PGresult* result = workload != Workload::SelectDirect
                                 ? PQexecPrepared(conn_, "by_key", 1, values, nullptr, nullptr, 0)
                                 : PQexecParams(conn_, "SELECT id, name, qty, born FROM bench_prepared WHERE id = $1",
                                                1, nullptr, values, nullptr, nullptr, 0);
          const bool one = PQntuples(result) == 1;
          if (!ok(result, "select") || !one) return false;
          break;
        }
        case Workload::InsertAutocommit:
        case Workload::InsertTransaction: {
          const char* values[] = {v.id, v.name, v.qty, v.born};
          if (!ok(PQexecPrepared(conn_, "insert_row", 4, values, nullptr, nullptr, 0), "insert")) return false;
          break;
        }
        case Workload::InsertMixed: {
          const char* values[] = {v.id, v.name, v.amount};
          if (!ok(PQexecPrepared(conn_, "libpq_mixed", 3, values, nullptr, nullptr, 0), "mixed insert")) return false;
          break;
        }
      }
    }
    return !transaction || ok(PQexec(conn_, "COMMIT"), "commit");
  }

  static bool ok(PGresult* result, const char* what) {
    const ExecStatusType status = PQresultStatus(result);
    const bool good = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!good) std::fprintf(stderr, "%s: %s", what, PQresultErrorMessage(result));
    PQclear(result);
    return good;
  }

 private:
  std::string conninfo_;
  PGconn* conn_ = nullptr;
};

class OdbcClient : public Client {
 public:
  explicit OdbcClient(const bench::Source& source) : source_(source) { label = source.label; }
  ~OdbcClient() override { close(); }

  void close() {
    for (SQLHSTMT* stmt : {&select_, &insert_, &direct_, &mixed_}) {
      if (*stmt != SQL_NULL_HSTMT) (void)SQLFreeHandle(SQL_HANDLE_STMT, *stmt);
      *stmt = SQL_NULL_HSTMT;
    }
    if (dbc_ != SQL_NULL_HDBC) {
      (void)SQLDisconnect(dbc_);
      (void)SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
      dbc_ = SQL_NULL_HDBC;
    }
    if (env_ != SQL_NULL_HENV) (void)SQLFreeHandle(SQL_HANDLE_ENV, env_);
    env_ = SQL_NULL_HENV;
  }

  [[nodiscard]] bool open() override {
    close();
    (void)SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    (void)SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    (void)SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    auto text = [](const std::string& s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())); };
    if (!bench::check(
            SQLConnect(dbc_, text(source_.dsn), SQL_NTS, text(source_.user), SQL_NTS, text(source_.password), SQL_NTS),
            SQL_HANDLE_DBC, dbc_, "SQLConnect"))
      return false;
    SQLHSTMT pid = SQL_NULL_HSTMT;
    (void)SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &pid);
    SQLINTEGER value = 0;
    SQLLEN ind = 0;
    const bool got = SQL_SUCCEEDED(SQLExecDirect(pid, text("SELECT pg_backend_pid()"), SQL_NTS)) &&
                     SQL_SUCCEEDED(SQLFetch(pid)) && SQL_SUCCEEDED(SQLGetData(pid, 1, SQL_C_SLONG, &value, 0, &ind));
    (void)SQLFreeHandle(SQL_HANDLE_STMT, pid);
    backendPid_ = value;
    if (!got) return false;
    for (SQLHSTMT* stmt : {&select_, &insert_, &direct_, &mixed_}) (void)SQLAllocHandle(SQL_HANDLE_STMT, dbc_, stmt);
    // The SELECT's parameter and columns, bound once.
    for (SQLHSTMT stmt : {select_, direct_}) {
      (void)SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key_, 0, nullptr);
      (void)SQLBindCol(stmt, 1, SQL_C_SLONG, &outId_, 0, &outInd_[0]);
      (void)SQLBindCol(stmt, 2, SQL_C_CHAR, outName_, sizeof outName_, &outInd_[1]);
      (void)SQLBindCol(stmt, 3, SQL_C_SLONG, &outQty_, 0, &outInd_[2]);
      (void)SQLBindCol(stmt, 4, SQL_C_CHAR, outBorn_, sizeof outBorn_, &outInd_[3]);
    }
    (void)SQLBindParameter(insert_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id_, 0, nullptr);
    (void)SQLBindParameter(insert_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 32, 0, name_, sizeof name_,
                           &nameLength_);
    (void)SQLBindParameter(insert_, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &qty_, 0, nullptr);
    (void)SQLBindParameter(insert_, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_TYPE_DATE, 10, 0, born_, sizeof born_,
                           &bornLength_);
    (void)SQLBindParameter(mixed_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id_, 0, nullptr);
    (void)SQLBindParameter(mixed_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, name_, sizeof name_,
                           &nameLength_);
    (void)SQLBindParameter(mixed_, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &amount_, 0, nullptr);
    return bench::check(SQLPrepare(select_, text(kSelect), SQL_NTS), SQL_HANDLE_STMT, select_, "prepare select") &&
           bench::check(SQLPrepare(insert_, text(kInsert), SQL_NTS), SQL_HANDLE_STMT, insert_, "prepare insert") &&
           bench::check(SQLPrepare(mixed_, text(kInsertMixed), SQL_NTS), SQL_HANDLE_STMT, mixed_, "prepare mixed");
  }

  int backendPid() override { return backendPid_; }

  bool run(Workload workload, int first, int calls) override {
    const bool transaction = inTransaction(workload);
    if (transaction)
      (void)SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    for (int n = first; n < first + calls; ++n) {
      const Values v(n);
      if (workload == Workload::SelectPrepared || workload == Workload::SelectDirect ||
          workload == Workload::SelectTransaction) {
        key_ = v.keyNumber;
        const SQLHSTMT stmt = workload == Workload::SelectDirect ? direct_ : select_;
        const SQLRETURN rc = workload != Workload::SelectDirect
                                 ? SQLExecute(stmt)
                                 : SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kSelect)), SQL_NTS);
        if (!bench::check(rc, SQL_HANDLE_STMT, stmt, "select") ||
            !bench::check(SQLFetch(stmt), SQL_HANDLE_STMT, stmt, "fetch") || outId_ != key_)
          return false;
        (void)SQLFreeStmt(stmt, SQL_CLOSE);
      } else if (workload == Workload::InsertMixed) {
        id_ = v.idNumber;
        amount_ = v.amountNumber;
        std::snprintf(name_, sizeof name_, "%s", v.name);
        nameLength_ = SQL_NTS;
        if (!bench::check(SQLExecute(mixed_), SQL_HANDLE_STMT, mixed_, "mixed insert")) return false;
      } else {
        id_ = v.idNumber;
        qty_ = v.qtyNumber;
        std::snprintf(name_, sizeof name_, "%s", v.name);
        std::snprintf(born_, sizeof born_, "%s", v.born);
        nameLength_ = SQL_NTS;
        bornLength_ = SQL_NTS;
        if (!bench::check(SQLExecute(insert_), SQL_HANDLE_STMT, insert_, "insert")) return false;
      }
    }
    if (!transaction) return true;
    const bool committed = bench::check(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_HANDLE_DBC, dbc_, "commit");
    (void)SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    return committed;
  }

 private:
  bench::Source source_;
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  SQLHSTMT select_ = SQL_NULL_HSTMT, insert_ = SQL_NULL_HSTMT, direct_ = SQL_NULL_HSTMT, mixed_ = SQL_NULL_HSTMT;
  int backendPid_ = 0;
  SQLINTEGER key_ = 0, id_ = 0, qty_ = 0, outId_ = 0, outQty_ = 0;
  SQLDOUBLE amount_ = 0;
  char name_[32] = {}, born_[11] = {}, outName_[64] = {}, outBorn_[16] = {};
  SQLLEN nameLength_ = SQL_NTS, bornLength_ = SQL_NTS, outInd_[4] = {};
};

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: pg_prepare_bench [--calls N] [--runs N] [--workload NAME] CONNINFO DSN[=label] -u USER -p PWD "
               "[DSN ...]\n");
  std::exit(2);
}

// The ratio of `a` to `b`, or "-" where either is missing.
std::string ratio(double a, double b) {
  if (a <= 0 || b <= 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", a / b);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const bench::CommonArguments arguments =
      bench::readArguments(argc, argv, usage, [&](const std::string& arg, const auto& next) {
        if (arg == "--calls") {
          options.calls = std::max(1, std::atoi(next().c_str()));
        } else if (arg == "--workload") {
          const std::string name = next();
          const auto* key = std::find(std::begin(kWorkloadKeys), std::end(kWorkloadKeys), name);
          if (key == std::end(kWorkloadKeys)) usage();
          options.workload = static_cast<int>(key - std::begin(kWorkloadKeys));
        } else if (options.conninfo.empty() && !arg.starts_with("-")) {
          options.conninfo = arg;
        } else {
          return false;
        }
        return true;
      });
  if (options.conninfo.empty()) usage();

  std::vector<std::unique_ptr<Client>> clients;
  {
    PGconn* setup = PQconnectdb(options.conninfo.c_str());
    const std::string text =
        "SET client_min_messages = warning;"
        "DROP TABLE IF EXISTS bench_prepared, bench_prepared_insert;"
        "CREATE TABLE bench_prepared (id int PRIMARY KEY, name text, qty int, born date);"
        "INSERT INTO bench_prepared SELECT g, 'name-' || g, g % 1000, date '2000-01-01' + g % 9000 "
        "FROM generate_series(1, " +
        std::to_string(kKeys) +
        ") g;"
        "CREATE TABLE bench_prepared_insert (id int PRIMARY KEY, name text, qty int, born date);"
        "DROP TABLE IF EXISTS bench_mixed_insert;"
        "CREATE TABLE bench_mixed_insert (id int PRIMARY KEY, name varchar(40), amount float8);"
        "ANALYZE bench_prepared;";
    const bool made = PQstatus(setup) == CONNECTION_OK && LibpqClient::ok(PQexec(setup, text.c_str()), "setup");
    PQfinish(setup);
    if (!made) return 1;
  }
  for (const bench::Source& source : arguments.sources) clients.push_back(std::make_unique<OdbcClient>(source));
  clients.push_back(std::make_unique<LibpqClient>(options.conninfo));
  // Each run connects its clients anew, in the order they then run in. The server serves the backend
  // that connected first of them more slowly (about a tenth more CPU per statement, two connections of
  // the same driver side by side showed it), so the connection's place needs the balance the run's
  // place has.
  auto connect = [&](const std::vector<std::size_t>& order) {
    for (const std::size_t c : order) {
      if (!clients[c]->open()) {
        std::fprintf(stderr, "%s: could not connect and prepare\n", clients[c]->label.c_str());
        return false;
      }
    }
    return true;
  };

  // Run -1 is the untimed one; a single run (a count under callgrind, a profiler) has none.
  const std::vector<std::vector<std::size_t>> orders = bench::balancedOrders(clients.size());
  const int cycle = static_cast<int>(orders.size());
  const bool balanced = arguments.runs > 1;
  const int runs = balanced ? (arguments.runs + cycle - 1) / cycle * cycle : 1;
  int next = 0;  // the inserts' keys stay unique over every client and run
  for (int run = balanced ? -1 : 0; run < runs; ++run) {
    if (!connect(orders[static_cast<std::size_t>(std::max(run, 0) % cycle)])) return 1;
    for (std::size_t w = 0; w < std::size(kWorkloads); ++w) {
      if (options.workload >= 0 && w != static_cast<std::size_t>(options.workload)) continue;
      for (const std::size_t c : orders[static_cast<std::size_t>(std::max(run, 0) % cycle)]) {
        Client& client = *clients[c];
        const int pid = client.backendPid();
        const double clientBefore = clientCpuUSec();
        const double userBefore = clientUserCpuUSec();
        const double serverBefore = serverCpuUSec(pid);
        const auto start = std::chrono::steady_clock::now();
        if (!client.run(kWorkloads[w], next, options.calls)) {
          std::fprintf(stderr, "%s: %s failed\n", client.label.c_str(), kWorkloadNames[w]);
          return 1;
        }
        const double wall = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        next += options.calls;
        if (run < 0) continue;
        Figures& f = client.figures[w];
        f.wall.push_back(wall / options.calls);
        f.client.push_back((clientCpuUSec() - clientBefore) / options.calls);
        f.clientUser.push_back((clientUserCpuUSec() - userBefore) / options.calls);
        f.server.push_back((serverCpuUSec(pid) - serverBefore) / options.calls);
      }
    }
  }

  std::printf(
      "%d statements each, medians of %d balanced runs; us per statement (wall, client CPU and its user part, "
      "server CPU)\n",
      options.calls, runs);
  for (std::size_t w = 0; w < std::size(kWorkloads); ++w) {
    if (clients.front()->figures[w].wall.empty()) continue;
    std::printf("%s\n", kWorkloadNames[w]);
    for (const auto& client : clients) {
      const Figures& f = client->figures[w];
      std::printf("  %-18s %7.1f us  client %6.1f (user %5.1f)  server %6.1f\n", client->label.c_str(), median(f.wall),
                  median(f.client), median(f.clientUser), median(f.server));
    }
  }
  // The first client against each of the others, figure by figure.
  const Client& first = *clients.front();
  std::printf("\n== ratios of %s to the others (wall, client CPU, server CPU, client user CPU)\n", first.label.c_str());
  for (std::size_t w = 0; w < std::size(kWorkloads); ++w) {
    if (first.figures[w].wall.empty()) continue;
    for (std::size_t c = 1; c < clients.size(); ++c) {
      const Figures& a = first.figures[w];
      const Figures& b = clients[c]->figures[w];
      std::printf("ratio | %-32s | %-18s | %5s %5s %5s %5s\n", kWorkloadNames[w], clients[c]->label.c_str(),
                  ratio(median(a.wall), median(b.wall)).c_str(), ratio(median(a.client), median(b.client)).c_str(),
                  ratio(median(a.server), median(b.server)).c_str(),
                  ratio(median(a.clientUser), median(b.clientUser)).c_str());
    }
  }
  // Which server process served each client, for a count of the server's own instructions.
  for (const auto& client : clients) std::printf("backend | %-18s | %d\n", client->label.c_str(), client->backendPid());
  PGconn* drop = PQconnectdb(options.conninfo.c_str());
  (void)LibpqClient::ok(PQexec(drop, "DROP TABLE bench_prepared, bench_prepared_insert, bench_mixed_insert"), "drop");
  PQfinish(drop);
  return 0;
}

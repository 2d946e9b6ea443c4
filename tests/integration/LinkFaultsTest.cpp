// The driver between a client and a network that fails: a relay on the loopback interface drops the
// link after the server did the work, or stops answering, while pyodbc goes on through the Driver
// Manager. Writes are applied once, every wait ends within its time limit, and SQLCancel and the
// query timeout end a statement that runs long, leaving the connection usable.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "harness/FaultProxy.h"
#include "harness/OdbcSandbox.h"
#include "harness/PostgresServer.h"

namespace tarnwell::test {
namespace {

// The seconds a line "label ... s.ss" of the script reports, or -1.
double secondsOf(const std::string& out, const std::string& label) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(label + " ", 0) != 0) continue;
    const std::size_t at = line.find(" s=");
    if (at != std::string::npos) return std::stod(line.substr(at + 3));
  }
  return -1;
}

// The script's helpers: step(name) asks the test to act on the relay and waits until it has;
// timed(label, fn) prints "label ok <value> s=<seconds>" or "label error <state> s=<seconds> <message>".
const char* const kPrelude = R"PY(
import os, sys, time, threading, pyodbc
pyodbc.pooling = False
VIA, DIRECT, STEPS = sys.argv[1], sys.argv[2], sys.argv[3]
_count = [0]
def step(name):
    _count[0] += 1
    base = os.path.join(STEPS, 'step-%d' % _count[0])
    with open(base + '.tmp', 'w') as f:
        f.write(name)
    os.rename(base + '.tmp', base + '.request')
    while not os.path.exists(base + '.done'):
        time.sleep(0.01)
import ctypes
odbc = ctypes.CDLL('libodbc.so.2')
H = ctypes.c_void_p
odbc.SQLAllocHandle.argtypes = [ctypes.c_short, H, ctypes.POINTER(H)]
odbc.SQLSetEnvAttr.argtypes = [H, ctypes.c_int, H, ctypes.c_int]
odbc.SQLSetConnectAttr.argtypes = [H, ctypes.c_int, H, ctypes.c_int]
odbc.SQLDriverConnect.argtypes = [H, H, ctypes.c_char_p, ctypes.c_short, H, ctypes.c_short, H, ctypes.c_ushort]
odbc.SQLGetDiagRec.argtypes = [ctypes.c_short, H, ctypes.c_short, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int),
                               ctypes.c_char_p, ctypes.c_short, ctypes.POINTER(ctypes.c_short)]
def one_connect(label, conn_str, login_timeout):
    # One SQLDriverConnect with a login timeout (pyodbc tries twice: the wide call, then the narrow).
    env, dbc = H(), H()
    odbc.SQLAllocHandle(1, None, ctypes.byref(env))
    odbc.SQLSetEnvAttr(env, 200, H(3), 0)
    odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
    odbc.SQLSetConnectAttr(dbc, 103, H(login_timeout), 0)
    t0 = time.monotonic()
    rc = odbc.SQLDriverConnect(dbc, None, conn_str.encode(), -3, None, 0, None, 0)
    seconds = time.monotonic() - t0
    state = ctypes.create_string_buffer(6)
    message = ctypes.create_string_buffer(512)
    odbc.SQLGetDiagRec(2, dbc, 1, state, ctypes.byref(ctypes.c_int()), message, 512, ctypes.byref(ctypes.c_short()))
    print(label, 'ok' if rc in (0, 1) else 'error', state.value.decode(), 's=%.2f' % seconds, message.value.decode())
def timed(label, fn):
    t0 = time.monotonic()
    try:
        value = fn()
        print(label, 'ok', repr(value), 's=%.2f' % (time.monotonic() - t0))
    except pyodbc.Error as e:
        print(label, 'error', e.args[0], 's=%.2f' % (time.monotonic() - t0), e.args[1])
)PY";

class LinkFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    PostgresServer& server = PostgresServer::shared();
    server.start();
    server.superuserPsql(
        "DROP TABLE IF EXISTS once_t;"
        "CREATE TABLE once_t (id integer, note text);"
        "ALTER TABLE once_t OWNER TO " +
            server.user() + ";",
        server.database());
  }

  void SetUp() override {
    PostgresServer& server = PostgresServer::shared();
    superuser("DELETE FROM once_t");
    proxy = std::make_unique<FaultProxy>(server.port());
    // Plain text through the relay, so that it can see which message it is carrying.
    sandbox.addDataSource("viaproxy", {{"Type", "PostgreSQL"},
                                       {"SERVER", "127.0.0.1"},
                                       {"Port", std::to_string(proxy->port())},
                                       {"DATABASE", server.database()},
                                       {"SSLMODE", "disable"}});
    sandbox.addDataSource("direct", server.dataSourceKeys());
  }

  static std::string superuser(const std::string& sql) {
    return PostgresServer::shared().superuserPsql(sql, PostgresServer::shared().database());
  }

  // Runs the script body; each step the script asks for is handed to `act`.
  ChildResult run(const std::string& body, const std::function<void(const std::string&)>& act) {
    const PostgresServer& server = PostgresServer::shared();
    const std::filesystem::path steps = sandbox.dir() / "steps";
    std::filesystem::create_directories(steps);
    std::atomic<bool> done = false;
    std::thread stepper([&] {
      for (int n = 1; !done;) {
        const std::filesystem::path request = steps / ("step-" + std::to_string(n) + ".request");
        if (!std::filesystem::exists(request)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          continue;
        }
        act(readFile(request));
        std::ofstream(steps / ("step-" + std::to_string(n) + ".done")) << "done";
        ++n;
      }
    });
    const ChildResult r =
        sandbox.run({"/usr/bin/python3", "-c", std::string(kPrelude) + body, "DSN=viaproxy;" + server.odbcCredentials(),
                     "DSN=direct;" + server.odbcCredentials(), steps.string()});
    done = true;
    stepper.join();
    return r;
  }

  OdbcSandbox sandbox;
  std::unique_ptr<FaultProxy> proxy;
};

// The server commits the INSERT, and its answer never reaches the client: the client hears that
// the link failed, and the row is there once, not twice. A link that died while idle is found
// before anything is sent, so that statement goes to a new session and runs.
TEST_F(LinkFaults, AWriteIsAppliedOnceWhenTheAnswerIsLost) {
  const ChildResult r =
      run("cn = pyodbc.connect(VIA, autocommit=True)\n"
          "cur = cn.cursor()\n"
          "step('arm')\n"
          "timed('insert', lambda: cur.execute(\"INSERT INTO once_t VALUES (1, 'answer lost')\").rowcount)\n"
          "step('relay')\n"
          "timed('next', lambda: cur.execute('SELECT count(*) FROM once_t WHERE id = 1').fetchone()[0])\n"
          "step('drop')\n"
          "timed('after idle drop', lambda: cur.execute(\"INSERT INTO once_t VALUES (2, 'new session')\").rowcount)\n",
          [&](const std::string& step) {
            if (step == "arm") proxy->dropAfterReplyTo("INSERT INTO");
            if (step == "relay") proxy->relay();
            if (step == "drop") proxy->dropAll();
          });
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "insert error 08S01")) << r.out;
  EXPECT_TRUE(contains(r.out, "may have been applied")) << r.out;
  EXPECT_TRUE(contains(r.out, "next ok 1 ")) << r.out;
  EXPECT_TRUE(contains(r.out, "after idle drop ok 1 ")) << r.out;
  EXPECT_EQ(superuser("SELECT id, count(*) FROM once_t GROUP BY id ORDER BY id"), "1|1\n2|1\n");
}

// With autocommit off the work of a transaction dies with its session: the statement that finds
// the link gone, and the commit after it, say so, and nothing of it is in the table.
TEST_F(LinkFaults, ATransactionLostWithItsLinkIsNeverCommittedInPart) {
  const ChildResult r =
      run("cn = pyodbc.connect(VIA, autocommit=False)\n"
          "cur = cn.cursor()\n"
          "timed('first', lambda: cur.execute(\"INSERT INTO once_t VALUES (1, 'in the lost transaction')\").rowcount)\n"
          "step('drop')\n"
          "timed('second', lambda: cur.execute(\"INSERT INTO once_t VALUES (2, 'must not run alone')\").rowcount)\n"
          "timed('third', lambda: cur.execute(\"INSERT INTO once_t VALUES (3, 'nor this')\").rowcount)\n"
          "timed('commit', lambda: cn.commit())\n"
          "timed('new work', lambda: cur.execute(\"INSERT INTO once_t VALUES (4, 'new transaction')\").rowcount)\n"
          "timed('commit again', lambda: cn.commit())\n",
          [&](const std::string& step) {
            if (step == "drop") proxy->dropAll();
          });
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "first ok 1 ")) << r.out;
  EXPECT_TRUE(contains(r.out, "second error 08S01")) << r.out;
  EXPECT_TRUE(contains(r.out, "third error 08S01")) << r.out;
  EXPECT_TRUE(contains(r.out, "commit error 08S01")) << r.out;
  EXPECT_TRUE(contains(r.out, "nothing was committed")) << r.out;
  EXPECT_TRUE(contains(r.out, "new work ok 1 ")) << r.out;
  EXPECT_TRUE(contains(r.out, "commit again ok None")) << r.out;
  EXPECT_EQ(superuser("SELECT id FROM once_t ORDER BY id"), "4\n");
}

// The link fails while the driver undoes the client's failed statement (the server's answer to the
// driver's ROLLBACK TO, or ROLLBACK, never arrives): where the transaction held the client's work it
// is lost, and SQLEndTran's rollback ends it; where the failed statement was the transaction's first
// and nothing was in it, nothing is lost. Either way the next statement opens a new session (it
// answered 08S01 for ever once the rollback had ended the lost transaction, and in the second case
// at once).
TEST_F(LinkFaults, ALinkLostUndoingAFailureLeavesTheNextStatementANewSession) {
  const ChildResult r =
      run("cn = pyodbc.connect(VIA, autocommit=False)\n"
          "cur = cn.cursor()\n"
          "timed('work', lambda: cur.execute(\"INSERT INTO once_t VALUES (1, 'lost with the undo')\").rowcount)\n"
          "step('arm ROLLBACK TO SAVEPOINT')\n"
          "timed('failed', lambda: cur.execute('SELECT 1/0').fetchall())\n"
          "step('relay')\n"
          "timed('lost', lambda: cur.execute(\"INSERT INTO once_t VALUES (2, 'must not run')\").rowcount)\n"
          "timed('rollback', lambda: cn.rollback())\n"
          "timed('after rollback', lambda: cur.execute(\"INSERT INTO once_t VALUES (3, 'new session')\").rowcount)\n"
          "timed('commit', lambda: cn.commit())\n"
          "step('arm ROLLBACK')\n"
          "timed('first failed', lambda: cur.execute('SELECT 1/0').fetchall())\n"
          "step('relay')\n"
          "timed('nothing lost', lambda: cur.execute(\"INSERT INTO once_t VALUES (4, 'new session')\").rowcount)\n"
          "timed('commit again', lambda: cn.commit())\n",
          [&](const std::string& step) {
            if (step.rfind("arm ", 0) == 0) proxy->dropAfterReplyTo(step.substr(4));
            if (step == "relay") proxy->relay();
          });
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  for (const char* line :
       {"work ok 1 ", "failed error 22012", "lost error 08S01", "rollback ok None", "after rollback ok 1 ",
        "commit ok None", "first failed error 22012", "nothing lost ok 1 ", "commit again ok None"})
    EXPECT_TRUE(contains(r.out, line)) << line << "\n" << r.out;
  EXPECT_EQ(superuser("SELECT id FROM once_t ORDER BY id"), "3\n4\n");
}

// A listener that accepts and never answers: the connect, the reconnect after a lost link and a
// statement with a query timeout each end within their limit, and the connection works again once
// the server answers.
TEST_F(LinkFaults, ASilentListenerHoldsNothingPastItsTimeLimit) {
  const ChildResult r =
      run("step('silence')\n"
          "one_connect('connect', VIA, 2)\n"
          "step('relay')\n"
          "cn = pyodbc.connect(VIA, autocommit=True, timeout=2)\n"
          "cur = cn.cursor()\n"
          "timed('warm', lambda: cur.execute('SELECT 1').fetchone()[0])\n"
          "step('drop and silence')\n"
          "timed('reconnect', lambda: cur.execute('SELECT 2').fetchone()[0])\n"
          // Once the server answers, a login may take longer than two seconds on a loaded
          // sanitizer build: the way back is not what this case times.
          "cn.set_attr(pyodbc.SQL_ATTR_LOGIN_TIMEOUT, 60)\n"
          "step('relay')\n"
          "timed('back', lambda: cur.execute('SELECT 3').fetchone()[0])\n"
          "cn.timeout = 1\n"
          "limited = cn.cursor()\n"
          "step('silence')\n"
          "timed('statement', lambda: limited.execute('SELECT 4').fetchone()[0])\n"
          "step('relay')\n"
          // The new session after the closed one gets the first connection's limit again: one
          // second is too short for a login on a slow (sanitized, loaded) build.
          "cn.timeout = 2\n"
          "timed('after', lambda: cur.execute('SELECT 5').fetchone()[0])\n",
          [&](const std::string& step) {
            if (step == "silence") proxy->silence();
            if (step == "relay") proxy->relay();
            if (step == "drop and silence") {
              proxy->silence();
              proxy->dropAll();
            }
          });
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "connect error HYT00")) << r.out;
  EXPECT_TRUE(contains(r.out, "warm ok 1 ")) << r.out;
  EXPECT_TRUE(contains(r.out, "reconnect error 08S01")) << r.out;
  EXPECT_TRUE(contains(r.out, "back ok 3 ")) << r.out;
  EXPECT_TRUE(contains(r.out, "statement error HYT00")) << r.out;
  EXPECT_TRUE(contains(r.out, "after ok 5 ")) << r.out;
  // Each wait was ended by its own limit, which the message names (without one it would have
  // waited for the silent listener until the script was stopped), and not before the limit: the
  // login timeout the connect and the reconnect, the query timeout, and the short wait for an answer
  // to the cancel request, the statement.
  EXPECT_TRUE(contains(r.out, "] Login timeout expired")) << r.out;
  EXPECT_TRUE(contains(r.out, "could not be reopened: Login timeout expired")) << r.out;
  EXPECT_TRUE(contains(r.out, "Query timeout expired; the server did not answer the cancel request")) << r.out;
  const struct {
    const char* label;
    double low;
  } limits[] = {{"connect", 1.5}, {"reconnect", 1.5}, {"statement", 0.9}};
  for (const auto& limit : limits) EXPECT_GE(secondsOf(r.out, limit.label), limit.low) << limit.label << "\n" << r.out;
}

// SQLCancel from another thread, once the server runs the statement, and the query timeout each end
// a pg_sleep(20), which would otherwise end in success, the timeout not before its second (less the
// milliseconds the driver rounds); the same cursor then runs the next statement.
TEST_F(LinkFaults, CancelAndQueryTimeoutEndALongStatement) {
  const ChildResult r =
      run("cn = pyodbc.connect(DIRECT, autocommit=True)\n"
          "cur = cn.cursor()\n"
          "watcher = pyodbc.connect(DIRECT, autocommit=True).cursor()\n"
          "def running():\n"
          "    return watcher.execute(\"SELECT count(*) FROM pg_stat_activity WHERE state = 'active'\"\n"
          "                           \" AND query LIKE '%pg_sleep(20)%' AND pid <> pg_backend_pid()\").fetchone()[0]\n"
          "def cancel_when_running():\n"
          "    while not running():\n"
          "        time.sleep(0.02)\n"
          "    cur.cancel()\n"
          "canceller = threading.Thread(target=cancel_when_running)\n"
          "canceller.start()\n"
          "try:\n"
          "    cur.execute('SELECT pg_sleep(20)').fetchall()\n"
          "    print('canceled ok')\n"
          "except pyodbc.Error as e:\n"
          "    print('canceled error', e.args[0], e.args[1])\n"
          "canceller.join()\n"
          "timed('after cancel', lambda: cur.execute('SELECT 1').fetchone()[0])\n"
          "cn.timeout = 1\n"
          "limited = cn.cursor()\n"
          "timed('timeout', lambda: limited.execute('SELECT pg_sleep(20)').fetchall())\n"
          "timed('after timeout', lambda: limited.execute('SELECT 2').fetchone()[0])\n"
          "timed('nothing to cancel', lambda: cur.cancel())\n",
          [](const std::string&) {});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "canceled error HY008")) << r.out;
  EXPECT_TRUE(contains(r.out, "after cancel ok 1 ")) << r.out;
  EXPECT_TRUE(contains(r.out, "timeout error HYT00")) << r.out;
  EXPECT_TRUE(contains(r.out, "after timeout ok 2 ")) << r.out;
  EXPECT_TRUE(contains(r.out, "nothing to cancel ok None")) << r.out;
  EXPECT_GE(secondsOf(r.out, "timeout"), 0.9) << r.out;
}

}  // namespace
}  // namespace tarnwell::test

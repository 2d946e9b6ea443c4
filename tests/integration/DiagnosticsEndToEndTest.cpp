// Diagnostics through the unixODBC Driver Manager on both back ends, the PostgreSQL back end and the
// repeater over psqlODBC: what a failed connect says, that a long text never holds a client, that a
// server's long message reaches it whole, and the error log that failures leave behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/CtypesOdbc.h"
#include "harness/PostgresSourceTest.h"

namespace tarnwell::test {
namespace {

namespace fs = std::filesystem;

class DiagnosticsEndToEnd : public PostgresSourceTest {
 protected:
  void SetUp() override {
    sandbox.addDriverSection("PostgreSQL Unicode", {{"Driver", "psqlodbcw.so"}});
    addBothBackEnds("server", server().host(), std::to_string(server().port()), "require");
  }

  // "pg_<name>" on the PostgreSQL back end, and "rep_<name>" on the repeater over the psqlODBC data
  // source "odbc_<name>", both for the same server address and TLS mode.
  void addBothBackEnds(const std::string& name, const std::string& host, const std::string& port,
                       const std::string& sslMode) {
    sandbox.addDataSource("pg_" + name, {{"Type", "PostgreSQL"},
                                         {"SERVER", host},
                                         {"Port", port},
                                         {"DATABASE", server().database()},
                                         {"SSLMODE", sslMode}});
    sandbox.addDataSource("odbc_" + name, {{"Driver", "PostgreSQL Unicode"},
                                           {"Servername", host},
                                           {"Port", port},
                                           {"Database", server().database()},
                                           {"SSLmode", sslMode}});
    sandbox.addDataSource("rep_" + name, {{"DriverDSN", "odbc_" + name}});
  }

  // `text` with every `seam` (the end of one record and the start of the next as a client prints
  // them) and the "[...]" prefixes after it taken out: the pieces of one long record joined again.
  static std::string joinPieces(std::string text, const std::string& seam) {
    for (std::size_t at = text.find(seam); at != std::string::npos; at = text.find(seam, at)) {
      std::size_t end = at + seam.size();
      while (end < text.size() && text[end] == '[' && text.find(']', end) != std::string::npos)
        end = text.find(']', end) + 1;
      if (end < text.size() && text[end] == ' ') ++end;
      text.erase(at, end - at);
    }
    return text;
  }

  fs::path stateFolder() const { return sandbox.dir() / ".local" / "state" / "vantrelo"; }
};

// One cause, one answer: each failure reads the same on both back ends (only the native code is the
// back end's own, and the prefix names PostgreSQL where the back end knows it before the connect),
// with the SQLSTATE a client can act on and a MySQL client's words before the server's or libpq's
// reason.
TEST_F(DiagnosticsEndToEnd, ConnectFailuresSayWhatHappenedOnBothBackEnds) {
  addBothBackEnds("nohost", "no-such-host.invalid", std::to_string(server().port()), "require");
  addBothBackEnds("down", "127.0.0.1", "1", "disable");
  addBothBackEnds("badssl", server().host(), std::to_string(server().port()), "bogus");
  const std::string user = server().user();
  struct Case {
    const char* label;
    std::string source;
    std::string credentials;  // after the data source on the client's connect line
    std::string state;
    std::string text;            // after the prefix, on both back ends
    std::string postgresReason;  // where the two back ends word the reason apart
    std::string repeaterReason;
  } cases[] = {
      {"wrong password", "server", user + " Wr0ngPassword", "28000",
       "Access denied for user '" + user + "': connection to server at \"" + server().host() + "\", port " +
           std::to_string(server().port()) + " failed: FATAL:  password authentication failed for user \"" + user +
           "\"",
       "", ""},
      // The PostgreSQL back end asks for a user id; psqlODBC lets libpq try without a password.
      {"no user id", "server", "", "28000", "Access denied for user '': ", "No user ID supplied",
       "no password supplied"},
      {"unknown host", "nohost", user + " pw", "08001",
       "Can't connect to MySQL server: could not translate host name \"no-such-host.invalid\" to address", "", ""},
      {"refused port", "down", user + " pw", "08001",
       "Can't connect to MySQL server: connection to server at \"127.0.0.1\", port 1 failed: Connection refused", "",
       ""},
      {"bad SSLMODE", "badssl", user + " pw", "08001",
       "Can't connect to MySQL server: invalid sslmode value: \"bogus\"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ChildResult r =
        sandbox.client({"env 3", "dbc", "connect pg_" + c.source + " " + c.credentials, "freedbc", "dbc",
                        "connect rep_" + c.source + " " + c.credentials, "freedbc", "freeenv"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::size_t split = r.out.find("\nfreedbc");
    ASSERT_NE(split, std::string::npos) << r.out;
    const std::string answers[] = {r.out.substr(0, split), r.out.substr(split + 1)};
    const char* natives[] = {" 1 ", " 101 "};
    // The repeater knows its database only once it is connected.
    const char* prefixes[] = {"[unixODBC][Brimel][PostgreSQL] ", "[unixODBC][Brimel][Brimel Tarnwell] "};
    const std::string reasons[] = {c.postgresReason, c.repeaterReason};
    for (int k = 0; k < 2; ++k) {
      const std::string& answer = answers[k];
      // unixODBC reads a failed SQLConnect's records with SQLError and puts its own name first.
      const std::string head = "connect rc=-1\ndiag " + c.state + natives[k] + prefixes[k];
      EXPECT_TRUE(contains(answer, head + c.text)) << answer;
      EXPECT_TRUE(contains(answer, reasons[k])) << answer;
      EXPECT_FALSE(contains(answer, "Lost connection")) << answer;
    }
  }
}

// A failed connect whose text is about 2,000 characters long (libpq's reason for each of 16 hosts; a
// repeater's DriverDSN that names no data source) ends, through isql -b, which reads with SQLError,
// and through SQLDriverConnect with SQLGetDiagRec. The Driver Manager reads such a record with
// SQLError and a buffer of 512 bytes before it lets the driver go: the text reaches the client whole
// as that many records, its pieces in order. The error log keeps it in one line.
TEST_F(DiagnosticsEndToEnd, LongConnectTextNeverHoldsTheClient) {
  std::string hosts = "127.0.0.1";
  for (int k = 2; k <= 16; ++k) hosts += ",127.0.0." + std::to_string(k);
  sandbox.addDataSource("pg_long", {{"Type", "PostgreSQL"}, {"SERVER", hosts}, {"Port", "1"}, {"SSLMODE", "disable"}});
  // unixODBC reads a line of odbc.ini up to 1,000 bytes (941 of these); a connection string holds more.
  sandbox.addDataSource("rep_long", {{"DriverDSN", std::string(999, 'd')}});
  const std::string adapted(1990, 'd');
  struct Case {
    const char* source;
    std::string connectionString;
    const char* state;
    const char* native;
    const char* prefix;  // before the text: the database's name, the driver's while none is known
    std::string start;   // the text's start, after the prefix
    std::string end;     // its end, in the client's pieces joined and in the error log
  } cases[] = {
      {"pg_long", "DSN=pg_long", "08001", "1", "[Brimel][PostgreSQL] ",
       "Can't connect to MySQL server: connection to server at \"127.0.0.1\", port 1 failed",
       "connection to server at \"127.0.0.16\", port 1 failed: Connection refused"},
      {"rep_long", "DRIVER={Brimel Tarnwell};DriverDSN=" + adapted, "IM002", "0", "[Brimel][Brimel Tarnwell] ",
       "Could not load driver: data source \"ddd", std::string(900, 'd') + "\" not found or without a Driver"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const ChildResult isql = sandbox.run({"/usr/bin/isql", "-b", "-v", c.source, "someone", "pw"});
    EXPECT_EQ(isql.exitCode, 1) << isql.out << isql.err;
    const std::string all = isql.out + isql.err;
    const std::string head = std::string("[") + c.state + "][unixODBC]" + c.prefix;
    EXPECT_TRUE(contains(all, head + c.start)) << all;
    EXPECT_TRUE(contains(all, "[ISQL]ERROR: Could not SQLConnect")) << all;
    EXPECT_TRUE(contains(joinPieces(all, "\n[" + std::string(c.state) + "]"), c.end)) << all;

    const ChildResult client = sandbox.client(
        {"env 3", "dbc", "driverconnect " + c.connectionString + ";UID=someone;PWD=pw", "freedbc", "freeenv"});
    ASSERT_EQ(client.exitCode, 0) << client.out << client.err;
    EXPECT_TRUE(contains(client.out, std::string("driverconnect rc=-1\ndiag ") + c.state)) << client.out;
    EXPECT_TRUE(contains(client.out, c.prefix + c.start)) << client.out;
    const std::string text = client.out.substr(0, client.out.find("\nfreedbc"));
    EXPECT_TRUE(contains(joinPieces(text, "\ndiag " + std::string(c.state) + " " + c.native + " "), c.end))
        << client.out;
    EXPECT_TRUE(contains(client.out, "freeenv rc=0")) << client.out;
  }
  const std::string log = readFile(stateFolder() / "Error.log");
  for (const Case& c : cases) EXPECT_TRUE(contains(log, c.end)) << log;
}

// A server's 1,000-character message reaches the client whole, on both back ends, through the narrow
// and the wide functions.
TEST_F(DiagnosticsEndToEnd, LongServerMessageReachesTheClientWhole) {
  const std::string raise = "DO $$BEGIN RAISE EXCEPTION '%', repeat('x', 1000) || 'END'; END$$";
  const std::string words = std::string(1000, 'x') + "END";
  for (const char* source : {"pg_server", "rep_server"}) {
    SCOPED_TRACE(source);
    const ChildResult narrow = connectedClient(source, {"exec " + raise}, sandbox.env());
    EXPECT_TRUE(contains(narrow.out, "exec rc=-1\ndiag P0001 ")) << narrow.out;
    EXPECT_TRUE(contains(narrow.out, "[Brimel][PostgreSQL] ERROR: ")) << narrow.out;
    EXPECT_TRUE(contains(narrow.out, words)) << narrow.out;

    const ChildResult wide = pyodbc(
        "try:\n"
        "    cur.execute(sys.argv[2])\n"
        "except pyodbc.Error as e:\n"
        "    print(e.args[0], 'x' * 1000 + 'END' in e.args[1])\n",
        connectionString(source), {raise});
    EXPECT_EQ(wide.out, "P0001 True\n") << wide.out << wide.err;
  }
}

// One record reads alike whichever function a client reads it with through unixODBC: SQLGetDiagRec,
// SQLGetDiagRecW, SQLError and SQLErrorW (which take it) all give the same prefixed text, and
// SQLGetDiagField's SQL_DIAG_MESSAGE_TEXT the text without the prefix. On both back ends.
TEST_F(DiagnosticsEndToEnd, OneRecordReadsAlikeWhicheverFunctionReadsIt) {
  const std::string script = std::string(kCtypesOdbc) + R"PY(
P = ctypes.POINTER
odbc.SQLGetDiagRecW.argtypes = [SMALL, H, SMALL, H, P(INT), H, SMALL, P(SMALL)]
odbc.SQLErrorW.argtypes = [H, H, H, H, P(INT), H, SMALL, P(SMALL)]
stmt = connect(sys.argv[1])
def narrow(call):
    st = ctypes.create_string_buffer(6); native = INT(); msg = ctypes.create_string_buffer(2048); n = SMALL()
    rc = call(st, ctypes.byref(native), msg, 2048, ctypes.byref(n))
    return rc, st.value.decode() + ' ' + msg.value.decode()
def wide(call):
    st = ctypes.create_string_buffer(16); native = INT(); msg = ctypes.create_string_buffer(4096); n = SMALL()
    rc = call(st, ctypes.byref(native), msg, 2048, ctypes.byref(n))
    return rc, st.raw[:10].decode('utf-16-le') + ' ' + msg.raw[:2 * n.value].decode('utf-16-le')
def field():
    msg = ctypes.create_string_buffer(4096); n = SMALL()
    rc = odbc.SQLGetDiagField(3, stmt, 1, 6, msg, 4096, ctypes.byref(n))
    return rc, msg.raw[:n.value].decode()
readers = [
    ('SQLGetDiagRec', lambda: narrow(lambda *a: odbc.SQLGetDiagRec(3, stmt, 1, *a))),
    ('SQLGetDiagRecW', lambda: wide(lambda *a: odbc.SQLGetDiagRecW(3, stmt, 1, *a))),
    ('SQLError', lambda: narrow(lambda *a: odbc.SQLError(None, None, stmt, *a))),
    ('SQLErrorW', lambda: wide(lambda *a: odbc.SQLErrorW(None, None, stmt, *a))),
    ('SQLGetDiagField', field),
]
for name, read in readers:
    print('exec', odbc.SQLExecDirect(stmt, b'SELECT * FROM `no_such_table`', -3))
    rc, text = read()
    print(name, rc, text.replace('\n', ' '))
# A refused login: unixODBC reads the records of a failed SQLConnect with the driver's SQLError and
# those of a failed SQLDriverConnect with its SQLGetDiagRec.
dsn, user = sys.argv[2], sys.argv[3]
for how in ('connect', 'driverconnect'):
    dbc = H(); odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
    if how == 'connect':
        odbc.SQLConnect(dbc, dsn.encode(), -3, user.encode(), -3, b'Wr0ng', -3)
    else:
        odbc.SQLDriverConnect(dbc, None, ('DSN=%s;UID=%s;PWD=Wr0ng' % (dsn, user)).encode(), -3, None, 0, None, 0)
    rc, text = narrow(lambda *a: odbc.SQLGetDiagRec(2, dbc, 1, *a))
    print(how, rc, text.replace('\n', ' '))
)PY";
  for (const char* source : {"pg_server", "rep_server"}) {
    SCOPED_TRACE(source);
    const ChildResult r =
        sandbox.run({"/usr/bin/python3", "-c", script, connectionString(source), source, server().user()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // The record as each function printed it, after the function's name.
    const auto readBy = [&](const std::string& function) {
      const std::size_t at = r.out.find("\n" + function + " ");
      if (at == std::string::npos) return std::string("<none>");
      const std::size_t from = at + 1 + function.size();
      return r.out.substr(from, r.out.find('\n', from) - from);
    };
    const std::string record = readBy("SQLGetDiagRec");
    EXPECT_TRUE(record.starts_with(" 0 42P01 [Brimel][PostgreSQL] ERROR: ")) << r.out;
    EXPECT_TRUE(contains(record, "\"no_such_table\" does not exist")) << r.out;
    for (const char* function : {"SQLGetDiagRecW", "SQLError", "SQLErrorW"})
      EXPECT_EQ(readBy(function), record) << function;
    const std::string bare = record.substr(std::string(" 0 42P01 [Brimel][PostgreSQL] ").size());
    EXPECT_TRUE(contains(r.out, "SQLGetDiagField 0 " + bare + "\n")) << r.out;
    // The repeater knows its database only once it is connected.
    const std::string prefix =
        std::string(source) == "pg_server" ? "[Brimel][PostgreSQL] " : "[Brimel][Brimel Tarnwell] ";
    const std::string refused = readBy("driverconnect");
    EXPECT_TRUE(refused.starts_with(" 0 28000 " + prefix + "Access denied for user '")) << r.out;
    EXPECT_EQ(readBy("connect"), " 0 28000 [unixODBC]" + refused.substr(9)) << r.out;
  }
}

// Failed connects write one line each to the user's error log in the state folder: a private file
// in a private folder, each line with its thread, the server's words about a password as they are
// and no line of anything else; nothing goes to the temporary directory.
TEST_F(DiagnosticsEndToEnd, ErrorLogStaysInTheStateFolder) {
  const std::string user = server().user();
  const ChildResult r = sandbox.client({"env 3", "dbc", "connect pg_server " + user + " Wr0ngPassword", "freedbc",
                                        "dbc", "connect rep_server " + user + " Wr0ngPassword", "freedbc", "freeenv"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const fs::path log = stateFolder() / "Error.log";
  const std::string text = readFile(log);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  ASSERT_EQ(lines.size(), 2u) << text;
  for (const std::string& line : lines) {
    EXPECT_TRUE(contains(line, "] connection to server at ")) << line;
    EXPECT_TRUE(contains(line, "FATAL:  password authentication failed for user \"" + user + "\"")) << line;
    EXPECT_TRUE(contains(line, " [")) << line;  // the thread's id
  }
  EXPECT_FALSE(contains(text, "Wr0ngPassword")) << text;
  struct stat info {};
  ASSERT_EQ(::stat(log.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(stateFolder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // The sandbox is the clients' temporary directory: no log of ours lies at its top.
  for (const auto& entry : fs::directory_iterator(sandbox.dir()))
    EXPECT_FALSE(entry.path().filename().string().find("error") != std::string::npos) << entry.path();
}

}  // namespace
}  // namespace tarnwell::test

// vantrelo-setup's test, trace and check-updates commands as scripts run them: the connection test
// through the driver against the throwaway PostgreSQL (its report line by line, never the password),
// the trace switch in the driver's odbcinst.ini section, and the update check against a local TLS
// server whose certificate a test authority signed.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "harness/PostgresServer.h"
#include "harness/ProgramSupport.h"
#include "harness/PsqlOdbcSources.h"
#include "harness/TlsTestServer.h"

namespace tarnwell::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// A loopback port nobody listens on.
int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    ADD_FAILURE() << "no free port";
  ::close(fd);
  return ntohs(address.sin_port);
}

// ---- test NAME -------------------------------------------------------------------------------------

class TestCommand : public ProgramTest {
 protected:
  PostgresServer& pg = PostgresServer::shared();
};

TEST_F(TestCommand, ReportsASuccessfulConnectLineByLine) {
  sandbox.addUserDataSource("pg", pg.dataSourceKeys());
  const ChildResult r = setup({"--batch", "test", "pg", "--uid", pg.user(), "--password-stdin"}, pg.password() + "\n");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> report = lines(r.out);
  ASSERT_EQ(report.size(), 10u) << r.out;
  // Nothing is adapted: the name is the data source's own.
  EXPECT_EQ(report[0], "Attempting to connect to adapted DSN pg ...");
  EXPECT_EQ(report[1], "");
  EXPECT_TRUE(startsWith(report[2], "Adapted driver version: vantrelo.so ")) << report[2];
  EXPECT_EQ(report[3], "");
  EXPECT_TRUE(startsWith(report[4], "Database version: PostgreSQL 15.")) << report[4];
  EXPECT_EQ(report[5], "");
  EXPECT_EQ(report[6], "SSL Encrypted: Yes");
  EXPECT_TRUE(startsWith(report[7], "Encryption method: ")) << report[7];
  EXPECT_NE(report[7].find("TLS"), std::string::npos) << report[7];
  EXPECT_EQ(report[8], "");
  EXPECT_EQ(report[9], "Test completed successfully.");
  EXPECT_EQ(r.out.find(pg.password()), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST_F(TestCommand, ReportsAFailedConnectWithoutThePassword) {
  struct Case {
    const char* name;
    int port;
    std::string password;
    const char* reason;   // a text the diagnostics hold
    const char* wording;  // how the driver names that failure, as it does to every client
  };
  const Case cases[] = {
      // The setup's user asked for their own server: the MySQL the front names for applications stays out.
      {"ClosedPort", closedPort(), pg.password(), "Connection refused", "Can't connect to host: "},
      {"WrongPassword", pg.port(), "Wr0ng;{pass}'\\word", "password authentication failed", "Access denied for user '"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OdbcSandbox own;
    IniSection keys = pg.dataSourceKeys();
    for (auto& [k, v] : keys)
      if (k == "Port") v = std::to_string(c.port);
    own.addUserDataSource("pg", keys);
    auto env = own.env();
    env["LC_ALL"] = "C.UTF-8";
    const ChildResult r =
        runChild({TARNWELL_SETUP_PROGRAM, "--batch", "test", "pg", "--uid", pg.user(), "--password-stdin"}, env,
                 c.password + "\n");
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const std::vector<std::string> report = lines(r.out);
    ASSERT_GE(report.size(), 6u) << r.out;
    EXPECT_EQ(report[0], "Attempting to connect to adapted DSN pg ...");
    EXPECT_EQ(report[1], "");
    EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
    // libpq's inner states tell the user nothing the diagnostics do not.
    EXPECT_EQ(r.out.find("Polling"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Connection bad"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.wording), std::string::npos) << r.out;
    EXPECT_EQ(report[report.size() - 3], "");
    EXPECT_EQ(report[report.size() - 2], "");
    EXPECT_EQ(report.back(), "Test failed.");
    EXPECT_EQ(r.out.find(c.password), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(c.password), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("MySQL"), std::string::npos) << r.out;
  }
}

// What applications load is the library the data source's registration names: when the Driver Manager
// cannot load it, no application connects, and neither does the test, whatever the program itself holds.
TEST_F(TestCommand, FailsAsApplicationsDoWhenTheRegisteredLibraryCannotBeLoaded) {
  const fs::path gone = sandbox.dir() / "gone" / "vantrelo.so";
  const fs::path broken = sandbox.dir() / "broken" / "vantrelo.so";
  fs::create_directories(broken.parent_path());
  {
    std::ofstream file(broken);
    file << std::string(4096, '#') << "\n";
  }
  sandbox.addDriverSection("Brimel Tarnwell old", {{"Driver", gone.string()}});
  struct Case {
    const char* name;
    std::string driver;  // the data source's Driver value
    std::string library;
    std::string reason;  // a text the loader's reason holds
  };
  const Case cases[] = {
      {"SectionOfAMissingLibrary", "Brimel Tarnwell old", gone.string(), "No such file or directory"},
      {"PathOfAMissingLibrary", gone.string(), gone.string(), "No such file or directory"},
      {"NoLibraryAtAll", broken.string(), broken.string(), "invalid ELF header"},
  };
  for (const Case& c : cases) sandbox.addUserDataSource(c.name, {{"Driver", c.driver}, {"Type", "PostgreSQL"}});
  // The registered library named by its path loads: that data source connects.
  IniSection byPath = pg.dataSourceKeys();
  byPath.emplace_back("Driver", TARNWELL_MODULE_PATH);
  sandbox.addUserDataSource("byPath", byPath);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult r =
        setup({"--batch", "test", c.name, "--uid", pg.user(), "--password-stdin"}, pg.password() + "\n");
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const std::vector<std::string> report = lines(r.out);
    ASSERT_EQ(report.size(), 6u) << r.out;
    EXPECT_EQ(report[0], std::string("Attempting to connect to adapted DSN ") + c.name + " ...");
    EXPECT_TRUE(startsWith(report[2], "Can't open lib '" + c.library + "' : ")) << report[2];
    EXPECT_NE(report[2].find(c.reason), std::string::npos) << report[2];
    EXPECT_EQ(report[5], "Test failed.");
    // isql, through the Driver Manager, fails the same way.
    auto env = environment();
    const ChildResult isql = runChild({"/usr/bin/isql", "-v", c.name, pg.user(), pg.password()}, env);
    EXPECT_NE(isql.exitCode, 0);
    EXPECT_NE((isql.out + isql.err).find("Can't open lib"), std::string::npos) << isql.out << isql.err;
  }
  const ChildResult ok =
      setup({"--batch", "test", "byPath", "--uid", pg.user(), "--password-stdin"}, pg.password() + "\n");
  EXPECT_EQ(ok.exitCode, 0) << ok.out << ok.err;
}

// A time the driver writes into its files: the date and the time of day as plain numbers, the fraction of
// the second with all six digits of its microseconds ("19.096986", never "19.96986"). The prefix is the
// part of the line before the time; false when the line has no such time after it.
bool hasSixDigitFraction(const std::string& line, const std::string& prefix) {
  if (!startsWith(line, prefix)) return false;
  int fields[6] = {};
  int used = 0;
  if (std::sscanf(line.c_str() + prefix.size(), "%d-%d-%d %d:%d:%d.%n", &fields[0], &fields[1], &fields[2], &fields[3],
                  &fields[4], &fields[5], &used) != 6 ||
      used == 0)
    return false;
  const std::string rest = line.substr(prefix.size() + static_cast<std::size_t>(used));
  const std::size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
  return digits == 6 && (rest.size() == 6 || rest[6] == ' ');
}

TEST_F(TestCommand, TheErrorLogAndTheTraceWriteEveryDigitOfTheMicroseconds) {
  IniSection keys = pg.dataSourceKeys();
  for (auto& [k, v] : keys)
    if (k == "Port") v = std::to_string(closedPort());
  sandbox.addUserDataSource("down", keys);
  ASSERT_EQ(setup({"trace", "on"}).exitCode, 0);
  // Each connect writes a few dozen times: some fall on a fraction below a tenth of a second, whose
  // leading zero went missing (the rendering itself is pinned down by the trace format's unit test).
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(setup({"--batch", "test", "down", "--uid", pg.user(), "--password-stdin"}, "pw\n").exitCode, 1);
  const fs::path folder = sandbox.dir() / ".local" / "state" / "vantrelo";
  const struct {
    const char* file;
    const char* prefix;  // the lines that carry a time
    std::size_t least;   // how many there are at least
  } cases[] = {
      {"Error.log", "", 3},
      {"vantrelo.log", "// ENTER: ", 6},
      {"vantrelo.log", "// EXIT: ", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.prefix);
    std::size_t timed = 0;
    for (const std::string& line : lines(readFile(folder / c.file))) {
      if (!startsWith(line, c.prefix)) continue;
      ++timed;
      EXPECT_TRUE(hasSixDigitFraction(line, c.prefix)) << line;
    }
    EXPECT_GE(timed, c.least);
  }
}

TEST_F(TestCommand, WithoutPasswordStdinThePasswordIsReadFromAPipedInput) {
  // Without a terminal the password is the input's first line, as with --password-stdin; a wrong one
  // fails. Either way the password shows nowhere.
  sandbox.addUserDataSource("pg", pg.dataSourceKeys());
  struct Case {
    const char* name;
    std::string password;
    int exitCode;
    const char* last;  // the report's last line
  };
  for (const Case& c : {Case{"Right", pg.password(), 0, "Test completed successfully."},
                        Case{"Wrong", "Wr0ng-s3cret", 1, "Test failed."}}) {
    SCOPED_TRACE(c.name);
    const ChildResult r = setup({"test", "pg", "--uid", pg.user()}, c.password + "\n");
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    const std::vector<std::string> report = lines(r.out);
    ASSERT_FALSE(report.empty()) << r.out;
    EXPECT_EQ(report.back(), c.last) << r.out;
    if (c.exitCode != 0) {
      EXPECT_NE(r.out.find("password authentication failed"), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.out.find(c.password), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(c.password), std::string::npos) << r.err;
  }
}

TEST_F(TestCommand, AdaptedDataSourceThroughItsOwnDriver) {
  sandbox.addDriverSection("Fake", {{"Driver", TARNWELL_FAKE_DRIVER_PATH}});
  sandbox.addDataSource("fake_db2", {{"Driver", "Fake"}, {"FakePassword", "s3cret"}});
  sandbox.addDataSource(
      "fake_down", {{"Driver", "Fake"}, {"FakeConnectState", "08001"}, {"FakeConnectMessage", "[Fake]host is down"}});
  sandbox.addUserDataSource("via", {{"DriverDSN", "fake_db2"}});
  sandbox.addUserDataSource("via_down", {{"DriverDSN", "fake_down"}});
  const ChildResult ok = setup({"--batch", "test", "via", "--uid", "ann", "--password-stdin"}, "s3cret\n");
  EXPECT_EQ(ok.exitCode, 0) << ok.out << ok.err;
  EXPECT_EQ(ok.out,
            "Attempting to connect to adapted DSN fake_db2 ...\n\n"
            "Adapted driver version: fakedriver 01.00.0000\n\n"
            "Database version: DB2/NT64 11.05.0800\n\n"
            "Test completed successfully.\n");

  const ChildResult refused = setup({"--batch", "test", "via", "--uid", "ann", "--password-stdin"}, "guess\n");
  EXPECT_EQ(refused.exitCode, 1) << refused.out;
  EXPECT_TRUE(startsWith(refused.out, "Attempting to connect to adapted DSN fake_db2 ...\n\n")) << refused.out;
  EXPECT_NE(refused.out.find("\n\n\nTest failed.\n"), std::string::npos) << refused.out;
  EXPECT_EQ(refused.out.find("guess"), std::string::npos) << refused.out;

  const ChildResult down = setup({"--batch", "test", "via_down", "--uid", "ann", "--password-stdin"}, "pw\n");
  EXPECT_EQ(down.exitCode, 1);
  EXPECT_NE(down.out.find("host is down\n\n\nTest failed.\n"), std::string::npos) << down.out;
}

// The test meets what a client's statement meets: a repeater source over a LATIN1 database that says
// DatabaseEncoding=LATIN1 while the adapted session was made to read UTF8 (PGCLIENTENCODING) connects,
// but no statement can use it, and the test fails with the reason each statement gives. Beside it the
// neighbours that work: the session set to LATIN1 by the environment, the Unicode library without the
// key, and either library left to itself in a UTF-8 and the C locale, where the repeater sets the
// session's encoding.
TEST_F(TestCommand, AdaptedSourceNoStatementCanUseFailsTheTest) {
  const std::string database = "tarnwell_latin_test_command";
  pg.superuserPsql("DROP DATABASE IF EXISTS " + database);
  pg.superuserPsql("CREATE DATABASE " + database +
                   " WITH ENCODING 'LATIN1' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C' OWNER " + pg.user());
  addPsqlOdbcSources(sandbox, pg);
  addPsqlOdbcLatinSources(sandbox, pg, database);
  sandbox.addUserDataSource("unicode_says_latin", {{"DriverDSN", "pgw_latin"}, {"DatabaseEncoding", "LATIN1"}});
  sandbox.addUserDataSource("ansi_says_latin", {{"DriverDSN", "pga_latin"}, {"DatabaseEncoding", "LATIN1"}});
  sandbox.addUserDataSource("unicode", {{"DriverDSN", "pgw_latin"}});
  struct Case {
    const char* source;
    const char* clientEncoding;  // PGCLIENTENCODING, "" for none
    int exitCode;
    const char* ending;              // the report's last lines
    const char* locale = "C.UTF-8";  // LC_ALL
  };
  const Case cases[] = {
      // Chosen on purpose (PGCLIENTENCODING), another encoding stays and no statement can use the source.
      {"unicode_says_latin", "UTF8", 1,
       "The data source's session reads text as UTF8, and this driver writes it as LATIN1 (the data source's "
       "DatabaseEncoding): no text is sent while they differ."},
      {"ansi_says_latin", "LATIN1", 0, "Database version: PostgreSQL "},
      {"unicode", "", 0, "Database version: PostgreSQL "},
      {"ansi_says_latin", "UTF8", 1, "reads text as UTF8, and this driver writes it as LATIN1"},
      // Left to psqlODBC, the session's encoding would follow the locale (UTF8 here, SQL_ASCII in the C
      // locale): the repeater sets the one it writes, and what the test meets every client meets.
      {"unicode_says_latin", "", 0, "Database version: PostgreSQL "},
      {"ansi_says_latin", "", 0, "Database version: PostgreSQL "},
      {"unicode_says_latin", "", 0, "Database version: PostgreSQL ", "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.clientEncoding + " " + c.locale);
    std::map<std::string, std::string> env = environment();
    if (*c.clientEncoding != '\0') env["PGCLIENTENCODING"] = c.clientEncoding;
    env["LC_ALL"] = c.locale;
    const ChildResult r =
        runChild({TARNWELL_SETUP_PROGRAM, "--batch", "test", c.source, "--uid", pg.user(), "--password-stdin"}, env,
                 pg.password() + "\n");
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_NE(r.out.find(c.ending), std::string::npos) << r.out;
    const std::string last = c.exitCode == 0 ? "\n\nTest completed successfully.\n" : "\n\n\nTest failed.\n";
    EXPECT_TRUE(r.out.ends_with(last)) << r.out;
  }
}

TEST_F(TestCommand, RefusesWhatIsNotThisDriversDataSource) {
  sandbox.addUserDataSource("other", {{"Driver", "PostgreSQL Unicode"}});
  EXPECT_EQ(setup({"--batch", "test", "nosuch"}).err, "The data source nosuch does not exist.\n");
  const ChildResult r = setup({"--batch", "test", "other"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "other is a data source of another driver.\n");
}

// ---- trace -----------------------------------------------------------------------------------------

TEST_F(ProgramTest, TraceOnWritesTheSettingsAndTheHeaderAndOffRemovesThem) {
  PostgresServer& pg = PostgresServer::shared();
  sandbox.addUserDataSource("pg", pg.dataSourceKeys());
  const ChildResult on = setup({"trace", "on", "--network"});
  const fs::path folder = sandbox.dir() / ".local" / "state" / "vantrelo";
  const fs::path traceFile = folder / "vantrelo.log";
  EXPECT_EQ(on.exitCode, 0) << on.err;
  EXPECT_EQ(on.out, "The driver's call trace is on: (NETWORK) " + traceFile.string() + "\n");
  const auto section = driverIni()["Brimel Tarnwell"];
  EXPECT_EQ(section.at("TraceFile"), traceFile.string());
  EXPECT_EQ(section.at("TraceLevel"), "NETWORK");
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(traceFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::vector<std::string> header = lines(readFile(traceFile));
  ASSERT_EQ(header.size(), 3u);
  EXPECT_TRUE(startsWith(header[0], "// OS: Linux ")) << header[0];
  EXPECT_EQ(header[1], "// Driver: 1.0.0.1");
  EXPECT_EQ(header[2], "// Command ID: 500 0 500");

  // Connections made afterwards trace into it, with the protocol trace beside it, and no password.
  const ChildResult test =
      setup({"--batch", "test", "pg", "--uid", pg.user(), "--password-stdin"}, pg.password() + "\n");
  EXPECT_EQ(test.exitCode, 0) << test.out;
  const std::string trace = readFile(traceFile);
  EXPECT_TRUE(startsWith(trace, "// OS: Linux ")) << trace.substr(0, 200);
  EXPECT_NE(trace.find("rc = SQLDriverConnect("), std::string::npos);
  EXPECT_EQ(trace.find(pg.password()), std::string::npos);
  EXPECT_TRUE(fs::exists(folder / "vantrelo_postgres.log"));

  const ChildResult about = setup({"about"});
  EXPECT_NE(about.out.find("\nLog File: (NETWORK) " + traceFile.string() + "\n"), std::string::npos) << about.out;

  const ChildResult off = setup({"trace", "off"});
  EXPECT_EQ(off.exitCode, 0);
  EXPECT_EQ(off.out, "The driver's call trace is off.\n");
  const auto after = driverIni()["Brimel Tarnwell"];
  EXPECT_EQ(after.count("TraceFile"), 0u);
  EXPECT_EQ(after.count("TraceLevel"), 0u);
  EXPECT_EQ(after.at("Driver"), TARNWELL_MODULE_PATH);
  EXPECT_EQ(setup({"about"}).out.find("Log File:"), std::string::npos);
}

TEST_F(ProgramTest, TraceOnIntoAFileOfTheUsersChoice) {
  (void)environment();
  const ChildResult on = setup({"trace", "on", "--file", (sandbox.dir() / "mine.log").string()});
  EXPECT_EQ(on.exitCode, 0) << on.err;
  EXPECT_EQ(driverIni()["Brimel Tarnwell"].at("TraceFile"), (sandbox.dir() / "mine.log").string());
  EXPECT_EQ(driverIni()["Brimel Tarnwell"].count("TraceLevel"), 0u);
  EXPECT_TRUE(startsWith(readFile(sandbox.dir() / "mine.log"), "// OS: Linux "));

  // A file the trace would never be written to is refused before anything is switched: a link as
  // the file, or a link to a folder anywhere on the way (a process of root's tracing through a
  // folder someone else controls would append to whatever file of root's the link leads to).
  const fs::path elsewhere = sandbox.dir() / "elsewhere";
  fs::create_directories(elsewhere / "deeper");
  fs::create_symlink(elsewhere / "e.log", sandbox.dir() / "link.log");
  fs::create_symlink(elsewhere, sandbox.dir() / "dirlink");
  fs::create_directories(sandbox.dir() / "real");
  fs::create_symlink(elsewhere, sandbox.dir() / "real" / "inner");
  for (const fs::path& target :
       {sandbox.dir() / "link.log", sandbox.dir() / "dirlink" / "t.log", sandbox.dir() / "dirlink" / "deeper" / "t.log",
        sandbox.dir() / "real" / "inner" / "t.log"}) {
    SCOPED_TRACE(target);
    const ChildResult link = setup({"trace", "on", "--file", target.string()});
    EXPECT_EQ(link.exitCode, 1);
    EXPECT_EQ(link.err, "There was a problem creating the log file. " + target.string() + "\n");
    EXPECT_EQ(driverIni()["Brimel Tarnwell"].at("TraceFile"), (sandbox.dir() / "mine.log").string());
  }
  EXPECT_FALSE(fs::exists(elsewhere / "e.log"));
  EXPECT_FALSE(fs::exists(elsewhere / "t.log"));
  EXPECT_FALSE(fs::exists(elsewhere / "deeper" / "t.log"));
}

// The trace setting is one line of the driver's section in odbcinst.ini, which every process reads, and
// the trace holds statement texts: a file name that would write lines of its own (an UpdateHost the
// update check would then ask), or that cannot stand as a line, and a file other users can read are
// refused with the reason, leaving the section and the file as they were.
TEST_F(ProgramTest, TraceOnRefusesWhatCannotBeItsSettingOrKeepThatTracePrivate) {
  (void)environment();
  const fs::path dir = sandbox.dir();
  for (const auto& [name, mode] :
       {std::pair{"shared.log", 0644}, std::pair{"group.log", 0640}, std::pair{"own.log", 0600}}) {
    std::ofstream(dir / name) << "mine\n";
    fs::permissions(dir / name, static_cast<fs::perms>(mode), fs::perm_options::replace);
  }
  const std::string injected = (dir / "x").string() + "\nUpdateHost=evil.example\nUpdatePort=8443";
  const std::string escape = (dir / "t\x1B]0;x\x07.log").string();
  struct Case {
    const char* name;
    std::string file;
    int exitCode;
    std::string err;
  };
  const Case cases[] = {
      {"LinesOfItsOwn", injected, 1, "The value of TraceFile holds a line break or a NUL character.\n"},
      {"ControlCharacters", escape, 1, "The value of TraceFile holds a control character.\n"},
      {"LongerThanALine", (dir / std::string(1000, 'a')).string(), 1,
       "The value of TraceFile is too long to be stored.\n"},
      {"ReadableByOthers", (dir / "shared.log").string(), 1,
       "Other users can read the trace file " + (dir / "shared.log").string() +
           ". Make it private (chmod 600) or name another file.\n"},
      {"ReadableByTheGroup", (dir / "group.log").string(), 1,
       "Other users can read the trace file " + (dir / "group.log").string() +
           ". Make it private (chmod 600) or name another file.\n"},
      {"TheUsersOwnPrivateFile", (dir / "own.log").string(), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = readFile(dir / "odbcinst.ini");
    const ChildResult r = setup({"trace", "on", "--file", c.file});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_EQ(r.err, c.err);
    if (c.exitCode != 0) {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(readFile(dir / "odbcinst.ini"), before);
    }
  }
  // Nothing was made under the refused names; the files of others' reach are untouched.
  EXPECT_FALSE(fs::exists(injected));
  EXPECT_FALSE(fs::exists(escape));
  for (const char* name : {"shared.log", "group.log"}) EXPECT_EQ(readFile(dir / name), "mine\n") << name;
  EXPECT_EQ((fs::status(dir / "shared.log").permissions() & fs::perms::all), static_cast<fs::perms>(0644));
  EXPECT_TRUE(startsWith(readFile(dir / "own.log"), "mine\n// OS: Linux "));
  const auto section = driverIni()["Brimel Tarnwell"];
  EXPECT_EQ(section.at("TraceFile"), (dir / "own.log").string());
  EXPECT_EQ(section.count("UpdateHost"), 0u);
  EXPECT_EQ(section.count("UpdatePort"), 0u);
  EXPECT_EQ(setup({"trace", "off"}).exitCode, 0);
  EXPECT_EQ(driverIni()["Brimel Tarnwell"].count("TraceFile"), 0u);
}

TEST(TraceSwitch, ASettingsFileThatCannotBeWrittenFailsAndLeavesNothingBehind) {
  // odbcinst.ini is system-wide: most users may not write it. Here nobody can, root included.
  const fs::path dir = makeTempDir("tarnwell-program-readonly-");
  fs::create_directories(dir / "odbcinst.ini");
  for (const std::vector<std::string>& where :
       {std::vector<std::string>{"--file", (dir / "t.log").string()}, std::vector<std::string>{}}) {
    std::vector<std::string> argv{TARNWELL_SETUP_PROGRAM, "trace", "on"};
    argv.insert(argv.end(), where.begin(), where.end());
    const ChildResult r = runChild(argv, {{"ODBCSYSINI", dir.string()},
                                          {"ODBCINI", (dir / "odbc.ini").string()},
                                          {"ODBCSEARCH", ""},
                                          {"HOME", dir.string()},
                                          {"XDG_STATE_HOME", ""},
                                          {"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "The driver's settings could not be written to " + (dir / "odbcinst.ini").string() + ".\n");
    EXPECT_EQ(r.out, "");
    // Neither the file nor the default file's folders.
    EXPECT_FALSE(fs::exists(dir / "t.log"));
    EXPECT_FALSE(fs::exists(dir / ".local"));
  }
  fs::remove_all(dir);
}

// ---- check-updates ----------------------------------------------------------------------------------

// The service's reply with `result` as its answer and `after` behind the envelope.
std::string soapReply(const std::string& result, const std::string& after = "") {
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body>"
      "<ns1:getUpdateVersionResponse xmlns:ns1=\"http://www.brimel.com/\"><Result xsi:type=\"xsd:string\">" +
      result + "</Result></ns1:getUpdateVersionResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>" + after;
  return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// The same reply with its answer in an element of another name (of the same length, so that its
// Content-Length holds).
std::string withoutResult(std::string reply) {
  for (std::size_t at = reply.find("Result>"); at != std::string::npos; at = reply.find("Result>", at))
    reply.replace(at, 6, "Answer");
  const std::size_t open = reply.find("<Result ");
  if (open != std::string::npos) reply.replace(open + 1, 6, "Answer");
  return reply;
}

TEST(CheckUpdates, PrintsWhatTheServiceAnswered) {
  const fs::path dir = makeTempDir("tarnwell-program-update-");
  TestCertificateAuthority ca(dir);
  const TestCertificate localhost = ca.issue("localhost", "localhost");
  const TestCertificate selfSigned = TestCertificateAuthority::selfSigned(dir, "localhost", "self-signed");
  struct Case {
    const char* name;
    const TestCertificate* certificate;
    std::string reply;
    int exitCode;
    std::string out;
    std::string detail = {};  // a text stderr holds
  };
  const Case cases[] = {
      {"UpToDate", &localhost, soapReply("UP_TO_DATE"), 0, "The driver is up to date.\n"},
      {"NewVersion", &localhost, soapReply("ERR_OUTDATED 1.2.0.0"), 0,
       "A new version is available.\nThe latest version of the driver can be downloaded from "
       "https://brimel.example/tarnwell.\n"},
      {"OtherAnswer", &localhost, soapReply("MAINTENANCE"), 1,
       "There was a problem connecting to the server.\nIf the problem persists, please contact technical support at "
       "support@brimel.example.\n"},
      // Not the connection but the server's certificate is at fault, and OpenSSL says why.
      {"UntrustedServer", &selfSigned, soapReply("UP_TO_DATE"), 1,
       "There was a problem connecting to the server.\nThe server's certificate was refused: self-signed "
       "certificate.\n"},
      // A reply that is not well-formed XML in UTF-8 answers nothing, whatever its Result says.
      {"JunkAfterTheEnvelope", &localhost, soapReply("UP_TO_DATE", "<unclosed"), 1,
       "There was a problem connecting to the server.\nPlease check your internet connection and try again.\n",
       "not well-formed XML in UTF-8"},
      {"InvalidUtf8InTheResult", &localhost, soapReply("ERR_\xFF\xFE"), 1,
       "There was a problem connecting to the server.\nPlease check your internet connection and try again.\n",
       "not well-formed XML in UTF-8"},
      {"WhiteSpaceAndACommentAfterTheEnvelope", &localhost, soapReply("UP_TO_DATE", "\r\n<!-- served -->\n"), 0,
       "The driver is up to date.\n"},
      // Well-formed, but no answer in it: the detail names what is missing, not the form.
      {"NoResultElement", &localhost, withoutResult(soapReply("UP_TO_DATE")), 1,
       "There was a problem connecting to the server.\nPlease check your internet connection and try again.\n",
       "reply without a Result element in its SOAP body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TlsTestServer server(*c.certificate, TlsServerMode::Reply, c.reply);
    OdbcSandbox sandbox;
    sandbox.setDriverSettings({{"UpdateHost", "localhost"},
                               {"UpdatePort", std::to_string(server.port())},
                               {"UpdateCAFile", ca.certFile().string()}});
    auto env = sandbox.env();
    env["LC_ALL"] = "C.UTF-8";
    const ChildResult r = runChild({TARNWELL_SETUP_PROGRAM, "check-updates"}, env);
    server.finish();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.detail), std::string::npos) << r.err;
    // Nothing of the request reaches a server whose certificate no trusted authority signed.
    if (c.certificate == &selfSigned) {
      EXPECT_EQ(server.received(), "");
      EXPECT_NE(r.err, "");
    } else {
      EXPECT_TRUE(startsWith(server.received(), "POST /CheckUpdates.php HTTP/1.1\r\n")) << server.received();
    }
  }
  // The texts come in the user's language.
  TlsTestServer server(localhost, TlsServerMode::Reply, soapReply("UP_TO_DATE"));
  OdbcSandbox sandbox;
  sandbox.setDriverSettings({{"UpdateHost", "localhost"},
                             {"UpdatePort", std::to_string(server.port())},
                             {"UpdateCAFile", ca.certFile().string()}});
  auto env = sandbox.env();
  env["LC_ALL"] = "";
  env["LC_MESSAGES"] = "";
  env["LANG"] = "de_DE.UTF-8";
  const ChildResult german = runChild({TARNWELL_SETUP_PROGRAM, "check-updates"}, env);
  server.finish();
  EXPECT_EQ(german.exitCode, 0);
  EXPECT_EQ(german.out, "Der Treiber ist auf dem neuesten Stand.\n");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tarnwell::test

// vantrelo-setup from scripts: --batch commands against a private configuration, with every refusal
// an exit code 1 and its message, the ini files left as they were, and usage errors exit code 2.
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "harness/ProgramSupport.h"
#include "harness/SetupRefusals.h"

namespace tarnwell::test {
namespace {

// One parameterized case: the command line handed to setup(), the exit code it must end with, what
// stdout and stderr must or must not hold, and optional checks of the ini files afterwards. Cases
// are built positionally, so a case that needs prepare or checkDrivers also has to fill check and
// absent (with {} and "") to reach them; ShowWritesATabAsText, for example, gives {}, then "\t" as
// absent, then its prepare.
struct BatchCase {
  // Becomes the suffix of the test's name through the name generator at the end of
  // INSTANTIATE_TEST_SUITE_P, so it must be unique and usable as a GoogleTest name (letters,
  // digits and underscores).
  const char* name;
  // The words given to the program, in order; an empty vector runs it with no command at all, as
  // UsageNoCommand does.
  std::vector<std::string> arguments;
  // Compared with the child's exit code; any value other than 0 also makes Command require both
  // odbc.ini files to be byte for byte what they were before the run.
  int exitCode;
  // Matched with find, so a case only needs to name a part of the output; "sales\nreports\n" in
  // ListUserScope also pins the order of the two names.
  std::string out;  // a text stdout holds (empty: anything)
  // Unlike out, an empty err is a check of its own: stderr must then be exactly empty, so every
  // case that expects a warning has to name at least part of it.
  std::string err;  // a text stderr holds (empty: nothing is written there)
  // Checks the files afterwards; refusals (exit code not 0) leave them byte for byte as they were.
  std::function<void(const IniFile& user, const IniFile& system)> check;
  // Searched for in both streams after the run; ShowNeverPrintsAPasswordWrittenByHand uses it to
  // require that the password K3y-pass appears in neither.
  std::string absent = {};  // a text neither stdout nor stderr may hold (empty: no such check)
  // What the case adds to the private configuration before the command runs.
  std::function<void(OdbcSandbox&)> prepare = {};
  // Checks odbcinst.ini afterwards.
  std::function<void(const IniFile& drivers)> checkDrivers = {};
};

// GoogleTest builds a new fixture for each case, so every case starts from the same entries that
// SetUp writes and sees nothing that an earlier case saved; sandbox, setup(), readFile, userIni,
// systemIni and driverIni come from ProgramTest.
class SetupProgramBatch : public ProgramTest, public ::testing::WithParamInterface<BatchCase> {
 protected:
  // The entries written here are the baseline that every case's checks and expected messages
  // assume; renaming or dropping one changes what many cases below expect.
  void SetUp() override {
    // A full PostgreSQL entry that configure, rename and show work on; its verify-full mode is
    // what ConfigureSslYesKeepsAStrongerMode checks is not lowered to require, and the Show case
    // expects these values line for line.
    sandbox.addUserDataSource("sales", {{"Type", "PostgreSQL"},
                                        {"Server", "db1"},
                                        {"Port", "5433"},
                                        {"SSLMODE", "verify-full"},
                                        {"SSLVERIFY", "YES"},
                                        {"InitSql", "SET search_path TO x"}});
    // An adapted entry that holds only DriverDSN; ListUserScope expects "sales\nreports\n", so it
    // has to stay added right after sales.
    sandbox.addUserDataSource("reports", {{"DriverDSN", "pg-adapted"}});
    // Its Driver key names another driver, which is what makes configure and remove refuse it as a
    // data source of another driver, and why it is missing from the user list.
    sandbox.addUserDataSource("other", {{"Driver", "PostgreSQL Unicode"}, {"Servername", "db1"}});
    // The only entry in the system scope: ListSystemScope expects just "shared\n", remove without
    // --system must not find it, and add without --system must still refuse its name.
    sandbox.addDataSource("shared", {{"Type", "PostgreSQL"}, {"Server", "db3"}});
    // Edited by hand, past the setup's checks: bytes a terminal would take for commands.
    sandbox.addUserDataSource("edited", {{"Type", "PostgreSQL"},
                                         {"Description", "x\x1B[2Jy"},
                                         {"InitSql", "select\x7F 1"},
                                         {"SSLVERIFY", "YES\u009B31m"}});
    // A value the wizard reads as a switch (Redshift off) and would write back empty.
    sandbox.addUserDataSource("edited2", {{"Type", "PostgreSQL"}, {"Redshift", "no\x1B[2J"}});
    // Values written by hand that the wizard has no field for, and a password that has no place here.
    sandbox.addUserDataSource("byhand", {{"Type", "PostgreSQL"},
                                         {"Server", "db4"},
                                         {"SSLMODE", "allow"},
                                         {"SSLCA", "/etc/ca.pem"},
                                         {"MultiByteEncoding", "LATIN-1"},
                                         {"ReadOnly", "1"},
                                         {"PWD", "S3cret-pw"},
                                         {"SSLOPTIONS", "sslpassword=K3y-pass sslcrl=/etc/crl.pem"}});
    // Holds no SSLMODE at all, so show has to state the mode libpq uses when none is written, and
    // configure can add SSLMODE=disable to it while Server stays db5.
    sandbox.addUserDataSource("plain", {{"Type", "PostgreSQL"}, {"Server", "db5"}});
  }
};

// Runs one BatchCase: it adds the case's own entries, snapshots both ini files, runs the program
// once, then compares exit code, streams and files with what the case expects.
TEST_P(SetupProgramBatch, Command) {
  const BatchCase& c = GetParam();
  // Runs before the snapshot, so entries that prepare adds belong to the state a refusal has to
  // leave untouched.
  if (c.prepare) c.prepare(sandbox);
  (void)environment();
  // The snapshot is taken after prepare and environment(), right before the child runs, so the
  // comparison after a refusal covers only what the command itself may have written.
  const std::string userBefore = readFile(sandbox.dir() / "user-odbc.ini");
  const std::string systemBefore = readFile(sandbox.dir() / "odbc.ini");
  // One run of the program; the result carries the exit code and the full text of stdout and
  // stderr.
  const ChildResult r = setup(c.arguments);
  // Both streams are appended to the failure message, so a wrong exit code shows the program's own
  // reason.
  EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
  // An empty out means stdout is not looked at, which cases whose text is checked through the
  // files rely on.
  if (!c.out.empty()) {
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  }
  // Exact equality here, but a substring search in the other branch: a warning the case does not
  // expect fails the case only when err is empty.
  if (c.err.empty()) {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // Only refusals are held to unchanged files; cases that succeed say what changed through check
  // and checkDrivers.
  if (c.exitCode != 0) {
    EXPECT_EQ(readFile(sandbox.dir() / "user-odbc.ini"), userBefore);
    EXPECT_EQ(readFile(sandbox.dir() / "odbc.ini"), systemBefore);
  }
  // Runs for refusals too, reading the files again after the child has finished.
  if (c.check) c.check(userIni(), systemIni());
  // odbcinst.ini is read only for cases that give this check; the others never open it.
  if (c.checkDrivers) c.checkDrivers(driverIni());
  // Both streams are searched, so a text that leaks to stderr instead of stdout still fails the
  // case.
  if (!c.absent.empty()) {
    EXPECT_EQ(r.out.find(c.absent), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(c.absent), std::string::npos) << r.err;
  }
}

// Returns the named section, or a static empty section when the file has none, so callers can
// search it without testing first; the reference to a found section lives only as long as ini
// does.
const IniFile::mapped_type& section(const IniFile& ini, const std::string& name) {
  // A single empty section shared by every call that finds nothing; it is never changed.
  static const IniFile::mapped_type none;
  const auto found = ini.find(name);
  return found == ini.end() ? none : found->second;
}

std::string key(const IniFile& ini, const std::string& name, const std::string& k) {
  const auto& s = section(ini, name);
  const auto found = s.find(k);
  return found == s.end() ? "<none>" : found->second;
}

// 33 bytes, one more than the 32 that AddNameOver32Bytes says a name may hold.
const std::string kLongName(33, 'n');
// A yes/no value edited by hand is shown as text, and how the driver reads it is said.
const std::string kEditedVerifyWarning = "SSLVERIFY=YES\\u009B31m is neither Yes nor No: the driver reads it as No.\n";

// Every refused value, on add and on configure: exit code 1, the message, and the files as they were.
class BatchRefusals : public ProgramTest {
 protected:
  // Only sales is needed: configure refusals need an entry to work on, and add refusals need no
  // other entry.
  void SetUp() override { sandbox.addUserDataSource("sales", {{"Type", "PostgreSQL"}, {"Server", "db1"}}); }
  // Stricter than Command: stderr must be exactly the message plus one newline, and the exit code
  // must be 1, never 2.
  void expectRefused(const std::vector<std::string>& arguments, const std::string& message) {
    // Each word is put in brackets so empty or blank words show in the trace; {"add", "x",
    // "--set", "DriverDSN="} traces as "[add] [x] [--set] [DriverDSN=] ".
    std::string line;
    for (const std::string& word : arguments) line += "[" + word + "] ";
    // The trace marks every failure in the rest of this call, so a loop of calls still says which
    // command failed.
    SCOPED_TRACE(line);
    (void)environment();
    // A snapshot per call; as long as each earlier refusal changed nothing, every call in a loop
    // compares against the same files.
    const std::string userBefore = readFile(sandbox.dir() / "user-odbc.ini");
    const std::string systemBefore = readFile(sandbox.dir() / "odbc.ini");
    const ChildResult r = setup(arguments);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(r.err, message + "\n");
    EXPECT_EQ(readFile(sandbox.dir() / "user-odbc.ini"), userBefore);
    EXPECT_EQ(readFile(sandbox.dir() / "odbc.ini"), systemBefore);
  }
};

// Each refused setting from the harness list is tried on add and on configure, and each must give
// the same message on both.
TEST_F(BatchRefusals, SettingsOnAddAndConfigure) {
  for (const RefusedSetting& refused : refusedSettings()) {
    // A key K and value V become the single word K=V that --set takes.
    const std::string item = refused.key + "=" + refused.value;
    // Type=PostgreSQL is given so that the add would pass the check for a server or an adapted
    // data source, and only the setting under test can cause the refusal.
    expectRefused({"--batch", "add", "p", "--set", "Type=PostgreSQL", "--set", item}, refused.message);
    expectRefused({"--batch", "configure", "sales", "--set", item}, refused.message);
  }
}

// Each name from kRefusedNames is refused both as the name of a new entry and as the new name of
// sales.
TEST_F(BatchRefusals, NamesUnixOdbcCannotKeep) {
  for (const std::string& name : kRefusedNames) {
    // DriverDSN=x makes this an adapted entry that would otherwise be accepted, so the name alone
    // causes the refusal.
    expectRefused({"--batch", "add", name, "--set", "DriverDSN=x"}, kNameRefused);
    expectRefused({"--batch", "configure", "sales", "--rename", name}, kNameRefused);
  }
}

TEST_F(BatchRefusals, ADataSourceNeedsAServerOrAnAdaptedDataSource) {
  // Without Type=PostgreSQL a data source adapts another one, and without DriverDSN it never connects.
  expectRefused({"--batch", "add", "x"}, kNoAdaptedDataSource);
  // Server without Type still leaves an adapted entry, and an adapted entry without DriverDSN is
  // refused.
  expectRefused({"--batch", "add", "x", "--set", "Server=h"}, kNoAdaptedDataSource);
  // Postgres is not PostgreSQL: the entry counts as adapted, though type=postgresql in lower case
  // is accepted in TheKeysTheBackEndsReadInAnyCaseWarnOfNothing.
  expectRefused({"--batch", "add", "x", "--set", "Type=Postgres", "--set", "Server=h"}, kNoAdaptedDataSource);
  // A DriverDSN with an empty value counts the same as no DriverDSN.
  expectRefused({"--batch", "add", "x", "--set", "DriverDSN="}, kNoAdaptedDataSource);
}

// A Port written by hand is shown as the file holds it, and show says that a connect refuses one
// that is no number from 1 to 65535 (instead of a silent "Port: 0"); a port the driver reads is shown
// as its number, without a word.
class ShowCommand : public ProgramTest {};

// Adds one entry per written Port, then runs show on each and checks the port line and the warning
// on stderr.
TEST_F(ShowCommand, SaysWhichPortsAConnectRefuses) {
  // written is the Port text put in the file, shown is the value show must print, and refused says
  // whether the warning about a refused connect is expected.
  struct Case {
    const char* written;
    const char* shown;
    bool refused;
  };
  // Blanks around a port are dropped (" 6432 " shows as 6432 with no warning), an empty Port shows
  // as 5432 without a warning, and a refused value is shown as written, even 99999999999, which
  // does not fit in 32 bits.
  const Case cases[] = {
      {"65536", "65536", true},
      {"12ab", "12ab", true},
      {"0", "0", true},
      {"-1", "-1", true},
      {"99999999999", "99999999999", true},
      {"65535", "65535", false},
      {" 6432 ", "6432", false},
      {"1", "1", false},
      {"", "5432", false},
  };
  // All entries are written before any show runs, named port0, port1 and so on by their place in
  // cases.
  for (std::size_t n = 0; n < std::size(cases); ++n)
    sandbox.addUserDataSource("port" + std::to_string(n), {{"Type", "PostgreSQL"}, {"Port", cases[n].written}});
  // The entry names follow the same index as the loop that added them, so case n is shown from
  // entry portn.
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    // Puts the written Port text, blanks included, on any failure in this case.
    SCOPED_TRACE(std::string("Port=") + c.written);
    const ChildResult r = setup({"show", "port" + std::to_string(n)});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The port is searched between "\nPort: " and "\n", so "Port: 1" cannot be found inside a
    // longer line such as "Port: 12ab".
    EXPECT_NE(r.out.find(std::string("\nPort: ") + c.shown + "\n"), std::string::npos) << r.out;
    // The warning quotes the value as written, not as shown, and a port that is not refused needs
    // a completely empty stderr.
    EXPECT_EQ(r.err, c.refused ? std::string("Port=") + c.written +
                                     " is no number from 1 to 65535: a connect to this data source is refused.\n"
                               : std::string())
        << r.err;
  }
}

// The cases run in the order listed, each in a fresh fixture; the last argument names each test
// after BatchCase::name.
INSTANTIATE_TEST_SUITE_P(
    Commands, SetupProgramBatch,
    ::testing::Values(
        BatchCase{"AddPostgres",
                  {"--batch", "add", "new1", "--set", "Type=PostgreSQL", "--set", "Server=db.example", "--set",
                   "Port=6543", "--set", "Database=d", "--set", "SSL=Yes"},
                  0,
                  "The data source new1 has been saved.\n",
                  "",
                  [](const IniFile& user, const IniFile& system) {
                    // Add writes the Driver key by itself, though no --set gave it.
                    EXPECT_EQ(key(user, "new1", "Driver"), "Brimel Tarnwell");
                    EXPECT_EQ(key(user, "new1", "Type"), "PostgreSQL");
                    EXPECT_EQ(key(user, "new1", "Server"), "db.example");
                    EXPECT_EQ(key(user, "new1", "Port"), "6543");
                    EXPECT_EQ(key(user, "new1", "Database"), "d");
                    // SSL=Yes is stored as SSLMODE=require and not as a key named SSL.
                    EXPECT_EQ(key(user, "new1", "SSLMODE"), "require");
                    // Only keys with a value: an empty one would mean the same as none.
                    for (const auto& [k, v] : section(user, "new1")) EXPECT_NE(v, "") << k;
                    // Without --system the entry goes only to the user file.
                    EXPECT_EQ(system.count("new1"), 0u);
                  }},
        BatchCase{"AddPortWithBlanksAsTheDriverReadsIt",
                  {"--batch", "add", "new2", "--set", "Type=PostgreSQL", "--set", "Port= 6544 "},
                  0,
                  "The data source new2 has been saved.\n",
                  "",
                  [](const IniFile& user, const IniFile&) { EXPECT_EQ(key(user, "new2", "Port"), "6544"); }},
        BatchCase{"AddAdaptedInTheSystemScope",
                  {"--system", "--batch", "add", "adapted1", "--set", "DriverDSN=pg-adapted", "--set", "ReadOnly=Yes"},
                  0,
                  "The data source adapted1 has been saved.\n",
                  "",
                  [](const IniFile& user, const IniFile& system) {
                    // With --system the entry goes to odbc.ini, and ReadOnly=Yes is kept exactly
                    // as given.
                    EXPECT_EQ(key(system, "adapted1", "DriverDSN"), "pg-adapted");
                    EXPECT_EQ(key(system, "adapted1", "ReadOnly"), "Yes");
                    // The system scope writes nothing to the user file.
                    EXPECT_EQ(user.count("adapted1"), 0u);
                  }},
        BatchCase{"AddOverAnExistingNameNeedsYes",
                  {"--batch", "add", "sales", "--set", "Server=x"},
                  1,
                  "",
                  "sales is already a data source name. Give --yes to replace it.",
                  {}},
        BatchCase{"AddOverANameOfTheOtherScopeNeedsYes",
                  {"--batch", "add", "shared"},
                  1,
                  "",
                  "shared is already a data source name.",
                  {}},
        BatchCase{"AddWithYesReplaces",
                  {"--batch", "--yes", "add", "sales", "--set", "Type=PostgreSQL", "--set", "Server=db2"},
                  0,
                  "The data source sales has been saved.\n",
                  "",
                  [](const IniFile& user, const IniFile&) { EXPECT_EQ(key(user, "sales", "Server"), "db2"); }},
        BatchCase{
            "AddInvalidName", {"--batch", "add", "bad?name"}, 1, "", "The DSN name you have entered is invalid.", {}},
        BatchCase{"AddNameOver32Bytes",
                  {"--batch", "add", kLongName},
                  1,
                  "",
                  "The DSN name you have entered is invalid.",
                  {}},
        BatchCase{"AddPortOutOfRange",
                  {"--batch", "add", "p", "--set", "Type=PostgreSQL", "--set", "Port=70000"},
                  1,
                  "",
                  "The port must be a number from 1 to 65535.",
                  {}},
        BatchCase{"AddPassword",
                  {"--batch", "add", "p", "--set", "PWD=secret"},
                  1,
                  "",
                  "Passwords are not stored in a data source.",
                  {}},
        BatchCase{"AddLineBreak",
                  {"--batch", "add", "p", "--set", "InitSql=select 1\n[evil]\nDriver=/tmp/x.so"},
                  1,
                  "",
                  "The value of InitSql holds a line break or a NUL character.",
                  {}},
        BatchCase{"ConfigureKeepsWhatItIsNotGiven",
                  {"--batch", "configure", "sales", "--set", "Database=sales2"},
                  0,
                  "The data source sales has been saved.\n",
                  "",
                  [](const IniFile& user, const IniFile&) {
                    // A configure with one --set changes that one key only.
                    EXPECT_EQ(key(user, "sales", "Database"), "sales2");
                    EXPECT_EQ(key(user, "sales", "Server"), "db1");
                    // Keys the wizard does not show, such as InitSql, and the exact case of
                    // SSLVERIFY's YES, come through unchanged.
                    EXPECT_EQ(key(user, "sales", "InitSql"), "SET search_path TO x");
                    EXPECT_EQ(key(user, "sales", "SSLVERIFY"), "YES");
                    // The mode is kept as written; the next case checks that SSL=Yes does not turn
                    // verify-full into require either.
                    EXPECT_EQ(key(user, "sales", "SSLMODE"), "verify-full");
                  }},
        BatchCase{"ConfigureSslYesKeepsAStrongerMode",
                  {"--batch", "configure", "sales", "--set", "SSL=Yes"},
                  0,
                  "",
                  "",
                  [](const IniFile& user, const IniFile&) { EXPECT_EQ(key(user, "sales", "SSLMODE"), "verify-full"); }},
        BatchCase{"ConfigureSslNo",
                  {"--batch", "configure", "sales", "--set", "SSL=no"},
                  0,
                  "",
                  "",
                  [](const IniFile& user, const IniFile&) { EXPECT_EQ(key(user, "sales", "SSLMODE"), "<none>"); }},
        BatchCase{"ConfigureRename",
                  {"--batch", "configure", "sales", "--rename", "sales2024"},
                  0,
                  "The data source sales2024 has been saved.\n",
                  "",
                  [](const IniFile& user, const IniFile&) {
                    // A rename removes the old section entirely instead of leaving a copy behind.
                    EXPECT_EQ(user.count("sales"), 0u);
                    // Every key moves to the new name, including InitSql and SSLVERIFY, which the
                    // wizard has no fields for.
                    EXPECT_EQ(key(user, "sales2024", "Server"), "db1");
                    EXPECT_EQ(key(user, "sales2024", "InitSql"), "SET search_path TO x");
                    EXPECT_EQ(key(user, "sales2024", "SSLVERIFY"), "YES");
                  }},
        BatchCase{"ConfigureRenameOntoAnExistingNameNeedsYes",
                  {"--batch", "configure", "sales", "--rename", "reports"},
                  1,
                  "",
                  "reports is already a data source name. Give --yes to replace it.",
                  {}},
        BatchCase{"ConfigureInvalidNewName",
                  {"--batch", "configure", "sales", "--rename", "a{b}"},
                  1,
                  "",
                  "The DSN name you have entered is invalid.",
                  {}},
        BatchCase{"ConfigureMissing",
                  {"--batch", "configure", "nosuch"},
                  1,
                  "",
                  "The data source nosuch does not exist.",
                  {}},
        BatchCase{"ConfigureAnotherDriversDataSource",
                  {"--batch", "configure", "other"},
                  1,
                  "",
                  "other is a data source of another driver.",
                  {}},
        BatchCase{"RemoveInTheSystemScope",
                  {"--system", "remove", "shared"},
                  0,
                  "The data source shared has been removed.\n",
                  "",
                  [](const IniFile&, const IniFile& system) { EXPECT_EQ(system.count("shared"), 0u); }},
        BatchCase{"RemoveMissing", {"remove", "nosuch"}, 1, "", "The data source nosuch does not exist.", {}},
        BatchCase{"RemoveAnotherDriversDataSource",
                  {"remove", "other"},
                  1,
                  "",
                  "other is a data source of another driver.",
                  {}},
        BatchCase{"RemoveLooksOnlyInTheScopeGiven",
                  {"remove", "shared"},
                  1,
                  "",
                  "The data source shared does not exist.",
                  {}},
        BatchCase{"ListUserScope", {"list"}, 0, "sales\nreports\n", "", {}},
        BatchCase{"ListSystemScope", {"--system", "list"}, 0, "shared\n", "", {}},
        BatchCase{"Show",
                  {"show", "sales"},
                  0,
                  "\nData Source Name: sales\nDescription: \nServer: db1\nPort: 5433\nRedshift: No\nDatabase: \n"
                  "Connect using SSL encryption: Yes (sslmode=verify-full)\nAuto-detect Language Settings: Yes\n"
                  "Enable Read-only Access: No\nLog Long Running Queries: No\nSSLVERIFY: YES\n"
                  "InitSql: SET search_path TO x\n",
                  "",
                  {}},
        BatchCase{"ShowMissing", {"show", "nosuch"}, 1, "", "The data source nosuch does not exist.", {}},
        BatchCase{"UsageUnknownCommand", {"frobnicate"}, 2, "", "The command line is not valid: frobnicate", {}},
        // Nothing asked is no mistake to point out: the usage alone, and nothing run.
        BatchCase{"UsageNoCommand", {}, 2, "", "vantrelo-setup [--user|--system] add [NAME]", {}, "The command line"},
        BatchCase{"UsageConfigureWithoutName", {"configure"}, 2, "", "The command line is not valid: configure", {}},
        BatchCase{"UsageBatchAddWithoutName", {"--batch", "add"}, 2, "", "The command line is not valid: add", {}},
        BatchCase{"UsageSetWithoutValue",
                  {"--batch", "add", "x", "--set", "Server"},
                  2,
                  "",
                  "The command line is not valid: Server",
                  {}},
        BatchCase{"UsageSslNeitherYesNorNo",
                  {"--batch", "add", "x", "--set", "SSL=maybe"},
                  2,
                  "",
                  "The command line is not valid: SSL=maybe",
                  {}},
        BatchCase{"UsagePasswordNeedsTheUser",
                  {"test", "sales", "--password-stdin"},
                  2,
                  "",
                  "The command line is not valid: --password-stdin",
                  {}},
        BatchCase{
            "UsageUnknownOption", {"list", "--password", "x"}, 2, "", "The command line is not valid: --password", {}},
        BatchCase{"UsageSurplusArgument", {"remove", "a", "b"}, 2, "", "The command line is not valid: b", {}},
        BatchCase{"Help", {"--help"}, 0, "vantrelo-setup [--user|--system] add [NAME]", "", {}},
        BatchCase{"Version", {"--version"}, 0, "vantrelo-setup 1.0.0.1\n", "", {}},
        BatchCase{"VersionBeforeACommand", {"--version", "list"}, 0, "vantrelo-setup 1.0.0.1\n", "", {}, "sales"},
        // A key no back end reads is saved as asked, with a warning that names it and the keys the driver
        // does read: a typo (Sever) would otherwise leave the data source on its default server.
        BatchCase{"AddWithAKeyTheDriverDoesNotRead",
                  {"--batch", "add", "typo", "--set", "Type=PostgreSQL", "--set", "Sever=db9", "--set", "Port=6543"},
                  0,
                  "The data source typo has been saved.\n",
                  "The driver does not read the setting Sever; it has been saved all the same.\n"
                  "The settings the driver reads: ",
                  [](const IniFile& user, const IniFile&) {
                    // The unknown key is saved as given; absent, "setting Port", checks that Port,
                    // a key the driver reads, is never named in the warning.
                    EXPECT_EQ(key(user, "typo", "Sever"), "db9");
                    // A known key given beside the unknown one is saved too.
                    EXPECT_EQ(key(user, "typo", "Port"), "6543");
                  },
                  "setting Port"},
        BatchCase{"ConfigureWithAKeyTheDriverDoesNotRead",
                  {"--batch", "configure", "sales", "--set", "Databse=d"},
                  0,
                  "The data source sales has been saved.\n",
                  "The driver does not read the setting Databse; it has been saved all the same.",
                  {}},
        BatchCase{"TheKeysTheBackEndsReadInAnyCaseWarnOfNothing",
                  {"--batch",
                   "add",
                   "known",
                   "--set",
                   "type=postgresql",
                   "--set",
                   "SERVER=db",
                   "--set",
                   "initsql=select 1",
                   "--set",
                   "SSLVERIFY=YES",
                   "--set",
                   "ServerPrepare=NO",
                   "--set",
                   "UseKeychain=No",
                   "--set",
                   "Columns_Null_Catalog=Yes",
                   "--set",
                   "Description=d",
                   "--set",
                   "WideAPI=Yes",
                   "--set",
                   "QueryLogTime=10",
                   "--set",
                   "SSL=Yes"},
                  0,
                  "The data source known has been saved.\n",
                  "",
                  [](const IniFile& user, const IniFile&) { EXPECT_EQ(key(user, "known", "initsql"), "select 1"); }},
        BatchCase{"TheKeysOfAnAdaptedDataSourceWarnOfNothing",
                  {"--batch", "add", "known2", "--set", "DriverDSN=x", "--set", "ParameterBinding=No", "--set",
                   "DatabaseEncoding=LATIN1", "--set", "ReadOnly=Yes"},
                  0,
                  "The data source known2 has been saved.\n",
                  "",
                  {}},
        // Values written past the setup by hand reach the terminal as text, not as commands.
        BatchCase{"ShowWritesControlCharactersAsText",
                  {"show", "edited"},
                  0,
                  "Description: x\\x1B[2Jy\n",
                  kEditedVerifyWarning,
                  {},
                  "\x1B"},
        // Renaming moves every key of the old entry: one that cannot be written refuses the rename before
        // anything is written, not with a new entry half made.
        // A TAB is refused as the other control characters are, and one written by hand reads as text.
        BatchCase{"AddRefusesATab",
                  {"--batch", "add", "tabbed", "--set", "Type=PostgreSQL", "--set", "InitSql=select\t1"},
                  1,
                  "",
                  "The value of InitSql holds a control character.",
                  {}},
        BatchCase{"ShowWritesATabAsText",
                  {"show", "tabbed"},
                  0,
                  "\nInitSql: select\\x091\n",
                  "",
                  {},
                  "\t",
                  [](OdbcSandbox& sandbox) {
                    // The entry is written straight into the sandbox because add refuses a tab
                    // (AddRefusesATab); show must print it as \x09, and absent checks that no raw
                    // tab reaches either stream.
                    sandbox.addUserDataSource("tabbed", {{"Type", "PostgreSQL"}, {"InitSql", "select\t1"}});
                  }},
        BatchCase{"ConfigureRenameOfAnEntryEditedByHand",
                  {"--batch", "configure", "edited2", "--rename", "edited3"},
                  1,
                  "",
                  "The value of Redshift holds a control character.",
                  {}},
        BatchCase{
            "ShowWritesDelAsText", {"show", "edited"}, 0, "InitSql: select\\x7F 1\n", kEditedVerifyWarning, {}, "\x7F"},
        BatchCase{"ShowWritesC1ControlsAsText",
                  {"show", "edited"},
                  0,
                  "SSLVERIFY: YES\\u009B31m\n",
                  kEditedVerifyWarning,
                  {},
                  "\xC2\x9B"},
        // Every value --set gives is written as given, also where the wizard has no field for it: the
        // driver reads each libpq sslmode, and show says what a connect does with it.
        BatchCase{"AddWritesSslModeDisable",
                  {"--batch", "add", "clear", "--set", "Type=PostgreSQL", "--set", "SSLMODE=disable"},
                  0,
                  "The data source clear has been saved.\n",
                  "",
                  [](const IniFile& user, const IniFile&) { EXPECT_EQ(key(user, "clear", "SSLMODE"), "disable"); }},
        BatchCase{"AddWritesSslModeAllowWithItsAuthority",
                  {"--batch", "add", "maybe", "--set", "Type=PostgreSQL", "--set", "SSLMODE=allow", "--set",
                   "SSLCA=/etc/ca.pem"},
                  0,
                  "The data source maybe has been saved.\n",
                  "",
                  [](const IniFile& user, const IniFile&) {
                    // Both keys are kept as given, though the wizard offers no allow mode.
                    EXPECT_EQ(key(user, "maybe", "SSLMODE"), "allow");
                    EXPECT_EQ(key(user, "maybe", "SSLCA"), "/etc/ca.pem");
                  }},
        BatchCase{"AddWritesSslModeDisableBesideFiles",
                  {"--batch", "add", "clear2", "--set", "Type=PostgreSQL", "--set", "SSLCERT=/c.pem", "--set",
                   "SSLMODE=disable"},
                  0,
                  "",
                  "",
                  [](const IniFile& user, const IniFile&) {
                    // SSLMODE=disable stays as asked, even beside an SSLCERT file that is kept as
                    // well.
                    EXPECT_EQ(key(user, "clear2", "SSLMODE"), "disable");
                    EXPECT_EQ(key(user, "clear2", "SSLCERT"), "/c.pem");
                  }},
        BatchCase{"AddWritesValuesTheWizardHasNoFieldFor",
                  {"--batch", "add", "asgiven", "--set", "DriverDSN=pg-adapted", "--set", "Database=archive", "--set",
                   "MultiByteEncoding=LATIN-1", "--set", "ReadOnly=On", "--set", "QueryLogTime=250"},
                  0,
                  "The data source asgiven has been saved.\n",
                  "ReadOnly=On is neither Yes nor No: the driver reads it as Yes.\n",
                  [](const IniFile& user, const IniFile&) {
                    // An adapted entry keeps every key given, including ones the wizard has no
                    // field for.
                    EXPECT_EQ(key(user, "asgiven", "DriverDSN"), "pg-adapted");
                    EXPECT_EQ(key(user, "asgiven", "Database"), "archive");
                    EXPECT_EQ(key(user, "asgiven", "MultiByteEncoding"), "LATIN-1");
                    // On is kept as written; only the warning on stderr says the driver reads it
                    // as Yes.
                    EXPECT_EQ(key(user, "asgiven", "ReadOnly"), "On");
                    EXPECT_EQ(key(user, "asgiven", "QueryLogTime"), "250");
                  }},
        BatchCase{"ConfigureWritesSslModeDisable",
                  {"--batch", "configure", "plain", "--set", "SSLMODE=disable"},
                  0,
                  "The data source plain has been saved.\n",
                  "",
                  [](const IniFile& user, const IniFile&) {
                    // Adding SSLMODE leaves the existing Server untouched.
                    EXPECT_EQ(key(user, "plain", "SSLMODE"), "disable");
                    EXPECT_EQ(key(user, "plain", "Server"), "db5");
                  }},
        // Configuring one key leaves the others as they were written, and a password written by hand is
        // in nobody's way (the tool cannot otherwise remove it).
        BatchCase{"ConfigureKeepsWhatWasWrittenByHand",
                  {"--batch", "configure", "byhand", "--set", "Database=d2"},
                  0,
                  "The data source byhand has been saved.\n",
                  "",
                  [](const IniFile& user, const IniFile&) {
                    // A configure succeeds though the entry holds PWD, and it leaves SSLMODE,
                    // SSLCA and the encoding as they were written.
                    EXPECT_EQ(key(user, "byhand", "Database"), "d2");
                    EXPECT_EQ(key(user, "byhand", "SSLMODE"), "allow");
                    EXPECT_EQ(key(user, "byhand", "SSLCA"), "/etc/ca.pem");
                    EXPECT_EQ(key(user, "byhand", "MultiByteEncoding"), "LATIN-1");
                    // The hand-written 1 is kept as is and is not rewritten as Yes.
                    EXPECT_EQ(key(user, "byhand", "ReadOnly"), "1");
                  }},
        BatchCase{"ConfigureRemovesAPasswordWrittenByHand",
                  {"--batch", "configure", "byhand", "--set", "PWD=", "--set", "SSLOPTIONS=sslcrl=/etc/crl.pem"},
                  0,
                  "The data source byhand has been saved.\n",
                  "",
                  [](const IniFile& user, const IniFile&) {
                    // PWD= removes the key rather than writing it empty, and a configure that only
                    // removes passwords is accepted.
                    EXPECT_EQ(key(user, "byhand", "PWD"), "<none>");
                    // SSLOPTIONS is replaced with the options left once sslpassword is taken out.
                    EXPECT_EQ(key(user, "byhand", "SSLOPTIONS"), "sslcrl=/etc/crl.pem");
                    // Keys the command did not name stay as they were.
                    EXPECT_EQ(key(user, "byhand", "Server"), "db4");
                  }},
        // The command show advises removes the password whatever else the section holds that no
        // check would let through: a port no connect takes, a repeater source without its DriverDSN,
        // a log file that cannot be made.
        BatchCase{
            "ShowAdvisesTheRemovalBesideAPortNoConnectTakes",
            {"show", "s6"},
            0,
            "\nPort: 70000\n",
            "Port=70000 is no number from 1 to 65535: a connect to this data source is refused.\n"
            "The data source s6 holds a password (PWD) in odbc.ini, where anyone who can read the file can "
            "read it; applications give the password when they connect. Remove it with: vantrelo-setup --batch "
            "configure s6 --set PWD=\n",
            {},
            "handwritten",
            [](OdbcSandbox& sandbox) {
              // show still ends with exit code 0 beside a port no connect takes; the warning and
              // the advice come on stderr in that order, and absent requires that the password
              // text handwritten is never printed.
              sandbox.addUserDataSource("s6", {{"Type", "PostgreSQL"}, {"Port", "70000"}, {"PWD", "handwritten"}});
            }},
        BatchCase{
            "ConfigureRemovesAPasswordBesideAPortNoConnectTakes",
            {"--batch", "configure", "s6", "--set", "PWD="},
            0,
            "The data source s6 has been saved.\n",
            "",
            [](const IniFile& user, const IniFile&) {
              // The password goes although the Port that stays, 70000, would be refused if a
              // request gave it.
              EXPECT_EQ(key(user, "s6", "PWD"), "<none>");
              // The bad port is kept as written, not corrected or removed.
              EXPECT_EQ(key(user, "s6", "Port"), "70000");
            },
            {},
            [](OdbcSandbox& sandbox) {
              // Each case gets its own fixture, so s6 is added again for this case.
              sandbox.addUserDataSource("s6", {{"Type", "PostgreSQL"}, {"Port", "70000"}, {"PWD", "handwritten"}});
            }},
        BatchCase{"ConfigureRemovesAPasswordOfARepeaterWithoutItsSource",
                  {"--batch", "configure", "nodsn", "--set", "Password="},
                  0,
                  "The data source nodsn has been saved.\n",
                  "",
                  [](const IniFile& user, const IniFile&) {
                    // The same removal works for a password under the key Password.
                    EXPECT_EQ(key(user, "nodsn", "Password"), "<none>");
                    // The Type stays Repeater though the entry has no DriverDSN.
                    EXPECT_EQ(key(user, "nodsn", "Type"), "Repeater");
                  },
                  {},
                  [](OdbcSandbox& sandbox) {
                    // Written by hand, since add would refuse an entry that has no DriverDSN.
                    sandbox.addUserDataSource("nodsn", {{"Type", "Repeater"}, {"Password", "handwritten"}});
                  }},
        BatchCase{"ConfigureRemovesAPasswordBesideALogThatCannotBeMade",
                  {"--batch", "configure", "nolog", "--set", "Passwd="},
                  0,
                  "The data source nolog has been saved.\n",
                  "",
                  [](const IniFile& user, const IniFile&) {
                    // The password is removed here under the key Passwd.
                    EXPECT_EQ(key(user, "nolog", "Passwd"), "<none>");
                    // The QueryLogFile value is kept as written.
                    EXPECT_EQ(key(user, "nolog", "QueryLogFile"), "/nonexistent/folder/long.log");
                  },
                  {},
                  [](OdbcSandbox& sandbox) {
                    // The query log is switched on with a path whose folder the entry does not
                    // create.
                    sandbox.addUserDataSource("nolog", {{"Type", "PostgreSQL"},
                                                        {"QueryLog_On", "Yes"},
                                                        {"QueryLogFile", "/nonexistent/folder/long.log"},
                                                        {"Passwd", "handwritten"}});
                  }},
        // What the request itself gives is checked as ever.
        BatchCase{
            "ConfigureStillRefusesAPortGivenBesideOneWrittenByHand",
            {"--batch", "configure", "s6", "--set", "Port=65536"},
            1,
            "",
            "The port must be a number from 1 to 65535.",
            {},
            {},
            [](OdbcSandbox& sandbox) {
              // The same s6 as above, but the request itself gives an out-of-range Port, so it is
              // refused with exit code 1 and Command checks the file, PWD included, is unchanged.
              sandbox.addUserDataSource("s6", {{"Type", "PostgreSQL"}, {"Port", "70000"}, {"PWD", "handwritten"}});
            }},
        BatchCase{"ConfigureStillRefusesToWriteAPassword",
                  {"--batch", "configure", "byhand", "--set", "PWD=other"},
                  1,
                  "",
                  "Passwords are not stored in a data source.",
                  {}},
        // show tells what a connect does: the mode libpq gets, or its default when there is none.
        BatchCase{"ShowSaysWhereNoSslModeLeavesTls",
                  {"show", "plain"},
                  0,
                  "\nConnect using SSL encryption: If the server offers it (sslmode=prefer)\n",
                  "",
                  {}},
        BatchCase{"ShowSaysWhatAllowDoesAndMasksPasswords",
                  {"show", "byhand"},
                  0,
                  "\nConnect using SSL encryption: Only if the server insists (sslmode=allow)\n"
                  "Options: sslpassword=**** sslcrl=/etc/crl.pem\nAuthority: /etc/ca.pem\n",
                  "ReadOnly=1 is neither Yes nor No: the driver reads it as Yes.\n"
                  "The data source byhand holds a password (PWD) in odbc.ini, where anyone who can read the file can "
                  "read it; applications give the password when they connect. Remove it with: vantrelo-setup --batch "
                  "configure byhand --set PWD=\n"
                  "The data source byhand holds a password (SSLOPTIONS) in odbc.ini, where anyone who can read the "
                  "file can read it; applications give the password when they connect. Remove it with: "
                  "vantrelo-setup --batch configure byhand --set SSLOPTIONS=\n",
                  {},
                  "S3cret-pw"},
        BatchCase{"ShowNeverPrintsAPasswordWrittenByHand",
                  {"show", "byhand"},
                  0,
                  "\nPWD: ****\n",
                  "The data source byhand holds a password (PWD) in odbc.ini",
                  {},
                  "K3y-pass"},
        // A yes/no value other than Yes or No: saved as given, with how the driver reads it.
        BatchCase{"AddSaysHowTheDriverReadsYesNoValues",
                  {"--batch", "add", "unclear", "--set", "Type=PostgreSQL", "--set", "Redshift=Y", "--set",
                   "ServerPrepare=0", "--set", "SSLVERIFY=true", "--set", "ReadOnly=Yes"},
                  0,
                  "The data source unclear has been saved.\n",
                  "Redshift=Y is neither Yes nor No: the driver reads it as No.\n"
                  "ServerPrepare=0 is neither Yes nor No: the driver reads it as Yes.\n"
                  "SSLVERIFY=true is neither Yes nor No: the driver reads it as No.\n",
                  [](const IniFile& user, const IniFile&) {
                    // Each unclear value is saved as given; stderr must hold the three warnings in
                    // the order of the --set words, while ReadOnly=Yes, an exact Yes, adds none.
                    EXPECT_EQ(key(user, "unclear", "Redshift"), "Y");
                    EXPECT_EQ(key(user, "unclear", "ServerPrepare"), "0");
                    EXPECT_EQ(key(user, "unclear", "SSLVERIFY"), "true");
                  }},
        BatchCase{
            "ConfigureSaysHowTheDriverReadsYesNoValues",
            {"--batch", "configure", "reports", "--set", "ParameterBinding=1"},
            0,
            "The data source reports has been saved.\n",
            "ParameterBinding=1 is neither Yes nor No: the driver reads it as Yes.\n",
            [](const IniFile& user, const IniFile&) { EXPECT_EQ(key(user, "reports", "ParameterBinding"), "1"); }},
        // install-driver and then odbcinst -i -d count two installations: one uninstall takes one off the
        // count, leaves the section, and says so.
        BatchCase{"UninstallOfADriverCountedTwice",
                  {"uninstall-driver"},
                  0,
                  "The driver Brimel Tarnwell is still registered: its usage count in odbcinst.ini is now 1. Each "
                  "uninstall-driver (or odbcinst -u -d) takes one off the count; the registration goes when it "
                  "reaches 0.\n",
                  "",
                  {},
                  "unregistered",
                  [](OdbcSandbox& sandbox) {
                    // Sets the count to 2 as if two installations had been made; one uninstall has
                    // to leave 1, and absent checks that the output never says unregistered.
                    sandbox.setDriverSettings({{"UsageCount", "2"}});
                  },
                  [](const IniFile& drivers) {
                    // ASSERT stops the case here if the section is gone, because the at() calls
                    // below would throw on a missing section.
                    ASSERT_EQ(drivers.count("Brimel Tarnwell"), 1u);
                    // The count drops by exactly one, from 2 to 1.
                    EXPECT_EQ(drivers.at("Brimel Tarnwell").at("UsageCount"), "1");
                    // The section keeps its Driver path, the library named by the
                    // TARNWELL_MODULE_PATH macro.
                    EXPECT_EQ(drivers.at("Brimel Tarnwell").at("Driver"), TARNWELL_MODULE_PATH);
                  }},
        // odbcinst's own removal fails when there is nothing to remove, and so does this one.
        BatchCase{"UninstallOfADriverNotRegistered",
                  {"uninstall-driver"},
                  1,
                  "",
                  "The driver Brimel Tarnwell was not registered.\n",
                  {},
                  "has been",
                  [](OdbcSandbox& sandbox) { sandbox.leaveDriverUnregistered(); }},
        // What the Driver Manager would load for an application is checked before it is registered: a
        // file the loader refuses, and a library without a driver's entry points, are refused.
        BatchCase{"InstallDriverRefusesAFileThatIsNoLibrary",
                  {"install-driver", "--library", "/etc/passwd"},
                  1,
                  "",
                  "The library /etc/passwd cannot be loaded: invalid ELF header\n",
                  {},
                  "registered",
                  [](OdbcSandbox& sandbox) { sandbox.leaveDriverUnregistered(); },
                  [](const IniFile& drivers) { EXPECT_EQ(drivers.count("Brimel Tarnwell"), 0u); }},
        BatchCase{"InstallDriverRefusesALibraryWithoutTheDriversEntryPoints",
                  {"install-driver", "--library", TARNWELL_FAKE_DRIVER_PATH},
                  1,
                  "",
                  std::string("The library ") + TARNWELL_FAKE_DRIVER_PATH +
                      " cannot serve as the driver: it lacks ConfigDSN.\n",
                  {},
                  "registered",
                  [](OdbcSandbox& sandbox) { sandbox.leaveDriverUnregistered(); },
                  [](const IniFile& drivers) { EXPECT_EQ(drivers.count("Brimel Tarnwell"), 0u); }},
        BatchCase{"InstallDriverRegistersTheDriversLibrary",
                  {"install-driver", "--library", TARNWELL_MODULE_PATH},
                  0,
                  "The driver Brimel Tarnwell has been registered.\n",
                  "",
                  {},
                  "",
                  [](OdbcSandbox& sandbox) { sandbox.leaveDriverUnregistered(); },
                  [](const IniFile& drivers) {
                    // The driver's section must be present exactly once, or the at() calls below
                    // would throw.
                    ASSERT_EQ(drivers.count("Brimel Tarnwell"), 1u);
                    EXPECT_EQ(drivers.at("Brimel Tarnwell").at("Driver"), TARNWELL_MODULE_PATH);
                    // Driver and Setup both point at the same library.
                    EXPECT_EQ(drivers.at("Brimel Tarnwell").at("Setup"), TARNWELL_MODULE_PATH);
                  }},
        BatchCase{"UninstallOfTheLastInstallation",
                  {"uninstall-driver"},
                  0,
                  "The driver Brimel Tarnwell has been unregistered.\n",
                  "",
                  {},
                  "",
                  [](OdbcSandbox& sandbox) {
                    // With the count at 1 a single uninstall removes the whole section, which the
                    // check below requires.
                    sandbox.setDriverSettings({{"UsageCount", "1"}});
                  },
                  [](const IniFile& drivers) { EXPECT_EQ(drivers.count("Brimel Tarnwell"), 0u); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwell::test

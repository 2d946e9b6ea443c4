// vantrelo-setup in a terminal, as a user meets it: tmux runs it, send-keys types, capture-pane reads
// the screen. The wizard's pages one after another, the warnings, the summary, the connection test
// with its login prompt (the password never echoed), Escape, and what Done writes.
#include <memory>
#include <string>
#include <vector>

#include "harness/PostgresServer.h"
#include "harness/ProgramSupport.h"
#include "harness/TmuxSession.h"

namespace tarnwell::test {
namespace {

constexpr const char* kPrompt = ">";

class TerminalWizard : public ProgramTest {
 protected:
  std::unique_ptr<TmuxSession> start(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{TARNWELL_SETUP_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<TmuxSession>(argv, environment());
  }
  // Chooses a field by its number and replaces its text.
  static void edit(TmuxSession& t, const std::string& number, const std::string& label, const std::string& text) {
    t.waitForPrompt(kPrompt);
    t.typeLine(number);
    // Waiting for a newline followed by the label matches only the field's own edit line, since
    // the menu line reads " 1) Name:" and never starts with the label.
    t.waitFor("\n" + label);
    // C-u empties whatever the edit line already holds, so the typed text replaces the old value
    // instead of being added to it.
    t.keys({"C-u"});
    t.typeLine(text);
  }
  // Types the key and Enter, then returns the screen at once, which may not yet show the wizard's
  // reaction; callers therefore waitFor the text they expect next.
  static std::string choose(TmuxSession& t, const std::string& key) {
    t.waitForPrompt(kPrompt);
    t.typeLine(key);
    return t.screen();
  }

  // The host, port, database, user and password typed into the wizard all come from this one
  // shared server.
  PostgresServer& pg = PostgresServer::shared();
};

// Walks an add through the intro, name, type, server and database pages, then the summary, a
// connection test and Done, and checks the file written.
TEST_F(TerminalWizard, PagesSummaryTestAndDone) {
  auto t = start({"add"});
  std::string screen = t->waitFor("To configure your data source, click the Next button.");
  EXPECT_NE(screen.find("[N] Next >   [Esc] Cancel"), std::string::npos) << screen;
  // "n" is the Next button shown as [N]; the wizard takes the key in lower case.
  choose(*t, "n");

  screen = t->waitFor("What name do you want to use to refer to the data source?");
  EXPECT_NE(screen.find("\n 1) Name:\n"), std::string::npos) << screen;
  // Without a name there is no Next yet.
  EXPECT_NE(screen.find("\n[B] < Back   [Esc] Cancel\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("About..."), std::string::npos) << screen;

  // An invalid name: the warning, then the same page with the name still there.
  edit(*t, "1", "Name:", "bad?name");
  // Next with a name holding "?" brings up the warning instead of the next page.
  choose(*t, "n");
  screen = t->waitFor("The DSN name you have entered is invalid.");
  EXPECT_NE(screen.find("[Enter] OK"), std::string::npos) << screen;
  t->waitForPrompt(kPrompt);
  // An empty line is Enter, which answers the warning's [Enter] OK.
  t->typeLine("");
  screen = t->waitFor("What name do you want to use to refer to the data source?");
  EXPECT_NE(screen.find("\n 1) Name: bad?name\n"), std::string::npos) << screen;

  edit(*t, "1", "Name:", "walked");
  screen = t->waitFor(" 1) Name: walked\n");
  // A new data source starts with Adapted DSN chosen; choosing 3 moves the mark to Postgres /
  // Redshift.
  EXPECT_NE(screen.find("\n 3) ( ) Postgres / Redshift\n 4) (*) Adapted DSN:\n"), std::string::npos) << screen;
  choose(*t, "3");
  t->waitFor(" 3) (*) Postgres / Redshift");
  choose(*t, "n");

  // PostgreSQL leads to the server page.
  screen = t->waitFor("Which server do you want to connect to?");
  EXPECT_NE(screen.find("\n 1) Server: localhost\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\n 2) Port: 5432\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\n  - Password:\n"), std::string::npos) << screen;
  // A field's text is selected when it is chosen: what is typed replaces it, Enter alone keeps it.
  choose(*t, "1");
  // The prompt shows the current value, which is the selected text that typing replaces.
  t->waitForPrompt("Server: localhost");
  t->typeLine(pg.host());
  t->waitFor(" 1) Server: " + pg.host() + "\n");
  choose(*t, "2");
  t->waitForPrompt("Port: 5432");
  // Enter alone keeps 5432, checked before the port is set to the server's real one.
  t->typeLine("");
  t->waitForPrompt(kPrompt);
  EXPECT_NE(t->screen().find(" 2) Port: 5432\n"), std::string::npos) << t->screen();
  edit(*t, "2", "Port:", std::to_string(pg.port()));
  t->waitFor(" 2) Port: " + std::to_string(pg.port()));
  choose(*t, "n");

  screen = t->waitFor("Which database do you want to connect to?");
  // An empty database is shown as [], so "[name]" is looked for once it is set.
  EXPECT_NE(screen.find("\n 1) Database: []\n"), std::string::npos) << screen;
  choose(*t, "1");
  t->waitForPrompt("Database:");
  t->typeLine(pg.database());
  t->waitFor(" 1) Database: [" + pg.database() + "]");
  // "f" goes straight from the database page to the summary.
  choose(*t, "f");

  screen = t->waitFor("The ODBC data source has the following configuration:");
  // Lines never set on the pages (SSL, language, read-only, logging) show their defaults, and the
  // whole block, buttons included, must appear as one piece.
  const std::string summary =
      "The ODBC data source has the following configuration:\n"
      "Brimel Tarnwell (64-bit) 1.0.0.1\n"
      "\n"
      "Data Source Name: walked\n"
      "Description:\n"
      "Server: 127.0.0.1\n"
      "Port: " +
      std::to_string(pg.port()) +
      "\n"
      "Redshift: No\n"
      "Database: " +
      pg.database() +
      "\n"
      "Connect using SSL encryption: If the server offers it (sslmode=prefer)\n"
      "Auto-detect Language Settings: Yes\n"
      "Enable Read-only Access: No\n"
      "Log Long Running Queries: No\n"
      "\n"
      "[B] < Back   [O] Done   [T] Test   [Esc] Cancel\n";
  EXPECT_NE(screen.find(summary), std::string::npos) << screen;

  // Test: the login prompt, the password typed without echo, the report.
  choose(*t, "t");
  screen = t->waitForPrompt("User ID:");
  EXPECT_NE(screen.find("Brimel Tarnwell Login\n\nData Source Name: walked\n"), std::string::npos) << screen;
  t->typeLine(pg.user());
  t->waitForPrompt("Password:");
  t->typeLine(pg.password());
  screen = t->waitFor("Test completed successfully.");
  EXPECT_NE(screen.find("Test Connection\n\nTest Results:\nAttempting to connect to adapted DSN walked ...\n\n"
                        "Adapted driver version: vantrelo.so "),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("\nDatabase version: PostgreSQL 15."), std::string::npos) << screen;
  // The password was typed at the prompt, so finding it anywhere on the screen would mean it was
  // echoed.
  EXPECT_EQ(screen.find(pg.password()), std::string::npos) << screen;
  t->waitForPrompt(kPrompt);
  // Enter leaves the report and returns to the summary, which is waited for before Done.
  t->typeLine("");

  t->waitFor(summary);
  choose(*t, "o");
  EXPECT_EQ(t->waitForExit(), 0);
  screen = t->screen();
  EXPECT_NE(screen.find("The data source walked has been saved."), std::string::npos) << screen;
  // The screen is read again after exit, so the password must stay off it to the end.
  EXPECT_EQ(screen.find(pg.password()), std::string::npos) << screen;

  const IniFile user = userIni();
  // Exactly one "walked" section is written, not a copy beside the old one.
  ASSERT_EQ(user.count("walked"), 1u);
  EXPECT_EQ(user.at("walked").at("Driver"), "Brimel Tarnwell");
  EXPECT_EQ(user.at("walked").at("Type"), "PostgreSQL");
  EXPECT_EQ(user.at("walked").at("Server"), "127.0.0.1");
  EXPECT_EQ(user.at("walked").at("Port"), std::to_string(pg.port()));
}

// The name comes as an argument and --set fills the type, server and port, so no page needs
// editing before the test.
TEST_F(TerminalWizard, EscapeOnTheLoginPromptCancelsTheTest) {
  auto t = start({"add", "esc1", "--set", "Type=PostgreSQL", "--set", "Server=" + pg.host(), "--set",
                  "Port=" + std::to_string(pg.port())});
  t->waitFor("click the Next button.");
  choose(*t, "n");
  t->waitFor(" 1) Name: esc1\n");
  choose(*t, "f");
  t->waitFor("The ODBC data source has the following configuration:");
  choose(*t, "t");
  t->waitForPrompt("User ID:");
  // Escape at the login prompt ends only the test; the report says so and the wizard stays open.
  t->keys({"Escape"});
  std::string screen = t->waitFor("Test cancelled.");
  EXPECT_NE(
      screen.find("Test Results:\nAttempting to connect to adapted DSN esc1 ...\n\nTest cancelled.\n\n[Enter] OK\n"),
      std::string::npos)
      << screen;
  t->waitForPrompt(kPrompt);
  // Enter on the report's OK leads back to the summary.
  t->typeLine("");
  t->waitFor("The ODBC data source has the following configuration:");
  // Escape on the wizard cancels it: nothing is written.
  t->waitForPrompt(kPrompt);
  t->keys({"Escape"});
  // Escape on the summary cancels the whole wizard with exit code 1.
  EXPECT_EQ(t->waitForExit(), 1);
  EXPECT_NE(t->screen().find("The setup was cancelled."), std::string::npos) << t->screen();
  EXPECT_EQ(userIni().count("esc1"), 0u);
}

TEST_F(TerminalWizard, ConfigureShowsTheDataSourceAndKeepsItsOtherKeys) {
  // InitSql has no field on any page; it must survive the wizard's write.
  sandbox.addUserDataSource("sales", {{"Type", "PostgreSQL"}, {"Server", "db1"}, {"InitSql", "SET x TO 1"}});
  auto t = start({"configure", "sales"});
  t->waitFor("click the Next button.");
  choose(*t, "n");
  t->waitFor(" 1) Name: sales\n");
  edit(*t, "2", "Description:", "Sales figures");
  t->waitFor(" 2) Description: Sales figures\n");
  choose(*t, "f");
  const std::string screen = t->waitFor("The ODBC data source has the following configuration:");
  // Port was never in the data source, so the summary shows the 5432 default.
  EXPECT_NE(screen.find("\nData Source Name: sales\nDescription: Sales figures\nServer: db1\nPort: 5432\n"),
            std::string::npos)
      << screen;
  choose(*t, "o");
  EXPECT_EQ(t->waitForExit(), 0);
  const IniFile user = userIni();
  EXPECT_EQ(user.at("sales").at("Description"), "Sales figures");
  // Keys the wizard does not show are written back unchanged beside the edited description.
  EXPECT_EQ(user.at("sales").at("InitSql"), "SET x TO 1");
}

// The test command runs without the wizard: Escape at the login cancels it, and otherwise the user
// is asked for unless --uid gives it.
TEST_F(TerminalWizard, TestCommandPromptsForTheLogin) {
  sandbox.addUserDataSource("pg", pg.dataSourceKeys());
  {
    auto t = start({"test", "pg"});
    t->waitForPrompt("User ID:");
    t->keys({"Escape"});
    EXPECT_EQ(t->waitForExit(), 1);
    // "Test cancelled." must be the last line before the [exit 1] marker.
    EXPECT_NE(t->screen().find("Attempting to connect to adapted DSN pg ...\n\nTest cancelled.\n[exit 1]"),
              std::string::npos)
        << t->screen();
  }
  // Without a user the login prompt asks for both; with --uid only the password is asked for.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"test", "pg"}, std::vector<std::string>{"test", "pg", "--uid", pg.user()}}) {
    auto t = start(arguments);
    // Two arguments means the run without --uid, the only one that asks for the user ID.
    if (arguments.size() == 2) {
      t->waitForPrompt("User ID:");
      t->typeLine(pg.user());
    }
    t->waitForPrompt("Password:");
    t->typeLine(pg.password());
    EXPECT_EQ(t->waitForExit(), 0);
    const std::string screen = t->screen();
    // Both runs connect to the data source written from pg.dataSourceKeys(), and the report must
    // show the link as SSL encrypted.
    EXPECT_NE(screen.find("\nSSL Encrypted: Yes\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\nTest completed successfully.\n[exit 0]"), std::string::npos) << screen;
    // Whether or not the user came from --uid, the password typed at the prompt must never appear
    // on the screen.
    EXPECT_EQ(screen.find(pg.password()), std::string::npos) << screen;
  }
}

}  // namespace
}  // namespace tarnwell::test

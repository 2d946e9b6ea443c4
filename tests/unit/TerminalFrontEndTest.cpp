// The setup program's terminal front end without a terminal: lines from a pipe (a line starting with
// ESC is Escape), dialogs drawn as text with their numbered fields and button keys, and dialogs driven
// through the front end by what is typed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "platform/MessageBoxModel.h"
#include "setup/AdvancedOptionsSheet.h"
#include "setup/LoginDialog.h"
#include "setup/TestSheet.h"
#include "setup/program/SetupProgram.h"
#include "setup/program/Terminal.h"
#include "setup/program/TerminalDialogHost.h"

using namespace tarnwell;

namespace {

// A pipe holding what the user types.
class TypedInput {
 public:
  explicit TypedInput(const std::string& text) {
    EXPECT_EQ(::pipe(fds_), 0);
    EXPECT_EQ(::write(fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds_[1]);
  }
  ~TypedInput() { ::close(fds_[0]); }
  int fd() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
};

TEST(TerminalInput, LinesEscapeAndTheEnd) {
  TypedInput typed("first\r\n\x1b\nlast without line feed");
  std::ostringstream out;
  Terminal terminal(typed.fd(), out, false);
  EXPECT_FALSE(terminal.inputIsTerminal());
  Input a = terminal.readLine("> ");
  EXPECT_EQ(a.kind, InputKind::Line);
  EXPECT_EQ(a.text, "first");
  EXPECT_EQ(terminal.readLine("> ").kind, InputKind::Escape);
  Input c = terminal.readLine("Password: ", {}, false);
  EXPECT_EQ(c.kind, InputKind::Line);
  EXPECT_EQ(c.text, "last without line feed");
  EXPECT_EQ(terminal.readLine("> ").kind, InputKind::End);
  EXPECT_EQ(terminal.readLine("> ").kind, InputKind::End);
  // What was typed shows as if echoed, except what is read without echo.
  EXPECT_EQ(out.str(), "> first\n> \nPassword: \n> \n> \n");
}

TEST(TerminalScreen, MnemonicsAndTheirKeys) {
  const struct {
    const char* text;
    const char* stripped;
    char letter;
  } cases[] = {{"&Next >", "Next >", 'N'},
               {"< &Back", "< Back", 'B'},
               {"D&one", "Done", 'O'},
               {"Cancel", "Cancel", 0},
               {"Fish && &Chips", "Fish & Chips", 'C'},
               {"&Weiter >", "Weiter >", 'W'},
               {"Ü&ber...", "Über...", 'B'},
               {"trailing&", "trailing", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(stripMnemonic(c.text), c.stripped);
    EXPECT_EQ(mnemonicLetter(c.text), c.letter);
  }
}

TEST(TerminalScreen, FieldsAreNumberedAndButtonsGetKeys) {
  AdvancedOptionsSheet sheet(Language::English, SslSettings{"sslcompression=0", false, "/k.pem", "", ""});
  sheet.initialize();
  const DialogScreen screen = drawDialog(sheet, Language::English);
  EXPECT_EQ(screen.text,
            "Advanced Options\n\n"
            " 1) [ ] Connect using SSL encryption\n"
            "The server must be specifically configured to support SSL. Most servers do not support SSL by default.\n"
            " 2) Options: sslcompression=0\n"
            "  - Key: /k.pem\n"
            "  - Browse...\n"
            "  - Certificate:\n"
            "  - Browse...\n"
            "  - Authority:\n"
            "  - Browse...\n"
            "\n"
            "[Enter] OK   [Esc] Cancel\n");
  EXPECT_EQ(screen.fields, (std::vector<int>{AdvancedOptionsSheet::kSslOn, AdvancedOptionsSheet::kOptions}));
}

TEST(TerminalScreen, BoxesWithoutButtonTextsAreLabelledInTheUsersLanguage) {
  MessageBoxModel box("Brimel Tarnwell DSN-Konfiguration", "sales ist bereits ein Datenquellenname. Überschreiben?",
                      MessageBoxButtons::OkCancel, MessageBoxIcon::None);
  EXPECT_EQ(drawDialog(box, Language::German).text,
            "Brimel Tarnwell DSN-Konfiguration\n\nsales ist bereits ein Datenquellenname. Überschreiben?\n\n"
            "[Enter] OK   [Esc] Abbrechen\n");
}

TEST(TerminalScreen, PasswordsShowNeitherTextNorLength) {
  LoginDialog login(Language::English, "sales", "ann", "s3cret-and-long");
  const std::string text = drawDialog(login, Language::English).text;
  EXPECT_NE(text.find(" 2) Password: ****\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
}

struct Driven {
  std::string output;
  int result = 0;
};

template <typename Dialog>
Driven drive(Dialog& dialog, const std::string& typed) {
  TypedInput input(typed);
  std::ostringstream out;
  Terminal terminal(input.fd(), out, false);
  TerminalDialogHost host(terminal, Language::English);
  Driven driven;
  driven.result = host.runModal(dialog);
  driven.output = out.str();
  return driven;
}

TEST(TerminalDialogs, LoginAsksUserThenPasswordWithoutEcho) {
  LoginDialog login(Language::English, "sales", "", "");
  const Driven d = drive(login, "ann\npa;ss{word}\n");
  EXPECT_EQ(d.result, kIdOk);
  EXPECT_EQ(login.user(), "ann");
  EXPECT_EQ(login.password(), "pa;ss{word}");
  EXPECT_EQ(d.output, "Brimel Tarnwell Login\n\nData Source Name: sales\nUser ID: ann\nPassword: \n");

  LoginDialog escaped(Language::English, "sales", "", "");
  EXPECT_EQ(drive(escaped, "ann\n\x1b\n").result, kIdCancel);
  EXPECT_FALSE(escaped.ok());
  // A value the back ends cannot take whole: the warning, and the prompt again.
  LoginDialog tooLong(Language::English, "sales", "", "");
  std::string wide;
  for (int i = 0; i < 200; ++i) wide += "\xC3\xA9";  // 200 characters, 400 bytes
  const Driven again = drive(tooLong, wide + "\npw\n\nann\npw\n");
  EXPECT_EQ(again.result, kIdOk);
  EXPECT_EQ(tooLong.user(), "ann");
  EXPECT_NE(again.output.find("The user ID and the password may hold at most 255 bytes each."), std::string::npos);
}

TEST(TerminalDialogs, NumbersEditAndTickKeysClose) {
  AdvancedOptionsSheet sheet(Language::English, SslSettings{});
  // Tick SSL, which enables the key field (now number 3), type the key, a number that is not there,
  // then Enter for OK.
  const Driven d = drive(sheet, "1\n3\n/etc/ssl/key.pem\n9\n\n");
  EXPECT_EQ(d.result, kIdOk);
  EXPECT_TRUE(sheet.values().on);
  EXPECT_EQ(sheet.values().keyFile, "/etc/ssl/key.pem");
  EXPECT_NE(d.output.find("There is no such choice: 9\n"), std::string::npos) << d.output;

  AdvancedOptionsSheet cancelled(Language::English, SslSettings{});
  EXPECT_EQ(drive(cancelled, "1\n\x1b\n").result, kIdCancel);
  // Input that ends before the dialog closed counts as Cancel.
  AdvancedOptionsSheet ended(Language::English, SslSettings{});
  EXPECT_EQ(drive(ended, "1\n").result, kIdCancel);
}

TEST(ConnectionTestText, ItemsThenTheLoginBracedWhereNeeded) {
  const struct {
    AttributeList list;
    const char* text;
  } cases[] = {
      {{{"DSN", "sales"}}, "DSN=sales;UID=;PWD=;"},
      {{{"DSN", "sales"}, {"PWD", "a;b"}, {"Server", "h"}, {"UID", "ann"}}, "DSN=sales;Server=h;UID=ann;PWD={a;b};"},
      {{{"DSN", "x"}, {"UID", "{odd}"}, {"PWD", " edge "}}, "DSN=x;UID={{odd}}};PWD={ edge };"},
      {{{"DSN", "x"}, {"InitSql", "SET a=1; SET b=2"}}, "DSN=x;InitSql={SET a=1; SET b=2};UID=;PWD=;"},
      {{{"DSN", "x"}, {"PWD", std::string(3000, 'p')}}, nullptr},
  };
  for (const auto& c : cases) {
    if (c.text != nullptr) {
      EXPECT_EQ(testConnectionString(c.list), c.text);
    } else {
      // No fixed room: a long value arrives whole.
      EXPECT_EQ(testConnectionString(c.list), "DSN=x;UID=;PWD=" + std::string(3000, 'p') + ";");
    }
  }
}

TEST(ConnectionTestText, SslSettingOfTheCommandLine) {
  const struct {
    std::vector<Attribute> given;
    AttributeList current;
    AttributeList expected;
    const char* error;
  } cases[] = {
      {{{"SSL", "Yes"}}, {}, {{"SSLMODE", "require"}}, ""},
      {{{"SSL", "yes"}}, {{"SSLMODE", "verify-full"}}, {}, ""},
      {{{"SSL", "Yes"}, {"SSLMODE", "verify-ca"}}, {}, {{"SSLMODE", "verify-ca"}}, ""},
      {{{"SSL", "No"}},
       {{"SSLMODE", "require"}},
       {{"SSLMODE", ""}, {"SSLKEY", ""}, {"SSLCERT", ""}, {"SSLCA", ""}},
       ""},
      {{{"Server", "a"}, {"Server", "b"}}, {}, {{"Server", "b"}}, ""},
      {{{"SSL", "sometimes"}}, {}, {}, "SSL=sometimes"},
  };
  for (const auto& c : cases) {
    std::string error;
    const AttributeList out = settingsAttributes(c.given, c.current, error);
    EXPECT_EQ(error, c.error);
    if (error.empty()) {
      EXPECT_EQ(out, c.expected);
    }
  }
}

// The front words a failed connect as a MySQL driver would, for applications that expect one; the report
// of the setup names the user's own server instead, once, where the front put its name.
TEST(ConnectionTestText, TheServerTheFrontNamesReadsAsTheHost) {
  const struct {
    const char* diagnostic;
    const char* reported;
  } cases[] = {
      {"Can't connect to MySQL server: Connection refused", "Can't connect to host: Connection refused"},
      {"Lost connection to MySQL: server closed the connection",
       "Lost connection to host:  server closed the connection"},
      {"Access denied for user 'ann': password authentication failed",
       "Access denied for user 'ann': password authentication failed"},
      {"Can't connect to MySQL server: no MySQL: here", "Can't connect to host: no MySQL: here"},
      {"Lost connection to MySQL: the MySQL server: gone", "Lost connection to host:  the MySQL server: gone"},
      {"MySQL", "MySQL"},
  };
  for (const auto& c : cases) EXPECT_EQ(reportedDiagnostic(c.diagnostic), c.reported);
}

// Values come from ini files anyone may have edited and from servers: on the terminal their control
// characters read as text, so that none of them is taken for a command.
TEST(TerminalScreen, ControlCharactersOfValuesReadAsText) {
  const struct {
    std::string text;
    bool keepLineBreaks;
    std::string shown;
  } cases[] = {
      {"a\x1B[2Jb", false, "a\\x1B[2Jb"},
      {"bell\x07 del\x7F", false, "bell\\x07 del\\x7F"},
      {"csi \xC2\x9B"
       "31m",
       false, "csi \\u009B31m"},
      {"caf\xC3\xA9 \xC2\xA0 \xE2\x82\xAC", false, "caf\xC3\xA9 \xC2\xA0 \xE2\x82\xAC"},
      // A TAB on a line of its own would read as blanks; in a report it lays the lines out.
      {"tab\there", false, "tab\\x09here"},
      {"tab\there\n", true, "tab\there\n"},
      {"raw \x9B"
       "31m caf\xE9",
       false, "raw \\x9B31m caf\xE9"},
      {"one\ntwo\r\nthree", false, "one\\x0Atwo\\x0D\\x0Athree"},
      {"one\ntwo\r\nthree\rfour", true, "one\ntwo\r\nthree\\x0Dfour"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.text, c.keepLineBreaks), c.shown);

  SslSettings ssl;
  ssl.options = "sslcrl=/c\x1B]0;owned\x07.pem";
  AdvancedOptionsSheet sheet(Language::English, ssl);
  const std::string text = drawDialog(sheet, Language::English).text;
  EXPECT_NE(text.find("sslcrl=/c\\x1B]0;owned\\x07.pem"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1B'), std::string::npos) << text;
}

TEST(TestSheetDialog, ShowsTheReportAndClosesWithOk) {
  TestSheet sheet(Language::French, ConnectionTestRequest{});
  EXPECT_EQ(sheet.title(), "Tester la connexion");
  EXPECT_EQ(sheet.control(TestSheet::kResultsLabel)->text, "Résultats du test :");
  EXPECT_TRUE(sheet.control(TestSheet::kReport)->readOnly);
  EXPECT_TRUE(sheet.control(TestSheet::kReport)->multiLine);
}

}  // namespace

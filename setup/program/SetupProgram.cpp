/*
 * Parses the setup program's command line into a CommandLine and runs the one command it names
 * against this driver's ODBC data sources, its trace setting, the update check or its registration
 * in odbcinst.ini. runSetupProgram handles --version, --help, an empty line and an invalid line
 * first, and only then builds a Program whose run() dispatches on the command word. Data-source
 * commands set the installer's config mode to the chosen scope with ConfigModeGuard and go through
 * configDsn: interactively with the terminal dialog host and the terminal prompt provider
 * installed for the call, in batch mode with no window. Driver registration works in system scope
 * and is confirmed by reading the section back. Resource strings give the messages in the chosen
 * language, and text read from files or the command line passes through printable before it is
 * shown.
 */
#include "setup/program/SetupProgram.h"

#include <array>
#include <climits>
#include <filesystem>
#include <functional>
#include <iostream>

#include "framework/handles/Environment.h"
#include "framework/settings/HostInfo.h"
#include "framework/settings/InstallerConfig.h"
#include "framework/text/TextUtil.h"
#include "platform/PromptProvider.h"
#include "setup/About.h"
#include "setup/BrimelMsgBox.h"
#include "setup/ConfigDsn.h"
#include "setup/DataSourceChecks.h"
#include "setup/DataSourceIni.h"
#include "setup/DataSourceKeys.h"
#include "setup/DataSourceSettings.h"
#include "setup/SetupDialog.h"
#include "setup/SetupPromptProvider.h"
#include "setup/TestSheet.h"
#include "setup/TraceSwitch.h"
#include "setup/UpdateCheck.h"
#include "setup/program/TerminalDialogHost.h"

#ifndef TARNWELL_DRIVER_INSTALL_SUBDIR
// Joined to the parent of the program's folder by findDriverLibrary: a program in /usr/bin looks
// for the driver in /usr/lib/odbc.
#define TARNWELL_DRIVER_INSTALL_SUBDIR "lib/odbc"
#endif

namespace tarnwell {

namespace {

// The section of odbcinst.ini the driver is registered under, and the Driver value of its data sources.
constexpr const char* kDriverName = kProductName;

// The number of positional words allowed after the command word; parseCommandLine reports too few
// or too many.
struct CommandRule {
  std::string_view name;
  std::size_t minArguments;
  std::size_t maxArguments;
};

// parseCommandLine refuses any command not listed here, and run() treats every command it does not
// name as uninstall-driver, so this table and run() must list the same commands.
constexpr std::array<CommandRule, 11> kCommands = {{
    {"add", 0, 1},
    {"configure", 1, 1},
    {"remove", 1, 1},
    {"list", 0, 0},
    {"show", 1, 1},
    {"test", 1, 1},
    {"about", 0, 0},
    {"trace", 0, 1},
    {"check-updates", 0, 0},
    {"install-driver", 0, 0},
    {"uninstall-driver", 0, 0},
}};

// Exact, case-sensitive match; nullptr for an unknown word.
const CommandRule* findCommand(std::string_view name) {
  for (const CommandRule& rule : kCommands)
    if (rule.name == name) return &rule;
  return nullptr;
}

// A word a shell reads back as it stands: quoted unless it holds only characters no shell treats specially.
std::string shellWord(const std::string& word) {
  // An empty word is never plain, so it becomes '' and still counts as an argument.
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789_.,:/=+-") == std::string::npos;
  if (plain) return word;
  std::string quoted = "'";
  // Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Connections made while it lives prompt on the program's terminal.
class InstalledPrompts {
 public:
  // The destructor installs nullptr, so connections made after this object is gone no longer
  // prompt on the terminal; copying is deleted so only one object clears the provider.
  explicit InstalledPrompts(PromptProvider* provider) { installPromptProvider(provider); }
  ~InstalledPrompts() { installPromptProvider(nullptr); }
  InstalledPrompts(const InstalledPrompts&) = delete;
  InstalledPrompts& operator=(const InstalledPrompts&) = delete;
};

// Holds references to the command line, terminal and error stream, so it must not outlive them;
// runSetupProgram keeps it on its own stack.
class Program {
 public:
  // host_ is declared before prompts_, so it is built first and can be passed to prompts_;
  // reordering the members would hand prompts_ an unbuilt host.
  Program(const CommandLine& line, Terminal& terminal, std::ostream& err, Language language)
      : line_(line),
        terminal_(terminal),
        out_(terminal.out()),
        err_(err),
        language_(language),
        host_(terminal, language),
        prompts_(host_, language) {}

  int run();

 private:
  std::string text(int id) const { return std::string(loadResourceString(language_, id)); }
  std::string text(int id, std::string_view argument) const { return formatResourceString(language_, id, argument); }
  // A failure exits with 1 after the message; usage exits with 2 after the word at fault and the
  // synopsis.
  int fail(const std::string& message) {
    err_ << message << "\n";
    return kExitFailure;
  }
  int usage(const std::string& word) {
    err_ << text(strings::kCommandLineInvalid, word) << "\n\n" << usageText();
    return kExitUsage;
  }
  int fail(const SetupRefusal& refusal) { return fail(refusal.message(language_)); }
  bool interactive() const { return !line_.batch; }
  // A warning for every --set key the driver does not read, once the data source is saved with it.
  void warnAboutUnreadKeys();
  // A warning for every yes/no key among `items` whose value is neither Yes nor No, saying how the driver
  // reads it.
  void warnAboutUnclearYesNo(const std::vector<Attribute>& items);
  // Only called by commands whose rule needs at least one argument, or, for add, after checking
  // that one was given.
  const std::string& name() const { return line_.arguments.front(); }

  int add();
  int configure();
  int remove();
  int list();
  int show();
  int test();
  int about();
  int trace();
  int checkUpdates();
  int installDriver();
  int uninstallDriver();

  int configDataSource(unsigned request, const AttributeList& attributes);
  SetupServices wizardServices() const;
  // The data source of this driver in the scope, or a message saying why not.
  std::optional<std::string> checkOwnDataSource(const std::string& dataSource);
  bool existsInEitherScope(const std::string& dataSource) const;

  const CommandLine& line_;
  Terminal& terminal_;
  std::ostream& out_;
  std::ostream& err_;
  Language language_;
  TerminalDialogHost host_;
  SetupPromptProvider prompts_;
};

// parseCommandLine has already refused unknown commands, so the last case only ever sees
// uninstall-driver.
int Program::run() {
  const std::string& command = line_.command;
  if (command == "add") return add();
  if (command == "configure") return configure();
  if (command == "remove") return remove();
  if (command == "list") return list();
  if (command == "show") return show();
  if (command == "test") return test();
  if (command == "about") return about();
  if (command == "trace") return trace();
  if (command == "check-updates") return checkUpdates();
  if (command == "install-driver") return installDriver();
  return uninstallDriver();
}

// Starts from the default services for the chosen scope and replaces three callbacks; each
// captures the language by value and none captures this.
SetupServices Program::wizardServices() const {
  SetupServices services = defaultSetupServices(line_.scope, kDriverName);
  const Language language = language_;
  services.testConnection = [language](DialogHost& host, int kind, const AttributeList& attributes) {
    // The data source will name this driver's registration: the test loads what applications will.
    TestSheet sheet(language,
                    ConnectionTestRequest{kind, attributes, &host, SQL_DRIVER_COMPLETE_REQUIRED, kDriverName});
    // Runs the connection test as a modal dialog on the terminal host that the wizard passes in.
    host.runModal(sheet);
  };
  services.showAbout = [language](DialogHost& host) {
    About about(language);
    host.runModal(about);
  };
  services.checkForUpdates = [language](DialogHost& host) {
    const UpdateCheck check(UpdateServer::fromDriverSettings());
    // messageTexts yields a pair of texts, shown together in one warning box.
    const auto [first, second] = check.run(UpdateRequest::forThisDriver()).messageTexts(language);
    showWarning(&host, first, second);
  };
  return services;
}

// Looks in both scopes whatever --user or --system says, so a name taken in the other scope also
// counts as existing.
bool Program::existsInEitherScope(const std::string& dataSource) const {
  return dataSourceDriver(dataSource, ODBC_USER_DSN).has_value() ||
         dataSourceDriver(dataSource, ODBC_SYSTEM_DSN).has_value();
}

// An empty result means the data source exists in the chosen scope and its Driver value names this
// driver; a value is the message to fail with.
std::optional<std::string> Program::checkOwnDataSource(const std::string& dataSource) {
  const std::optional<std::string> driver = dataSourceDriver(dataSource, line_.scope);
  if (!driver) return text(strings::kDataSourceMissing, dataSource);
  if (!namesThisDriver(*driver, kDriverName)) return text(strings::kOtherDriversDataSource, dataSource);
  return std::nullopt;
}

// The guard lives in the inner block only, so the previous config mode is back before any message
// is printed or any warning is read.
int Program::configDataSource(unsigned request, const AttributeList& attributes) {
  ConfigDsnResult result;
  {
    // The scope the command names, put back on every way out.
    ConfigModeGuard scope(line_.scope);
    // Interactively the services and the prompt provider exist only for the configDsn call; in
    // batch the host is null and no services are given, so nothing can be asked.
    if (interactive()) {
      const SetupServices services = wizardServices();
      InstalledPrompts prompts(&prompts_);
      result = configDsn(&host_, request, kDriverName, attributes, language_, &services);
    } else {
      result = configDsn(nullptr, request, kDriverName, attributes, language_);
    }
  }
  // configDsn's own message is printed as it stands, and the exit code is 1.
  if (!result.ok) return fail(result.message);
  out_ << text(request == ODBC_REMOVE_DSN ? strings::kDataSourceRemoved : strings::kDataSourceSaved,
               result.dataSourceName)
       << "\n";
  // The warnings look at the --set items of the command line, not at the saved data source, and
  // are skipped after a removal.
  if (request != ODBC_REMOVE_DSN) {
    warnAboutUnreadKeys();
    warnAboutUnclearYesNo(line_.settings);
  }
  return kExitSuccess;
}

// unclearYesNo returns nothing when the key is not a yes/no key or its value is clearly Yes or No;
// otherwise it returns the reading the driver will take, which the warning names.
void Program::warnAboutUnclearYesNo(const std::vector<Attribute>& items) {
  for (const Attribute& item : items) {
    const std::optional<bool> yes = unclearYesNo(item.key, item.value);
    if (!yes) continue;
    err_ << formatResourceString(language_, strings::kNotYesOrNo,
                                 {printable(item.key + "=" + item.value), *yes ? "Yes" : "No"})
         << "\n";
  }
}

// One line per --set key the driver does not read, then, only if there was at least one, a single
// line listing the keys it does read.
void Program::warnAboutUnreadKeys() {
  bool warned = false;
  for (const Attribute& item : line_.settings) {
    // SSL is the program's own word for the TLS keys; an empty value saves nothing, it removes the key.
    if (equalsNoCase(item.key, "SSL") || item.value.empty() || isDataSourceKeyRead(item.key)) continue;
    err_ << text(strings::kKeyNotRead, printable(item.key)) << "\n";
    warned = true;
  }
  if (!warned) return;
  std::string known;
  // Joins the known keys with ", ", with no separator before the first.
  for (const std::string& key : dataSourceKeysRead()) known += (known.empty() ? "" : ", ") + key;
  err_ << text(strings::kKeysRead, known) << "\n";
}

// In batch nothing is asked, so a name is required; interactively add without a name leaves the
// wizard to ask for it.
int Program::add() {
  if (line_.batch && line_.arguments.empty()) return usage("add");
  AttributeList attributes;
  if (!line_.arguments.empty()) {
    attributes.add("DSN", name());
    // The question a user answers in the wizard is the --yes of a script.
    if (line_.batch && !line_.yes && existsInEitherScope(name()))
      return fail(text(strings::kAlreadyExistsGiveYes, name()));
  }
  std::string error;
  // An empty current list, since a new data source has no TLS mode to keep: SSL=Yes adds
  // SSLMODE=require unless the command line gives SSLMODE itself.
  const AttributeList given = settingsAttributes(line_.settings, {}, error);
  if (!error.empty()) return usage(error);
  // The --set items follow DSN in the attribute list.
  for (const Attribute& item : given.items()) attributes.add(item.key, item.value);
  return configDataSource(ODBC_ADD_DSN, attributes);
}

// With --rename the list holds DSN twice: the current name first, then the new one.
int Program::configure() {
  AttributeList attributes{{"DSN", name()}};
  if (line_.rename) {
    attributes.add("DSN", *line_.rename);
    // Batch renaming onto an existing name in the chosen scope needs --yes, unless the new name
    // differs from the current one only in letter case.
    if (line_.batch && !line_.yes && !equalsNoCase(*line_.rename, name()) &&
        dataSourceDriver(*line_.rename, line_.scope).has_value())
      return fail(text(strings::kAlreadyExistsGiveYes, *line_.rename));
  }
  std::string error;
  // The data source's current keys are passed so that SSL=Yes keeps a TLS mode it already has.
  const AttributeList given = settingsAttributes(line_.settings, readDataSource(name(), line_.scope), error);
  if (!error.empty()) return usage(error);
  for (const Attribute& item : given.items()) attributes.add(item.key, item.value);
  return configDataSource(ODBC_CONFIG_DSN, attributes);
}

// No wizard, services or prompts even interactively; the guard only sets the scope for the call.
int Program::remove() {
  ConfigModeGuard scope(line_.scope);
  const ConfigDsnResult result = configDsn(nullptr, ODBC_REMOVE_DSN, kDriverName, {{"DSN", name()}}, language_);
  if (!result.ok) return fail(result.message);
  out_ << text(strings::kDataSourceRemoved, result.dataSourceName) << "\n";
  return kExitSuccess;
}

// Data sources of other drivers are skipped; a missing Driver value skips the name too.
int Program::list() {
  for (const std::string& dataSource : listDataSources(line_.scope)) {
    const std::optional<std::string> driver = dataSourceDriver(dataSource, line_.scope);
    if (driver && namesThisDriver(*driver, kDriverName)) out_ << printable(dataSource) << "\n";
  }
  return kExitSuccess;
}

// Shows the summary, then unmanaged keys, then warnings on the error stream for unclear yes/no
// values, a refused port and any stored password.
int Program::show() {
  if (auto problem = checkOwnDataSource(name())) return fail(*problem);
  const AttributeList entry = readDataSource(name(), line_.scope);
  DataSourceSettings settings;
  settings.load(entry);
  settings.name = name();
  // A file edited by hand may hold control characters: the terminal shows them, never acts on them.
  for (const std::string& summaryLine : settings.buildSummary(language_, getDriverVersion()))
    out_ << printable(summaryLine) << "\n";
  // Keys the wizard does not manage (InitSql, SSLVERIFY, ...) are part of the data source too; a
  // password written into the file by hand reads as the trace shows it, never as it is.
  for (const Attribute& item : settings.otherKeys)
    out_ << printable(item.key) << ": " << printable(maskedValue(item.key, item.value)) << "\n";
  warnAboutUnclearYesNo(entry.items());
  // A port written by hand is shown as it stands; the driver refuses it at connect.
  if (settings.kind == kKindPostgres && !settings.refusedPortText.empty())
    err_ << printable(
                formatResourceString(language_, strings::kPortRefusedAtConnect, "Port=" + settings.refusedPortText))
         << "\n";
  for (const Attribute& item : entry.items()) {
    if (!holdsPassword(item.key, item.value)) continue;
    // A command that clears the key, ready to paste: for a data source named my dsn holding PWD it
    // reads --batch configure 'my dsn' --set PWD=, with --system only when the system scope was
    // chosen.
    const std::string remove = std::string("vantrelo-setup ") + (line_.scope == ODBC_SYSTEM_DSN ? "--system " : "") +
                               "--batch configure " + shellWord(name()) + " --set " + shellWord(item.key + "=");
    err_ << printable(formatResourceString(language_, strings::kPasswordInDataSource, {name(), item.key, remove}))
         << "\n";
  }
  return kExitSuccess;
}

// --password-stdin without --uid exits with 2; checkOwnDataSource then makes sure the data source
// exists and belongs to this driver.
int Program::test() {
  if (line_.passwordFromInput && !line_.user) return usage("--password-stdin");
  if (auto problem = checkOwnDataSource(name())) return fail(*problem);
  DataSourceSettings settings;
  settings.load(readDataSource(name(), line_.scope));

  ConnectionTestRequest request;
  request.kind = settings.kind;
  // The driver name from the data source itself, so the test loads the library applications will;
  // checkOwnDataSource has just ensured it exists.
  request.registeredDriver = dataSourceDriver(name(), line_.scope).value_or(std::string());
  request.attributes.add("DSN", name());
  // Only the adapted kind passes the name of the data source it adapts.
  if (settings.kind == kKindAdapted) request.attributes.add("DriverDSN", settings.adaptedDataSource);
  if (line_.user) {
    // The password never travels on the command line, where every user of the machine can read it.
    std::string password;
    // On a terminal the password is read without echo and Escape cancels with exit 1; from a pipe
    // the first line is taken and a trailing carriage return from CRLF input is dropped.
    if (terminal_.inputIsTerminal()) {
      const Input typed = terminal_.readLine(text(strings::kLoginPasswordLabel) + " ", {}, false);
      if (typed.kind == InputKind::Escape) return fail(text(strings::kTestCancelled));
      password = typed.text;
    } else {
      std::getline(std::cin, password);
      if (!password.empty() && password.back() == '\r') password.pop_back();
    }
    request.attributes.add("UID", *line_.user);
    request.attributes.add("PWD", password);
  }
  // The prompt provider is held in an optional so it is installed only interactively and removed
  // when the function returns, after the test has run.
  std::optional<InstalledPrompts> prompts;
  if (interactive()) {
    prompts.emplace(&prompts_);
    request.window = &host_;
    request.completion = SQL_DRIVER_COMPLETE_REQUIRED;
  } else {
    // In batch the driver may not prompt, so a connection that needs more information fails
    // instead of asking.
    request.completion = SQL_DRIVER_NOPROMPT;
  }
  const ConnectionTestReport report = runConnectionTest(language_, request);
  // Line breaks of the report are kept while other control characters are escaped; the flush puts
  // the report out before the exit code is returned.
  out_ << printable(report.text, true) << std::flush;
  return report.outcome == TestOutcome::Succeeded ? kExitSuccess : kExitFailure;
}

// The About dialog is drawn as text once, without running it.
int Program::about() {
  About dialog(language_);
  dialog.initialize();
  out_ << drawDialog(dialog, language_, false).text;
  return kExitSuccess;
}

// With no argument the current setting is reported: an empty trace file means tracing is off.
int Program::trace() {
  if (line_.arguments.empty()) {
    const TraceSettings current = readTraceSettings();
    out_ << (current.file.empty() ? text(strings::kTraceOff)
                                  : text(strings::kTraceOn, printable(describeTrace(current))))
         << "\n";
    return kExitSuccess;
  }
  const std::string& action = line_.arguments.front();
  TraceSettings next;
  // For off, next stays default with an empty file, which switchTrace takes as turning tracing
  // off.
  if (action == "on") {
    // The setting is read by processes in every folder: a relative path would point somewhere else in each.
    next.file =
        line_.traceFile ? std::filesystem::absolute(*line_.traceFile).lexically_normal().string() : defaultTraceFile();
    // An empty level is the default tracing; NETWORK only with --network.
    next.level = line_.network ? "NETWORK" : "";
  } else if (action != "off") {
    return usage(action);
  }
  // Each outcome other than Switched ends with exit 1 and its own message.
  switch (switchTrace(next, About::kPicture, true)) {
    case TraceSwitchOutcome::Switched: break;
    case TraceSwitchOutcome::FileNameUnusable: {
      const TraceSettingFault fault = traceSettingFault(next);
      // When no specific refusal is found for the fault, an empty SetupRefusal is reported.
      return fail(iniLineRefusal(fault.fault, fault.key).value_or(SetupRefusal{}));
    }
    case TraceSwitchOutcome::FileNotOpened: return fail(text(strings::kLogFileProblem) + " " + next.file);
    case TraceSwitchOutcome::FileSharedWithOthers: return fail(text(strings::kTraceFileShared, next.file));
    case TraceSwitchOutcome::SettingsNotSaved:
      return fail(text(strings::kDriverSettingsNotWritten, driverSettingsFile()));
  }
  out_ << (next.file.empty() ? text(strings::kTraceOff) : text(strings::kTraceOn, describeTrace(next))) << "\n";
  return kExitSuccess;
}

// Messages go to the output and any detail to the error stream; only an answer from the server (up
// to date or a new version) exits with 0.
int Program::checkUpdates() {
  const UpdateCheck check(UpdateServer::fromDriverSettings());
  const UpdateCheckResult result = check.run(UpdateRequest::forThisDriver());
  const auto [first, second] = result.messageTexts(language_);
  out_ << first << "\n";
  if (!second.empty()) out_ << second << "\n";
  if (!result.detail.empty()) err_ << result.detail << "\n";
  const bool answered = result.outcome == UpdateOutcome::UpToDate || result.outcome == UpdateOutcome::NewVersion;
  return answered ? kExitSuccess : kExitFailure;
}

// The driver library to register: the one given, the one built beside the program, or the one
// installed with it.
std::optional<std::string> findDriverLibrary(const std::optional<std::string>& given) {
  // With --library only that path is tried; otherwise the driver beside the program and the one
  // under the install subdirectory of its parent, found through /proc/self/exe, and no candidate
  // at all if that link cannot be read.
  std::vector<std::filesystem::path> candidates;
  if (given) {
    candidates.emplace_back(*given);
  } else {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
      candidates.push_back(self.parent_path() / kDriverFileName);
      candidates.push_back(self.parent_path().parent_path() / TARNWELL_DRIVER_INSTALL_SUBDIR / kDriverFileName);
    }
  }
  for (const std::filesystem::path& candidate : candidates) {
    std::error_code ec;
    // canonical resolves symlinks and fails for a missing file; the first candidate that resolves
    // to a regular file wins, and its resolved path is what gets registered.
    const std::filesystem::path real = std::filesystem::canonical(candidate, ec);
    if (!ec && std::filesystem::is_regular_file(real, ec)) return real.string();
  }
  return std::nullopt;
}

// Looks at the section names of odbcinst.ini in system scope and matches the driver name without
// regard to case.
bool driverRegistered() {
  ConfigModeGuard mode(ODBC_SYSTEM_DSN);
  for (const std::string& section : readProfileNames(nullptr, kOdbcInstIniFile))
    if (equalsNoCase(section, kDriverName)) return true;
  return false;
}

// True only when the driver's section holds both a Driver and a Setup key; used after writing to
// confirm the registration took.
bool driverKeysPresent() {
  ConfigModeGuard mode(ODBC_SYSTEM_DSN);
  const std::string section = kDriverName;
  bool driver = false, setup = false;
  for (const std::string& key : readProfileNames(&section, kOdbcInstIniFile)) {
    driver = driver || equalsNoCase(key, "Driver");
    setup = setup || equalsNoCase(key, "Setup");
  }
  return driver && setup;
}

int Program::installDriver() {
  const std::optional<std::string> library = findDriverLibrary(line_.library);
  // Names the path given with --library, or the driver file name when the default places were
  // searched.
  if (!library) return fail(text(strings::kDriverLibraryMissing, printable(line_.library.value_or(kDriverFileName))));
  // The Driver Manager loads what the section names only when an application connects: a file that
  // is no driver would be found out there, and by then nobody knows where it came from.
  if (const auto fault = driverLibraryFault(*library)) {
    if (!fault->loaderReason.empty())
      return fail(
          printable(formatResourceString(language_, strings::kLibraryNotLoaded, {*library, fault->loaderReason})));
    return fail(
        printable(formatResourceString(language_, strings::kNoDriverLibrary, {*library, fault->missingEntries})));
  }
  // The path becomes the Driver and Setup lines of the driver's section.
  if (auto refusal = iniLineRefusal(iniLineFault("Driver", *library), "Driver")) return fail(*refusal);
  bool written = true;
  // An existing section only gets its Driver and Setup lines rewritten; a new one goes through
  // SQLInstallDriverEx, which also counts the installation.
  if (driverRegistered()) {
    // Registered already: the keys are brought up to date, the installer's usage count is left alone.
    ConfigModeGuard mode(ODBC_SYSTEM_DSN);
    written = writeProfileString(kDriverName, "Driver", library->c_str(), kOdbcInstIniFile) &&
              writeProfileString(kDriverName, "Setup", library->c_str(), kOdbcInstIniFile);
  } else {
    // The installer's request format: the driver name, then key=value strings, each ended by a
    // null byte and the list by a second one; appending single '\0' chars keeps the nulls inside
    // the std::string, and c_str passes the whole buffer.
    std::string request = std::string(kDriverName) + '\0' + "Description=" + kProductName + " ODBC driver" + '\0' +
                          "Driver=" + *library + '\0' + "Setup=" + *library + '\0' + '\0';
    // Receives the folder the installer reports; it is not used afterwards.
    char folder[PATH_MAX + 1] = {};
    WORD folderLength = 0;
    DWORD usageCount = 0;
    ConfigModeGuard mode(ODBC_SYSTEM_DSN);
    written = SQLInstallDriverEx(request.c_str(), nullptr, folder, sizeof folder, &folderLength, ODBC_INSTALL_COMPLETE,
                                 &usageCount) != 0;
  }
  // A successful call is not trusted alone: the section must also read back with both keys.
  if (!written || !driverKeysPresent())
    return fail(text(strings::kDriverNotRegistered, kDriverName) + " " +
                text(strings::kDriverSettingsNotWritten, driverSettingsFile()));
  out_ << text(strings::kDriverRegistered, kDriverName) << "\n";
  return kExitSuccess;
}

int Program::uninstallDriver() {
  // As odbcinst's own removal: a script that removes what was never there learns so by the exit code.
  if (!driverRegistered()) return fail(text(strings::kDriverWasNotRegistered, kDriverName));
  DWORD usageCount = 0;
  bool removed;
  {
    ConfigModeGuard mode(ODBC_SYSTEM_DSN);
    // The second argument is zero, so data sources that use the driver are left in place.
    removed = SQLRemoveDriver(kDriverName, 0, &usageCount) != 0;
  }
  // Failure also when the count reached zero yet the section is still there.
  if (!removed || (usageCount == 0 && driverRegistered()))
    return fail(text(strings::kDriverSettingsNotWritten, driverSettingsFile()));
  // The installer counts installations (install-driver, then odbcinst -i -d by hand, counts two) and
  // takes the section away only with the last: one taken off the count is no unregistered driver.
  if (usageCount > 0) {
    out_ << formatResourceString(language_, strings::kDriverStillRegistered, {kDriverName, std::to_string(usageCount)})
         << "\n";
    return kExitSuccess;
  }
  out_ << text(strings::kDriverUnregistered, kDriverName) << "\n";
  return kExitSuccess;
}

}  // namespace

// Options may come anywhere among the words; only the first invalid word is kept as the error, and
// an empty word is shown as "".
CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  auto fail = [&](const std::string& word) {
    if (line.error.empty()) line.error = word.empty() ? std::string("\"\"") : word;
  };
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // Takes the next word as the option's value even when it starts with a dash: --uid --batch
    // sets the user to --batch; at the end of the line the option itself is the error.
    auto value = [&](std::optional<std::string>& into) {
      if (i + 1 >= arguments.size()) return fail(word);
      into = arguments[++i];
    };
    if (word == "--user")
      line.scope = ODBC_USER_DSN;
    else if (word == "--system")
      line.scope = ODBC_SYSTEM_DSN;
    else if (word == "--batch")
      line.batch = true;
    else if (word == "--yes")
      line.yes = true;
    else if (word == "--network")
      line.network = true;
    else if (word == "--password-stdin")
      line.passwordFromInput = true;
    else if (word == "--help" || word == "-h")
      line.help = true;
    else if (word == "--version")
      line.version = true;
    else if (word == "--rename")
      value(line.rename);
    else if (word == "--uid")
      value(line.user);
    else if (word == "--file")
      value(line.traceFile);
    else if (word == "--library")
      value(line.library);
    else if (word == "--set" || word.starts_with("--set=")) {
      // Accepts --set KEY=VALUE as two words or --set=KEY=VALUE as one; the one-word form drops
      // the six characters of --set=.
      std::string item;
      if (word == "--set") {
        if (i + 1 >= arguments.size()) {
          fail(word);
          continue;
        }
        item = arguments[++i];
      } else {
        item = word.substr(6);
      }
      // Splits at the first equals sign, so --set Server=a=b gives key Server and value a=b; a
      // missing equals sign or an empty key makes the item the error.
      const std::size_t equals = item.find('=');
      if (equals == std::string::npos || equals == 0)
        fail(item);
      else
        line.settings.push_back({item.substr(0, equals), item.substr(equals + 1)});
    } else if (word.starts_with("-") && word.size() > 1) {
      fail(word);
    } else {
      positional.push_back(word);
    }
  }
  // --help and --version skip every later check, and runSetupProgram looks at them before the
  // error.
  if (line.help || line.version) return line;
  if (arguments.empty()) {
    line.nothing = true;
    return line;
  }
  // Options alone, with no command word, are an error shown as "".
  if (positional.empty()) {
    fail("");
    return line;
  }
  line.command = positional.front();
  line.arguments.assign(positional.begin() + 1, positional.end());
  const CommandRule* rule = findCommand(line.command);
  if (rule == nullptr) {
    fail(line.command);
    return line;
  }
  // Too few words blames the command; too many blames the first extra word: show a b reports b.
  if (line.arguments.size() < rule->minArguments) fail(line.command);
  if (line.arguments.size() > rule->maxArguments) fail(line.arguments[rule->maxArguments]);
  // From here each option is refused unless the command it belongs to was given.
  const bool editsDataSource = line.command == "add" || line.command == "configure";
  if (!line.settings.empty() && !editsDataSource) fail("--set");
  if (line.yes && !editsDataSource) fail("--yes");
  if (line.rename && line.command != "configure") fail("--rename");
  if ((line.user || line.passwordFromInput) && line.command != "test") fail(line.user ? "--uid" : "--password-stdin");
  // The password comes from the terminal (not echoed) or, when the input is no terminal, its first line.
  if (line.passwordFromInput && !line.user) fail("--password-stdin");
  // --network and --file are only valid with trace on.
  const bool traceOn = line.command == "trace" && !line.arguments.empty() && line.arguments.front() == "on";
  if ((line.network || line.traceFile) && !traceOn) fail(line.network ? "--network" : "--file");
  if (line.library && line.command != "install-driver") fail("--library");
  return line;
}

// Printed after every invalid command line and for --help.
std::string usageText() {
  return "vantrelo-setup [--user|--system] add [NAME] [--batch [--yes]] [--set KEY=VALUE]...\n"
         "vantrelo-setup [--user|--system] configure NAME [--batch [--yes]] [--rename NEW] [--set KEY=VALUE]...\n"
         "vantrelo-setup [--user|--system] remove NAME\n"
         "vantrelo-setup [--user|--system] list\n"
         "vantrelo-setup [--user|--system] show NAME\n"
         "vantrelo-setup [--user|--system] test NAME [--batch] [--uid USER [--password-stdin]]\n"
         "vantrelo-setup about\n"
         "vantrelo-setup trace [on [--network] [--file PATH] | off]\n"
         "vantrelo-setup check-updates\n"
         "vantrelo-setup install-driver [--library PATH]\n"
         "vantrelo-setup uninstall-driver\n"
         "vantrelo-setup --help | --version\n"
         "\n"
         "--set takes the keys of odbc.ini (Type=PostgreSQL, Server, Port, Database, DriverDSN, ...) and\n"
         "SSL=Yes|No. Exit codes: 0 success, 1 failure, refusal or cancel, 2 a command line that is not valid.\n";
}

// Every key other than SSL is copied as given; SSL itself is never copied, the last valid SSL item
// decides, and an invalid SSL value is put into error.
AttributeList settingsAttributes(const std::vector<Attribute>& settings, const AttributeList& current,
                                 std::string& error) {
  AttributeList out;
  std::optional<bool> ssl;
  for (const Attribute& item : settings) {
    if (!equalsNoCase(item.key, "SSL")) {
      out.set(item.key, item.value);
      continue;
    }
    if (equalsNoCase(item.value, "Yes"))
      ssl = true;
    else if (equalsNoCase(item.value, "No"))
      ssl = false;
    else
      error = item.key + "=" + item.value;
  }
  // SSL=Yes adds SSLMODE=require only when neither the command line nor the current data source
  // has a TLS mode: an existing verify-full is kept.
  if (ssl && *ssl) {
    // Ticking TLS never weakens a TLS mode the data source (or the same command line) already asks for.
    const Attribute* mode = out.find("SSLMODE");
    if (mode == nullptr && !isTlsMode(current.value("SSLMODE"))) out.add("SSLMODE", "require");
  } else if (ssl) {
    if (out.find("SSLMODE") == nullptr) out.add("SSLMODE", "");
    for (const char* file : {"SSLKEY", "SSLCERT", "SSLCA"})
      if (out.find(file) == nullptr) out.add(file, "");
  }
  return out;
}

// Checked in order: --version, --help, no arguments, an invalid line; only a valid command builds
// the Program. The first two exit with 0, the next two with 2.
int runSetupProgram(const CommandLine& commandLine, Terminal& terminal, std::ostream& err, Language language) {
  if (commandLine.version) {
    terminal.out() << "vantrelo-setup " << getDriverVersion() << "\n";
    return kExitSuccess;
  }
  if (commandLine.help) {
    terminal.out() << usageText();
    return kExitSuccess;
  }
  if (commandLine.nothing) {
    // No command is no valid command line, but nothing in it is wrong: the usage alone says what to give.
    err << usageText();
    return kExitUsage;
  }
  if (!commandLine.error.empty()) {
    err << formatResourceString(language, strings::kCommandLineInvalid, commandLine.error) << "\n\n" << usageText();
    return kExitUsage;
  }
  Program program(commandLine, terminal, err, language);
  return program.run();
}

}  // namespace tarnwell

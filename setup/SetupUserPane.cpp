/*
 * Implements the wizard's pages. Each pane passes its control ids to SetupUserPane, whose
 * constructor shows them and enables the inputs and whose destructor hides and disables them
 * again, so a page's controls are live exactly while its object exists. A page's constructor fills
 * its controls from wizard.settings() and sets Back/Next through setNavigation. onCommand handles
 * control notifications and answers true when it consumed one. savePage writes control values back
 * into the shared settings. The Connection and Database panes hold advanced-sheet choices in their
 * own fields until savePage copies them.
 */
#include "setup/SetupUserPane.h"

#include <cstdlib>
#include <string>

#include "platform/FileDialogModel.h"
#include "setup/AdvancedLanguageSheet.h"
#include "setup/AdvancedOptionsSheet.h"
#include "setup/DataSourceChecks.h"

namespace tarnwell {

using namespace wizard;

namespace {

// Every line, the last one included, ends in '\n': {"a","b"} gives "a\nb\n", and an empty vector
// gives "".
std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

// An unsigned decimal field; 0 when it does not start with a number.
long unsignedValue(const std::string& text) {
  // The first-character test rejects a sign or leading space before strtol sees them, so "-5" and
  // " 5" give 0, while "42s" gives 42 because strtol stops at the first non-digit.
  if (text.empty() || text[0] < '0' || text[0] > '9') return 0;
  return std::strtol(text.c_str(), nullptr, 10);
}

// Fills a combo box: the current text, the entries, the last entry equal to the text chosen, or the
// first when the text is empty.
void fillCombo(Control& combo, const std::vector<std::string>& entries, const std::string& current) {
  combo.items = entries;
  combo.text = current;
  combo.selected = -1;
  // The loop does not stop at a match, so with duplicate entries the last one wins: {"a","b","a"}
  // with "a" selects 2.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i] == current) combo.selected = static_cast<int>(i);
  if (current.empty() && !entries.empty()) {
    combo.selected = 0;
    combo.text = entries.front();
  }
}

// The About and update buttons of page 0, when the setup program brings what they do.
std::vector<int> introductionButtons(const SetupServices& services) {
  std::vector<int> buttons;
  if (services.showAbout) buttons.push_back(kAbout);
  if (services.checkForUpdates) buttons.push_back(kCheckUpdates);
  return buttons;
}

// The headings are shown only; the buttons are also the page's inputs, so only they are enabled.
std::vector<int> introductionControls(const SetupServices& services) {
  std::vector<int> controls{kIntroHeading, kIntroText};
  for (int id : introductionButtons(services)) controls.push_back(id);
  return controls;
}

}  // namespace

// Shows, then enables, in the order the ids are given.
SetupUserPane::SetupUserPane(SetupDialog& wizard, std::vector<int> controls, std::vector<int> inputs)
    : wizard_(wizard), controls_(std::move(controls)), inputs_(std::move(inputs)) {
  for (int id : controls_) wizard_.showControl(id, true);
  for (int id : inputs_) wizard_.enableControl(id, true);
}

// Undoes the constructor so the next page starts with this page's controls hidden and its inputs
// disabled.
SetupUserPane::~SetupUserPane() {
  for (int id : controls_) wizard_.showControl(id, false);
  for (int id : inputs_) wizard_.disableControl(id);
}

// Page 0. The 32-bit administrator does not exist here, so its note and button stay hidden; the
// About and update buttons are offered when the setup program brings them, and leave with the page.
IntroductionPane::IntroductionPane(SetupDialog& wizard)
    : SetupUserPane(wizard, introductionControls(wizard.services()), introductionButtons(wizard.services())) {
  // Focus and default on Next, so Enter moves on from the introduction.
  wizard.setFocus(kNext);
  wizard.setDefaultButton(kNext);
}

// Each button also checks its callback, so a command for a button without one is left unhandled
// and returns false.
bool IntroductionPane::onCommand(int id, int) {
  const SetupServices& services = wizard_.services();
  if (id == kAbout && services.showAbout) {
    services.showAbout(wizard_.host());
    return true;
  }
  if (id == kCheckUpdates && services.checkForUpdates) {
    services.checkForUpdates(wizard_.host());
    return true;
  }
  return false;
}

// dataSourceNames fill the adapted-DSN combo.
DSNPane::DSNPane(SetupDialog& wizard, std::vector<std::string> dataSourceNames)
    : SetupUserPane(wizard,
                    {kDsnHeading, kDsnQuestion, kNameLabel, kName, kDescriptionQuestion, kDescriptionLabel,
                     kDescription, kKindQuestion, kKindPostgresRadio, kKindAdaptedRadio, kAdaptedDsn},
                    {kName, kDescription, kKindPostgresRadio, kKindAdaptedRadio, kAdaptedDsn}) {
  const DataSourceSettings& s = wizard.settings();
  wizard.setText(kName, s.name);
  wizard.setText(kDescription, s.description);
  fillCombo(wizard.at(kAdaptedDsn), dataSourceNames, s.adaptedDataSource);
  // Any kind other than Postgres checks the adapted radio, so exactly one radio starts checked.
  wizard.setChecked(kKindPostgresRadio, s.kind == kKindPostgres);
  wizard.setChecked(kKindAdaptedRadio, s.kind != kKindPostgres);
  // Sets the combo's enabled state before the page is used, since the constructor only enabled
  // every input.
  updateKind();
  updateNavigation();
  wizard.setFocus(kName);
}

// Both Back and Next need a non-empty name.
void DSNPane::updateNavigation() {
  const bool named = !wizard_.textOf(kName).empty();
  wizard_.setNavigation(named, named);
}

// The adapted-DSN list follows the kind while the page is shown.
void DSNPane::updateKind() { wizard_.enableControl(kAdaptedDsn, wizard_.isChecked(kKindAdaptedRadio)); }

// Radio commands are handled whatever their notification code.
bool DSNPane::onCommand(int id, int code) {
  if (id == kName && code == kEditChange) {
    updateNavigation();
    return true;
  }
  if (id == kKindPostgresRadio || id == kKindAdaptedRadio) {
    updateKind();
    return true;
  }
  return false;
}

// The adapted data source is saved even while its combo is disabled by the Postgres kind.
void DSNPane::savePage() {
  DataSourceSettings& s = wizard_.settings();
  s.name = wizard_.textOf(kName);
  s.description = wizard_.textOf(kDescription);
  s.kind = wizard_.isChecked(kKindPostgresRadio) ? kKindPostgres : kKindAdapted;
  s.adaptedDataSource = wizard_.textOf(kAdaptedDsn);
}

// ssl_ is a copy of the settings' SSL options; the Advanced Options sheet edits the copy and
// savePage writes it back.
ConnectionPane::ConnectionPane(SetupDialog& wizard)
    : SetupUserPane(wizard,
                    {kServerQuestion, kServerLabel, kServer, kServerHint, kPortLabel, kPort, kRedshift, kOptionsLabel,
                     kAdvancedOptions, kListDatabases, kUserLabel, kUser, kPasswordLabel, kPassword},
                    {kServer, kPort, kRedshift, kAdvancedOptions, kListDatabases, kUser, kPassword}),
      ssl_(wizard.settings().ssl) {
  const DataSourceSettings& s = wizard.settings();
  wizard.setText(kServer, s.server);
  wizard.setText(kPort, s.portText());
  wizard.setChecked(kRedshift, s.redshift);
  wizard.setChecked(kListDatabases, s.listDatabases);
  // The user id and password keep what was typed in this window.
  updateLoginFields();
  updateNavigation();
  wizard.setFocus(kServer);
}

// User id and password are editable only while listing databases is checked.
void ConnectionPane::updateLoginFields() {
  const bool listing = wizard_.isChecked(kListDatabases);
  wizard_.enableControl(kUser, listing);
  wizard_.enableControl(kPassword, listing);
}

// Both Back and Next need a server name.
void ConnectionPane::updateNavigation() {
  const bool named = !wizard_.textOf(kServer).empty();
  wizard_.setNavigation(named, named);
}

bool ConnectionPane::onCommand(int id, int code) {
  if (id == kListDatabases) {
    updateLoginFields();
    return true;
  }
  if (id == kServer && code == kEditChange) {
    updateNavigation();
    return true;
  }
  if (id == kAdvancedOptions) {
    // The sheet starts from ssl_; only OK replaces it, so Cancel keeps the earlier choices.
    AdvancedOptionsSheet sheet(wizard_.language(), ssl_);
    if (wizard_.host().runModal(sheet) == kIdOk) setSslOptions(sheet.values());
    return true;
  }
  return false;
}

void ConnectionPane::savePage() {
  DataSourceSettings& s = wizard_.settings();
  s.server = wizard_.textOf(kServer);
  // Not a number, or one out of range: the port check refuses it.
  s.setPort(wizard_.textOf(kPort));
  s.redshift = wizard_.isChecked(kRedshift);
  s.listDatabases = wizard_.isChecked(kListDatabases);
  // User id and password are saved even when their fields are disabled.
  s.userId = wizard_.textOf(kUser);
  s.password = wizard_.textOf(kPassword);
  s.setSsl(ssl_);
}

// The control lists depend on the kind at construction: only the Postgres kind gets the database
// question, label and combo, which is why the constructor and savePage touch kDatabase only for
// that kind.
DatabasePane::DatabasePane(SetupDialog& wizard)
    : SetupUserPane(wizard,
                    wizard.settings().kind == kKindPostgres
                        ? std::vector<int>{kDatabaseQuestion, kDatabaseLabel, kDatabase, kLanguageHint,
                                           kAdvancedLanguage, kReadOnly, kQueryLogOn, kQueryLogFile, kBrowseLogFile,
                                           kQueryLogTimeLabel, kQueryLogTime}
                        : std::vector<int>{kLanguageHint, kAdvancedLanguage, kReadOnly, kQueryLogOn, kQueryLogFile,
                                           kBrowseLogFile, kQueryLogTimeLabel, kQueryLogTime},
                    wizard.settings().kind == kKindPostgres
                        ? std::vector<int>{kDatabase, kReadOnly, kQueryLogOn, kQueryLogFile, kQueryLogTime,
                                           kAdvancedLanguage, kBrowseLogFile}
                        : std::vector<int>{kReadOnly, kQueryLogOn, kQueryLogFile, kQueryLogTime, kAdvancedLanguage,
                                           kBrowseLogFile}),
      autoDetect_(wizard.settings().autoDetectEncoding),
      utf8Encoding_(wizard.settings().utf8Encoding) {
  const DataSourceSettings& s = wizard.settings();
  if (s.kind == kKindPostgres) fillCombo(wizard.at(kDatabase), s.databaseNames, s.database);
  wizard.setChecked(kReadOnly, s.readOnly);
  wizard.setChecked(kQueryLogOn, s.queryLogOn);
  wizard.setText(kQueryLogFile, s.queryLogFile);
  // Shown as decimal text; savePage reads it back with unsignedValue.
  wizard.setText(kQueryLogTime, std::to_string(s.queryLogTime));
  updateLogFields();
  updateNavigation();
  // Focus goes to the first input the page has for its kind.
  wizard.setFocus(s.kind == kKindPostgres ? kDatabase : kAdvancedLanguage);
}

// Turning logging on with an empty path fills in the default path; turning it off keeps the text.
void DatabasePane::updateLogFields() {
  const bool on = wizard_.isChecked(kQueryLogOn);
  for (int id : {kQueryLogFile, kBrowseLogFile, kQueryLogTimeLabel, kQueryLogTime}) wizard_.enableControl(id, on);
  if (on && wizard_.textOf(kQueryLogFile).empty()) wizard_.setText(kQueryLogFile, defaultQueryLogFile());
}

// Navigation is blocked only while logging is on with no file name.
void DatabasePane::updateNavigation() {
  const bool ready = !wizard_.isChecked(kQueryLogOn) || !wizard_.textOf(kQueryLogFile).empty();
  wizard_.setNavigation(ready, ready);
}

void DatabasePane::setLanguageOptions(bool autoDetect, bool utf8Encoding) {
  autoDetect_ = autoDetect;
  utf8Encoding_ = utf8Encoding;
}

bool DatabasePane::onCommand(int id, int code) {
  // updateLogFields runs first so a default path is in place before readiness is checked.
  if (id == kQueryLogOn) {
    updateLogFields();
    updateNavigation();
    return true;
  }
  if (id == kQueryLogFile && code == kEditChange) {
    updateNavigation();
    return true;
  }
  if (id == kAdvancedLanguage) {
    // Starts from the pane's current choices; only OK replaces them.
    AdvancedLanguageSheet sheet(wizard_.language(), autoDetect_, utf8Encoding_);
    if (wizard_.host().runModal(sheet) == kIdOk) setLanguageOptions(sheet.autoDetect(), sheet.utf8Encoding());
    return true;
  }
  if (id == kBrowseLogFile) {
    // The dialog opens at the current path and writes the choice back into `path`; on cancel the
    // field is unchanged.
    std::string path = wizard_.textOf(kQueryLogFile);
    if (chooseFile(wizard_.host(), FileDialogKind::Save, std::string(wizard_.text(strings::kSelectLogFile)),
                   {{std::string(wizard_.text(strings::kLogFiles)), "*.log"},
                    {std::string(wizard_.text(strings::kAllFiles)), "*.*"}},
                   path)) {
      wizard_.setText(kQueryLogFile, path);
      updateNavigation();
    }
    return true;
  }
  return false;
}

void DatabasePane::savePage() {
  DataSourceSettings& s = wizard_.settings();
  if (s.kind == kKindPostgres) s.database = wizard_.textOf(kDatabase);
  s.readOnly = wizard_.isChecked(kReadOnly);
  s.queryLogOn = wizard_.isChecked(kQueryLogOn);
  s.queryLogFile = wizard_.textOf(kQueryLogFile);
  // "30" gives 30, while "abc" or an empty field gives 0.
  s.queryLogTime = unsignedValue(wizard_.textOf(kQueryLogTime));
  s.autoDetectEncoding = autoDetect_;
  s.utf8Encoding = utf8Encoding_;
}

// The summary reflects the settings as they stand when this page is built.
ConclusionPane::ConclusionPane(SetupDialog& wizard) : SetupUserPane(wizard, {kSummaryHeading, kSummary}, {kSummary}) {
  wizard.setText(kSummary,
                 joinLines(wizard.settings().buildSummary(wizard.language(), wizard.services().driverVersion)));
}

}  // namespace tarnwell

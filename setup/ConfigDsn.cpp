#include "setup/ConfigDsn.h"

#include <optional>
#include <vector>

#include "framework/text/TextUtil.h"
#include "platform/MessageBoxModel.h"
#include "setup/BrimelMsgBox.h"
#include "setup/DataSourceChecks.h"
#include "setup/DataSourceIni.h"

namespace tarnwell {

namespace {

class ConfigDsnCall {
 public:
  ConfigDsnCall(DialogHost* host, std::string_view driver, const AttributeList& attributes, Language language,
                UWORD target, const SetupServices* services)
      : host_(host),
        driver_(driver),
        attributes_(attributes),
        language_(language),
        target_(target),
        services_(services != nullptr ? *services : defaultSetupServices(target, std::string(driver))) {}

  ConfigDsnResult add();
  ConfigDsnResult configure();
  ConfigDsnResult remove();

 private:
  ConfigDsnResult fail(unsigned long code, int stringId, std::string argument = {}) const {
    return {false, code, formatResourceString(language_, stringId, argument), {}};
  }
  static ConfigDsnResult done(std::string name) { return {true, 0, {}, std::move(name)}; }
  ConfigDsnResult fail(const SetupRefusal& refusal) const {
    return {false, refusal.installerCode, refusal.message(language_), {}};
  }
  [[nodiscard]] std::vector<std::string> dsnItems() const;
  // The wizard with the host, else the list's settings checked as the wizard checks them and every key
  // the request gives written as it gives it. With `unchanged` (what the entry as it stands reads as),
  // only the keys the request gives or changes are listed: the entry keeps the others as they are written.
  [[nodiscard]] std::optional<SetupRefusal> runSetup(DataSourceSettings settings, SetupMode mode, AttributeList& list,
                                                     const AttributeList* unchanged = nullptr) const;
  [[nodiscard]] bool given(std::string_view key) const { return attributes_.find(key) != nullptr; }
  // The settings about to be written pass the checks of a new data source; a configured one's only
  // where the request gives or changes them (`configuring`).
  [[nodiscard]] std::optional<SetupRefusal> checkRequest(const DataSourceSettings& settings, bool configuring) const;
  // The question before an entry is replaced; OK without a host.
  [[nodiscard]] bool confirmOverwrite(const std::string& name) const;
  // unixODBC answers TRUE also when the file could not be written: the entry is read back.
  [[nodiscard]] bool writeEntry(const std::string& name) const {
    return writeDataSourceEntry(name, driver_, target_) && dataSourceDriver(name, target_).has_value();
  }
  // Writes the list's keys but DSN and Driver. Only keys with a value are written: an empty value
  // removes the key from an entry that may hold it, and is left out of a new one.
  [[nodiscard]] std::optional<ConfigDsnResult> writeKeys(const std::string& name, const AttributeList& list,
                                                         bool newEntry) const;

  DialogHost* host_;
  std::string driver_;
  const AttributeList& attributes_;
  Language language_;
  UWORD target_;
  SetupServices services_;
};

std::vector<std::string> ConfigDsnCall::dsnItems() const {
  std::vector<std::string> names;
  for (const Attribute& item : attributes_.items())
    if (equalsNoCase(item.key, "DSN")) names.push_back(item.value);
  return names;
}

std::optional<SetupRefusal> ConfigDsnCall::checkRequest(const DataSourceSettings& settings, bool configuring) const {
  // TLS options given were checked with the request, and those the entry has are not written again:
  // a password written into them by hand must not stand in the way of the command that removes it.
  DataSourceSettings checked = settings;
  checked.ssl.options.clear();
  if (!configuring) return checkSettings(checked);
  // The same holds for every value the request leaves as written: a port no connect takes, a
  // repeater source without its DriverDSN, edited by hand, stay as they are and are no reason to
  // refuse a change of another key, least of all the removal of a password.
  if (settings.name.empty()) return SetupRefusal{ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kNameMissing, {}};
  const std::vector<std::string> names = dsnItems();
  if (names.empty() || names.back() != names.front()) {
    if (auto refusal = checkDataSourceName(settings.name)) return refusal;
  }
  if (settings.kind == kKindPostgres) {
    if (given("Port") || given("Type")) return checkConnectionSettings(checked);
    return std::nullopt;
  }
  if ((given("DriverDSN") || given("Type")) && settings.adaptedDataSource.empty())
    return SetupRefusal{ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kAdaptedDataSourceMissing, {}};
  return std::nullopt;
}

std::optional<SetupRefusal> ConfigDsnCall::runSetup(DataSourceSettings settings, SetupMode mode, AttributeList& list,
                                                    const AttributeList* unchanged) const {
  if (host_ != nullptr) {
    auto answered = showSetupDialog(*host_, std::move(settings), mode, services_, language_);
    if (!answered) return SetupRefusal{ODBC_ERROR_USER_CANCELED, strings::kSetupCancelled, {}};
    list = std::move(*answered);
  } else {
    if (auto refusal = checkRequest(settings, unchanged != nullptr)) return refusal;
    // The log file is made where the request switches the log on or names the file; one a
    // configured entry names already is the driver's to open, or to skip, at connect.
    const bool logGiven = unchanged == nullptr || given("QueryLog_On") || given("QueryLogFile");
    if (settings.queryLogOn && logGiven) {
      if (settings.queryLogFile.empty()) settings.queryLogFile = defaultQueryLogFile();
      if (!prepareQueryLogFile(settings.queryLogFile))
        return SetupRefusal{ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kLogFileProblem, {}};
    }
    list = settings.buildAttributeList(true, true, true);
    // The settings read each key as the driver does, but write back the wizard's own forms, or nothing
    // where the wizard has no field for a value (SSLMODE=disable, ReadOnly=1, MultiByteEncoding=LATIN-1,
    // a Database beside a DriverDSN): what the request gives is written as it gives it.
    for (const Attribute& item : attributes_.items()) {
      if (equalsNoCase(item.key, "DSN") || equalsNoCase(item.key, "Driver")) continue;
      const std::optional<long> port =
          equalsNoCase(item.key, "Port") && !item.value.empty() ? portNumber(item.value) : std::nullopt;
      list.set(item.key, port ? std::to_string(*port) : item.value);
    }
  }
  if (unchanged != nullptr) {
    // A key the request neither gives nor changes stays as written: a value edited by hand that the
    // settings cannot hold (a password, a mode or encoding they have no field for) is neither lost
    // nor, where it fails the checks, in the way of changing another key.
    AttributeList changed;
    for (const Attribute& item : list.items()) {
      const Attribute* before = unchanged->find(item.key);
      const bool same = before != nullptr ? before->value == item.value : item.value.empty();
      if (equalsNoCase(item.key, "DSN") || given(item.key) || !same) changed.add(item.key, item.value);
    }
    list = std::move(changed);
  }
  // What was typed passes the same checks as what was given.
  return checkAttributes(list);
}

bool ConfigDsnCall::confirmOverwrite(const std::string& name) const {
  if (host_ == nullptr) return true;
  return showMessageBox(*host_, std::string(loadResourceString(language_, strings::kSetupTitle)),
                        formatResourceString(language_, strings::kAlreadyExistsOverwrite, name),
                        MessageBoxButtons::OkCancel, MessageBoxIcon::None) == kIdOk;
}

std::optional<ConfigDsnResult> ConfigDsnCall::writeKeys(const std::string& name, const AttributeList& list,
                                                        bool newEntry) const {
  for (const Attribute& item : list.items()) {
    if (equalsNoCase(item.key, "DSN") || equalsNoCase(item.key, "Driver")) continue;
    if (item.value.empty() && newEntry) continue;
    const bool written = item.value.empty() ? removeDataSourceKey(name, item.key, target_)
                                            : writeDataSourceKey(name, item.key, item.value, target_);
    if (!written) return fail(ODBC_ERROR_REQUEST_FAILED, strings::kKeyNotWritten, item.key);
  }
  return std::nullopt;
}

ConfigDsnResult ConfigDsnCall::add() {
  DataSourceSettings settings;
  settings.load(attributes_);
  const std::vector<std::string> names = dsnItems();
  if (!names.empty()) settings.name = names.front();
  AttributeList list;
  if (auto refusal = runSetup(std::move(settings), SetupMode::Add, list)) return fail(*refusal);
  const std::string name = list.value("DSN");

  // An entry of the other scope moves into the target scope; one of the target scope is replaced.
  // When both scopes have one, the system entry decides, as the installer lists it last.
  std::optional<UWORD> found;
  for (UWORD scope : {UWORD(ODBC_USER_DSN), UWORD(ODBC_SYSTEM_DSN)}) {
    if (!dataSourceDriver(name, scope)) continue;
    if (!confirmOverwrite(name)) return fail(ODBC_ERROR_USER_CANCELED, strings::kSetupCancelled);
    found = scope;
  }
  if (!writeEntry(name)) return fail(ODBC_ERROR_CREATE_DSN_FAILED, strings::kDataSourceNotWritten, name);
  if (auto failed = writeKeys(name, list, true)) return *failed;
  if (found && *found != target_ && !removeDataSourceEntry(name, *found))
    return fail(ODBC_ERROR_REMOVE_DSN_FAILED, strings::kDataSourceNotRemoved, name);
  return done(name);
}

ConfigDsnResult ConfigDsnCall::configure() {
  const std::vector<std::string> names = dsnItems();
  if (names.empty()) {
    showWarning(host_, loadResourceString(language_, strings::kUnableToConfigure),
                std::string(loadResourceString(language_, strings::kCannotReadDsnInformation)) + " " +
                    std::string(loadResourceString(language_, strings::kUseSetupProgram)));
    return fail(ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kCannotReadDsnInformation);
  }
  const std::string& oldName = names.front();
  if (oldName.empty()) return fail(ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kNameMissing);
  // Only an entry of this driver in the target scope: configuring nothing would leave a section
  // without a Driver key, and another driver's entry is that driver's to configure.
  const std::optional<std::string> driver = dataSourceDriver(oldName, target_);
  if (!driver) return fail(ODBC_ERROR_INVALID_DSN, strings::kDataSourceMissing, oldName);
  if (!namesThisDriver(*driver, driver_))
    return fail(ODBC_ERROR_INVALID_DSN, strings::kOtherDriversDataSource, oldName);

  const AttributeList existing = readDataSource(oldName, target_);
  DataSourceSettings settings;
  settings.load(existing);
  const AttributeList unchanged = settings.buildAttributeList(true, true, true);
  settings.load(attributes_);
  settings.name = names.size() > 1 ? names[1] : oldName;
  AttributeList list;
  if (auto refusal = runSetup(std::move(settings), SetupMode::Configure, list, &unchanged)) return fail(*refusal);
  const std::string newName = list.value("DSN");

  if (newName == oldName) {
    if (auto failed = writeKeys(oldName, list, false)) return *failed;
    return done(oldName);
  }
  // unixODBC matches names ignoring case: a change of case only rewrites the same entry.
  const bool sameEntry = equalsNoCase(newName, oldName);
  if (!sameEntry && dataSourceDriver(newName, target_) && !confirmOverwrite(newName))
    return fail(ODBC_ERROR_USER_CANCELED, strings::kSetupCancelled);
  // The new entry first, with every key of the old one (InitSql, SSLVERIFY, ...), then the list;
  // only then does the old entry go. A key of the old entry that no write would take (edited by hand
  // past these checks) refuses the rename before anything is written, not halfway through.
  for (const Attribute& item : existing.items()) {
    if (equalsNoCase(item.key, "DSN") || equalsNoCase(item.key, "Driver")) continue;
    if (auto refusal = iniLineRefusal(iniLineFault(item.key, item.value), item.key)) return fail(*refusal);
  }
  if (!writeEntry(newName)) return fail(ODBC_ERROR_CREATE_DSN_FAILED, strings::kDataSourceNotWritten, newName);
  if (auto failed = writeKeys(newName, existing, true)) return *failed;
  if (auto failed = writeKeys(newName, list, false)) return *failed;
  if (!sameEntry && !removeDataSourceEntry(oldName, target_))
    return fail(ODBC_ERROR_REMOVE_DSN_FAILED, strings::kDataSourceNotRemoved, oldName);
  return done(newName);
}

ConfigDsnResult ConfigDsnCall::remove() {
  const std::vector<std::string> names = dsnItems();
  if (names.empty() || names.front().empty()) return fail(ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kNameMissing);
  const std::string& name = names.front();
  const std::optional<std::string> driver = dataSourceDriver(name, target_);
  if (!driver) return fail(ODBC_ERROR_INVALID_DSN, strings::kDataSourceMissing, name);
  if (!namesThisDriver(*driver, driver_)) return fail(ODBC_ERROR_INVALID_DSN, strings::kOtherDriversDataSource, name);
  if (!removeDataSourceEntry(name, target_) || dataSourceDriver(name, target_))
    return fail(ODBC_ERROR_REMOVE_DSN_FAILED, strings::kDataSourceNotRemoved, name);
  return done(name);
}

}  // namespace

ConfigDsnResult configDsn(DialogHost* host, unsigned request, std::string_view driverDescription,
                          const AttributeList& attributes, Language language, const SetupServices* services) {
  auto refuse = [&](unsigned long code, int stringId, std::string argument = {}) {
    return ConfigDsnResult{false, code, formatResourceString(language, stringId, argument), {}};
  };
  if (driverDescription.empty()) return refuse(ODBC_ERROR_INVALID_NAME, strings::kDriverNameMissing);

  UWORD target = ODBC_SYSTEM_DSN;
  switch (request) {
    case ODBC_ADD_DSN:
    case ODBC_CONFIG_DSN:
    case ODBC_REMOVE_DSN: {
      UWORD mode = ODBC_BOTH_DSN;
      if (SQLGetConfigMode(&mode) && mode == ODBC_USER_DSN) target = ODBC_USER_DSN;
      break;
    }
    case ODBC_ADD_SYS_DSN:
    case ODBC_CONFIG_SYS_DSN:
    case ODBC_REMOVE_SYS_DSN: request -= ODBC_ADD_SYS_DSN - ODBC_ADD_DSN; break;
    default: return refuse(ODBC_ERROR_INVALID_REQUEST_TYPE, strings::kUnknownRequest);
  }

  // Every given value is checked before anything is read or written.
  if (auto refusal = checkAttributes(attributes))
    return {false, refusal->installerCode, refusal->message(language), {}};
  for (const Attribute& item : attributes.items())
    if (equalsNoCase(item.key, "Driver") && !namesThisDriver(item.value, driverDescription))
      return refuse(ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kAttributeInvalid, item.key);

  ConfigDsnCall call(host, driverDescription, attributes, language, target, services);
  switch (request) {
    case ODBC_ADD_DSN: return call.add();
    case ODBC_CONFIG_DSN: return call.configure();
    default: return call.remove();
  }
}

}  // namespace tarnwell

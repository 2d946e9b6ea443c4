#include "setup/DataSourceKeys.h"

#include <algorithm>

#include "framework/text/TextUtil.h"
#include "mysqlfront/FrontConnectSettings.h"
#include "postgres/PostgresConnectSettings.h"
#include "repeater/RepeaterConnectSettings.h"

namespace tarnwell {

namespace {

// Keys of a data source that the setup writes and shows, though no back end reads them at connect.
constexpr std::string_view kSetupKeys[] = {"Driver", "Description"};

// The yes/no keys, each with the rule its reader applies: most are on only for YES, those on by default
// are off only for NO, and ReadOnly takes every way of saying yes.
struct YesNoKey {
  std::string_view key;
  bool (*readsYes)(std::string_view value) noexcept;
};
constexpr auto kOnlyYes = +[](std::string_view value) noexcept { return isYes(value); };
constexpr auto kAllButNo = +[](std::string_view value) noexcept { return !isNo(value); };
constexpr YesNoKey kYesNoKeys[] = {
    {"AutoDetectEncoding", kOnlyYes},
    {"Columns_Null_Catalog", kOnlyYes},
    {"IncludeViews", kOnlyYes},
    {"ParameterBinding", kAllButNo},
    {"QueryLog_On", kOnlyYes},
    {"ReadOnly", saysReadOnly},
    {"ReceiveSystemEncoding", kAllButNo},
    {"Redshift", kOnlyYes},
    {"ReturnUnicode", kOnlyYes},
    {"SendSystemEncoding", kAllButNo},
    {"ServerPrepare", kAllButNo},
    {"SetAppLocale", kOnlyYes},
    {"SSLVERIFY", kOnlyYes},
    {"UnicodeTextTypes", kOnlyYes},
    {"UseKeychain", kOnlyYes},
    {"WideAPI", kOnlyYes},
};

bool lessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return asciiUpper(static_cast<unsigned char>(x)) < asciiUpper(static_cast<unsigned char>(y));
  });
}

std::vector<std::string> askTheReaders() {
  std::vector<std::string> keys;
  // Every key answers "Yes", so that keys read only under a switch (UserID under UseKeychain) are asked too.
  const KeyReader dataSource = [&](const char* key) {
    keys.emplace_back(key);
    return std::string("Yes");
  };
  // A connection string that names a data source and gives nothing else: every key that may fall back is
  // asked of the data source.
  const KeyReader connectionString = [](const char* key) {
    return equalsNoCase(key, "DSN") ? std::string("source") : std::string();
  };
  (void)readDataSourceSettings(dataSource);
  (void)readConnectionStringSettings(connectionString, dataSource);
  (void)readRepeaterDataSourceSettings(dataSource);
  (void)readRepeaterConnectionStringSettings(connectionString, dataSource);
  // Whether a source is read-only is read beside the back ends' settings, by both of them alike.
  FrontConnectSettings readOnly;
  readOnly.readReadOnly(std::string("source"), [&](const std::string&, const char* key) { return dataSource(key); });
  for (std::string_view key : kSetupKeys) keys.emplace_back(key);
  std::stable_sort(keys.begin(), keys.end(), lessNoCase);
  keys.erase(std::unique(keys.begin(), keys.end(),
                         [](const std::string& a, const std::string& b) { return equalsNoCase(a, b); }),
             keys.end());
  return keys;
}

}  // namespace

const std::vector<std::string>& dataSourceKeysRead() {
  static const std::vector<std::string> keys = askTheReaders();
  return keys;
}

std::optional<bool> unclearYesNo(std::string_view key, std::string_view value) {
  if (value.empty() || isYes(value) || isNo(value)) return std::nullopt;
  for (const YesNoKey& known : kYesNoKeys)
    if (equalsNoCase(known.key, key)) return known.readsYes(value);
  return std::nullopt;
}

bool isDataSourceKeyRead(std::string_view key) {
  const std::vector<std::string>& keys = dataSourceKeysRead();
  return std::any_of(keys.begin(), keys.end(), [&](const std::string& known) { return equalsNoCase(known, key); });
}

}  // namespace tarnwell

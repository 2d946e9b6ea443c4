#include "mysqlfront/FrontConnectSettings.h"

#include "framework/text/ApplicationEncoding.h"
#include "framework/text/TextUtil.h"

namespace tarnwell {

bool isYes(std::string_view value) noexcept { return equalsNoCase(value, "YES"); }
bool isNo(std::string_view value) noexcept { return equalsNoCase(value, "NO"); }

void fallBackKey(std::string& field, const KeyReader& dataSource, const char* key) {
  if (field.empty()) field = dataSource(key);
}

namespace {

struct FrontKey {
  const char* name;
  std::string FrontConnectSettings::*field;
  bool fallsBack;  // SQLDriverConnect reads it from the data source when the string gives none
};

constexpr FrontKey kFrontKeys[] = {
    {"IncludeViews", &FrontConnectSettings::includeViews, true},
    {"AutoDetectEncoding", &FrontConnectSettings::autoDetectEncoding, false},
    {"MultiByteEncoding", &FrontConnectSettings::multiByteEncoding, false},  // with its origin: fallBackTo
    {"WideAPI", &FrontConnectSettings::wideApi, true},
    {"UnicodeTextTypes", &FrontConnectSettings::unicodeTextTypes, true},
    {"SendSystemEncoding", &FrontConnectSettings::sendSystemEncoding, false},
    {"ReceiveSystemEncoding", &FrontConnectSettings::receiveSystemEncoding, false},
    {"ReturnUnicode", &FrontConnectSettings::returnUnicode, false},
    {"SetAppLocale", &FrontConnectSettings::setAppLocale, false},
    {"QueryLog_On", &FrontConnectSettings::queryLogOn, true},
    {"QueryLogTime", &FrontConnectSettings::queryLogTime, true},
    {"QueryLogFile", &FrontConnectSettings::queryLogFile, true},
};

}  // namespace

void FrontConnectSettings::readFrom(const KeyReader& source) {
  for (const FrontKey& key : kFrontKeys) this->*key.field = source(key.name);
}

void FrontConnectSettings::fallBackTo(const KeyReader& dataSource) {
  for (const FrontKey& key : kFrontKeys)
    if (key.fallsBack) fallBackKey(this->*key.field, dataSource, key.name);
  if (multiByteEncoding.empty()) {
    multiByteEncoding = dataSource("MultiByteEncoding");
    multiByteFromDataSource = !multiByteEncoding.empty();
  }
}

void EncodingChoice::takeApplication(const ApplicationEncoding& row) {
  fromApplication = true;
  wideApi = row.wideAPI != 0;
  unicodeTextTypes = row.unicodeTextTypes != 0;
  send = row.sendEncoding;
  receive = row.receiveEncoding;
}

void EncodingChoice::traceChoice(bool unicodeTextTypesShown) {
  traceLines.push_back(std::string("// wideAPI: ") + (wideApi ? "1" : "0") + " unicodeTextTypes: " +
                       (unicodeTextTypesShown ? "1" : "0") + " sendEncoding: " + send + " receiveEncoding: " + receive);
}

}  // namespace tarnwell

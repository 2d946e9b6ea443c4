#pragma once
// The odbc.ini keys every data source of the driver has, whichever back end serves it: how the
// client's text is encoded, whether the catalogs list views, and the long-query log. The back ends'
// settings (PostgresConnectSettings, RepeaterConnectSettings) add their own keys to these.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

struct ApplicationEncoding;

// Reads one key; an absent key reads as empty.
using KeyReader = std::function<std::string(const char* key)>;

// YES and NO as the settings mean them: the whole value, ASCII case ignored.
[[nodiscard]] bool isYes(std::string_view value) noexcept;
[[nodiscard]] bool isNo(std::string_view value) noexcept;

// SQLDriverConnect naming a data source: `field` from the data source when the string gave none.
void fallBackKey(std::string& field, const KeyReader& dataSource, const char* key);

struct FrontConnectSettings {
  std::string includeViews, autoDetectEncoding, multiByteEncoding, wideApi, unicodeTextTypes;
  std::string sendSystemEncoding, receiveSystemEncoding, returnUnicode, setAppLocale;
  std::string queryLogOn, queryLogTime, queryLogFile;
  bool multiByteFromDataSource = false;  // MultiByteEncoding came from the data source, not the string

  // Every one of these keys from `source`.
  void readFrom(const KeyReader& source);
  // The keys a connection string may leave to its data source, from `dataSource` where the string
  // gave none; a MultiByteEncoding found there counts as the data source's.
  void fallBackTo(const KeyReader& dataSource);
};

// The text encodings a connection settles on, and the trace lines that say how.
struct EncodingChoice {
  bool wideApi = false;
  bool unicodeTextTypes = false;
  std::string send, receive;
  bool fromApplication = false;  // the host application's row decided
  std::vector<std::string> traceLines;

  // The host application's row of the encoding table decides all four.
  void takeApplication(const ApplicationEncoding& row);
  // The closing "// wideAPI: ..." line, showing `unicodeTextTypesShown` for the unicode text types.
  void traceChoice(bool unicodeTextTypesShown);
};

// The host application's row of the encoding table, or null.
using ApplicationLookup = std::function<const ApplicationEncoding*()>;

}  // namespace tarnwell

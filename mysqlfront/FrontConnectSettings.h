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

// Whether a ReadOnly value asks for a read-only connection: YES, and every other way of saying so
// (Y, 1, TRUE, ON), ASCII case and blanks around it ignored. A key that says read-only is never
// read as writable.
[[nodiscard]] bool saysReadOnly(std::string_view value) noexcept;

// Reads `key` of the data source called `name` (odbc.ini); an absent key reads as empty.
using DataSourceReader = std::function<std::string(const std::string& name, const char* key)>;
// The DataSourceReader of the installed configuration.
[[nodiscard]] std::string readDataSourceKey(const std::string& name, const char* key);

// Whether a data source that a connection text names says ReadOnly=Yes: the one of each DSN item,
// not only the first (the Driver Manager may have taken another one for the connect), by its name
// as written and without blanks around it.
[[nodiscard]] bool namesReadOnlyDataSource(std::string_view connectionString, const DataSourceReader& dataSources);

struct FrontConnectSettings {
  std::string includeViews, autoDetectEncoding, multiByteEncoding, wideApi, unicodeTextTypes;
  std::string sendSystemEncoding, receiveSystemEncoding, returnUnicode, setAppLocale;
  std::string queryLogOn, queryLogTime, queryLogFile;
  std::string readOnly;                  // ReadOnly of the string, else of its data source
  bool multiByteFromDataSource = false;  // MultiByteEncoding came from the data source, not the string
  // A data source the connect names says ReadOnly=Yes: no key of a connection string lifts that.
  bool readOnlyFromDataSource = false;

  // The connection is read-only: its data source says so, or the string asks for it.
  [[nodiscard]] bool wantsReadOnly() const noexcept { return readOnlyFromDataSource || saysReadOnly(readOnly); }

  // Every one of these keys from `source`.
  void readFrom(const KeyReader& source);
  // SQLConnect to the data source `name`: its ReadOnly, and that of a data source the name names
  // when it reads as a connection text (as it does for the choice of the back end).
  void readReadOnly(const std::string& name, const DataSourceReader& dataSources);
  // SQLDriverConnect: the string's ReadOnly, else its data source's; and whether any data source the
  // string names says read-only, which counts whatever the string says.
  void readReadOnly(std::string_view connectionString, const KeyReader& string, const DataSourceReader& dataSources);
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

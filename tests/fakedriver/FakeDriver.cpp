// A small ODBC driver for tests, loaded by the repeater in place of a real one. It shows what no
// real driver on these machines can: DB2's names and answers, missing entry points, ODBC 2
// allocation, authentication failures. It reads its behaviour from its data source's keys through
// the installer and appends one line per call it receives to the file named by $FAKEDRIVER_LOG, so
// that a test can assert exactly what reached it.
//
// One source, several libraries; each variant is a set of FAKE_* switches (tests/CMakeLists.txt):
//   FAKE_ANSI      the ANSI entry points            FAKE_WIDE      the wide (W) entry points
//   FAKE_CONNECT   SQLConnect/SQLConnectW (without them it is not a driver)
//   FAKE_ODBC3     SQLAllocHandle, SQLFreeHandle, SQLEndTran
//   FAKE_ODBC2     SQLAllocEnv/Connect/Stmt, SQLFreeEnv/Connect, SQLTransact, SQLError,
//                  SQLSetConnectOption
//   FAKE_CANCEL    SQLCancel
//   FAKE_NO_EXECUTE  leaves SQLExecute out
//   FAKE_NO_DIAGNOSTICS  leaves SQLGetDiagRec out: with neither FAKE_WIDE nor FAKE_ODBC2 the driver's
//                  records cannot be read at all
// Without FAKE_WIDE the driver refuses SQL_C_WCHAR (HY003), as ANSI-only drivers do.
//
// Log lines: the entry point's name, then name=value fields, then rc=<return code>. Handles are
// named by kind and creation order in the process (env1, dbc1, stmt1); texts are in double quotes
// with \" \\ \n escaped; bytes are lower-case hex.
//
// Data-source keys (all optional):
//   FakeDbmsName      SQL_DBMS_NAME (default "DB2/NT64")     FakeDbmsVer    SQL_DBMS_VER ("11.05.0800")
//   FakeDriverName    SQL_DRIVER_NAME ("fakedriver")         FakeDriverVer  SQL_DRIVER_VER ("01.00.0000")
//   FakeServerName    SQL_SERVER_NAME ("fakehost")           FakeDatabaseName SQL_DATABASE_NAME ("FAKEDB")
//   FakePassword      when set, any other PWD fails with 28000
//   FakeAuthFailures  the first N connects of the process fail with 28000
//   FakeConnectState  every connect fails with this SQLSTATE (FakeConnectMessage as its text)
//   FakeLuw           Yes: SQLTables finds SYSCAT.COLUMNS
//   FakeAllocStmtState  every statement allocation fails with this SQLSTATE
//
// Statements: texts are answered from tables below (canned results and canned failures, matched by
// a part of the text); every execution logs one "param" line per bound parameter and row with the
// bytes the driver would send (data at execution: the bytes SQLPutData collected). Parameter arrays
// (SQL_ATTR_PARAMSET_SIZE, PARAM_BIND_TYPE, PARAM_BIND_OFFSET_PTR) run row by row, each row reported
// through PARAM_STATUS_PTR and PARAMS_PROCESSED_PTR. SQLDisconnect
// frees the connection's statements, as psqlODBC does; a call on a freed statement handle is logged
// as "INVALID" and answers SQL_INVALID_HANDLE.
#include <fcntl.h>
#include <unistd.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <odbcinst.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Gives the entry points C linkage and default visibility, so the loader finds them by their plain
// ODBC names even when the rest of the library is built with hidden symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// ---- log ----------------------------------------------------------------------------------------

std::string quoted(std::string_view text) {
  // Escapes only '"', '\\' and newline; other control bytes pass through unchanged. For example,
  // the text a"b logs as "a\"b".
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// Two lower-case hex digits per byte, high nibble first, so the bytes 0x0A 0xFF give "0aff". A
// zero length gives an empty string.
std::string hexBytes(const void* data, std::size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < length; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// One call's line, written when the call returns.
class LogLine {
 public:
  // Starts the line with the function's name. Each field then appends " name=value", so a finished
  // line reads like "SQLFetch stmt=stmt1 rc=0".
  explicit LogLine(const char* function) : text_(function) {}
  LogLine& field(std::string_view name, std::string_view value) {
    text_ += ' ';
    text_ += name;
    text_ += '=';
    text_ += value;
    return *this;
  }
  LogLine& number(std::string_view name, long long value) { return field(name, std::to_string(value)); }
  LogLine& text(std::string_view name, std::string_view value) { return field(name, quoted(value)); }
  // Appends the return code and writes the line, then hands the code back so that callers can
  // write "return line.done(...)".
  SQLRETURN done(SQLRETURN rc) {
    number("rc", rc);
    write(text_);
    return rc;
  }
  // For lines that report no call of their own.
  void finish() const { write(text_); }
  // Opens the file anew for each line with O_APPEND, so lines from several handles or processes
  // are added at the end in the order written. An unset or empty FAKEDRIVER_LOG, a failed open or
  // a short write all lose the line silently. A new file gets mode 0600.
  static void write(const std::string& line) {
    const char* path = std::getenv("FAKEDRIVER_LOG");
    if (path == nullptr || *path == '\0') return;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string whole = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(fd, whole.data(), whole.size());
    ::close(fd);
  }

 private:
  std::string text_;
};

// An ANSI-only driver knows nothing of SQL_C_WCHAR.
#if FAKE_WIDE
constexpr bool kTakesWideData = true;
#else
// Read by getData, SQLBindParameter and SQLBindCol, which answer SQL_C_WCHAR with HY003 when this
// is false.
constexpr bool kTakesWideData = false;
#endif

// ---- text helpers -------------------------------------------------------------------------------

[[maybe_unused]] std::string narrow(const SQLCHAR* text, SQLLEN length) {
  // A negative length (SQL_NTS) reads up to the NUL. Otherwise the text stops at the first NUL
  // within length, so "abc\0d" with length 5 gives "abc".
  if (text == nullptr) return {};
  if (length < 0) return std::string(reinterpret_cast<const char*>(text));
  return std::string(reinterpret_cast<const char*>(text), strnlen(reinterpret_cast<const char*>(text), length));
}

// A negative count means the text ends at a zero unit. A high surrogate followed by a low one is
// combined into one code point: 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
// which is written as four bytes. An unpaired surrogate is encoded on its own as three bytes.
[[maybe_unused]] std::string toUtf8(const SQLWCHAR* text, SQLLEN units) {
  std::string out;
  if (text == nullptr) return out;
  if (units < 0) {
    units = 0;
    while (text[units] != 0) ++units;
  }
  for (SQLLEN i = 0; i < units; ++i) {
    std::uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The lead byte alone decides how many continuation bytes follow. Continuation bytes are not
// checked, and a sequence cut off by the end of the text keeps the bits it has. Code points of
// 0x10000 and above become a pair: 0x1F600 - 0x10000 = 0xF600 gives 0xD83D and 0xDE00.
std::u16string toUtf16(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::uint32_t c = b;
    std::size_t extra = 0;
    if (b >= 0xF0) {
      c = b & 0x07;
      extra = 3;
    } else if (b >= 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if (b >= 0xC0) {
      c = b & 0x1F;
      extra = 1;
    }
    ++i;
    for (std::size_t k = 0; k < extra && i < text.size(); ++k, ++i) c = (c << 6) | (text[i] & 0x3F);
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// Compares byte by byte through std::toupper on unsigned values; texts of different lengths never
// match.
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Tries every starting position; an empty part matches any text.
bool containsNoCase(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
    if (equalsNoCase(text.substr(i, part.size()), part)) return true;
  return false;
}

// The value of `key` in a ";"-form connection string; braced values may hold ";" and "}}".
std::string connectionStringValue(std::string_view text, std::string_view key) {
  // Scans name=value pairs. A name is the raw text before '=' and is not trimmed. A braced value
  // runs to a single '}' with "}}" standing for '}', and anything after the brace up to ';' is
  // skipped. For example, "DSN={a;b}};x};UID=u" gives DSN "a;b};x" and UID "u". An absent key
  // gives an empty string, the same as an empty value.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t eq = text.find('=', at);
    if (eq == std::string_view::npos) break;
    const std::string_view name = text.substr(at, eq - at);
    std::string value;
    std::size_t next = eq + 1;
    if (next < text.size() && text[next] == '{') {
      ++next;
      while (next < text.size()) {
        if (text[next] == '}') {
          if (next + 1 < text.size() && text[next + 1] == '}') {
            value += '}';
            next += 2;
            continue;
          }
          ++next;
          break;
        }
        value += text[next++];
      }
      while (next < text.size() && text[next] != ';') ++next;
    } else {
      const std::size_t end = text.find(';', next);
      value = std::string(text.substr(next, end == std::string_view::npos ? std::string_view::npos : end - next));
      next = end == std::string_view::npos ? text.size() : end;
    }
    if (equalsNoCase(name, key)) return value;
    at = next + 1;
  }
  return {};
}

// Reads the key of the named data source through the installer from odbc.ini. An empty data source
// name returns the fallback without asking. A count of zero, for a missing or empty key, also
// gives the fallback. Values are limited to what fits in the 1024-byte buffer.
std::string dsnValue(const std::string& dsn, const char* key, const char* fallback = "") {
  if (dsn.empty()) return fallback;
  char buffer[1024] = {0};
  const int count = SQLGetPrivateProfileString(dsn.c_str(), key, "", buffer, sizeof buffer, "odbc.ini");
  return count > 0 ? std::string(buffer) : std::string(fallback);
}

// ---- handles --------------------------------------------------------------------------------

struct Diagnostic {
  std::string sqlState;
  SQLINTEGER native = 0;
  std::string message;
};

// A handle keeps at most one diagnostic record: each fail replaces the previous one, and
// withStmt/withDbc clear it at the start of each call. The name is what every log line uses for
// the handle.
struct Handle {
  std::string name;
  std::optional<Diagnostic> diagnostic;
  void fail(const char* state, SQLINTEGER native, std::string message) {
    diagnostic = Diagnostic{state, native, "[Fake][FakeDriver]" + std::move(message)};
  }
};

struct Env : Handle {};

// Filled again from the data source's keys by every connectAs, before the connection is allowed or
// refused.
struct Settings {
  std::string dataSource;
  std::string dbmsName, dbmsVer, driverName, driverVer, serverName, databaseName;
  std::string allocStmtState;
  bool luw = false;
};

struct Stmt;

// The statements vector owns its Stmt objects. They are deleted by freeHandle one at a time or all
// at once by SQLDisconnect, and each deletion path removes them from this vector or clears it.
struct Dbc : Handle {
  Env* env = nullptr;
  bool connected = false;
  bool dead = false;  // the server link broke: every statement call fails with 08S01
  // Stored by setConnectAttr and reported by SQLGetConnectAttr; nothing else reads it.
  SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
  Settings settings;
  std::vector<Stmt*> statements;
};

// A result set held as text: what SQLTables, SQLColumns and canned queries answer.
struct Column {
  // With these defaults, a column written as {name} describes itself as VARCHAR of size 128.
  std::string name;
  SQLSMALLINT sqlType = SQL_VARCHAR;
  SQLULEN size = 128;
};
struct Result {
  std::vector<Column> columns;
  // One vector per row, one cell per column; nullopt stands for SQL NULL.
  std::vector<std::vector<std::optional<std::string>>> rows;
};

// The arguments of SQLBindParameter as given. value and indicator point into the caller's buffers,
// which are read at execution time, not at bind time.
struct Parameter {
  SQLUSMALLINT number = 0;
  SQLSMALLINT cType = 0;
  SQLSMALLINT sqlType = 0;
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;
  SQLPOINTER value = nullptr;
  SQLLEN bufferLength = 0;
  SQLLEN* indicator = nullptr;
};

struct BoundColumn {
  SQLUSMALLINT number = 0;
  SQLSMALLINT cType = 0;
  SQLPOINTER value = nullptr;
  SQLLEN bufferLength = 0;
  SQLLEN* indicator = nullptr;
};

// Holds the prepared text, bindings, parameter-array attributes, the state of an execution waiting
// for data, and the cursor over the current result.
struct Stmt : Handle {
  Dbc* dbc = nullptr;
  std::string prepared;
  std::vector<Parameter> parameters;
  std::vector<BoundColumn> boundColumns;
  SQLULEN paramsetSize = 1;
  // SQL_BIND_BY_COLUMN or, for row-wise binding, the size of one row's structure in bytes;
  // parameterValue and parameterIndicator use it as the stride.
  SQLLEN paramBindType = SQL_BIND_BY_COLUMN;
  SQLLEN* paramBindOffset = nullptr;
  SQLUSMALLINT* paramStatus = nullptr;  // SQL_ATTR_PARAM_STATUS_PTR
  SQLLEN* rowBindOffset = nullptr;      // SQL_ATTR_ROW_BIND_OFFSET_PTR: added to bound column addresses
  SQLULEN* paramsProcessed = nullptr;   // SQL_ATTR_PARAMS_PROCESSED_PTR
  // An execution waiting for data at execution: its text, the row, the parameters still to come
  // and what SQLPutData collected.
  std::optional<std::string> pendingSql;
  SQLULEN pendingRow = 0;
  std::vector<std::size_t> pendingParameters;
  std::map<std::size_t, std::optional<std::string>> collected;  // complete values (nullopt: NULL)
  std::optional<std::size_t> putTarget;                         // the parameter SQLPutData fills
  std::optional<std::string> pieces;                            // what it has put so far
  // Set by an execution whose text has a canned result and by every catalog call; fetch and
  // getData fail without it.
  std::optional<Result> result;
  long row = -1;                  // the current row, -1 before the first
  std::size_t getDataOffset = 0;  // bytes of the current cell already handed out
  SQLUSMALLINT getDataColumn = 0;
  // -1 after a query with a result, the paramset size after a change, 0 otherwise; SQLRowCount
  // reports it.
  SQLLEN rowCount = -1;
};

// Process-wide counters, so names are never reused: after stmt1 is freed, the next statement is
// still stmt2.
std::atomic<int> envCount{0}, dbcCount{0}, stmtCount{0};
// Counts every connect attempt of the process on any connection, including those refused by
// FakeConnectState.
std::atomic<int> connectAttempts{0};
// Statement handles that exist: a call on any other is the caller's fault, and is logged.
std::mutex liveMutex;
// Guarded by liveMutex, as is freedStatements. Membership is what withStmt and freeHandle check
// before touching a statement.
std::set<const void*> liveStatements;
// The names of freed statements, for the log of a call that reaches one.
std::map<const void*, std::string> freedStatements;

// Returns a new heap object named prefix plus the next count; the caller owns it.
template <typename T>
T* make(std::atomic<int>& counter, const char* prefix) {
  T* h = new T;
  h->name = prefix + std::to_string(++counter);
  return h;
}

// Casts to Handle, so only handles made here or null may be passed; null is logged as "null".
std::string nameOf(const void* handle) {
  if (handle == nullptr) return "null";
  return static_cast<const Handle*>(handle)->name;
}

// ---- canned answers ------------------------------------------------------------------------------

// SQL texts that answer with a result; matched by a case-insensitive part of the text, first match
// wins. Each part is written as the text reaches the driver (the MySQL front quotes bare names).
struct CannedQuery {
  const char* part;
  std::vector<Column> columns;
  std::vector<std::vector<std::optional<std::string>>> rows;
};
// Built once on first use. Order matters because the first part contained in the text wins:
// "SELECT 1 FROM DB2TYPES" answers with the DB2TYPES result, which comes first.
const std::vector<CannedQuery>& cannedQueries() {
  static const std::vector<CannedQuery> queries = {
      // How a PostgreSQL session reads text: its encoding and standard_conforming_strings.
      {"current_setting('client_encoding')",
       {{"client_encoding", SQL_VARCHAR, 64}, {"standard_conforming_strings", SQL_VARCHAR, 8}},
       {{"UTF8", "on"}}},
      // DB2's last generated identity: DECIMAL(31,0), as DB2 answers it.
      {"IDENTITY_VAL_LOCAL()", {{"VAL", SQL_DECIMAL, 31}}, {{"42"}}},
      // The identity columns of a table on DB2 LUW and on DB2 for i: one per table there.
      {"SYSCAT\".COLUMNS WHERE IDENTITY='Y'", {{"COLNAME", SQL_VARCHAR, 128}}, {{"ID"}}},
      {"SYSCAT.COLUMNS", {{"COLNAME", SQL_VARCHAR, 128}}, {{"ID"}}},
      {"QSYS2\".\"SYSCOLUMNS\" WHERE \"IDENTITY_GENERATION\" IS NOT NULL",
       {{"COLUMN_NAME", SQL_VARCHAR, 128}},
       {{"ID"}}},
      {"QSYS2.SYSCOLUMNS", {{"COLUMN_NAME", SQL_VARCHAR, 128}}, {{"ID"}}},
      // A result of DB2's own column types, several rows, one value NULL.
      {"DB2TYPES",
       {{"NOTE", -99, 1048576},
        {"WNOTE", -350, 1048576},
        {"G", -95, 10},
        {"VG", -96, 40},
        {"LVG", -97, 16350},
        {"C2005", 2005, 1048576},
        {"ID", SQL_INTEGER, 10}},
       {{"a note", "a wide note", "g", "vg", "lvg", "c", "1"}, {"second", std::nullopt, "h", "wh", "l", "d", "2"}}},
      {"SELECT 1", {{"1", SQL_INTEGER, 31}}, {{"1"}}},
      // Text beyond ASCII, long enough to be read in pieces: Latin, CJK and a character outside the BMP.
      {"SELECT WIDE",
       {{"W\xC3\x9Crt \xE5\x90\x8D", SQL_VARCHAR, 31}},
       {{"Zo\xC3\xAB \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80 caf\xC3\xA9 "
         "\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97 end"}}},
      {"SELECT EMPTY", {{"E", SQL_VARCHAR, 31}}, {{""}}},
  };
  return queries;
}

// SQL texts that fail, matched like the canned queries; "08S01" also breaks the connection.
struct CannedFailure {
  const char* part;
  const char* sqlState;
  SQLINTEGER native;
  const char* message;
};
// execute checks these before the canned queries, so a text naming NOSUCHTABLE fails even if it
// also contains a canned part.
constexpr CannedFailure kCannedFailures[] = {
    {"NOSUCHTABLE", "42S02", -204, "NOSUCHTABLE is an undefined name"},
    {"BREAK THE LINK", "08S01", -30081, "A communication error has been detected"},
};

// The columns SQLColumns reports for any table, with DB2's type codes, nullability and defaults
// (a character default as DB2 reports it: in quotes).
struct CannedColumn {
  const char* name;
  SQLSMALLINT dataType;
  const char* typeName;
  int size;
  bool nullable;
  const char* defaultValue;  // null: none
};
// Every SQLColumns call answers these nine rows, whatever table or column pattern it names.
constexpr CannedColumn kCannedColumns[] = {
    {"ID", SQL_INTEGER, "INTEGER", 10, false, nullptr},
    {"NAME", SQL_VARCHAR, "VARCHAR", 40, true, "'none'"},
    {"NOTE", -99, "CLOB", 1048576, true, nullptr},
    {"WNOTE", -350, "DBCLOB", 1048576, true, nullptr},
    {"G", -95, "GRAPHIC", 10, true, nullptr},
    {"VG", -96, "VARGRAPHIC", 40, true, nullptr},
    {"LVG", -97, "LONG VARGRAPHIC", 16350, true, nullptr},
    {"C2005", 2005, "CLOB", 1048576, true, nullptr},
    {"CREATED", SQL_TYPE_TIMESTAMP, "TIMESTAMP", 26, false, "CURRENT TIMESTAMP"},
};

// Five VARCHAR columns. The one row appears only when the data source sets FakeLuw and both schema
// and table match case-insensitively; otherwise the result is empty and the first fetch returns
// SQL_NO_DATA.
Result tablesResult(const Dbc& dbc, const std::string& schema, const std::string& table) {
  Result r;
  for (const char* name : {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE", "REMARKS"})
    r.columns.push_back({name});
  if (dbc.settings.luw && equalsNoCase(schema, "SYSCAT") && equalsNoCase(table, "COLUMNS"))
    r.rows.push_back({std::nullopt, "SYSCAT", "COLUMNS", "VIEW", std::nullopt});
  return r;
}

// The eighteen columns of ODBC 3, as DB2's driver answers.
Result columnsResult(const std::string& schema, const std::string& table) {
  // The rows follow kCannedColumns for the table asked for.
  Result r;
  static constexpr const char* kNames[] = {
      "TABLE_CAT",   "TABLE_SCHEM",   "TABLE_NAME",       "COLUMN_NAME",       "DATA_TYPE",        "TYPE_NAME",
      "COLUMN_SIZE", "BUFFER_LENGTH", "DECIMAL_DIGITS",   "NUM_PREC_RADIX",    "NULLABLE",         "REMARKS",
      "COLUMN_DEF",  "SQL_DATA_TYPE", "SQL_DATETIME_SUB", "CHAR_OCTET_LENGTH", "ORDINAL_POSITION", "IS_NULLABLE"};
  for (const char* name : kNames) r.columns.push_back({name});
  // Zero-based: 4 is DATA_TYPE, 6 to 10 run from COLUMN_SIZE to NULLABLE, and 13 to 16 from
  // SQL_DATA_TYPE to ORDINAL_POSITION. The other columns keep the VARCHAR default.
  for (const std::size_t number : {4, 6, 7, 8, 9, 10, 13, 14, 15, 16}) r.columns[number].sqlType = SQL_INTEGER;
  int position = 0;
  for (const CannedColumn& c : kCannedColumns) {
    const std::optional<std::string> none;
    // An empty or "%" schema is reported as FAKE. BUFFER_LENGTH repeats COLUMN_SIZE, and
    // ORDINAL_POSITION counts 1 to 9 in table order.
    r.rows.push_back({none, schema.empty() || schema == "%" ? std::optional<std::string>("FAKE") : schema, table,
                      c.name, std::to_string(c.dataType), c.typeName, std::to_string(c.size), std::to_string(c.size),
                      none, none, c.nullable ? "1" : "0", none,
                      c.defaultValue != nullptr ? std::optional<std::string>(c.defaultValue) : none,
                      std::to_string(c.dataType), none, none, std::to_string(++position), c.nullable ? "YES" : "NO"});
  }
  return r;
}

// Returns a copy, so fetching never changes the table; nullopt when no part matches.
std::optional<Result> cannedResult(const std::string& sql) {
  for (const CannedQuery& q : cannedQueries()) {
    if (containsNoCase(sql, q.part)) return Result{q.columns, q.rows};
  }
  return std::nullopt;
}

// ---- parameters ----------------------------------------------------------------------------------

std::size_t fixedSize(SQLSMALLINT cType) {
  // Byte sizes of the fixed-length C types. Character, binary and unknown types give 0, which
  // callers take to mean that the buffer length or the indicator decides.
  switch (cType) {
    case SQL_C_BIT:
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT: return 1;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT: return 2;
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_FLOAT: return 4;
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
    case SQL_C_DOUBLE: return 8;
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE: return sizeof(SQL_DATE_STRUCT);
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME: return sizeof(SQL_TIME_STRUCT);
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP: return sizeof(SQL_TIMESTAMP_STRUCT);
    case SQL_C_NUMERIC: return sizeof(SQL_NUMERIC_STRUCT);
    case SQL_C_GUID: return sizeof(SQLGUID);
    default: return 0;
  }
}

// Where row `row` of a bound parameter lives, as a driver computes it from the statement's
// parameter binding type and offset.
const void* parameterValue(const Stmt& s, const Parameter& p, SQLULEN row) {
  // Stride: the row structure's size for row-wise binding; otherwise the fixed size of the C type,
  // or the buffer length for variable types. Column-wise SQL_C_LONG row 2 is at value+8; row-wise
  // with a 24-byte structure, row 2 is at value+offset+48.
  if (p.value == nullptr) return nullptr;
  const SQLLEN offset = s.paramBindOffset != nullptr ? *s.paramBindOffset : 0;
  const std::size_t fixed = fixedSize(p.cType);
  const SQLLEN stride = s.paramBindType != SQL_BIND_BY_COLUMN ? s.paramBindType
                        : fixed != 0                          ? static_cast<SQLLEN>(fixed)
                                                              : p.bufferLength;
  return static_cast<const char*>(p.value) + offset + static_cast<SQLLEN>(row) * stride;
}

const SQLLEN* parameterIndicator(const Stmt& s, const Parameter& p, SQLULEN row) {
  // Column-wise indicators lie sizeof(SQLLEN) apart. Row-wise ones use the same stride as the
  // values, and the same binding offset is added.
  if (p.indicator == nullptr) return nullptr;
  const SQLLEN offset = s.paramBindOffset != nullptr ? *s.paramBindOffset : 0;
  const SQLLEN stride = s.paramBindType != SQL_BIND_BY_COLUMN ? s.paramBindType : static_cast<SQLLEN>(sizeof(SQLLEN));
  return reinterpret_cast<const SQLLEN*>(reinterpret_cast<const char*>(p.indicator) + offset +
                                         static_cast<SQLLEN>(row) * stride);
}

// Row-wise structures need not keep their length variables aligned.
SQLLEN readIndicator(const SQLLEN* indicator) {
  SQLLEN value = 0;
  std::memcpy(&value, indicator, sizeof value);
  return value;
}

// True for SQL_DATA_AT_EXEC and for every value made by SQL_LEN_DATA_AT_EXEC, all of which are at
// or below the offset constant.
bool isDataAtExec(SQLLEN indicator) {
  return indicator == SQL_DATA_AT_EXEC || indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}

// Writes one line per bound parameter of row `row` with the bytes that the driver would send.
void logParameters(const Stmt& s, SQLULEN row) {
  // One line per bound parameter, in parameter-number order because SQLBindParameter keeps the
  // vector sorted. The row field appears only for parameter arrays. A parameter without an
  // indicator is treated as SQL_NTS and logged with indicator=none.
  for (std::size_t k = 0; k < s.parameters.size(); ++k) {
    const Parameter& p = s.parameters[k];
    LogLine line("param");
    line.field("stmt", s.name);
    if (s.paramsetSize > 1) line.number("row", static_cast<long long>(row));
    line.number("n", p.number)
        .number("ctype", p.cType)
        .number("sqltype", p.sqlType)
        .number("size", static_cast<long long>(p.size));
    const SQLLEN* indicatorPtr = parameterIndicator(s, p, row);
    const SQLLEN indicator = indicatorPtr != nullptr ? readIndicator(indicatorPtr) : SQL_NTS;
    line.field("indicator", indicatorPtr != nullptr ? std::to_string(indicator) : std::string("none"));
    // Data at execution is looked up by position k in the sorted vector, not by parameter number.
    // It logs "none" when nothing was collected and "null" when SQLPutData sent SQL_NULL_DATA.
    if (isDataAtExec(indicator)) {
      const auto it = s.collected.find(k);
      line.field("bytes", it == s.collected.end() ? "none"
                          : it->second            ? hexBytes(it->second->data(), it->second->size())
                                                  : "null");
      line.finish();
      continue;
    }
    const void* value = parameterValue(s, p, row);
    std::size_t length = 0;
    if (value != nullptr && indicator != SQL_NULL_DATA) {
      const std::size_t fixed = fixedSize(p.cType);
      // A fixed-size type always uses its size. Otherwise a non-negative indicator gives the
      // length; a negative one means NUL-terminated text, counted in 2-byte units for SQL_C_WCHAR.
      // For example, "ab" with SQL_NTS logs bytes=6162.
      if (fixed != 0)
        length = fixed;
      else if (indicator >= 0)
        length = static_cast<std::size_t>(indicator);
      else if (p.cType == SQL_C_WCHAR) {
        const auto* w = static_cast<const SQLWCHAR*>(value);
        while (w[length / 2] != 0) length += 2;
      } else
        length = std::strlen(static_cast<const char*>(value));
    }
    line.field("bytes", value != nullptr && indicator != SQL_NULL_DATA ? hexBytes(value, length) : "null");
    line.finish();
  }
}

// ---- the operations behind the entry points ---------------------------------------------------

SQLRETURN copyText(const std::string& text, SQLPOINTER out, SQLLEN capacity, SQLLEN* length, Handle* h) {
  // The full length is reported even when nothing is copied, and capacity 0 or a null buffer
  // returns SQL_SUCCESS with only that length. For example, "hello" with capacity 4 copies "hel"
  // and a NUL, reports 5 and returns SQL_SUCCESS_WITH_INFO with 01004 on h.
  if (length != nullptr) *length = static_cast<SQLLEN>(text.size());
  if (out == nullptr || capacity <= 0) return SQL_SUCCESS;
  const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity) - 1);
  std::memcpy(out, text.data(), n);
  static_cast<char*>(out)[n] = '\0';
  if (n < text.size()) {
    if (h != nullptr) h->fail("01004", 0, "String data, right truncated");
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

// Byte counts of UTF-16 text, as the wide entry points report them.
SQLRETURN copyWide(const std::string& text, SQLPOINTER out, SQLLEN capacityBytes, SQLLEN* lengthBytes, Handle* h) {
  // Capacity and length are in bytes of UTF-16, and one unit is kept for the terminator. For
  // example, 5 units with capacity 8 (or 9, since an odd byte is unused) copy 3 units, report 10
  // and return SQL_SUCCESS_WITH_INFO.
  const std::u16string wide = toUtf16(text);
  if (lengthBytes != nullptr) *lengthBytes = static_cast<SQLLEN>(wide.size() * 2);
  if (out == nullptr || capacityBytes < 2) return SQL_SUCCESS;
  const std::size_t units = std::min<std::size_t>(wide.size(), static_cast<std::size_t>(capacityBytes) / 2 - 1);
  std::memcpy(out, wide.data(), units * 2);
  static_cast<SQLWCHAR*>(out)[units] = 0;
  if (units < wide.size()) {
    if (h != nullptr) h->fail("01004", 0, "String data, right truncated");
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

// A null output pointer fails before anything is made. A connection needs its environment, and a
// statement needs a connected connection that passes the FakeAllocStmtState check. Failures on a
// connection are recorded on it.
SQLRETURN allocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  if (output == nullptr) return SQL_ERROR;
  switch (type) {
    case SQL_HANDLE_ENV: *output = make<Env>(envCount, "env"); return SQL_SUCCESS;
    case SQL_HANDLE_DBC: {
      if (input == nullptr) return SQL_INVALID_HANDLE;
      Dbc* d = make<Dbc>(dbcCount, "dbc");
      d->env = static_cast<Env*>(input);
      *output = d;
      return SQL_SUCCESS;
    }
    case SQL_HANDLE_STMT: {
      auto* d = static_cast<Dbc*>(input);
      if (d == nullptr) return SQL_INVALID_HANDLE;
      if (!d->connected) {
        d->fail("08003", 0, "Connection not open");
        return SQL_ERROR;
      }
      if (!d->settings.allocStmtState.empty()) {
        d->fail(d->settings.allocStmtState.c_str(), -1222, "Statement handles exhausted");
        return SQL_ERROR;
      }
      Stmt* s = make<Stmt>(stmtCount, "stmt");
      s->dbc = d;
      d->statements.push_back(s);
      {
        const std::lock_guard<std::mutex> guard(liveMutex);
        liveStatements.insert(s);
        // An address can be reused after a statement is freed. Erasing the old name keeps a later
        // invalid call on the new statement from being logged under the freed one's name.
        freedStatements.erase(s);
      }
      *output = s;
      return SQL_SUCCESS;
    }
    default: return SQL_ERROR;
  }
}

bool isLiveStatement(const void* handle, const char* function);

SQLRETURN freeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  // An environment is deleted without looking at its connections. A connection must be
  // disconnected first, and a statement must still be live, or the call is logged as INVALID.
  if (handle == nullptr) return SQL_INVALID_HANDLE;
  switch (type) {
    case SQL_HANDLE_ENV: delete static_cast<Env*>(handle); return SQL_SUCCESS;
    case SQL_HANDLE_DBC: {
      auto* d = static_cast<Dbc*>(handle);
      // As real drivers do: a connection is disconnected before it is freed.
      if (d->connected) {
        d->fail("HY010", 0, "Function sequence error: still connected");
        return SQL_ERROR;
      }
      delete d;
      return SQL_SUCCESS;
    }
    case SQL_HANDLE_STMT: {
      auto* st = static_cast<Stmt*>(handle);
      if (!isLiveStatement(st, "SQLFreeHandle")) return SQL_INVALID_HANDLE;
      {
        const std::lock_guard<std::mutex> guard(liveMutex);
        liveStatements.erase(st);
        freedStatements[st] = st->name;
      }
      // Removes the statement from its connection's list, so SQLDisconnect will not delete it a
      // second time.
      std::erase(st->dbc->statements, st);
      delete st;
      return SQL_SUCCESS;
    }
    default: return SQL_ERROR;
  }
}

// A handle that is no statement of ours (any more): the caller's fault, logged for the tests.
bool isLiveStatement(const void* handle, const char* function) {
  // Holds liveMutex for the check and the log. The line names the function and the freed
  // statement's name, or "unknown" for an address never handed out.
  const std::lock_guard<std::mutex> guard(liveMutex);
  if (liveStatements.count(handle) != 0) return true;
  const auto freed = freedStatements.find(handle);
  LogLine line("INVALID");
  line.field("function", function).field("stmt", freed != freedStatements.end() ? freed->second : "unknown");
  line.finish();
  return false;
}

SQLRETURN connectAs(Dbc* d, const std::string& dsn, const std::string& user, const std::string& password) {
  // The settings are reread from the data source on every attempt. The checks run in order:
  // FakeConnectState, then the authentication failure count, then the password. With
  // FakeAuthFailures=2, the first two attempts in the process fail with 28000 and the third can
  // succeed. A non-numeric count reads as 0 through std::atoi.
  const int attempt = ++connectAttempts;
  Settings& s = d->settings;
  s.dataSource = dsn;
  s.dbmsName = dsnValue(dsn, "FakeDbmsName", "DB2/NT64");
  s.dbmsVer = dsnValue(dsn, "FakeDbmsVer", "11.05.0800");
  s.driverName = dsnValue(dsn, "FakeDriverName", "fakedriver");
  s.driverVer = dsnValue(dsn, "FakeDriverVer", "01.00.0000");
  s.serverName = dsnValue(dsn, "FakeServerName", "fakehost");
  s.databaseName = dsnValue(dsn, "FakeDatabaseName", "FAKEDB");
  s.luw = equalsNoCase(dsnValue(dsn, "FakeLuw"), "YES");
  s.allocStmtState = dsnValue(dsn, "FakeAllocStmtState");
  const std::string state = dsnValue(dsn, "FakeConnectState");
  if (!state.empty()) {
    d->fail(state.c_str(), 4711, dsnValue(dsn, "FakeConnectMessage", "connect refused"));
    return SQL_ERROR;
  }
  const std::string expected = dsnValue(dsn, "FakePassword");
  if (attempt <= std::atoi(dsnValue(dsn, "FakeAuthFailures", "0").c_str()) ||
      (!expected.empty() && password != expected)) {
    d->fail("28000", -30082, "Authentication failed for user \"" + user + "\"");
    return SQL_ERROR;
  }
  d->connected = true;
  return SQL_SUCCESS;
}

// The text-valued information types; nullopt sends getInfo on to the numeric ones.
std::optional<std::string> infoText(const Dbc& d, SQLUSMALLINT type) {
  switch (type) {
    case SQL_DBMS_NAME: return d.settings.dbmsName;
    case SQL_DBMS_VER: return d.settings.dbmsVer;
    case SQL_DRIVER_NAME: return d.settings.driverName;
    case SQL_DRIVER_VER: return d.settings.driverVer;
    case SQL_SERVER_NAME: return d.settings.serverName;
    case SQL_DATABASE_NAME: return d.settings.databaseName;
    case SQL_DATA_SOURCE_NAME: return d.settings.dataSource;
    case SQL_IDENTIFIER_QUOTE_CHAR: return std::string("\"");
    case SQL_SEARCH_PATTERN_ESCAPE: return std::string("\\");
    default: return std::nullopt;
  }
}

// Requires a connection. Text is copied narrow or wide with capacity in bytes, and its length is
// narrowed to SQLSMALLINT. SQL_TXN_CAPABLE (SQL_TC_ALL) and SQL_MAX_COLUMN_NAME_LEN (128) are
// written as 2-byte values; every other type fails with HY096.
SQLRETURN getInfo(Dbc* d, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT capacity, SQLSMALLINT* length, bool wide) {
  if (!d->connected) {
    d->fail("08003", 0, "Connection not open");
    return SQL_ERROR;
  }
  if (const auto text = infoText(*d, type)) {
    SQLLEN full = 0;
    const SQLRETURN rc = wide ? copyWide(*text, value, capacity, &full, d) : copyText(*text, value, capacity, &full, d);
    if (length != nullptr) *length = static_cast<SQLSMALLINT>(full);
    return rc;
  }
  if (type == SQL_MAX_COLUMN_NAME_LEN || type == SQL_TXN_CAPABLE) {
    const SQLUSMALLINT number = type == SQL_TXN_CAPABLE ? SQL_TC_ALL : 128;
    if (value != nullptr) std::memcpy(value, &number, sizeof number);
    if (length != nullptr) *length = sizeof number;
    return SQL_SUCCESS;
  }
  d->fail("HY096", 0, "Information type out of range");
  return SQL_ERROR;
}

// Only record 1 exists. Statement handles must be live; other handle types are read as Handle
// without a check, and type 0 from SQLError skips the statement check. The record is left in place
// for the caller to clear or keep.
[[maybe_unused]] SQLRETURN diagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, std::string* state,
                                   SQLINTEGER* native, std::string* message) {
  if (handle == nullptr) return SQL_INVALID_HANDLE;
  if (type == SQL_HANDLE_STMT && !isLiveStatement(handle, "SQLGetDiagRec")) return SQL_INVALID_HANDLE;
  const auto* h = static_cast<const Handle*>(handle);
  if (record != 1 || !h->diagnostic) return SQL_NO_DATA;
  *state = h->diagnostic->sqlState;
  if (native != nullptr) *native = h->diagnostic->native;
  *message = h->diagnostic->message;
  return SQL_SUCCESS;
}

// The data-at-execution parameters of row `row` that have no data yet.
std::vector<std::size_t> missingData(const Stmt& s, SQLULEN row) {
  // Collects the positions whose indicator for this row asks for data at execution and that have
  // nothing in collected yet. Parameters without an indicator never count.
  std::vector<std::size_t> missing;
  for (std::size_t k = 0; k < s.parameters.size(); ++k) {
    const SQLLEN* indicator = parameterIndicator(s, s.parameters[k], row);
    if (indicator != nullptr && isDataAtExec(readIndicator(indicator)) && s.collected.count(k) == 0)
      missing.push_back(k);
  }
  return missing;
}

// Runs the rows of an execution from s->pendingRow on; stops with SQL_NEED_DATA at a row whose
// data at execution has not come yet.
SQLRETURN runRows(Stmt* s, const std::string& sql) {
  // Resumes at pendingRow, so SQLParamData can continue where SQL_NEED_DATA stopped. collected is
  // cleared after each row so the next row's data starts empty. For example, with three rows where
  // row 1 needs data, row 0 is logged, processed becomes 1, and the call returns SQL_NEED_DATA
  // with pendingRow 1.
  for (; s->pendingRow < s->paramsetSize; ++s->pendingRow) {
    s->pendingParameters = missingData(*s, s->pendingRow);
    if (!s->pendingParameters.empty()) {
      s->pendingSql = sql;
      return SQL_NEED_DATA;
    }
    logParameters(*s, s->pendingRow);
    s->collected.clear();
    if (s->paramStatus != nullptr) s->paramStatus[s->pendingRow] = SQL_PARAM_SUCCESS;
    if (s->paramsProcessed != nullptr) *s->paramsProcessed = s->pendingRow + 1;
  }
  s->pendingSql.reset();
  // The answer depends on the text alone, once all rows are done.
  s->result = cannedResult(sql);
  const bool changes = containsNoCase(sql, "INSERT") || containsNoCase(sql, "UPDATE") || containsNoCase(sql, "DELETE");
  // A text containing INSERT, UPDATE or DELETE anywhere reports one changed row per parameter row,
  // so three rows give 3. Any other text without a canned result reports 0.
  s->rowCount = s->result ? -1 : changes ? static_cast<SQLLEN>(s->paramsetSize) : 0;
  return SQL_SUCCESS;
}

SQLRETURN execute(Stmt* s, const std::string& sql) {
  // The cursor and any unfinished data at execution are cleared before the failure checks, so a
  // failed execution leaves no result from the one before.
  s->result.reset();
  s->row = -1;
  s->getDataColumn = 0;
  s->pendingRow = 0;
  s->collected.clear();
  s->putTarget.reset();
  // Set by a canned 08S01 failure; every later execution on this connection fails until
  // SQLDisconnect clears it.
  if (s->dbc->dead) {
    s->fail("08S01", -30081, "A communication error has been detected");
    return SQL_ERROR;
  }
  for (const CannedFailure& f : kCannedFailures) {
    if (!containsNoCase(sql, f.part)) continue;
    s->fail(f.sqlState, f.native, f.message);
    if (std::string_view(f.sqlState) == "08S01") s->dbc->dead = true;
    return SQL_ERROR;
  }
  return runRows(s, sql);
}

// SQLParamData: the next parameter that needs data, or the rest of the execution.
SQLRETURN paramData(Stmt* s, SQLPOINTER* token) {
  // Only valid while runRows has left an execution waiting for data.
  if (!s->pendingSql) {
    s->fail("HY010", 0, "Function sequence error");
    return SQL_ERROR;
  }
  if (s->putTarget) {
    // The parameter SQLPutData was filling is complete (an empty value when no piece came).
    s->collected[*s->putTarget] = s->pieces;
    s->putTarget.reset();
  }
  s->pendingParameters = missingData(*s, s->pendingRow);
  if (!s->pendingParameters.empty()) {
    const std::size_t k = s->pendingParameters.front();
    s->putTarget = k;
    s->pieces = std::string();
    // The token is the parameter's value address for the current row, the same address
    // parameterValue gives.
    if (token != nullptr) *token = const_cast<void*>(parameterValue(*s, s->parameters[k], s->pendingRow));
    return SQL_NEED_DATA;
  }
  // The row is complete: it is logged and cleared, and the next rows run with the saved text.
  logParameters(*s, s->pendingRow);
  s->collected.clear();
  ++s->pendingRow;
  const std::string sql = *s->pendingSql;
  const SQLRETURN rc = runRows(s, sql);
  // runRows has already set the new row's missing parameters, and putTarget is empty, so the
  // recursive call goes straight to choosing that row's first parameter and returns its token.
  if (rc == SQL_NEED_DATA) return paramData(s, token);
  return rc;
}

// Valid only after SQLParamData has named a parameter. Pieces are appended, so "ab" then "cd" give
// "abcd". SQL_NULL_DATA makes the value NULL, and a piece after it starts again from empty.
// Negative lengths other than SQL_NTS append nothing.
SQLRETURN putData(Stmt* s, SQLPOINTER data, SQLLEN length) {
  if (!s->putTarget) {
    s->fail("HY010", 0, "Function sequence error");
    return SQL_ERROR;
  }
  if (length == SQL_NULL_DATA) {
    s->pieces.reset();
    return SQL_SUCCESS;
  }
  std::size_t n = 0;
  if (length >= 0)
    n = static_cast<std::size_t>(length);
  else if (length == SQL_NTS && data != nullptr)
    n = std::strlen(static_cast<const char*>(data));
  if (!s->pieces) s->pieces = std::string();
  s->pieces->append(static_cast<const char*>(data), n);
  return SQL_SUCCESS;
}

SQLRETURN getData(Stmt* s, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER value, SQLLEN capacity,
                  SQLLEN* indicator);

// Stepping past the last row leaves row equal to the row count. From then on every fetch returns
// SQL_NO_DATA and getData fails with 07009.
SQLRETURN fetch(Stmt* s) {
  if (!s->result) {
    s->fail("24000", 0, "Invalid cursor state");
    return SQL_ERROR;
  }
  if (s->row + 1 >= static_cast<long>(s->result->rows.size())) {
    s->row = static_cast<long>(s->result->rows.size());
    return SQL_NO_DATA;
  }
  ++s->row;
  // Bound columns are filled whole, as SQLGetData would give them in one piece.
  SQLRETURN rc = SQL_SUCCESS;
  // The row binding offset is added to each bound column's value and indicator addresses; there is
  // no per-row stride, since one row is fetched at a time.
  const SQLLEN offset = s->rowBindOffset != nullptr ? *s->rowBindOffset : 0;
  for (const BoundColumn& b : s->boundColumns) {
    // Resetting the column makes getData start each bound column at its first byte.
    s->getDataColumn = 0;
    char* value = static_cast<char*>(b.value) + offset;
    SQLLEN written = 0;
    const SQLRETURN one =
        getData(s, b.number, b.cType, value, b.bufferLength, b.indicator != nullptr ? &written : nullptr);
    // Copied with memcpy because an indicator in a row-wise structure need not be aligned.
    if (b.indicator != nullptr) std::memcpy(reinterpret_cast<char*>(b.indicator) + offset, &written, sizeof written);
    if (one == SQL_ERROR) return SQL_ERROR;
    if (one == SQL_SUCCESS_WITH_INFO) rc = one;
  }
  // The first SQLGetData after a fetch starts from the beginning of its column.
  s->getDataColumn = 0;
  s->getDataOffset = 0;
  return rc;
}

SQLRETURN getData(Stmt* s, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER value, SQLLEN capacity,
                  SQLLEN* indicator) {
  // Fails with 07009 when there is no result, when the cursor is not on a row, or when the column
  // number is 0 or beyond the last column.
  if (!s->result || s->row < 0 || s->row >= static_cast<long>(s->result->rows.size()) || column == 0 ||
      column > s->result->columns.size()) {
    s->fail("07009", 0, "Invalid descriptor index");
    return SQL_ERROR;
  }
  const auto& cell = s->result->rows[static_cast<std::size_t>(s->row)][column - 1];
  if (!cell) {
    if (indicator == nullptr) {
      s->fail("22002", 0, "Indicator variable required but not supplied");
      return SQL_ERROR;
    }
    *indicator = SQL_NULL_DATA;
    return SQL_SUCCESS;
  }
  if (cType == SQL_C_WCHAR && !kTakesWideData) {
    s->fail("HY003", 0, "Program type out of range");
    return SQL_ERROR;
  }
  // Integer C types are parsed from the cell text with strtol and always come whole; their
  // indicator is 4 or 2.
  if (cType == SQL_C_SLONG || cType == SQL_C_LONG || cType == SQL_C_SSHORT || cType == SQL_C_SHORT) {
    const long n = std::strtol(cell->c_str(), nullptr, 10);
    if (cType == SQL_C_SSHORT || cType == SQL_C_SHORT)
      *static_cast<SQLSMALLINT*>(value) = static_cast<SQLSMALLINT>(n);
    else
      *static_cast<SQLINTEGER*>(value) = static_cast<SQLINTEGER>(n);
    if (indicator != nullptr) *indicator = cType == SQL_C_SLONG || cType == SQL_C_LONG ? 4 : 2;
    return SQL_SUCCESS;
  }
  // Asking for another column restarts at its first byte.
  if (s->getDataColumn != column) {
    s->getDataColumn = column;
    s->getDataOffset = 0;
  }
  if (s->getDataOffset > 0 && s->getDataOffset >= cell->size()) return SQL_NO_DATA;
  const std::string rest = cell->substr(s->getDataOffset);
  SQLLEN full = 0;
  const SQLRETURN rc =
      cType == SQL_C_WCHAR ? copyWide(rest, value, capacity, &full, s) : copyText(rest, value, capacity, &full, s);
  if (indicator != nullptr) *indicator = full;
  // After a truncated piece the offset moves on by capacity-1 bytes of the stored text. For
  // example, "abcdefgh" with capacity 4 gives "abc" (indicator 8), "def" (5), "gh" (2,
  // SQL_SUCCESS), and then SQL_NO_DATA.
  s->getDataOffset = rc == SQL_SUCCESS ? cell->size() : s->getDataOffset + (capacity > 0 ? capacity - 1 : 0);
  return rc;
}

template <typename F>
SQLRETURN withStmt(SQLHSTMT handle, F&& f) {
  // A null handle is refused without a log line. Any other unknown handle is logged as INVALID
  // with "statement call" as the function name.
  if (handle == nullptr) return SQL_INVALID_HANDLE;
  if (!isLiveStatement(handle, "statement call")) return SQL_INVALID_HANDLE;
  auto* s = static_cast<Stmt*>(handle);
  // Clearing here means a record describes only the latest statement call. SQLGetDiagRec does not
  // go through here, so reading the record keeps it.
  s->diagnostic.reset();
  return f(s);
}

template <typename F>
SQLRETURN withDbc(SQLHDBC handle, F&& f) {
  // Connections get no liveness check, only a null check, and their record is cleared the same
  // way.
  if (handle == nullptr) return SQL_INVALID_HANDLE;
  auto* d = static_cast<Dbc*>(handle);
  d->diagnostic.reset();
  return f(d);
}

// DSN, UID and PWD come from the connection string. A missing DSN makes every setting its default
// and bypasses the data-source keys.
SQLRETURN driverConnect(const char* function, SQLHDBC handle, const std::string& in, SQLUSMALLINT completion) {
  return withDbc(handle, [&](Dbc* d) {
    LogLine line(function);
    line.field("dbc", d->name).text("in", in).number("completion", completion);
    return line.done(connectAs(d, connectionStringValue(in, "DSN"), connectionStringValue(in, "UID"),
                               connectionStringValue(in, "PWD")));
  });
}

SQLRETURN endTran(const char* function, SQLHENV env, SQLHDBC dbc, SQLSMALLINT completion) {
  LogLine line(function);
  line.field("env", nameOf(env)).field("dbc", nameOf(dbc)).number("completion", completion);
  // With no connection, an environment-level call succeeds unless the environment is null too.
  // Neither path changes any state.
  if (dbc == nullptr) return line.done(env == nullptr ? SQL_INVALID_HANDLE : SQL_SUCCESS);
  return line.done(withDbc(dbc, [](Dbc* d) {
    if (d->connected) return SQL_SUCCESS;
    d->fail("08003", 0, "Connection not open");
    return SQL_ERROR;
  }));
}

SQLRETURN setConnectAttr(const char* function, SQLHDBC handle, SQLINTEGER attribute, SQLULEN value) {
  return withDbc(handle, [&](Dbc* d) {
    LogLine line(function);
    line.field("dbc", d->name).number("attr", attribute).number("value", static_cast<long long>(value));
    // Only autocommit is kept; other attributes are logged and accepted.
    if (attribute == SQL_ATTR_AUTOCOMMIT) d->autocommit = value;
    return line.done(SQL_SUCCESS);
  });
}

SQLRETURN tables(SQLHSTMT handle, const char* function, const std::string& catalog, const std::string& schema,
                 const std::string& table, const std::string& types, bool typesNull) {
  return withStmt(handle, [&](Stmt* s) {
    LogLine line(function);
    line.field("stmt", s->name).text("catalog", catalog).text("schema", schema).text("table", table);
    // Tells a null types argument ("null") from an empty one ("").
    line.field("types", typesNull ? std::string("null") : quoted(types));
    // The new result replaces any earlier one and the cursor goes before its first row; rowCount
    // is left as it was.
    s->result = tablesResult(*s->dbc, schema, table);
    s->row = -1;
    return line.done(SQL_SUCCESS);
  });
}

SQLRETURN columns(SQLHSTMT handle, const char* function, const std::string& catalog, const std::string& schema,
                  const std::string& table, const std::string& column) {
  return withStmt(handle, [&](Stmt* s) {
    LogLine line(function);
    line.field("stmt", s->name)
        .text("catalog", catalog)
        .text("schema", schema)
        .text("table", table)
        .text("column", column);
    s->result = columnsResult(schema, table);
    s->row = -1;
    return line.done(SQL_SUCCESS);
  });
}

// The other catalog calls: their result columns, and the rows each answers for a table.
enum class Catalog { PrimaryKeys, Statistics, SpecialColumns, ColumnPrivileges };
struct CatalogShape {
  Catalog kind;
  std::vector<const char*> columns;
};
const CatalogShape kCatalogShapes[] = {
    {Catalog::PrimaryKeys, {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "KEY_SEQ", "PK_NAME"}},
    {Catalog::Statistics,
     {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "NON_UNIQUE", "INDEX_QUALIFIER", "INDEX_NAME", "TYPE",
      "ORDINAL_POSITION", "COLUMN_NAME", "ASC_OR_DESC", "CARDINALITY", "PAGES", "FILTER_CONDITION"}},
    {Catalog::SpecialColumns,
     {"SCOPE", "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME", "COLUMN_SIZE", "BUFFER_LENGTH", "DECIMAL_DIGITS",
      "PSEUDO_COLUMN"}},
    {Catalog::ColumnPrivileges,
     {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "GRANTOR", "GRANTEE", "PRIVILEGE", "IS_GRANTABLE"}},
};

// The columns come from the shape table. Only SQLPrimaryKeys gets a row: column ID with KEY_SEQ 1
// and the key name "PK_" plus the table, so ORDERS gives PK_ORDERS. The other calls answer with
// empty results.
SQLRETURN catalog(SQLHSTMT handle, const char* function, Catalog kind, const std::string& catalogName,
                  const std::string& schema, const std::string& table) {
  return withStmt(handle, [&](Stmt* s) {
    LogLine line(function);
    line.field("stmt", s->name).text("catalog", catalogName).text("schema", schema).text("table", table);
    Result r;
    for (const CatalogShape& shape : kCatalogShapes)
      if (shape.kind == kind)
        for (const char* name : shape.columns) r.columns.push_back({name});
    if (kind == Catalog::PrimaryKeys)
      r.rows.push_back({std::nullopt, schema, table, std::string("ID"), std::string("1"), "PK_" + table});
    s->result = std::move(r);
    s->row = -1;
    return line.done(SQL_SUCCESS);
  });
}

// SQLColAttribute's answers from the result's column descriptions.
SQLRETURN colAttribute(Stmt* s, SQLUSMALLINT column, SQLUSMALLINT field, std::string* textValue, SQLLEN* number) {
  // Text fields fill textValue and numeric ones fill number. The type name is INTEGER only for
  // SQL_INTEGER columns and VARCHAR for every other type. Fields not listed succeed with 0.
  if (!s->result || column == 0 || column > s->result->columns.size()) {
    s->fail("07009", 0, "Invalid descriptor index");
    return SQL_ERROR;
  }
  const Column& c = s->result->columns[column - 1];
  switch (field) {
    case SQL_DESC_NAME:
    case SQL_COLUMN_NAME:
    case SQL_DESC_LABEL:
    case SQL_DESC_BASE_COLUMN_NAME: *textValue = c.name; break;
    case SQL_DESC_TYPE_NAME: *textValue = c.sqlType == SQL_INTEGER ? "INTEGER" : "VARCHAR"; break;
    case SQL_DESC_TYPE:
    case SQL_DESC_CONCISE_TYPE:
      if (number != nullptr) *number = c.sqlType;
      break;
    case SQL_DESC_COUNT:
    case SQL_COLUMN_COUNT:
      if (number != nullptr) *number = static_cast<SQLLEN>(s->result->columns.size());
      break;
    // A byte a character, as a driver of a single-byte code page counts them.
    case SQL_DESC_LENGTH:
    case SQL_DESC_OCTET_LENGTH:
      if (number != nullptr) *number = static_cast<SQLLEN>(c.size);
      break;
    default:
      if (number != nullptr) *number = 0;
      break;
  }
  return SQL_SUCCESS;
}

// Name, type and size come from the column; digits are always 0 and nullability is always
// SQL_NULLABLE.
SQLRETURN describeCol(Stmt* s, SQLUSMALLINT column, std::string* name, SQLSMALLINT* type, SQLULEN* size,
                      SQLSMALLINT* digits, SQLSMALLINT* nullable) {
  if (!s->result || column == 0 || column > s->result->columns.size()) {
    s->fail("07009", 0, "Invalid descriptor index");
    return SQL_ERROR;
  }
  const Column& c = s->result->columns[column - 1];
  *name = c.name;
  if (type != nullptr) *type = c.sqlType;
  if (size != nullptr) *size = c.size;
  if (digits != nullptr) *digits = 0;
  if (nullable != nullptr) *nullable = SQL_NULLABLE;
  return SQL_SUCCESS;
}

}  // namespace

// ==== Entry points ================================================================================

#if FAKE_ODBC3
FAKE_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  LogLine line("SQLAllocHandle");
  line.number("type", type).field("input", nameOf(input));
  const SQLRETURN rc = allocHandle(type, input, output);
  // The new handle's name is logged only when allocation succeeded.
  if (SQL_SUCCEEDED(rc)) line.field("output", nameOf(*output));
  return line.done(rc);
}

FAKE_EXPORT SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  LogLine line("SQLFreeHandle");
  line.number("type", type).field("handle", nameOf(handle));
  return line.done(freeHandle(type, handle));
}

FAKE_EXPORT SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion) {
  // An environment handle goes in as the environment with no connection; any other type passes the
  // handle as the connection.
  if (type == SQL_HANDLE_ENV) return endTran("SQLEndTran", handle, nullptr, completion);
  return endTran("SQLEndTran", nullptr, handle, completion);
}
#endif

#if FAKE_ODBC2
// The ODBC 2 allocation and free calls map onto allocHandle and freeHandle under their own log
// names.
FAKE_EXPORT SQLRETURN SQL_API SQLAllocEnv(SQLHENV* output) {
  LogLine line("SQLAllocEnv");
  const SQLRETURN rc = allocHandle(SQL_HANDLE_ENV, nullptr, output);
  if (SQL_SUCCEEDED(rc)) line.field("output", nameOf(*output));
  return line.done(rc);
}

FAKE_EXPORT SQLRETURN SQL_API SQLAllocConnect(SQLHENV env, SQLHDBC* output) {
  LogLine line("SQLAllocConnect");
  line.field("env", nameOf(env));
  const SQLRETURN rc = allocHandle(SQL_HANDLE_DBC, env, output);
  if (SQL_SUCCEEDED(rc)) line.field("output", nameOf(*output));
  return line.done(rc);
}

FAKE_EXPORT SQLRETURN SQL_API SQLAllocStmt(SQLHDBC dbc, SQLHSTMT* output) {
  LogLine line("SQLAllocStmt");
  line.field("dbc", nameOf(dbc));
  const SQLRETURN rc = allocHandle(SQL_HANDLE_STMT, dbc, output);
  if (SQL_SUCCEEDED(rc)) line.field("output", nameOf(*output));
  return line.done(rc);
}

FAKE_EXPORT SQLRETURN SQL_API SQLFreeEnv(SQLHENV env) {
  LogLine line("SQLFreeEnv");
  line.field("env", nameOf(env));
  return line.done(freeHandle(SQL_HANDLE_ENV, env));
}

FAKE_EXPORT SQLRETURN SQL_API SQLFreeConnect(SQLHDBC dbc) {
  LogLine line("SQLFreeConnect");
  line.field("dbc", nameOf(dbc));
  return line.done(freeHandle(SQL_HANDLE_DBC, dbc));
}

FAKE_EXPORT SQLRETURN SQL_API SQLTransact(SQLHENV env, SQLHDBC dbc, SQLUSMALLINT completion) {
  return endTran("SQLTransact", env, dbc, static_cast<SQLSMALLINT>(completion));
}

FAKE_EXPORT SQLRETURN SQL_API SQLError(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLCHAR* state, SQLINTEGER* native,
                                       SQLCHAR* message, SQLSMALLINT capacity, SQLSMALLINT* length) {
  // Reads from the most specific handle given: statement, then connection, then environment.
  SQLHANDLE handle = stmt != nullptr ? stmt : dbc != nullptr ? dbc : env;
  LogLine line("SQLError");
  line.field("handle", nameOf(handle));
  std::string s, m;
  SQLRETURN rc = diagRec(0, handle, 1, &s, native, &m);
  if (rc == SQL_SUCCESS) {
    // Copies five characters and the terminator.
    if (state != nullptr) std::memcpy(state, s.c_str(), 6);
    SQLLEN full = 0;
    rc = copyText(m, message, capacity, &full, nullptr);
    if (length != nullptr) *length = static_cast<SQLSMALLINT>(full);
    // The record is cleared after it is read, so the next SQLError on the same handle returns
    // SQL_NO_DATA and a loop that reads until no data ends.
    static_cast<Handle*>(handle)->diagnostic.reset();
  }
  return line.done(rc);
}

FAKE_EXPORT SQLRETURN SQL_API SQLSetConnectOption(SQLHDBC dbc, SQLUSMALLINT option, SQLULEN value) {
  return setConnectAttr("SQLSetConnectOption", dbc, option, value);
}
#endif

#if FAKE_CONNECT && FAKE_ANSI
FAKE_EXPORT SQLRETURN SQL_API SQLConnect(SQLHDBC dbc, SQLCHAR* server, SQLSMALLINT serverLength, SQLCHAR* user,
                                         SQLSMALLINT userLength, SQLCHAR* password, SQLSMALLINT passwordLength) {
  return withDbc(dbc, [&](Dbc* d) {
    LogLine line("SQLConnect");
    // Lengths follow narrow: SQL_NTS reads to the NUL, and any other length stops at the first NUL
    // within it.
    const std::string dsn = narrow(server, serverLength), uid = narrow(user, userLength);
    line.field("dbc", d->name).text("server", dsn).text("user", uid);
    return line.done(connectAs(d, dsn, uid, narrow(password, passwordLength)));
  });
}
#endif

#if FAKE_CONNECT && FAKE_WIDE
FAKE_EXPORT SQLRETURN SQL_API SQLConnectW(SQLHDBC dbc, SQLWCHAR* server, SQLSMALLINT serverLength, SQLWCHAR* user,
                                          SQLSMALLINT userLength, SQLWCHAR* password, SQLSMALLINT passwordLength) {
  return withDbc(dbc, [&](Dbc* d) {
    LogLine line("SQLConnectW");
    // Lengths here count UTF-16 units, not bytes.
    const std::string dsn = toUtf8(server, serverLength), uid = toUtf8(user, userLength);
    line.field("dbc", d->name).text("server", dsn).text("user", uid);
    return line.done(connectAs(d, dsn, uid, toUtf8(password, passwordLength)));
  });
}
#endif

#if FAKE_ANSI
FAKE_EXPORT SQLRETURN SQL_API SQLDriverConnect(SQLHDBC dbc, SQLHWND, SQLCHAR* in, SQLSMALLINT inLength, SQLCHAR* out,
                                               SQLSMALLINT capacity, SQLSMALLINT* outLength, SQLUSMALLINT completion) {
  const std::string text = narrow(in, inLength);
  // The completed connection string handed back is the input as given, and it is copied only on
  // success; on failure outLength reports 0.
  const SQLRETURN rc = driverConnect("SQLDriverConnect", dbc, text, completion);
  SQLLEN full = 0;
  if (SQL_SUCCEEDED(rc)) (void)copyText(text, out, capacity, &full, nullptr);
  if (outLength != nullptr) *outLength = static_cast<SQLSMALLINT>(full);
  return rc;
}

FAKE_EXPORT SQLRETURN SQL_API SQLGetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT capacity,
                                         SQLSMALLINT* length) {
  return withDbc(dbc, [&](Dbc* d) {
    LogLine line("SQLGetInfo");
    line.field("dbc", d->name).number("type", type).number("capacity", capacity);
    return line.done(getInfo(d, type, value, capacity, length, false));
  });
}

#if !FAKE_NO_DIAGNOSTICS
// Unlike SQLError, this leaves the record in place, so it can be read again.
FAKE_EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                                            SQLINTEGER* native, SQLCHAR* message, SQLSMALLINT capacity,
                                            SQLSMALLINT* length) {
  LogLine line("SQLGetDiagRec");
  line.number("type", type).field("handle", nameOf(handle)).number("record", record);
  std::string s, m;
  SQLRETURN rc = diagRec(type, handle, record, &s, native, &m);
  if (rc == SQL_SUCCESS) {
    if (state != nullptr) std::memcpy(state, s.c_str(), 6);
    SQLLEN full = 0;
    rc = copyText(m, message, capacity, &full, nullptr);
    if (length != nullptr) *length = static_cast<SQLSMALLINT>(full);
  }
  return line.done(rc);
}
#endif

FAKE_EXPORT SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  // Integer attributes arrive in the pointer argument itself, so its value is the attribute's
  // value.
  return setConnectAttr("SQLSetConnectAttr", dbc, attribute, reinterpret_cast<SQLULEN>(value));
}

FAKE_EXPORT SQLRETURN SQL_API SQLExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
  return withStmt(stmt, [&](Stmt* s) {
    const std::string sql = narrow(text, length);
    LogLine line("SQLExecDirect");
    // The line is started before execution and written with the result code when execute returns.
    line.field("stmt", s->name).text("sql", sql);
    return line.done(execute(s, sql));
  });
}

FAKE_EXPORT SQLRETURN SQL_API SQLPrepare(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
  return withStmt(stmt, [&](Stmt* s) {
    // Only stored: SQLExecute runs it, SQLNumParams and SQLDescribeParam count its '?' characters,
    // and nothing is checked here.
    s->prepared = narrow(text, length);
    LogLine line("SQLPrepare");
    line.field("stmt", s->name).text("sql", s->prepared);
    return line.done(SQL_SUCCESS);
  });
}

FAKE_EXPORT SQLRETURN SQL_API SQLTables(SQLHSTMT stmt, SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                                        SQLSMALLINT schemaLength, SQLCHAR* table, SQLSMALLINT tableLength,
                                        SQLCHAR* types, SQLSMALLINT typesLength) {
  return tables(stmt, "SQLTables", narrow(catalog, catalogLength), narrow(schema, schemaLength),
                narrow(table, tableLength), narrow(types, typesLength), types == nullptr);
}

FAKE_EXPORT SQLRETURN SQL_API SQLColumns(SQLHSTMT stmt, SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                                         SQLSMALLINT schemaLength, SQLCHAR* table, SQLSMALLINT tableLength,
                                         SQLCHAR* column, SQLSMALLINT columnLength) {
  return columns(stmt, "SQLColumns", narrow(catalog, catalogLength), narrow(schema, schemaLength),
                 narrow(table, tableLength), narrow(column, columnLength));
}

FAKE_EXPORT SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT stmt, SQLCHAR* catalogName, SQLSMALLINT catalogLength,
                                             SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* table,
                                             SQLSMALLINT tableLength) {
  return catalog(stmt, "SQLPrimaryKeys", Catalog::PrimaryKeys, narrow(catalogName, catalogLength),
                 narrow(schema, schemaLength), narrow(table, tableLength));
}

FAKE_EXPORT SQLRETURN SQL_API SQLStatistics(SQLHSTMT stmt, SQLCHAR* catalogName, SQLSMALLINT catalogLength,
                                            SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* table,
                                            SQLSMALLINT tableLength, SQLUSMALLINT, SQLUSMALLINT) {
  return catalog(stmt, "SQLStatistics", Catalog::Statistics, narrow(catalogName, catalogLength),
                 narrow(schema, schemaLength), narrow(table, tableLength));
}

FAKE_EXPORT SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT stmt, SQLUSMALLINT, SQLCHAR* catalogName,
                                                SQLSMALLINT catalogLength, SQLCHAR* schema, SQLSMALLINT schemaLength,
                                                SQLCHAR* table, SQLSMALLINT tableLength, SQLUSMALLINT, SQLUSMALLINT) {
  return catalog(stmt, "SQLSpecialColumns", Catalog::SpecialColumns, narrow(catalogName, catalogLength),
                 narrow(schema, schemaLength), narrow(table, tableLength));
}

FAKE_EXPORT SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT stmt, SQLCHAR* catalogName, SQLSMALLINT catalogLength,
                                                  SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* table,
                                                  SQLSMALLINT tableLength, SQLCHAR*, SQLSMALLINT) {
  return catalog(stmt, "SQLColumnPrivileges", Catalog::ColumnPrivileges, narrow(catalogName, catalogLength),
                 narrow(schema, schemaLength), narrow(table, tableLength));
}

FAKE_EXPORT SQLRETURN SQL_API SQLColAttribute(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field,
                                              SQLPOINTER textValue, SQLSMALLINT capacity, SQLSMALLINT* length,
                                              SQLLEN* number) {
  return withStmt(stmt, [&](Stmt* s) {
    std::string value;
    SQLRETURN rc = colAttribute(s, column, field, &value, number);
    // The length is written only when a text buffer is given.
    if (rc == SQL_SUCCESS && textValue != nullptr) {
      SQLLEN full = 0;
      rc = copyText(value, textValue, capacity, &full, s);
      if (length != nullptr) *length = static_cast<SQLSMALLINT>(full);
    }
    return rc;
  });
}

FAKE_EXPORT SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT capacity,
                                             SQLSMALLINT* nameLength, SQLSMALLINT* type, SQLULEN* size,
                                             SQLSMALLINT* digits, SQLSMALLINT* nullable) {
  return withStmt(stmt, [&](Stmt* s) {
    std::string text;
    SQLRETURN rc = describeCol(s, column, &text, type, size, digits, nullable);
    if (rc == SQL_SUCCESS) {
      SQLLEN full = 0;
      rc = copyText(text, name, capacity, &full, s);
      if (nameLength != nullptr) *nameLength = static_cast<SQLSMALLINT>(full);
    }
    return rc;
  });
}
#endif

#if FAKE_WIDE
FAKE_EXPORT SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC dbc, SQLHWND, SQLWCHAR* in, SQLSMALLINT inLength, SQLWCHAR* out,
                                                SQLSMALLINT capacity, SQLSMALLINT* outLength, SQLUSMALLINT completion) {
  const std::string text = toUtf8(in, inLength);
  const SQLRETURN rc = driverConnect("SQLDriverConnectW", dbc, text, completion);
  SQLLEN bytes = 0;
  // capacity counts characters, so it is doubled into bytes, and the byte count is halved back
  // into characters.
  if (SQL_SUCCEEDED(rc)) (void)copyWide(text, out, static_cast<SQLLEN>(capacity) * 2, &bytes, nullptr);
  if (outLength != nullptr) *outLength = static_cast<SQLSMALLINT>(bytes / 2);
  return rc;
}

FAKE_EXPORT SQLRETURN SQL_API SQLGetInfoW(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT capacity,
                                          SQLSMALLINT* length) {
  return withDbc(dbc, [&](Dbc* d) {
    LogLine line("SQLGetInfoW");
    line.field("dbc", d->name).number("type", type).number("capacity", capacity);
    return line.done(getInfo(d, type, value, capacity, length, true));
  });
}

FAKE_EXPORT SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR* state,
                                             SQLINTEGER* native, SQLWCHAR* message, SQLSMALLINT capacity,
                                             SQLSMALLINT* length) {
  LogLine line("SQLGetDiagRecW");
  line.number("type", type).field("handle", nameOf(handle)).number("record", record);
  std::string s, m;
  SQLRETURN rc = diagRec(type, handle, record, &s, native, &m);
  if (rc == SQL_SUCCESS) {
    // Twelve bytes hold five UTF-16 characters and the terminator.
    if (state != nullptr) (void)copyWide(s, state, 12, nullptr, nullptr);
    SQLLEN bytes = 0;
    rc = copyWide(m, message, static_cast<SQLLEN>(capacity) * 2, &bytes, nullptr);
    if (length != nullptr) *length = static_cast<SQLSMALLINT>(bytes / 2);
  }
  return line.done(rc);
}

FAKE_EXPORT SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  return setConnectAttr("SQLSetConnectAttrW", dbc, attribute, reinterpret_cast<SQLULEN>(value));
}

FAKE_EXPORT SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length) {
  return withStmt(stmt, [&](Stmt* s) {
    const std::string sql = toUtf8(text, length);
    LogLine line("SQLExecDirectW");
    line.field("stmt", s->name).text("sql", sql);
    return line.done(execute(s, sql));
  });
}

FAKE_EXPORT SQLRETURN SQL_API SQLPrepareW(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length) {
  return withStmt(stmt, [&](Stmt* s) {
    s->prepared = toUtf8(text, length);
    LogLine line("SQLPrepareW");
    line.field("stmt", s->name).text("sql", s->prepared);
    return line.done(SQL_SUCCESS);
  });
}

FAKE_EXPORT SQLRETURN SQL_API SQLTablesW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                         SQLSMALLINT schemaLength, SQLWCHAR* table, SQLSMALLINT tableLength,
                                         SQLWCHAR* types, SQLSMALLINT typesLength) {
  return tables(stmt, "SQLTablesW", toUtf8(catalog, catalogLength), toUtf8(schema, schemaLength),
                toUtf8(table, tableLength), toUtf8(types, typesLength), types == nullptr);
}

FAKE_EXPORT SQLRETURN SQL_API SQLColumnsW(SQLHSTMT stmt, SQLWCHAR* catalog, SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                          SQLSMALLINT schemaLength, SQLWCHAR* table, SQLSMALLINT tableLength,
                                          SQLWCHAR* column, SQLSMALLINT columnLength) {
  return columns(stmt, "SQLColumnsW", toUtf8(catalog, catalogLength), toUtf8(schema, schemaLength),
                 toUtf8(table, tableLength), toUtf8(column, columnLength));
}

FAKE_EXPORT SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT stmt, SQLWCHAR* catalogName, SQLSMALLINT catalogLength,
                                              SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                              SQLSMALLINT tableLength) {
  return catalog(stmt, "SQLPrimaryKeysW", Catalog::PrimaryKeys, toUtf8(catalogName, catalogLength),
                 toUtf8(schema, schemaLength), toUtf8(table, tableLength));
}

FAKE_EXPORT SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT stmt, SQLWCHAR* catalogName, SQLSMALLINT catalogLength,
                                             SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                             SQLSMALLINT tableLength, SQLUSMALLINT, SQLUSMALLINT) {
  return catalog(stmt, "SQLStatisticsW", Catalog::Statistics, toUtf8(catalogName, catalogLength),
                 toUtf8(schema, schemaLength), toUtf8(table, tableLength));
}

FAKE_EXPORT SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field,
                                               SQLPOINTER textValue, SQLSMALLINT capacity, SQLSMALLINT* length,
                                               SQLLEN* number) {
  return withStmt(stmt, [&](Stmt* s) {
    std::string value;
    SQLRETURN rc = colAttribute(s, column, field, &value, number);
    if (rc == SQL_SUCCESS && textValue != nullptr) {
      SQLLEN bytes = 0;
      // Capacity is passed on as bytes and the length is reported in bytes. When no buffer is
      // given, the length is still computed from the text's UTF-16 size.
      rc = copyWide(value, textValue, capacity, &bytes, s);
      if (length != nullptr) *length = static_cast<SQLSMALLINT>(bytes);
    } else if (rc == SQL_SUCCESS && length != nullptr) {
      *length = static_cast<SQLSMALLINT>(toUtf16(value).size() * 2);
    }
    return rc;
  });
}

FAKE_EXPORT SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT stmt, SQLUSMALLINT column, SQLWCHAR* name, SQLSMALLINT capacity,
                                              SQLSMALLINT* nameLength, SQLSMALLINT* type, SQLULEN* size,
                                              SQLSMALLINT* digits, SQLSMALLINT* nullable) {
  return withStmt(stmt, [&](Stmt* s) {
    std::string text;
    SQLRETURN rc = describeCol(s, column, &text, type, size, digits, nullable);
    if (rc == SQL_SUCCESS) {
      SQLLEN bytes = 0;
      // Capacity counts characters, so it is doubled for copyWide and the byte count is halved for
      // nameLength.
      rc = copyWide(text, name, static_cast<SQLLEN>(capacity) * 2, &bytes, s);
      if (nameLength != nullptr) *nameLength = static_cast<SQLSMALLINT>(bytes / 2);
    }
    return rc;
  });
}
#endif

// Entry points without text arguments: every variant that is a driver has them.
FAKE_EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC dbc) {
  return withDbc(dbc, [](Dbc* d) {
    LogLine line("SQLDisconnect");
    line.field("dbc", d->name);
    if (!d->connected) {
      d->fail("08003", 0, "Connection not open");
      return line.done(SQL_ERROR);
    }
    // Clearing dead lets the connection be used again after a reconnect.
    d->connected = false;
    d->dead = false;
    // As psqlODBC does: the connection's statements go with it.
    for (Stmt* st : d->statements) {
      {
        const std::lock_guard<std::mutex> guard(liveMutex);
        liveStatements.erase(st);
        freedStatements[st] = st->name;
      }
      // Each statement's name is remembered before deletion, so a later call with its handle is
      // logged as INVALID under that name.
      delete st;
    }
    d->statements.clear();
    return line.done(SQL_SUCCESS);
  });
}

FAKE_EXPORT SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  LogLine line("SQLSetEnvAttr");
  line.field("env", nameOf(env)).number("attr", attribute).number("value", reinterpret_cast<SQLLEN>(value));
  // Any attribute is accepted and nothing is stored.
  return line.done(env != nullptr ? SQL_SUCCESS : SQL_INVALID_HANDLE);
}

FAKE_EXPORT SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                            SQLINTEGER*) {
  if (env == nullptr) return SQL_INVALID_HANDLE;
  // The ODBC version is always reported as 3, whatever SQLSetEnvAttr was given.
  if (attribute == SQL_ATTR_ODBC_VERSION && value != nullptr) *static_cast<SQLINTEGER*>(value) = SQL_OV_ODBC3;
  return SQL_SUCCESS;
}

FAKE_EXPORT SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                                SQLINTEGER*) {
  return withDbc(dbc, [&](Dbc* d) {
    // The connection-dead check answers only when a buffer is given; without one the call falls
    // through to HY092.
    if (attribute == SQL_ATTR_CONNECTION_DEAD && value != nullptr) {
      *static_cast<SQLUINTEGER*>(value) = d->dead ? SQL_CD_TRUE : SQL_CD_FALSE;
      return SQL_SUCCESS;
    }
    if (attribute != SQL_ATTR_AUTOCOMMIT || value == nullptr) {
      d->fail("HY092", 0, "Invalid attribute");
      return SQL_ERROR;
    }
    *static_cast<SQLUINTEGER*>(value) = static_cast<SQLUINTEGER>(d->autocommit);
    return SQL_SUCCESS;
  });
}

FAKE_EXPORT SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) {
  LogLine line("SQLFreeStmt");
  line.field("stmt", nameOf(stmt)).number("option", option);
  // SQL_DROP goes straight to freeHandle, which does its own liveness check, without withStmt.
  // SQL_CLOSE drops the result, SQL_RESET_PARAMS the parameter bindings and SQL_UNBIND the column
  // bindings; any other option succeeds without effect.
  if (option == SQL_DROP) return line.done(freeHandle(SQL_HANDLE_STMT, stmt));
  return line.done(withStmt(stmt, [&](Stmt* s) {
    if (option == SQL_CLOSE) s->result.reset();
    if (option == SQL_RESET_PARAMS) s->parameters.clear();
    if (option == SQL_UNBIND) s->boundColumns.clear();
    return SQL_SUCCESS;
  }));
}

FAKE_EXPORT SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT stmt) {
  return withStmt(stmt, [](Stmt* s) {
    LogLine line("SQLCloseCursor");
    line.field("stmt", s->name);
    // Succeeds whether or not a cursor was open.
    s->result.reset();
    return line.done(SQL_SUCCESS);
  });
}

#if !FAKE_NO_EXECUTE
FAKE_EXPORT SQLRETURN SQL_API SQLExecute(SQLHSTMT stmt) {
  return withStmt(stmt, [](Stmt* s) {
    LogLine line("SQLExecute");
    line.field("stmt", s->name).text("sql", s->prepared);
    // Runs the text stored by the last SQLPrepare.
    return line.done(execute(s, s->prepared));
  });
}
#endif

FAKE_EXPORT SQLRETURN SQL_API SQLParamData(SQLHSTMT stmt, SQLPOINTER* token) {
  return withStmt(stmt, [&](Stmt* s) {
    LogLine line("SQLParamData");
    line.field("stmt", s->name);
    return line.done(paramData(s, token));
  });
}

FAKE_EXPORT SQLRETURN SQL_API SQLPutData(SQLHSTMT stmt, SQLPOINTER data, SQLLEN length) {
  return withStmt(stmt, [&](Stmt* s) {
    LogLine line("SQLPutData");
    line.field("stmt", s->name).number("length", length);
    return line.done(putData(s, data, length));
  });
}

// The statement attributes a driver of parameter arrays keeps; the others are taken and logged.
SQLRETURN setStmtAttr(const char* function, SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value) {
  // Pointer attributes are kept as pointers into the caller's memory and are read during later
  // executions and fetches; integer attributes are taken from the pointer's value.
  return withStmt(stmt, [&](Stmt* s) {
    LogLine line(function);
    line.field("stmt", s->name).number("attr", attribute).number("value", reinterpret_cast<SQLLEN>(value));
    switch (attribute) {
      case SQL_ATTR_PARAMSET_SIZE: s->paramsetSize = reinterpret_cast<SQLULEN>(value); break;
      case SQL_ATTR_PARAM_BIND_TYPE: s->paramBindType = reinterpret_cast<SQLLEN>(value); break;
      case SQL_ATTR_PARAM_BIND_OFFSET_PTR: s->paramBindOffset = static_cast<SQLLEN*>(value); break;
      case SQL_ATTR_PARAM_STATUS_PTR: s->paramStatus = static_cast<SQLUSMALLINT*>(value); break;
      case SQL_ATTR_PARAMS_PROCESSED_PTR: s->paramsProcessed = static_cast<SQLULEN*>(value); break;
      case SQL_ATTR_ROW_BIND_OFFSET_PTR: s->rowBindOffset = static_cast<SQLLEN*>(value); break;
      default: break;
    }
    return line.done(SQL_SUCCESS);
  });
}

SQLRETURN getStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value) {
  return withStmt(stmt, [&](Stmt* s) {
    // A null buffer succeeds without writing. SQL_ATTR_QUERY_TIMEOUT always reads as 0, and only
    // it and the paramset size are known.
    if (value == nullptr) return SQL_SUCCESS;
    if (attribute == SQL_ATTR_PARAMSET_SIZE)
      *static_cast<SQLULEN*>(value) = s->paramsetSize;
    else if (attribute == SQL_ATTR_QUERY_TIMEOUT)
      *static_cast<SQLULEN*>(value) = 0;
    else
      return s->fail("HY092", 0, "Invalid attribute"), SQL_ERROR;
    return SQL_SUCCESS;
  });
}

FAKE_EXPORT SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  return setStmtAttr("SQLSetStmtAttr", stmt, attribute, value);
}

FAKE_EXPORT SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                             SQLINTEGER*) {
  return getStmtAttr(stmt, attribute, value);
}

FAKE_EXPORT SQLRETURN SQL_API SQLNumParams(SQLHSTMT stmt, SQLSMALLINT* count) {
  return withStmt(stmt, [&](Stmt* s) {
    // Counts every '?' character in the prepared text.
    if (count != nullptr) *count = static_cast<SQLSMALLINT>(std::count(s->prepared.begin(), s->prepared.end(), '?'));
    return SQL_SUCCESS;
  });
}

// Every marker of the prepared text is long text; a number beyond them is refused.
FAKE_EXPORT SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT* type, SQLULEN* size,
                                               SQLSMALLINT* digits, SQLSMALLINT* nullable) {
  return withStmt(stmt, [&](Stmt* s) {
    LogLine line("SQLDescribeParam");
    line.field("stmt", s->name).number("n", number);
    // Numbers start at 1, and the limit is the same '?' count SQLNumParams reports.
    if (number == 0 || number > std::count(s->prepared.begin(), s->prepared.end(), '?')) {
      s->fail("07009", 0, "Invalid descriptor index");
      return line.done(SQL_ERROR);
    }
    if (type != nullptr) *type = SQL_LONGVARCHAR;
    if (size != nullptr) *size = 65535;
    if (digits != nullptr) *digits = 0;
    if (nullable != nullptr) *nullable = SQL_NULLABLE;
    return line.done(SQL_SUCCESS);
  });
}

FAKE_EXPORT SQLRETURN SQL_API SQLBindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT io, SQLSMALLINT cType,
                                               SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits, SQLPOINTER value,
                                               SQLLEN bufferLength, SQLLEN* indicator) {
  return withStmt(stmt, [&](Stmt* s) {
    LogLine line("SQLBindParameter");
    line.field("stmt", s->name)
        .number("n", number)
        .number("io", io)
        .number("ctype", cType)
        .number("sqltype", sqlType)
        .number("size", static_cast<long long>(size))
        .number("digits", digits)
        .number("buflen", bufferLength);
    // Refused before the old binding is touched, so an earlier binding with the same number
    // survives.
    if (cType == SQL_C_WCHAR && !kTakesWideData) {
      s->fail("HY003", 0, "Program type out of range");
      return line.done(SQL_ERROR);
    }
    // Rebinding a number replaces its binding. Sorting keeps parameter order, so binding 2 then 1
    // gives [1, 2], and position 0, the key in collected, is parameter 1.
    std::erase_if(s->parameters, [&](const Parameter& p) { return p.number == number; });
    s->parameters.push_back({number, cType, sqlType, size, digits, value, bufferLength, indicator});
    std::sort(s->parameters.begin(), s->parameters.end(),
              [](const Parameter& a, const Parameter& b) { return a.number < b.number; });
    return line.done(SQL_SUCCESS);
  });
}

FAKE_EXPORT SQLRETURN SQL_API SQLBindCol(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT cType, SQLPOINTER value,
                                         SQLLEN bufferLength, SQLLEN* indicator) {
  return withStmt(stmt, [&](Stmt* s) {
    LogLine line("SQLBindCol");
    line.field("stmt", s->name)
        .number("n", number)
        .number("ctype", cType)
        .number("buflen", bufferLength)
        .field("value", value != nullptr ? "set" : "null");
    // A null value pointer unbinds the column, and that works even with SQL_C_WCHAR; the wide
    // check applies only to a real binding.
    if (cType == SQL_C_WCHAR && !kTakesWideData && value != nullptr) {
      s->fail("HY003", 0, "Program type out of range");
      return line.done(SQL_ERROR);
    }
    std::erase_if(s->boundColumns, [&](const BoundColumn& b) { return b.number == number; });
    if (value != nullptr) s->boundColumns.push_back({number, cType, value, bufferLength, indicator});
    return line.done(SQL_SUCCESS);
  });
}

FAKE_EXPORT SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT stmt, SQLSMALLINT* count) {
  return withStmt(stmt, [&](Stmt* s) {
    // Reports 0 when no result is open.
    if (count != nullptr) *count = s->result ? static_cast<SQLSMALLINT>(s->result->columns.size()) : 0;
    return SQL_SUCCESS;
  });
}

FAKE_EXPORT SQLRETURN SQL_API SQLRowCount(SQLHSTMT stmt, SQLLEN* count) {
  return withStmt(stmt, [&](Stmt* s) {
    // The count from the last execution; catalog calls leave it unchanged.
    if (count != nullptr) *count = s->rowCount;
    return SQL_SUCCESS;
  });
}

FAKE_EXPORT SQLRETURN SQL_API SQLFetch(SQLHSTMT stmt) {
  return withStmt(stmt, [](Stmt* s) {
    LogLine line("SQLFetch");
    line.field("stmt", s->name);
    return line.done(fetch(s));
  });
}

FAKE_EXPORT SQLRETURN SQL_API SQLGetData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER value,
                                         SQLLEN capacity, SQLLEN* indicator) {
  // Not logged, since reading in pieces could add many lines per cell.
  return withStmt(stmt, [&](Stmt* s) { return getData(s, column, cType, value, capacity, indicator); });
}

FAKE_EXPORT SQLRETURN SQL_API SQLMoreResults(SQLHSTMT stmt) {
  // Always SQL_NO_DATA, and the current result is left in place.
  return withStmt(stmt, [](Stmt*) { return SQL_NO_DATA; });
}

#if FAKE_CANCEL
FAKE_EXPORT SQLRETURN SQL_API SQLCancel(SQLHSTMT stmt) {
  return withStmt(stmt, [](Stmt* s) {
    // Only logged: no execution or result state changes, including an execution waiting for data.
    LogLine line("SQLCancel");
    line.field("stmt", s->name);
    return line.done(SQL_SUCCESS);
  });
}
#endif

#if FAKE_LINKS_DRIVER_MANAGER
// Makes the link to the Driver Manager real, so that its functions are in this library's scope.
FAKE_EXPORT SQLRETURN fakeDriverManagerAnchor() {
  return SQLDataSources(nullptr, SQL_FETCH_FIRST, nullptr, 0, nullptr, nullptr, 0, nullptr);
}
#endif

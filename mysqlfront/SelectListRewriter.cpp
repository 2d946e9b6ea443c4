#include "mysqlfront/SelectListRewriter.h"

#include <algorithm>
#include <array>

#include "framework/text/SqlTextScanner.h"
#include "framework/text/TextUtil.h"

namespace tarnwell {
namespace {

constexpr std::string_view kForUpdate = " FOR UPDATE";
constexpr std::size_t kSelectListStart = 7;  // after "select" and one blank

struct Item {
  std::size_t offset;  // in the whole text
  std::string text;
};

// The non-empty pieces between the commas that stand outside literals and comments, each with where
// it stands.
std::vector<Item> splitItems(const std::string& text, std::size_t begin, std::size_t end) {
  std::vector<Item> items;
  std::size_t start = begin;
  SqlTextScanner scanner(text, kMySQLTextRules);
  scanner.seek(begin);
  SqlToken t;
  while (scanner.position() < end && scanner.next(t)) {
    if (!t.isSymbol(',')) continue;
    if (t.begin > start) items.push_back({start, text.substr(start, t.begin - start)});
    start = t.end;
  }
  if (end > start) items.push_back({start, text.substr(start, end - start)});
  return items;
}

// Where the first " FROM " that stands outside literals and comments begins, or npos.
std::size_t findFrom(const std::string& text) {
  SqlTextScanner scanner(text, kMySQLTextRules);
  SqlToken t;
  while (scanner.next(t)) {
    if (t.kind == SqlTokenKind::Word && scanner.textOf(t) == "FROM" && t.begin > 0 && text[t.begin - 1] == ' ' &&
        t.end < text.size() && text[t.end] == ' ')
      return t.begin - 1;
  }
  return std::string::npos;
}

// A double-quoted identifier for a result name: embedded double quotes doubled.
std::string quotedName(const std::string& name) {
  std::string quoted = "\"";
  for (const char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

// A name as the quoted identifier spells it: a doubled double quote stands for one.
std::string identifierName(std::string text) {
  stripIdentifier(text);
  for (std::size_t at = text.find("\"\""); at != std::string::npos; at = text.find("\"\"", at + 1)) {
    text.erase(at, 1);
  }
  return text;
}

constexpr bool isAscii(char c) noexcept { return static_cast<unsigned char>(c) < 0x80; }

// The bytes that may continue a word of SQL text (bytes beyond ASCII too), by byte.
constexpr std::array<bool, 256> kWordBytes = [] {
  std::array<bool, 256> bytes{};
  for (std::size_t byte = 0; byte < bytes.size(); ++byte) {
    bytes[byte] = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                  byte == '_' || byte == '$' || byte >= 0x80;
  }
  return bytes;
}();
constexpr bool continuesWord(char c) noexcept { return kWordBytes[static_cast<unsigned char>(c)]; }

constexpr bool isAsciiWord(std::string_view text) noexcept {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return isAscii(c) && continuesWord(c); });
}

// Whether no item of the select list can name a column of `records`, told from the text alone,
// before it is read item by item. An item names a column when its last dotted part, without the
// blanks before it and a quote on either side, spells the column's name in any case of its letters;
// that part lies between a quote, blank, dot or comma and a quote, dot, comma or blank, so a name
// that is one word then is a whole word of the text. Only ASCII is judged so (a locale may fold
// other bytes into ASCII letters), and only names of one word.
bool namesNoneOf(std::string_view text, const std::vector<const ColumnTypeRecord*>& records) {
  if (!std::ranges::all_of(records, [](const ColumnTypeRecord* record) { return isAsciiWord(record->column); }) ||
      !std::ranges::all_of(text, isAscii))
    return false;
  for (std::size_t at = 0; at < text.size();) {
    if (!continuesWord(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at + 1;
    while (end < text.size() && continuesWord(text[end])) ++end;
    const std::string_view word = text.substr(at, end - at);
    for (const ColumnTypeRecord* record : records) {
      if (equalsNoCase(word, record->column)) return false;
    }
    at = end;
  }
  return true;
}

}  // namespace

void stripIdentifier(std::string& text) {
  if (text.empty()) return;
  std::size_t blanks = 0;
  while (text.size() - blanks > 1 && text[blanks] == ' ') ++blanks;
  text.erase(0, blanks);
  if (text[0] == '"') text.erase(0, 1);
  if (!text.empty() && text.back() == '"') text.pop_back();
}

std::string SelectListRewriter::clobExpression(const std::string& item) { return "VARCHAR(" + item + ", 16383)"; }

// The texts are cast to a varchar as long as their longest value, so the column is described as
// the short character data it holds ("text" would be described as a long one). LPAD cuts every
// field to its width: HH:MM:SS.mmm is 12 characters at most. Seconds and milliseconds are cut,
// not rounded, as TO_CHAR cuts them for timestamps: rounding would turn 59.9996 seconds into a
// second "60".
std::string SelectListRewriter::timeExpression(const std::string& item, const std::string& name) {
  return "CAST(LPAD(EXTRACT(HOUR FROM " + item + ")::int::text, 2, '0') || ':' || LPAD(EXTRACT(MINUTE FROM " + item +
         ")::int::text, 2, '0') || ':' || LPAD(FLOOR(EXTRACT(SECOND FROM " + item +
         "))::int::text, 2, '0') || CASE WHEN MOD(FLOOR(EXTRACT(SECOND FROM " + item +
         ") * 1000)::bigint, 1000)>0 THEN '.' || LPAD(MOD(FLOOR(EXTRACT(SECOND FROM " + item +
         ") * 1000)::bigint, 1000)::text, 3, '0') ELSE '' END AS VARCHAR(12)) AS " + quotedName(name);
}

// EXTRACT(MICROSECONDS) counts the whole seconds too; only the fraction decides whether the
// milliseconds are shown, so 10:15:30 does not become 10:15:30.000. PostgreSQL's years have at
// most six digits (294276): 25 characters at most.
std::string SelectListRewriter::timestampExpression(const std::string& item, const std::string& name) {
  return "CAST(CASE WHEN MOD(EXTRACT(MICROSECONDS FROM " + item + ")::bigint, 1000000)>=1000 THEN TO_CHAR(" + item +
         ",'YYYY-MM-DD HH24:MI:SS.MS') ELSE TO_CHAR(" + item + ",'YYYY-MM-DD HH24:MI:SS') END AS VARCHAR(25)) AS " +
         quotedName(name);
}

std::string SelectListRewriter::replacementFor(const ColumnTypeRecord& record, const std::string& item,
                                               const std::string& name) const {
  if (mode_ == Mode::LargeObjects) return clobExpression(item);
  if (record.type == SQL_TIMESTAMP || record.type == SQL_TYPE_TIMESTAMP) return timestampExpression(item, name);
  return timeExpression(item, name);
}

void SelectListRewriter::rewrite(std::string& text) {
  const bool timeMode = mode_ == Mode::Time;
  // Each trace line is put together only when it is written.
  const bool tracing = host_.isTracing();
  const auto trace = [&](auto&&... parts) {
    if (tracing) host_.trace((std::string() + ... + parts));
  };

  const std::vector<std::string> pieces = split(host_.tableFromQuery(text), ".");
  if (pieces.empty()) return;
  const std::string table = identifierName(pieces.back());
  std::string schema;
  if (pieces.size() == 2) schema = identifierName(pieces[0]);
  if (pieces.size() == 3) schema = identifierName(pieces[1]);

  const bool forUpdate = text.size() >= kForUpdate.size() && text.ends_with(kForUpdate);
  const bool redshift = timeMode && host_.isRedshift();
  if (redshift && forUpdate) {
    text.resize(text.size() - kForUpdate.size());
  } else if (forUpdate) {
    trace("// forcing load of time columns for: ", schema, ".", table);
    host_.loadColumnTypes(schema, table);
  } else {
    trace("// check whether column types have been loaded for: ", schema, ".", table);
    const std::string known = host_.getTableSchema(table);
    trace("// schema check: ", known);
    if (known.empty() && !schema.empty()) {
      trace("// forcing load of time columns for: ", schema, ".", table);
      host_.loadColumnTypes(schema, table);
    }
  }

  const auto records = host_.getColumnsForTable(schema, table, timeMode, !timeMode);
  if (records.empty()) return;
  // The table has columns to wrap, but most statements name none of them: what they do not name is
  // seen in the text, before it is read item by item. Redshift's times are never wrapped.
  if (!tracing && (redshift || namesNoneOf(text, records))) return;

  const std::size_t from = findFrom(text);
  if (from == std::string::npos || from < kSelectListStart) return;

  // Each item is replaced where it stands, so an equal text elsewhere in the statement (inside an
  // earlier expression, say) is never touched; `shift` follows the growth of earlier items.
  std::ptrdiff_t shift = 0;
  for (const Item& item : splitItems(text, kSelectListStart, from)) {
    trace("// column identifier: ", item.text);
    const std::vector<std::string> parts = split(item.text, ".");
    if (parts.empty()) continue;
    const std::string name = identifierName(parts.back());
    trace("// column name: ", name);
    for (const ColumnTypeRecord* record : records) {
      trace(timeMode ? "// time column: " : "// clob column: ", record->schema, ".", record->table, ".",
            record->column);
      if (redshift) continue;
      if (!equalsInLocaleNoCase(name, record->column)) continue;
      const std::string replacement = replacementFor(*record, item.text, name);
      const std::size_t at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(item.offset) + shift);
      trace("// before replace: ", text);
      text.replace(at, item.text.size(), replacement);
      trace("// after replace: ", text);
      shift += static_cast<std::ptrdiff_t>(replacement.size()) - static_cast<std::ptrdiff_t>(item.text.size());
      break;
    }
  }
}

}  // namespace tarnwell

#include "mysqlfront/ColumnsCatalogQuery.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "framework/Odbc.h"
#include "framework/text/TextUtil.h"
#include "mysqlfront/FrontColumnsRow.h"

namespace tarnwell {
namespace {

// The ODBC type codes and sizes are the front's work (completeColumnsCatalogRow): the server sends
// each column's type name, type modifier (as COLUMN_SIZE) and storage length (as BUFFER_LENGTH), so
// that it plans nothing beyond the catalog joins.
//
// Planning the text is a good part of what a call costs the server (a quarter, for one table among
// 2,000), and more with every relation joined: so only the columns (pg_attribute) and their types
// (pg_type) are joined. The schema's name is read once per relation inside the relations' subquery,
// and a default only for a column that has one, each through its index.
constexpr std::string_view kColumns =
    "c.nspname As TABLE_SCHEM, c.relname As TABLE_NAME, a.attname As COLUMN_NAME, 0 As DATA_TYPE, t.typname As "
    "TYPE_NAME, a.atttypmod As COLUMN_SIZE, a.attlen As BUFFER_LENGTH, 0 As DECIMAL_DIGITS, 0 As NUM_PREC_RADIX, "
    "case a.attnotnull when true then 0 when false then 1 end As NULLABLE, cast(null as varchar) As REMARKS";
constexpr std::string_view kDefaultBefore12 = ", (select d.adsrc";
constexpr std::string_view kDefaultFrom12 = ", (select pg_get_expr(d.adbin, d.adrelid)";
constexpr std::string_view kDefaultSource =
    " from pg_catalog.pg_attrdef d where a.atthasdef and d.adrelid = a.attrelid and d.adnum = a.attnum) As "
    "COLUMN_DEF, ";
constexpr std::string_view kOdbc3Columns =
    "0 As SQL_DATA_TYPE, cast(null as varchar) As SQL_DATETIME_SUB, 0 As CHAR_OCTET_LENGTH, a.attnum As "
    "ORDINAL_POSITION, case a.attnotnull when true then 'NO' when false then 'YES' end As IS_NULLABLE";
// The relations described, with their schemas' names. A name condition comes first in the subquery:
// behind OFFSET 0 it is all the scan of pg_class evaluates on every row, the other columns (and the
// schema's name) are read only from the rows it keeps (the relation's kind, read from every row,
// costs a quarter of the scan). Without one, the kind is tested there, so that the schema's name is
// read for the relations described only.
constexpr std::string_view kRelationsStart =
    "from ((select c.oid, c.relname, c.relkind, (select nspname from pg_catalog.pg_namespace where oid = "
    "c.relnamespace) As nspname from pg_catalog.pg_class c where 1=1 ";
constexpr std::string_view kRelationsEnd = "offset 0) c";
constexpr std::string_view kJoins =
    " inner join pg_catalog.pg_attribute a on (not a.attisdropped) and a.attnum > 0 and a.attrelid = c.oid) inner "
    "join pg_catalog.pg_type t on t.oid = a.atttypid where 1=1 ";
// Columns come in table order, as the client lays out a table from them.
constexpr std::string_view kOrder = " order by TABLE_SCHEM, c.relname, a.attnum";
// Indexes, sequences, TOAST tables and composite types have no columns a client reads.
constexpr std::string_view kDescribedKinds = "and c.relkind in ('r', 'v', 'm', 'f', 'p') ";
// The server's own schemas; a client sees them only when it asks for a schema.
constexpr std::string_view kUserSchemas =
    "and c.nspname not in ('pg_catalog', 'information_schema') and c.nspname !~ '^pg_toast' ";

// How a type's COLUMN_SIZE and BUFFER_LENGTH follow from the column.
enum class SizeRule : unsigned char {
  Fixed,               // the size in the table
  Modifier,            // the type modifier (bit strings: their length)
  ModifierLessHeader,  // the type modifier less its 4-byte header (character lengths)
  NumericPrecision,    // numeric(p,s): p
};
enum class LengthRule : unsigned char {
  StorageLength,  // attlen
  Modifier,       // the type modifier
  Large,          // 1073741824, PostgreSQL's largest value
};

struct CatalogType {
  std::string_view name;
  SQLSMALLINT type3;  // DATA_TYPE for an ODBC 3 application
  SQLSMALLINT type2;  // and for an ODBC 2 one
  SQLINTEGER size;
  SizeRule sizeRule = SizeRule::Fixed;
  LengthRule lengthRule = LengthRule::StorageLength;
};

constexpr SQLINTEGER kLarge = 1073741824;

// By type name, sorted for the binary search. Every other type reads as SQL_CHAR of size 255.
constexpr CatalogType kCatalogTypes[] = {
    {"bit", SQL_VARCHAR, SQL_VARCHAR, 0, SizeRule::Modifier},
    {"bool", SQL_VARCHAR, SQL_VARCHAR, 5},
    {"bpchar", SQL_CHAR, SQL_CHAR, 0, SizeRule::ModifierLessHeader, LengthRule::Modifier},
    {"bytea", SQL_LONGVARBINARY, SQL_LONGVARBINARY, kLarge, SizeRule::Fixed, LengthRule::Large},
    {"date", SQL_TYPE_DATE, SQL_DATE, 10},
    {"decimal", SQL_DECIMAL, SQL_DECIMAL, 15},
    {"float4", SQL_REAL, SQL_REAL, 7},
    {"float8", SQL_DOUBLE, SQL_DOUBLE, 15},
    {"int2", SQL_SMALLINT, SQL_SMALLINT, 5},
    {"int4", SQL_INTEGER, SQL_INTEGER, 10},
    {"int8", SQL_BIGINT, SQL_BIGINT, 19},
    {"jsonb", SQL_LONGVARCHAR, SQL_LONGVARCHAR, kLarge, SizeRule::Fixed, LengthRule::Large},
    {"money", SQL_DOUBLE, SQL_DOUBLE, 15},
    {"name", SQL_VARCHAR, SQL_VARCHAR, 255},
    {"numeric", SQL_NUMERIC, SQL_NUMERIC, 15, SizeRule::NumericPrecision},
    {"oid", SQL_INTEGER, SQL_INTEGER, 10},
    {"text", SQL_LONGVARCHAR, SQL_LONGVARCHAR, kLarge, SizeRule::Fixed, LengthRule::Large},
    {"time", SQL_TYPE_TIME, SQL_TIME, 6},
    {"timestamp", SQL_TYPE_TIMESTAMP, SQL_TIMESTAMP, 21},
    {"timestamptz", SQL_TYPE_TIMESTAMP, SQL_TIMESTAMP, 21},
    {"timetz", SQL_TYPE_TIME, SQL_TIME, 255},
    {"varbit", SQL_VARCHAR, SQL_VARCHAR, 0, SizeRule::Modifier},
    {"varchar", SQL_VARCHAR, SQL_VARCHAR, 0, SizeRule::ModifierLessHeader, LengthRule::Modifier},
};
static_assert(std::ranges::is_sorted(kCatalogTypes, {}, &CatalogType::name));
constexpr CatalogType kOtherType{"", SQL_CHAR, SQL_CHAR, 255};

const CatalogType& catalogType(std::string_view name) noexcept {
  const auto* found = std::ranges::lower_bound(kCatalogTypes, name, {}, &CatalogType::name);
  return found != std::end(kCatalogTypes) && found->name == name ? *found : kOtherType;
}

// numeric(p,s) declares p and s in its type modifier: the precision in the upper half and the scale,
// signed, in the low 11 bits, after the 4-byte header. Without a declaration the column takes any
// value; it keeps the size 15 and the scale 0 it has always been given.
SQLINTEGER numericPrecision(SQLINTEGER modifier) noexcept {
  return modifier >= 4 ? ((modifier - 4) >> 16) & 65535 : 15;
}
SQLSMALLINT numericScale(SQLINTEGER modifier) noexcept {
  if (modifier < 4) return 0;
  const SQLINTEGER scale = (modifier - 4) & 2047;
  return static_cast<SQLSMALLINT>(scale >= 1024 ? scale - 2048 : scale);
}

// A pattern that matches every name: none at all, or nothing but "%".
bool matchesAll(std::string_view pattern) noexcept { return pattern.find_first_not_of('%') == std::string_view::npos; }

bool isAsciiLetter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Before the match in any case, which lowers every name it reads: the sieve, one cheap comparison
// of bytes, which the server evaluates first and which leaves few names to lower.
void appendCaseBlindSieve(DriverText& query, const ColumnsCatalogRequest& request) {
  if (request.tableSieve.empty()) return;
  query += "and c.relname like ";
  query.value(request.tableSieve);
  query += " ";
}

// "and lower(<column> collate "C") like lower(<pattern> collate "C") ".
void appendLikeInAnyCase(DriverText& query, std::string_view column, std::string_view pattern) {
  query += "and " + lowerInAscii(column) + " like ";
  query += lowerInAscii(clientValue(pattern));
  query += " ";
}

// A name of ASCII characters that fits the 63 bytes of a name: the same in every encoding, and
// never cut by the cast to a name.
[[nodiscard]] bool fitsAName(std::string_view name) noexcept {
  constexpr std::size_t kLongestName = 63;
  return name.size() <= kLongestName &&
         std::ranges::all_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string lowerInAscii(std::string_view expression) { return "lower(" + std::string(expression) + " collate \"C\")"; }

DriverText lowerInAscii(const DriverText& value) {
  DriverText lowered("lower(");
  lowered += value;
  lowered += " collate \"C\")";
  return lowered;
}

DriverText clientValue(std::string_view value) {
  DriverText text;
  text.value(value);
  return text;
}

DriverText nameExactly(std::string_view column, std::string_view name) {
  DriverText condition(column);
  condition += " = ";
  condition.value(name);
  if (fitsAName(name)) return condition;
  condition += " and " + std::string(column) + "::text = ";
  condition.value(name);
  return condition;
}

DriverText relationNamedSo(std::string_view column, std::string_view name) {
  const bool plain = fitsAName(name);
  DriverText condition(column);
  if (plain) {
    const std::string lowered = toLowerAscii(name);
    if (lowered == name) {
      condition += " = ";
      condition.value(name);
      return condition;
    }
    condition += " in (";
    condition.value(name);
    condition += ", ";
    condition.value(lowered);
    condition += ")";
    return condition;
  }
  condition += " in (";
  condition.value(name);
  condition += ", ";
  condition += lowerInAscii(clientValue(name));
  condition += "::name) and " + lowerInAscii(std::string(column) + "::text") + " = ";
  condition += lowerInAscii(clientValue(name));
  return condition;
}

bool hasCatalogWildcard(std::string_view pattern) noexcept {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      ++i;
    } else if (pattern[i] == '_' || pattern[i] == '%') {
      return true;
    }
  }
  return false;
}

DriverText buildColumnsCatalogQuery(const ColumnsCatalogRequest& request) {
  DriverText query("select ");
  if (request.nullCatalog)
    query += "cast(null as varchar)";
  else
    query.value(request.database);
  query += " As TABLE_CAT, ";
  query += kColumns;
  if (request.odbc3) {
    query += request.majorVersion < 12 ? kDefaultBefore12 : kDefaultFrom12;
    query += kDefaultSource;
    query += kOdbc3Columns;
  }
  query += " ";
  query += kRelationsStart;
  if (request.identifiers && !request.tableName.empty()) {
    query += "and ";
    query += nameExactly("c.relname", request.tableName);
    query += " ";
  } else if (!request.tableName.empty()) {
    // lower(relname) has no index: a name in any case is read after the sieve.
    if (request.anyCase) {
      appendCaseBlindSieve(query, request);
      query += "and " + lowerInAscii("c.relname::text") + " = ";
      query += lowerInAscii(clientValue(request.tableName));
      query += " ";
    } else {
      query += "and ";
      query += relationNamedSo("c.relname", request.tableName);
      query += " ";
    }
  } else if (!matchesAll(request.tablePattern)) {
    appendCaseBlindSieve(query, request);
    appendLikeInAnyCase(query, "c.relname::text", request.tablePattern);
  } else {
    query += kDescribedKinds;
  }
  query += kRelationsEnd;
  query += kJoins;
  query += kDescribedKinds;
  if (request.identifiers && !request.schemaPattern.empty()) {
    query += "and ";
    query += nameExactly("c.nspname", request.schemaPattern);
    query += " ";
  } else if (matchesAll(request.schemaPattern)) {
    query += kUserSchemas;
  } else {
    appendLikeInAnyCase(query, "c.nspname::text", request.schemaPattern);
  }
  if (request.identifiers && !request.columnPattern.empty()) {
    query += "and ";
    query += nameExactly("a.attname", request.columnPattern);
  } else if (!request.columnPattern.empty()) {
    query += "and " + lowerInAscii("a.attname::text") + " like ";
    query += lowerInAscii(clientValue(request.columnPattern));
  }
  query += kOrder;
  return query;
}

void completeColumnsCatalogRow(FrontColumnsRow& row, bool odbc3) {
  const CatalogType& type = catalogType(row.typeName);
  const SQLINTEGER modifier = row.columnSize.value_or(-1);
  const SQLINTEGER storageLength = row.bufferLength.value_or(0);
  row.dataType = odbc3 ? type.type3 : type.type2;
  switch (type.sizeRule) {
    case SizeRule::Fixed: row.columnSize = type.size; break;
    case SizeRule::Modifier: row.columnSize = modifier; break;
    case SizeRule::ModifierLessHeader: row.columnSize = modifier - 4; break;
    case SizeRule::NumericPrecision: row.columnSize = numericPrecision(modifier); break;
  }
  switch (type.lengthRule) {
    case LengthRule::StorageLength: row.bufferLength = storageLength; break;
    case LengthRule::Modifier: row.bufferLength = modifier; break;
    case LengthRule::Large: row.bufferLength = kLarge; break;
  }
  row.decimalDigits = type.sizeRule == SizeRule::NumericPrecision ? numericScale(modifier) : SQLSMALLINT{0};
}

std::string caseBlindSieve(std::string_view pattern) {
  std::string sieve;
  sieve.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      if (i + 1 == pattern.size()) return {};
      if (isAsciiLetter(pattern[i + 1])) continue;  // the letter's own turn makes it "_"
      sieve += pattern[i];
      sieve += pattern[++i];
    } else {
      sieve += isAsciiLetter(pattern[i]) ? '_' : pattern[i];
    }
  }
  return matchesAll(sieve) ? std::string{} : sieve;
}

std::string unescapeCatalogPattern(std::string_view pattern) {
  std::string name;
  name.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      if (++i == pattern.size()) break;
    }
    name += pattern[i];
  }
  return name;
}

std::string escapeCatalogPattern(std::string_view name) {
  std::string pattern;
  pattern.reserve(name.size() + 4);
  for (const char c : name) {
    if (c == '\\' || c == '_' || c == '%') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

int majorVersionOf(const std::string& version) {
  int major = 0;
  int minor = 0;
  int patch = 0;
  if (std::sscanf(version.c_str(), "%d.%d.%d", &major, &minor, &patch) < 1) return 0;
  return major;
}

}  // namespace tarnwell

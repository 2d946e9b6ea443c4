#include "mysqlfront/ColumnsCatalogQuery.h"

#include <cstdio>

namespace tarnwell {
namespace {

constexpr std::string_view kTypesHead =
    "c.relname As TABLE_NAME, a.attname As COLUMN_NAME, case t.typname when 'bit' then 12 when 'varbit' then 12 "
    "when 'bool' then 12 when 'name' then 12 when 'int8' then -5 when 'int2' then 5 when 'int4' then 4 when 'text' "
    "then -1 when 'jsonb' then -1 when 'bytea' then -4 when 'oid' then 4 when 'float4' then 7 when 'float8' then 8 "
    "when 'bpchar' then 1 when 'varchar' then 12 ";
constexpr std::string_view kDateTypes3 =
    "when 'date' then 91 when 'time' then 92 when 'timetz' then 92 when 'timestamp' then 93 when 'timestamptz' then "
    "93 ";
constexpr std::string_view kDateTypes2 =
    "when 'date' then 9 when 'time' then 10 when 'timetz' then 10 when 'timestamp' then 11 when 'timestamptz' then "
    "11 ";
// The double blanks before "As", the one after "then" and the type name 'timez' are the text the
// server has always been sent; they change nothing in the answer.
constexpr std::string_view kTypesTail =
    "when 'numeric' then 2 when 'decimal' then 3 when 'money' then 8 else 1 end  As DATA_TYPE, t.typname As "
    "TYPE_NAME, case t.typname when 'bit' then a.atttypmod when 'varbit' then a.atttypmod when 'bool' then 5 when "
    "'name' then 255 when 'int8' then 19 when 'int2' then 5 when 'int4' then 10 when 'text' then 1073741824 when "
    "'jsonb' then 1073741824 when 'bytea' then 1073741824 when 'oid' then 10 when 'float4' then 7 when 'float8' then "
    "15 when 'bpchar' then a.atttypmod-4 when 'varchar' then a.atttypmod-4 when 'date' then 10 when 'time' then 6 "
    "when 'timez' then 255 when 'timestamp' then 21 when 'timestamptz' then 21 when 'numeric' then ";
// numeric(p,s) declares p and s in its type modifier: the precision in the upper half and the scale,
// signed, in the low 11 bits, after the 4-byte header. Without a declaration the column takes any
// value; it keeps the size 15 it has always been given.
constexpr std::string_view kNumericPrecision =
    "case when a.atttypmod >= 4 then ((a.atttypmod - 4) >> 16) & 65535 else 15 end";
constexpr std::string_view kSizeTail =
    " when 'decimal' then 15 when 'money' then 15 else 255 end  As COLUMN_SIZE, case t.typname when 'bpchar' then  "
    "a.atttypmod when "
    "'varchar' then a.atttypmod when 'text' then 1073741824 when 'jsonb' then 1073741824 when 'bytea' then "
    "1073741824 else a.attlen end  As BUFFER_LENGTH, case t.typname when 'numeric' then ";
constexpr std::string_view kNumericScale =
    "case when a.atttypmod < 4 then 0 when ((a.atttypmod - 4) & 2047) >= 1024 then ((a.atttypmod - 4) & 2047) - "
    "2048 else (a.atttypmod - 4) & 2047 end";
constexpr std::string_view kNullableTail =
    " else 0 end As DECIMAL_DIGITS, 0 As NUM_PREC_RADIX, case a.attnotnull "
    "when true then 0 when false then 1 end As NULLABLE, cast(null as varchar) As REMARKS ";
constexpr std::string_view kDefaultBefore12 = ", d.adsrc As COLUMN_DEF, ";
constexpr std::string_view kDefaultFrom12 = ", pg_get_expr(d.adbin, d.adrelid) As COLUMN_DEF, ";
constexpr std::string_view kOdbc3Columns =
    "case t.typname when 'bool' then 12 when 'name' then 12 when 'int8' then -5 when 'int2' then 5 when 'int4' then "
    "4 when 'text' then -1 when 'jsonb' then -1 when 'bytea' then -4 when 'oid' then 4 when 'float4' then 7 when "
    "'float8' then 8 when 'bpchar' then 1 when 'varchar' then 12 when 'date' then 91 when 'time' then 92 when "
    "'timetz' then 92 when 'timestamp' then 93 when 'timestamptz' then 93 when 'numeric' then 2 when 'decimal' then "
    "3 when 'money' then 8 else 1 end As SQL_DATA_TYPE, cast(null as varchar) As SQL_DATETIME_SUB, 0 As "
    "CHAR_OCTET_LENGTH, a.attnum As ORDINAL_POSITION, case a.attnotnull when true then 'NO' when false then 'YES' "
    "end As IS_NULLABLE ";
constexpr std::string_view kFrom =
    "from (((pg_catalog.pg_class c inner join pg_catalog.pg_namespace n on n.oid = c.relnamespace) inner join "
    "pg_catalog.pg_attribute a on (not a.attisdropped) and a.attnum > 0 and a.attrelid = c.oid) inner join "
    "pg_catalog.pg_type t on t.oid = a.atttypid) left outer join pg_attrdef d on a.atthasdef and d.adrelid = "
    "a.attrelid and d.adnum = a.attnum where 1=1 ";
// Columns come in table order, as the client lays out a table from them.
constexpr std::string_view kOrder = " order by TABLE_SCHEM, c.relname, a.attnum";
// Indexes, sequences, TOAST tables and composite types have no columns a client reads.
constexpr std::string_view kDescribedKinds = "and c.relkind in ('r', 'v', 'm', 'f', 'p') ";
// The server's own schemas; a client sees them only when it asks for a schema.
constexpr std::string_view kUserSchemas =
    "and n.nspname not in ('pg_catalog', 'information_schema') and n.nspname !~ '^pg_toast' ";

// A pattern that matches every name: none at all, or nothing but "%".
bool matchesAll(std::string_view pattern) noexcept {
  return pattern.find_first_not_of('%') == std::string_view::npos;
}

}  // namespace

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

std::string buildColumnsCatalogQuery(const ColumnsCatalogRequest& request) {
  std::string query = "select '";
  query += request.database;
  query += "' As TABLE_CAT, n.nspname As TABLE_SCHEM, ";
  query += kTypesHead;
  query += request.odbc3 ? kDateTypes3 : kDateTypes2;
  query += kTypesTail;
  query += kNumericPrecision;
  query += kSizeTail;
  query += kNumericScale;
  query += kNullableTail;
  if (request.odbc3) {
    query += request.majorVersion < 12 ? kDefaultBefore12 : kDefaultFrom12;
    query += kOdbc3Columns;
  }
  query += kFrom;
  query += kDescribedKinds;
  if (matchesAll(request.schemaPattern)) {
    query += kUserSchemas;
  } else {
    query += "and lower(n.nspname) like lower('" + request.schemaPattern + "') ";
  }
  if (!request.tableName.empty()) {
    const std::string name = "'" + request.tableName + "'";
    // lower(relname) has no index. The comparison in any case also keeps out a longer name that
    // the cast to name would cut to a relation's name.
    if (!request.anyCase) query += "and c.relname in (" + name + ", lower(" + name + ")::name) ";
    query += "and lower(c.relname) = lower(" + name + ") ";
  } else if (!matchesAll(request.tablePattern)) {
    query += "and lower(c.relname) like lower('" + request.tablePattern + "') ";
  }
  if (!request.columnPattern.empty()) query += "and lower(a.attname) like lower('" + request.columnPattern + "')";
  query += kOrder;
  return query;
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

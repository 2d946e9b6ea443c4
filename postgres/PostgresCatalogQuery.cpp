#include "postgres/PostgresCatalogQuery.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "framework/text/TextUtil.h"
#include "mysqlfront/ColumnsCatalogQuery.h"

namespace tarnwell {

namespace {

// A declared length lives in atttypmod; a column declared without one (varchar, bpchar, varbit)
// has -1 there and would otherwise report a negative size. It then reports the largest value a
// field can hold, as text does.
constexpr std::string_view kTypmodLength = "case when a.atttypmod < 0 then 1073741824 else a.atttypmod end";
constexpr std::string_view kTypmodCharLength = "case when a.atttypmod < 0 then 1073741824 else a.atttypmod-4 end";

std::string columnsDataTypeHead() {
  return "c.relname As TABLE_NAME, a.attname As COLUMN_NAME, case t.typname when 'bit' then 12 when 'varbit' "
         "then 12 when 'bool' then 12 when 'name' then 12 when 'int8' then -5 when 'int2' then 5 when 'int4' "
         "then 4 when 'text' then -1 when 'jsonb' then -1 when 'bytea' then -4 when 'oid' then 4 when 'float4' "
         "then 7 when 'float8' then 8 when 'bpchar' then 1 when 'varchar' then 12 ";
}

std::string columnsSizesAndNullability() {
  std::string s =
      "when 'numeric' then 2 when 'decimal' then 3 when 'money' then 8 else 1 end  As DATA_TYPE, t.typname As "
      "TYPE_NAME, case t.typname when 'bit' then ";
  s += kTypmodLength;
  s += " when 'varbit' then ";
  s += kTypmodLength;
  s += " when 'bool' then 5 when 'name' then 255 when 'int8' then 19 when 'int2' then 5 when 'int4' then 10 "
       "when 'text' then 1073741824 when 'jsonb' then 1073741824 when 'bytea' then 1073741824 when 'oid' then 10 "
       "when 'float4' then 7 when 'float8' then 15 when 'bpchar' then ";
  s += kTypmodCharLength;
  s += " when 'varchar' then ";
  s += kTypmodCharLength;
  // "time" has eight characters (hh:mm:ss); timetz keeps the catch-all size.
  s += " when 'date' then 10 when 'time' then 8 when 'timetz' then 255 when 'timestamp' then 21 when "
       "'timestamptz' then 21 when 'numeric' then 15 when 'decimal' then 15 when 'money' then 15 else 255 end  As "
       "COLUMN_SIZE, case t.typname when 'bpchar' then  ";
  s += kTypmodLength;
  s += " when 'varchar' then ";
  s += kTypmodLength;
  s += " when 'text' then 1073741824 when 'jsonb' then 1073741824 when 'bytea' then 1073741824 else a.attlen end  "
       "As BUFFER_LENGTH, 0 As DECIMAL_DIGITS, 0 As NUM_PREC_RADIX, case a.attnotnull when true then 0 when false "
       "then 1 end As NULLABLE, cast(null as varchar) As REMARKS ";
  return s;
}

constexpr std::string_view kColumnsOdbc3Tail =
    "case t.typname when 'bool' then 12 when 'name' then 12 when 'int8' then -5 when 'int2' then 5 when 'int4' "
    "then 4 when 'text' then -1 when 'jsonb' then -1 when 'bytea' then -4 when 'oid' then 4 when 'float4' then 7 "
    "when 'float8' then 8 when 'bpchar' then 1 when 'varchar' then 12 when 'date' then 9 when 'time' then 10 when "
    "'timetz' then 10 when 'timestamp' then 11 when 'timestamptz' then 11 when 'numeric' then 2 when 'decimal' "
    "then 3 when 'money' then 8 else 1 end As SQL_DATA_TYPE, cast(null as varchar) As SQL_DATETIME_SUB, 0 As "
    "CHAR_OCTET_LENGTH, a.attnum As ORDINAL_POSITION, case a.attnotnull when true then 'NO' when false then 'YES' "
    "end As IS_NULLABLE ";

constexpr std::string_view kSystemPrefixTest =
    "substring(relname from 1 for 3) = 'pg_' or substring(relname from 1 for 4) = 'sql_'";

// information_schema's own views, which a view filter by prefix alone would let through.
constexpr std::string_view kInformationSchemaViews[] = {
    "table_constraints",
    "table_privileges",
    "tables",
    "triggered_update_columns",
    "triggers",
    "usage_privileges",
    "view_column_usage",
    "view_table_usage",
    "views",
    "data_type_privileges",
    "element_types",
    "routine_privileges",
    "routines",
    "schemata",
    "column_privileges",
    "column_udt_usage",
    "columns",
    "constraint_column_usage",
    "constraint_table_usage",
    "domain_constraints",
    "domain_udt_usage",
    "domains",
    "enabled_roles",
    "key_column_usage",
    "parameters",
    "referential_constraints",
    "role_column_grants",
    "role_routine_grants",
    "role_table_grants",
    "role_usage_grants",
    "information_schema_catalog_name",
    "applicable_roles",
    "check_constraints",
    "column_domain_usage",
};

void appendTypeClauses(DriverText& sql, PostgresTableTypes wanted) {
  if (wanted.table) {
    sql += " or (relkind = 'r' and not (";
    sql += kSystemPrefixTest;
    sql += "))";
  }
  if (wanted.systemTable) {
    sql += " or (relkind = 'r' and (";
    sql += kSystemPrefixTest;
    sql += "))";
  }
  if (wanted.view) {
    sql += " or (relkind = 'v' and not (";
    sql += kSystemPrefixTest;
    sql += ")";
    for (std::string_view name : kInformationSchemaViews) {
      sql += " and relname <> '";
      sql += name;
      sql += "'";
    }
    sql += ")";
  }
}

// --- relations by name, from PostgreSQL 10 on ------------------------------------------------
//
// The texts keep the planner's work small (it costs more than running them): few relations are
// joined, and names of schemas, indexes and columns come from subqueries of one row each.

// In any case of the ASCII letters, after the sieve, which compares bytes only.
DriverText anyCaseName(const RelationNameFilter& table, std::string_view comparison, const CatalogArgument& text) {
  DriverText sql;
  if (!table.sieve.empty()) {
    sql += "and c.relname like ";
    sql.value(table.sieve);
    sql += " ";
  }
  sql += "and " + lowerInAscii("c.relname::text") + " " + std::string(comparison) + " ";
  sql += lowerInAscii(clientValue(text));
  sql += " ";
  return sql;
}

// The relations "c" that `table` picks, as a FROM item, and the condition on them the WHERE adds.
struct PickedRelations {
  DriverText from;
  DriverText where;
};

PickedRelations pickRelations(const RelationNameFilter& table) {
  constexpr std::string_view kRelations = "pg_catalog.pg_class c";
  // Behind OFFSET 0 the name tests are all the scan of pg_class evaluates on every row: the other
  // columns are read only from the rows they keep.
  constexpr std::string_view kScanStart =
      "(select c.oid, c.relname, c.relnamespace, c.relkind from pg_catalog.pg_class c where 1=1 ";
  constexpr std::string_view kScanEnd = "offset 0) c";
  if (!table.name.empty() && !table.anyCase) {
    DriverText where("and ");
    where += table.exact ? nameExactly("c.relname", table.name) : relationNamedSo("c.relname", table.name);
    where += " ";
    return {DriverText(kRelations), std::move(where)};
  }
  const bool named = !table.name.empty();
  if (named || !table.pattern.empty()) {
    DriverText from(kScanStart);
    from += anyCaseName(table, named ? "=" : "like", named ? table.name : table.pattern);
    from += kScanEnd;
    return {std::move(from), {}};
  }
  return {DriverText(kRelations), {}};
}

// How a schema argument picks its schemas: as a pattern in any case (SQLTables); as a name the way
// its table's name is looked for (SQLPrimaryKeys, SQLStatistics, SQLSpecialColumns): as written or
// in lower case, and in any case where that found nothing; or exactly, as an identifier.
enum class SchemaReading : unsigned char { Pattern, Name, AnyCase, Exact };

SchemaReading schemaNamedBeside(const RelationNameFilter& table) noexcept {
  if (table.exact) return SchemaReading::Exact;
  return table.anyCase ? SchemaReading::AnyCase : SchemaReading::Name;
}

SchemaReading schemaPatternBeside(const RelationNameFilter& table) noexcept {
  return table.exact ? SchemaReading::Exact : SchemaReading::Pattern;
}

// The schema's condition on a relation whose namespace is `namespaceOid`.
DriverText schemaCondition(const CatalogArgument& schema, std::string_view namespaceOid, SchemaReading reading) {
  if (schema.empty()) return {};
  DriverText sql("and " + std::string(namespaceOid) + " in (select n.oid from pg_catalog.pg_namespace n where ");
  switch (reading) {
    case SchemaReading::Pattern:
    case SchemaReading::AnyCase:
      sql += lowerInAscii("n.nspname::text") + (reading == SchemaReading::Pattern ? " like " : " = ");
      sql += lowerInAscii(clientValue(schema));
      break;
    case SchemaReading::Name: sql += relationNamedSo("n.nspname", schema); break;
    case SchemaReading::Exact: sql += nameExactly("n.nspname", schema); break;
  }
  sql += ") ";
  return sql;
}

constexpr std::string_view kSchemaName =
    "(select nspname from pg_catalog.pg_namespace where oid = c.relnamespace) As TABLE_SCHEM";

// The prefixes of system tables and the names of xinv and digits, as ranges of relation names:
// relname compares byte by byte ("C" collation; strncmp before PostgreSQL 12), so a name starts
// with "pg_" exactly when it lies in ['pg_', 'pg`'), '`' being the byte after '_', and with "xinv"
// and a digit exactly when it lies in ['xinv0', 'xinv:'). The server tests a range on the name as
// it stands, where substring() would first make a text of it on every row.
constexpr std::string_view kSystemPrefixRange =
    "(c.relname >= 'pg_' and c.relname < 'pg`' or c.relname >= 'sql_' and c.relname < 'sql`')";
constexpr std::string_view kNotXinvRange = "not (c.relname >= 'xinv0' and c.relname < 'xinv:')";

// The type clauses of appendTypeClauses in fewer terms (both kinds of table are every table; the
// view names in one list), which the planner takes in less time. The relation's kind comes first in
// each term: most rows of pg_class (indexes, sequences, TOAST tables) end there.
std::string typeCondition(PostgresTableTypes wanted) {
  std::vector<std::string> terms;
  const std::string systemPrefix(kSystemPrefixRange);
  if (wanted.table && wanted.systemTable) {
    terms.emplace_back("c.relkind = 'r'");
  } else if (wanted.table) {
    terms.push_back("c.relkind = 'r' and not " + systemPrefix);
  } else if (wanted.systemTable) {
    terms.push_back("c.relkind = 'r' and " + systemPrefix);
  }
  if (wanted.view) {
    std::string views = "c.relkind = 'v' and not " + systemPrefix + " and c.relname not in (";
    for (std::string_view name : kInformationSchemaViews) {
      if (views.back() != '(') views += ", ";
      views += "'";
      views += name;
      views += "'";
    }
    terms.push_back(views + ")");
  }
  if (terms.empty()) return "false";
  std::string condition;
  for (const std::string& term : terms) condition += (condition.empty() ? "(" : " or (") + term + ")";
  return condition;
}

bool isInformationSchemaView(std::string_view name) {
  return std::ranges::find(kInformationSchemaViews, name) != std::end(kInformationSchemaViews);
}

// What SQLTables makes of a relation by the name `name`: the kinds it lists and whether a table is a
// system table. These are the tests of tablesWhere and of TABLE_TYPE, made here on the name.
struct NameClass {
  bool table = false;
  bool view = false;
  bool system = false;
  bool operator==(const NameClass&) const = default;
};

NameClass classOfName(std::string_view name, PostgresTableTypes wanted) {
  NameClass kinds;
  kinds.system = name.starts_with("pg_") || name.starts_with("sql_");
  if (name.starts_with("xinv") && name.size() > 4 && name[4] >= '0' && name[4] <= '9') return kinds;
  kinds.table = kinds.system ? wanted.systemTable : wanted.table;
  kinds.view = wanted.view && !kinds.system && !isInformationSchemaView(name);
  return kinds;
}

// The class every relation that a name finds through the index is of, when the name as written and
// in lower case are of one class; then the server is asked only for the kinds listed. Empty for a
// pattern, a name matched in any case, or two names of different classes.
std::optional<NameClass> classOfNamedRelations(const RelationNameFilter& table, PostgresTableTypes wanted) {
  if (table.name.empty() || table.anyCase) return std::nullopt;
  const NameClass asWritten = classOfName(table.name, wanted);
  if (classOfName(toLowerAscii(table.name), wanted) != asWritten) return std::nullopt;
  return asWritten;
}

std::string_view kindCondition(const NameClass& kinds) {
  if (kinds.table && kinds.view) return "c.relkind in ('r', 'v') ";
  if (kinds.table) return "c.relkind = 'r' ";
  if (kinds.view) return "c.relkind = 'v' ";
  return "false ";
}

// The relations SQLTables lists, of the types wanted, with the names of their schemas. The names of
// xinv and digits are no tables. A list may hold every table of the database: the schema's name comes
// from a join, which the server makes once for all rows, not from a subquery run for each row.
DriverText tablesFromWhere(const PickedRelations& relations, const CatalogArgument& schema, PostgresTableTypes wanted,
                           bool exact) {
  DriverText sql(" from ");
  sql += relations.from;
  sql += " join pg_catalog.pg_namespace n on n.oid = c.relnamespace where (" + typeCondition(wanted) + ") and " +
         std::string(kNotXinvRange) + " ";
  sql += relations.where;
  if (!schema.empty() && exact) {
    sql += "and ";
    sql += nameExactly("n.nspname", schema);
    sql += " ";
  } else if (!schema.empty()) {
    sql += "and " + lowerInAscii("n.nspname::text") + " like ";
    sql += lowerInAscii(clientValue(schema));
    sql += " ";
  }
  return sql;
}

}  // namespace

DriverText PostgresCatalogQuery::selectDatabaseAs(std::string_view column) const {
  DriverText sql("select ");
  sql.value(context_.databaseName);
  sql += " As ";
  sql += column;
  sql += ", ";
  return sql;
}

void PostgresCatalogQuery::appendArgument(DriverText& sql, const CatalogArgument& argument, std::string_view lead,
                                          std::string_view column, bool pattern, std::string_view tail) const {
  if (argument.empty()) return;
  sql += lead;
  if (context_.identifiers) {
    // Compared as text: cast to a name, a longer argument would be cut to a name's 63 bytes.
    sql += column;
    sql += "::text = ";
    sql.value(argument);
  } else {
    sql += "lower(";
    sql += column;
    sql += pattern ? ") like lower(" : ") = lower(";
    sql.value(argument);
    sql += ")";
  }
  sql += tail;
}

DriverText PostgresCatalogQuery::catalogAndSchema() const {
  DriverText sql = selectDatabaseAs("TABLE_CAT");
  sql += kSchemaName;
  return sql;
}

RelationNameTexts relationNamePattern(std::string_view argument) {
  RelationNameTexts texts;
  if (argument.find_first_not_of('%') == std::string_view::npos) return texts;
  if (hasCatalogWildcard(argument)) {
    texts.pattern = argument;
    texts.sieve = caseBlindSieve(argument);
  } else {
    texts.name = unescapeCatalogPattern(argument);
    texts.sieve = caseBlindSieve(escapeCatalogPattern(texts.name));
  }
  return texts;
}

RelationNameTexts relationNameOnly(std::string_view argument) {
  RelationNameTexts texts;
  texts.name = argument;
  if (!texts.name.empty()) texts.sieve = caseBlindSieve(escapeCatalogPattern(texts.name));
  return texts;
}

std::optional<DriverText> PostgresCatalogQuery::columnPrivileges(const CatalogArgument& schema,
                                                                 const CatalogArgument& table,
                                                                 const CatalogArgument& column) const {
  if (context_.serverVersion < kServerVersionInformationSchema) return std::nullopt;
  DriverText sql("select ");
  sql.value(context_.databaseName);
  sql +=
      " as TABLE_CAT, table_schema as TABLE_SCHEM, table_name, column_name, grantor, grantee, privilege_type as "
      "PRIVILEGE, is_grantable from information_schema.column_privileges where true ";
  appendArgument(sql, schema, "and ", "table_schema", false, " ");
  appendArgument(sql, table, "and ", "table_name", false, " ");
  appendArgument(sql, column, "and ", "column_name", true, "");
  sql += " order by table_schema, column_name";
  return sql;
}

DriverText PostgresCatalogQuery::columns(const CatalogArgument& schema, const CatalogArgument& table,
                                         const CatalogArgument& column) const {
  DriverText sql = context_.columnsNullCatalog ? DriverText("select cast(null as varchar) As TABLE_CAT, ")
                                               : selectDatabaseAs("TABLE_CAT");
  sql += hasSchemas() ? "n.nspname As TABLE_SCHEM, " : "u.usename As TABLE_SCHEM, ";
  sql += columnsDataTypeHead();
  sql += context_.odbc3 ? "when 'date' then 91 when 'time' then 92 when 'timetz' then 92 when 'timestamp' then 93 "
                          "when 'timestamptz' then 93 "
                        : "when 'date' then 9 when 'time' then 10 when 'timetz' then 10 when 'timestamp' then 11 "
                          "when 'timestamptz' then 11 ";
  sql += columnsSizesAndNullability();
  if (context_.odbc3) {
    if (context_.serverVersion >= kServerVersionNoAdsrc) {
      sql += ", pg_get_expr(d.adbin, d.adrelid) As COLUMN_DEF, ";
    } else if (hasSchemas()) {
      sql += ", d.adsrc As COLUMN_DEF, ";
    } else {
      sql += ", 0 As COLUMN_DEF, ";
    }
    sql += kColumnsOdbc3Tail;
  }
  if (hasSchemas()) {
    sql +=
        "from (((pg_catalog.pg_class c inner join pg_catalog.pg_namespace n on n.oid = c.relnamespace) inner "
        "join pg_catalog.pg_attribute a on (not a.attisdropped) and a.attnum > 0 and a.attrelid = c.oid) inner "
        "join pg_catalog.pg_type t on t.oid = a.atttypid) left outer join pg_attrdef d on a.atthasdef and "
        "d.adrelid = a.attrelid and d.adnum = a.attnum where 1=1 ";
    appendArgument(sql, schema, "and ", "n.nspname", true, " ");
  } else {
    sql +=
        "from pg_user u, pg_class c, pg_attribute a, pg_type t where u.usesysid = c.relowner and c.oid= "
        "a.attrelid and a.atttypid = t.oid and (a.attnum > 0) ";
    // Before schemas the owner's name stands where the schema would.
    appendArgument(sql, schema, "and ", "u.usename", true, " ");
  }
  appendArgument(sql, table, "and ", "c.relname", true, " ");
  appendArgument(sql, column, "and ", "a.attname", true, "");
  sql += " order by TABLE_SCHEM, c.relname";
  return sql;
}

DriverText PostgresCatalogQuery::primaryKeys(const CatalogArgument& schema, const RelationNameFilter& table) const {
  if (indexedNames()) {
    const PickedRelations relations = pickRelations(table);
    DriverText sql = catalogAndSchema();
    // The key's columns in key order; the columns an index merely includes are no part of it.
    sql +=
        ", c.relname As TABLE_NAME, (select attname from pg_catalog.pg_attribute where attrelid = c.oid and attnum = "
        "i.indkey[k.n - 1]) As COLUMN_NAME, cast(k.n as smallint) As KEY_SEQ, text 'PRIMARY' As PK_NAME from ";
    sql += relations.from;
    sql +=
        " join pg_catalog.pg_index i on i.indrelid = c.oid and i.indisprimary cross join lateral generate_series(1, ";
    sql += context_.serverVersion >= kServerVersionIncludedColumns ? "i.indnkeyatts" : "i.indnatts";
    sql += ") k(n) where c.relkind in ('r', 'p') ";
    sql += relations.where;
    sql += schemaCondition(schema, "c.relnamespace", schemaNamedBeside(table));
    sql += "order by 2, 3, 5";
    return sql;
  }
  // Before 10 the key is the index named after the table; the table's name stands as given.
  DriverText sql =
      hasSchemas() ? selectDatabaseAs("TABLE_CAT") : DriverText("select cast(null as varchar) As TABLE_CAT, ");
  sql += hasSchemas() ? "n.nspname As TABLE_SCHEM, cast(" : "cast(null as varchar) As TABLE_SCHEM, cast(";
  sql.value(table.given);
  sql +=
      " as text) As TABLE_NAME, ta.attname As COLUMN_NAME, cast(ia.attnum as smallint) As KEY_SEQ, text 'PRIMARY' As "
      "PK_NAME from pg_attribute ta, pg_attribute ia, pg_class c, pg_index i";
  // The key's index by its name, made of the table's: whole, in any case or as the identifier.
  const bool exact = context_.identifiers;
  sql += hasSchemas() ? ", pg_namespace n where n.oid = c.relnamespace AND (" : " where ";
  sql += exact ? "c.relname::text = " : "lower(c.relname) = lower(";
  sql.value(table.given);
  sql += exact ? " || '_pkey'" : " || '_pkey')";
  if (hasSchemas()) {
    sql += exact ? " OR c.relname::text = 'pkey_' || " : " OR lower(c.relname) = lower('pkey_' || ";
    sql.value(table.given);
    sql += exact ? ")" : "))";
  }
  sql +=
      " AND c.oid = i.indexrelid AND ia.attrelid = i.indexrelid AND ta.attrelid = i.indrelid AND ta.attnum = "
      "i.indkey[ia.attnum-1] ";
  if (hasSchemas()) appendArgument(sql, schema, "and ", "n.nspname", false, " ");
  sql += "order by ia.attnum";
  return sql;
}

DriverText PostgresCatalogQuery::procedures(const CatalogArgument& schema, const CatalogArgument& procedure) const {
  DriverText sql = selectDatabaseAs("PROCEDURE_CAT");
  sql += hasSchemas() ? "nspname As PROCEDURE_SCHEM, " : "cast(null as varchar) As PROCEDURE_SCHEM, ";
  sql +=
      "proname as PROCEDURE_NAME, cast(null as int) as NUM_INPUT_PARAMS, cast(null as int) as NUM_OUTPUT_PARAMS, "
      "cast(null as int) as NUM_RESULT_SETS, cast(null as varchar) as REMARKS, case when prorettype = 0 then "
      "1::int2 else 2::int2 end as PROCEDURE_TYPE ";
  if (hasSchemas()) {
    sql += "from pg_catalog.pg_namespace, pg_catalog.pg_proc where pg_proc.pronamespace = pg_namespace.oid ";
    appendArgument(sql, schema, " and ", "nspname", true, " ");
  } else {
    sql += "from pg_proc where 1=1 ";
  }
  appendArgument(sql, procedure, "and ", "proname", true, " ");
  return sql;
}

DriverText PostgresCatalogQuery::statistics(const CatalogArgument& schema, const RelationNameFilter& table,
                                            SQLUSMALLINT unique) const {
  if (indexedNames()) {
    const PickedRelations relations = pickRelations(table);
    DriverText sql = catalogAndSchema();
    // An index column that is an expression has no table column: it shows as the expression.
    sql +=
        ", c.relname AS TABLE_NAME, cast(case when i.indisunique then 0 else 1 end as smallint) As NON_UNIQUE, "
        "cast(NULL as varchar) As INDEX_QUALIFIER, (select relname from pg_catalog.pg_class where oid = i.indexrelid) "
        "As INDEX_NAME, cast(case when i.indisclustered then 1 when (select lower(substring(a.amname from 1 for 4)) = "
        "'hash' from pg_catalog.pg_class x join pg_catalog.pg_am a on a.oid = x.relam where x.oid = i.indexrelid) "
        "then 2 else 3 end as smallint) As TYPE, cast(k.n as smallint) As ORDINAL_POSITION, coalesce((select attname "
        "from pg_catalog.pg_attribute where attrelid = c.oid and attnum = i.indkey[k.n - 1]), "
        "pg_get_indexdef(i.indexrelid, k.n, true)) As COLUMN_NAME, cast(case when i.indoption[k.n - 1] & 1 = 1 then "
        "'D' else 'A' end as char(1)) As ASC_OR_DESC, cast(NULL as int) As CARDINALITY, cast(NULL as int) As PAGES, "
        "cast(NULL as varchar) As FILTER_CONDITION from ";
    sql += relations.from;
    sql +=
        " join pg_catalog.pg_index i on i.indrelid = c.oid cross join lateral generate_series(1, i.indnatts) k(n) "
        "where c.relkind in ('r', 'm', 'p') ";
    sql += relations.where;
    sql += schemaCondition(schema, "c.relnamespace", schemaNamedBeside(table));
    if (unique == SQL_INDEX_UNIQUE) sql += "and i.indisunique ";
    // ODBC's order (unique indexes first, then by type, schema and name), the primary key ahead of
    // the other unique indexes, and each index's columns in index order.
    sql += "order by i.indisprimary desc, 4, 7, 2, 6, 8";
    return sql;
  }
  DriverText sql = selectDatabaseAs("TABLE_CAT");
  sql += hasSchemas() ? "n.nspname As TABLE_SCHEM, " : "cast(NULL as varchar) As TABLE_SCHEM, ";
  sql +=
      "d.relname AS TABLE_NAME, cast(case when i.indisunique then 0 else 1 end as smallint) As NON_UNIQUE, "
      "cast(NULL as varchar) As INDEX_QUALIFIER, c.relname As INDEX_NAME, cast(case when i.indisclustered = true "
      "then 1 else case when lower(substring(a.amname from 1 for 4)) = 'hash' then 2 else 3 end end as smallint) "
      "As TYPE, cast(1 as smallint) As ORDINAL_POSITION, f.attname As COLUMN_NAME, cast('A' as char(1)) As "
      "ASC_OR_DESC, cast(NULL as int) As CARDINALITY, cast(NULL as int) As PAGES, cast(NULL as varchar) As "
      "FILTER_CONDITION ";
  sql += hasSchemas() ? "from pg_catalog.pg_index i, pg_catalog.pg_class c, pg_catalog.pg_class d, pg_catalog.pg_am "
                        "a, pg_catalog.pg_namespace n, pg_catalog.pg_attribute f where n.oid = d.relnamespace and "
                      : "from pg_index i, pg_class c, pg_class d, pg_am a, pg_attribute f where ";
  sql += "d.oid = i.indrelid and i.indexrelid = c.oid and c.relam = a.oid and c.oid = f.attrelid ";
  if (hasSchemas()) appendArgument(sql, schema, "and ", "n.nspname", false, " ");
  appendArgument(sql, table.given, "and ", "d.relname", false, " ");
  if (unique == SQL_INDEX_UNIQUE) sql += "and i.indisunique = true";
  sql += hasSchemas() ? " order by i.indisprimary desc, i.indisunique, n.nspname, c.relname"
                      : " order by i.indisprimary desc, i.indisunique, c.relname";
  return sql;
}

DriverText PostgresCatalogQuery::tableWithOids(const CatalogArgument& schema, const RelationNameFilter& table) const {
  // Views have no oid column; SQLTables lists tables of every name but the xinv ones.
  if (indexedNames()) {
    const PickedRelations relations = pickRelations(table);
    DriverText sql("select 1 from ");
    sql += relations.from;
    sql +=
        " where c.relkind = 'r' and not (substring(relname from 1 for 4) = 'xinv' and substring(relname from 5 "
        "for 1) between '0' and '9') ";
    sql += relations.where;
    sql += schemaCondition(schema, "c.relnamespace", schemaNamedBeside(table));
    sql += "and (select x.relhasoids from pg_catalog.pg_class x where x.oid = c.oid) limit 1";
    return sql;
  }
  DriverText sql(hasSchemas() ? "select 1 from pg_catalog.pg_class c, pg_catalog.pg_namespace n where n.oid = "
                                "c.relnamespace and "
                              : "select 1 from pg_class c where ");
  sql += "c.relkind = 'r' and c.relname !~ '^xinv[0-9]+' ";
  if (context_.serverVersion >= kServerVersionOptionalOids) sql += "and c.relhasoids ";
  if (hasSchemas()) appendArgument(sql, schema, "and ", "n.nspname", false, " ");
  appendArgument(sql, table.given, "and ", "c.relname", false, " ");
  sql += "limit 1";
  return sql;
}

std::optional<DriverText> PostgresCatalogQuery::schemaList() const {
  if (!hasSchemas()) return std::nullopt;
  // Every column of SQLTables' result, as ODBC has them: all but TABLE_SCHEM null.
  return DriverText(
      "select cast(null as varchar) As TABLE_CAT, nspname As TABLE_SCHEM, cast(null as varchar) As TABLE_NAME, "
      "cast(null as varchar) As TABLE_TYPE, cast(null as varchar) As REMARKS from pg_catalog.pg_namespace n order by "
      "nspname");
}

DriverText PostgresCatalogQuery::tables(const CatalogArgument& schema, const RelationNameFilter& table,
                                        PostgresTableTypes wanted, std::string_view viewTypeName) const {
  if (indexedNames()) {
    const PickedRelations relations = pickRelations(table);
    if (const std::optional<NameClass> kinds = classOfNamedRelations(table, wanted)) {
      DriverText sql = catalogAndSchema();
      sql += ", c.relname As TABLE_NAME, CASE WHEN c.relkind = 'v' THEN '";
      sql += viewTypeName;
      sql += kinds->system ? "' ELSE 'SYSTEM TABLE'" : "' ELSE 'TABLE'";
      sql += " END As TABLE_TYPE, cast(null as varchar) As REMARKS from ";
      sql += relations.from;
      sql += " where ";
      sql += kindCondition(*kinds);
      sql += relations.where;
      sql += schemaCondition(schema, "c.relnamespace", schemaPatternBeside(table));
      sql += "order by 3, 2";
      return sql;
    }
    DriverText sql = selectDatabaseAs("TABLE_CAT");
    sql += "n.nspname As TABLE_SCHEM, c.relname As TABLE_NAME, CASE WHEN c.relkind = 'v' THEN '";
    sql += viewTypeName;
    sql += "' WHEN ";
    sql += kSystemPrefixRange;
    sql += " THEN 'SYSTEM TABLE' ELSE 'TABLE' END As TABLE_TYPE, cast(null as varchar) As REMARKS";
    sql += tablesFromWhere(relations, schema, wanted, table.exact);
    sql += "order by 3, 2";
    return sql;
  }
  DriverText sql;
  if (hasSchemas()) {
    sql = selectDatabaseAs("TABLE_CAT");
    sql += "nspname As TABLE_SCHEM, relname As TABLE_NAME, CASE WHEN relkind = 'v' THEN '";
  } else {
    sql +=
        "select cast(null as varchar) As TABLE_CAT, cast(null as varchar) As TABLE_SCHEM, relname As TABLE_NAME, "
        "CASE WHEN relkind = 'v' THEN '";
  }
  sql += viewTypeName;
  sql += "' WHEN ";
  sql += kSystemPrefixTest;
  sql += " THEN 'SYSTEM TABLE' ELSE 'TABLE' END As TABLE_TYPE, cast(null as varchar) As REMARKS ";
  if (hasSchemas()) {
    sql +=
        "from pg_catalog.pg_class c, pg_catalog.pg_namespace n where relkind in ('r', 'v') and n.oid = "
        "relnamespace and relname !~ '^xinv[0-9]+' ";
    appendArgument(sql, schema, " and ", "nspname", true, "");
  } else {
    sql += "from pg_class, pg_user where usesysid = relowner and relname !~ '^xinv[0-9]+' ";
  }
  appendArgument(sql, table.given, " and ", "relname", true, "");
  sql += " and (false ";
  appendTypeClauses(sql, wanted);
  sql += ") order by relname";
  return sql;
}

}  // namespace tarnwell

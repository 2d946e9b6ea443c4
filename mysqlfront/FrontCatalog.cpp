// The catalog calls whose rows the back end gives unchanged: the front adds the connected check,
// and the rewriting of a failure into one record of its own.
#include <string>

#include "framework/handles/Connection.h"
#include "framework/text/TextUtil.h"
#include "mysqlfront/MySQLImpersonatorConnection.h"
#include "mysqlfront/MySQLImpersonatorStatement.h"

namespace tarnwell {

// Checks the names in order and returns refuseNulInValue's result for the first one that cutByNul
// reports; an empty list, as runCatalogText and getTypeInfo pass, always gives SQL_SUCCESS.
SQLRETURN MySQLImpersonatorStatement::refuseNamesCutByNul(std::initializer_list<CatalogName> names) {
  for (const CatalogName& name : names)
    if (cutByNul(name.text, name.length)) return refuseNulInValue();
  return SQL_SUCCESS;
}

// The order matters: the connection is checked before the names, and both before any local result
// is released, so a refused call leaves the statement's earlier result in place. The back end's
// return code reaches the client unchanged.
template <typename Call>
SQLRETURN MySQLImpersonatorStatement::forwardCatalogCall(std::initializer_list<CatalogName> names, Call&& call) {
  if (!connection_->isConnected()) return refuseLostConnection();
  if (const SQLRETURN refused = refuseNamesCutByNul(names); refused != SQL_SUCCESS) return refused;
  // The client reads this call's rows from the back end; a result the front built earlier must not
  // stand in front of them.
  releaseLocalResult();
  // The back end times its catalog query for the long-query log itself.
  const SQLRETURN rc = call();
  if (succeeded(rc)) {
    // Success with info counts as well, so the client can fetch the back end's rows even when the
    // call also left warnings.
    state_ = kStateExecuted;
  } else {
    // A failure does not set state_ here; the back end's records for it become the front's own, so
    // the client reads them from this statement.
    takeOverTargetRecords(rc);
  }
  return rc;
}

SQLRETURN MySQLImpersonatorStatement::runCatalogText(const DriverText& text) {
  // There are no client names to check, so only the connection check comes before the text runs.
  // The reference to `text` is safe to capture because the lambda runs before this method returns.
  return forwardCatalogCall({}, [&] { return target_->runCatalogText(text); });
}

SQLRETURN MySQLImpersonatorStatement::tables(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                             SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                             const SQLCHAR* tableType, SQLSMALLINT tableTypeLength) {
  // The back end always gets a table-type text, empty when the client gave none.
  const std::string types = makeString(tableType, tableTypeLength);
  // All four texts are checked as the client gave them, the table type included; only the back
  // end's copy is replaced by `types`.
  return forwardCatalogCall(
      {{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}, {tableType, tableTypeLength}}, [&] {
        // `types` is captured by reference and outlives this lambda, which runs inside
        // forwardCatalogCall; SQL_NTS works because c_str() ends in NUL.
        return target_->tables(catalog, catalogLength, schema, schemaLength, table, tableLength,
                               reinterpret_cast<const SQLCHAR*>(types.c_str()), SQL_NTS);
      });
}

SQLRETURN MySQLImpersonatorStatement::primaryKeys(const SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                                  const SQLCHAR* schema, SQLSMALLINT schemaLength, const SQLCHAR* table,
                                                  SQLSMALLINT tableLength) {
  return forwardCatalogCall({{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}}, [&] {
    return target_->primaryKeys(catalog, catalogLength, schema, schemaLength, table, tableLength);
  });
}

SQLRETURN MySQLImpersonatorStatement::specialColumns(SQLUSMALLINT identifierType, const SQLCHAR* catalog,
                                                     SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                                     SQLSMALLINT schemaLength, const SQLCHAR* table,
                                                     SQLSMALLINT tableLength, SQLUSMALLINT scope,
                                                     SQLUSMALLINT nullable) {
  // Only the three names are checked; identifierType, scope and nullable reach the back end as
  // given.
  return forwardCatalogCall({{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}}, [&] {
    return target_->specialColumns(identifierType, catalog, catalogLength, schema, schemaLength, table, tableLength,
                                   scope, nullable);
  });
}

SQLRETURN MySQLImpersonatorStatement::statistics(const SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                                 const SQLCHAR* schema, SQLSMALLINT schemaLength, const SQLCHAR* table,
                                                 SQLSMALLINT tableLength, SQLUSMALLINT unique, SQLUSMALLINT reserved) {
  // unique and reserved are passed on unchecked; the back end judges them.
  return forwardCatalogCall({{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}}, [&] {
    return target_->statistics(catalog, catalogLength, schema, schemaLength, table, tableLength, unique, reserved);
  });
}

SQLRETURN MySQLImpersonatorStatement::columnPrivileges(const SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                                       const SQLCHAR* schema, SQLSMALLINT schemaLength,
                                                       const SQLCHAR* table, SQLSMALLINT tableLength,
                                                       const SQLCHAR* column, SQLSMALLINT columnLength) {
  // The column pattern is checked like the other names, so a NUL inside it is refused before the
  // back end sees it.
  return forwardCatalogCall(
      {{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}, {column, columnLength}}, [&] {
        return target_->columnPrivileges(catalog, catalogLength, schema, schemaLength, table, tableLength, column,
                                         columnLength);
      });
}

SQLRETURN MySQLImpersonatorStatement::getTypeInfo(SQLSMALLINT dataType) {
  // dataType is not checked here; the back end decides what an unknown type gives.
  return forwardCatalogCall({}, [&] { return target_->getTypeInfo(dataType); });
}

}  // namespace tarnwell

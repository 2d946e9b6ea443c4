// TEMPORARY placeholders so that Statement links before its remaining topics land. Each topic's
// own file (StatementFetch.cpp, StatementParameters.cpp, StatementCatalog.cpp,
// StatementTypeInfo.cpp, StatementPositioned.cpp, the query timer with the connection's logs)
// replaces the matching block here; delete this file once all of them exist.
#include "framework/Statement.h"

namespace tarnwell {

namespace {
SQLRETURN notYet(Statement& statement) {
  statement.getDiagnosticHeader().clear();
  statement.getDiagnosticHeader().postDiagnostic("HYC00", 0, "", -1, -1);
  return SQL_ERROR;
}
}  // namespace

// ---- query timer ----
void Statement::logLongQuery(const std::string&) {}
void Statement::startQueryTimer() {}

// ---- binding, fetching, data at execution ----

// ---- parameters and literals ----

// ---- catalog functions and row builders ----
SQLRETURN Statement::columnPrivileges(const SQLCHAR*, SQLSMALLINT, const SQLCHAR*, SQLSMALLINT, const SQLCHAR*,
                                      SQLSMALLINT, const SQLCHAR*, SQLSMALLINT) {
  return notYet(*this);
}
SQLRETURN Statement::columns(const SQLCHAR*, SQLSMALLINT, const SQLCHAR*, SQLSMALLINT, const SQLCHAR*, SQLSMALLINT,
                             const SQLCHAR*, SQLSMALLINT) {
  return notYet(*this);
}
SQLRETURN Statement::foreignKeys(const SQLCHAR*, SQLSMALLINT, const SQLCHAR*, SQLSMALLINT, const SQLCHAR*,
                                 SQLSMALLINT, const SQLCHAR*, SQLSMALLINT, const SQLCHAR*, SQLSMALLINT,
                                 const SQLCHAR*, SQLSMALLINT) {
  return notYet(*this);
}
SQLRETURN Statement::primaryKeys(const SQLCHAR*, SQLSMALLINT, const SQLCHAR*, SQLSMALLINT, const SQLCHAR*,
                                 SQLSMALLINT) {
  return notYet(*this);
}
SQLRETURN Statement::procedureColumns(const SQLCHAR*, SQLSMALLINT, const SQLCHAR*, SQLSMALLINT, const SQLCHAR*,
                                      SQLSMALLINT, const SQLCHAR*, SQLSMALLINT) {
  return notYet(*this);
}
SQLRETURN Statement::procedures(const SQLCHAR*, SQLSMALLINT, const SQLCHAR*, SQLSMALLINT, const SQLCHAR*,
                                SQLSMALLINT) {
  return notYet(*this);
}
SQLRETURN Statement::specialColumns(SQLUSMALLINT, const SQLCHAR*, SQLSMALLINT, const SQLCHAR*, SQLSMALLINT,
                                    const SQLCHAR*, SQLSMALLINT, SQLUSMALLINT, SQLUSMALLINT) {
  return notYet(*this);
}
SQLRETURN Statement::statistics(const SQLCHAR*, SQLSMALLINT, const SQLCHAR*, SQLSMALLINT, const SQLCHAR*,
                                SQLSMALLINT, SQLUSMALLINT, SQLUSMALLINT) {
  return notYet(*this);
}
SQLRETURN Statement::tablePrivileges(const SQLCHAR*, SQLSMALLINT, const SQLCHAR*, SQLSMALLINT, const SQLCHAR*,
                                     SQLSMALLINT) {
  return notYet(*this);
}
SQLRETURN Statement::tables(const SQLCHAR*, SQLSMALLINT, const SQLCHAR*, SQLSMALLINT, const SQLCHAR*, SQLSMALLINT,
                            const SQLCHAR*, SQLSMALLINT) {
  return notYet(*this);
}
void Statement::addColumnsRow(const OptText&, const OptText&, const std::string&, const std::string&, SQLSMALLINT,
                              const OptText&, OptInt, OptInt, OptShort, OptShort, OptShort, const OptText&,
                              const OptText&, SQLSMALLINT, OptShort, OptInt, SQLINTEGER, const OptText&) {}
void Statement::addTablesRow(const OptText&, const OptText&, const OptText&, const std::string&, const OptText&) {}
void Statement::addStatisticsRow(const OptText&, const OptText&, const std::string&, OptShort, const OptText&,
                                 const OptText&, SQLSMALLINT, OptShort, const OptText&, const OptText&, OptInt,
                                 OptInt, const OptText&) {}
void Statement::addSpecialColumnsRow(OptShort, const std::string&, SQLSMALLINT, const std::string&, OptInt, OptInt,
                                     OptShort, OptShort) {}
void Statement::addPrimaryKeysRow(const OptText&, const OptText&, const std::string&, const OptText&, SQLSMALLINT,
                                  const OptText&) {}
void Statement::addColumnPrivilegesRow(const OptText&, const OptText&, const std::string&, const std::string&,
                                       const OptText&, const std::string&, const std::string&, const OptText&) {}
void Statement::addTablePrivilegesRow(const OptText&, const OptText&, const std::string&, const OptText&,
                                      const std::string&, const std::string&, const OptText&) {}

// ---- type information ----
SQLRETURN Statement::getTypeInfo(SQLSMALLINT) { return notYet(*this); }
void Statement::addTypeInfoRow(const std::string&, SQLSMALLINT, OptInt, const OptText&, const OptText&,
                               const OptText&, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, OptShort, SQLSMALLINT,
                               OptShort, const OptText&, OptShort, OptShort, SQLSMALLINT, OptShort, OptInt,
                               OptShort) {}
void Statement::addAllTypeInfo() {}

// ---- positioned updates ----
SQLRETURN Statement::setPos(SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT) { return notYet(*this); }
SQLRETURN Statement::bulkOperations(SQLSMALLINT) { return notYet(*this); }
SQLRETURN Statement::insertRows(SQLINTEGER, SQLUSMALLINT) { return notYet(*this); }
SQLRETURN Statement::deleteRows(SQLLEN, SQLUSMALLINT) { return notYet(*this); }
SQLRETURN Statement::updateRows(SQLLEN, SQLUSMALLINT) { return notYet(*this); }
std::string Statement::getTableFromQuery(const std::string&) { return {}; }

}  // namespace tarnwell

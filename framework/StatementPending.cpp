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
SQLRETURN Statement::colAttribute(SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*, SQLLEN*) {
  return notYet(*this);
}
SQLRETURN Statement::describeCol(SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*, SQLULEN*,
                                 SQLSMALLINT*, SQLSMALLINT*) {
  return notYet(*this);
}
SQLRETURN Statement::bindCol(SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) { return notYet(*this); }
SQLRETURN Statement::bindParameter(SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN, SQLSMALLINT,
                                   SQLPOINTER, SQLLEN, SQLLEN*) {
  return notYet(*this);
}
SQLRETURN Statement::paramData(SQLPOINTER*) { return notYet(*this); }
SQLRETURN Statement::putData(SQLPOINTER, SQLLEN) { return notYet(*this); }
SQLRETURN Statement::fetch() { return notYet(*this); }
SQLRETURN Statement::fetchScroll(SQLSMALLINT, SQLLEN) { return notYet(*this); }
SQLRETURN Statement::extendedFetch(SQLUSMALLINT, SQLLEN, SQLULEN*, SQLUSMALLINT*) { return notYet(*this); }
SQLRETURN Statement::getData(SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) { return notYet(*this); }
SQLRETURN Statement::describeParameter(SQLUSMALLINT, SQLSMALLINT*, SQLULEN*, SQLSMALLINT*, SQLSMALLINT*) {
  return notYet(*this);
}
SQLRETURN Statement::fetchRowset() { return notYet(*this); }
SQLRETURN Statement::fetchRow() { return SQL_NO_DATA; }
SQLRETURN Statement::fetchNext() { return notYet(*this); }
SQLRETURN Statement::fetchPrior() { return notYet(*this); }
SQLRETURN Statement::fetchFirst() { return notYet(*this); }
SQLRETURN Statement::fetchLast() { return notYet(*this); }
SQLRETURN Statement::fetchRelative(SQLLEN) { return notYet(*this); }
SQLRETURN Statement::fetchAbsolute(SQLLEN) { return notYet(*this); }
SQLRETURN Statement::fetchBookmark(SQLLEN) { return notYet(*this); }
SQLRETURN Statement::positionNext() { return notYet(*this); }
SQLRETURN Statement::positionPrior() { return notYet(*this); }
SQLRETURN Statement::positionRelative(SQLLEN) { return notYet(*this); }
SQLRETURN Statement::positionAbsolute(SQLLEN) { return notYet(*this); }
SQLRETURN Statement::positionFirst() { return notYet(*this); }
SQLRETURN Statement::positionLast() { return notYet(*this); }
bool Statement::needsParamData(const std::string&, SQLLEN) { return false; }
SQLRETURN Statement::checkConversion(SQLSMALLINT, DescriptorRecord*) { return SQL_SUCCESS; }

// ---- parameters and literals ----
std::string Statement::formatDateLiteral(const SQL_DATE_STRUCT&, SQLSMALLINT) { return {}; }
std::string Statement::formatTimeLiteral(const SQL_TIME_STRUCT&, SQLSMALLINT) { return {}; }
std::string Statement::formatTimestampLiteral(const SQL_TIMESTAMP_STRUCT&, SQLSMALLINT) { return {}; }
std::string Statement::escapeStringLiteral(const std::string& text) { return text; }
bool Statement::formatParameterValue(SQLSMALLINT, Descriptor*, Descriptor*, SQLLEN, std::string&, bool& isNull) {
  isNull = true;
  return false;
}
const void* Statement::getParameterData(SQLSMALLINT, Descriptor*, Descriptor*, SQLLEN, bool& isNull,
                                        bool& needsData, SQLLEN& length) {
  isNull = true;
  needsData = false;
  length = 0;
  return nullptr;
}
void Statement::quoteLiteral(std::string&, SQLSMALLINT, SQLSMALLINT) {}
bool Statement::substituteParameters(std::string&, Descriptor*, Descriptor*, SQLLEN, char) { return false; }
std::string Statement::formatHex(const unsigned char*, SQLINTEGER) { return {}; }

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

#pragma once
// The dialect of DB2 (for Linux, Unix and Windows, and for i) behind the repeater: what the MySQL
// front asks instead of testing a DBMS name (mysqlfront/TargetDialect.h).
#include <string>
#include <string_view>

#include "mysqlfront/TargetDialect.h"

namespace tarnwell {

class Db2Dialect : public TargetDialect {
 public:
  // `dbmsName` is the adapted driver's SQL_DBMS_NAME ("DB2/LINUXX8664", "DB2/400 SQL", ...).
  explicit Db2Dialect(std::string dbmsName);

  // Whether a DBMS name is one of DB2's (the repeater's choice of this dialect). Case counts: the
  // names come from the DB2 drivers' own answers.
  [[nodiscard]] static bool isDb2Name(std::string_view dbmsName) noexcept;
  // Whether a DBMS name is DB2 for i's.
  [[nodiscard]] static bool isDb2For400Name(std::string_view dbmsName) noexcept;

  // SYSCAT.COLUMNS exists on DB2 for Linux, Unix and Windows only: the front's SQLTables tells.
  void detect(MySQLImpersonatorConnection& front) override;
  // "DB2 LUW", "DB2 AS400", or the DBMS name when the probe could not tell.
  [[nodiscard]] std::string nativeType() const override { return type_; }

  // "/\" inside '%...%' patterns, LIKE patterns bound as parameters (not on DB2 for i), ".999"
  // fractions of time literals, and the character large objects of a SELECT's select list.
  [[nodiscard]] SQLRETURN rewrite(DialectContext& context, std::string& text) override;
  // DB2's own codes of CLOB, DBCLOB, GRAPHIC and VARGRAPHIC as standard types.
  [[nodiscard]] SQLSMALLINT mapDataType(SQLSMALLINT type) const override;

  // IDENTITY_VAL_LOCAL() is NULL before the session's first insert of an identity.
  [[nodiscard]] LastInsertIdQuery lastInsertIdQuery() const override;
  [[nodiscard]] IdentityColumnsQuery identityColumnsQuery(std::string_view schema,
                                                          std::string_view table) const override;
  [[nodiscard]] UnquotedNameCase unquotedNameCase() const override { return UnquotedNameCase::Upper; }

 private:
  std::string dbmsName_;
  std::string type_;
};

}  // namespace tarnwell

#include "framework/text/TextUtil.h"
#include "mysqlfront/MySQLOnlyStatements.h"
#include "mysqlfront/TransactionCharacteristics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwell {
namespace {

// A MySQL-only statement is the front's only when it is the whole text, whatever blanks, comments and
// letter case surround it; statements that change nothing are left out before the rest, which runs.
TEST(MySQLOnlyStatements, AreRecognisedOnlyAsWholeStatements) {
  using enum MySQLOnlyStatement;
  struct Case {
    const char* text;
    MySQLOnlyStatement statement;
    const char* argument;  // SET SQL_MODE's value
    const char* rest;      // what is answered or runs
    std::size_t skipped;
  };
  const Case cases[] = {
      {"SET SQL_MODE='ANSI'", SetSqlMode, "'ANSI'", "SET SQL_MODE='ANSI'", 0},
      {"SET SQL_MODE=", SetSqlMode, "", "SET SQL_MODE=", 0},
      {"set sql_mode = 'ANSI' ;  ", SetSqlMode, "'ANSI'", "set sql_mode = 'ANSI' ;  ", 0},
      {"/* mode */ SET SQL_MODE='a;b' -- done", SetSqlMode, "'a;b'", "/* mode */ SET SQL_MODE='a;b' -- done", 0},
      {"SET SQL_MODE", None, "", "SET SQL_MODE", 0},
      // Another assignment beside it is work the server must answer for.
      {"SET SQL_MODE='ANSI', autocommit=0", None, "", "SET SQL_MODE='ANSI', autocommit=0", 0},
      {"SET SQL_MODE='ANSI_QUOTES'; INSERT INTO pm (v) VALUES ('x')", None, "", "INSERT INTO pm (v) VALUES ('x')", 1},
      {"SET NAMES utf8;\nset sql_mode='';SELECT LAST_INSERT_ID()", LastInsertId, "", "SELECT LAST_INSERT_ID()", 2},
      {"SET NAMES utf8; SET SQL_MODE=''", SetSqlMode, "''", "SET SQL_MODE=''", 1},
      {"SET SQL_MODE=''; describe `t`", Describe, "", "describe `t`", 1},
      // Only statements at the front are left out; one later on is the server's.
      {"SELECT 1; SET SQL_MODE=''", None, "", "SELECT 1; SET SQL_MODE=''", 0},
      {"select last_insert_id()", LastInsertId, "", "select last_insert_id()", 0},
      {"SELECT LAST_INSERT_ID ( ) ; -- done", LastInsertId, "", "SELECT LAST_INSERT_ID ( ) ; -- done", 0},
      {"SELECT LAST_INSERT_ID() FROM DUAL", LastInsertId, "", "SELECT LAST_INSERT_ID() FROM DUAL", 0},
      {"SELECT LAST_INSERT_ID() + 1", None, "", "SELECT LAST_INSERT_ID() + 1", 0},
      {"SELECT LAST_INSERT_ID() AS new_id", None, "", "SELECT LAST_INSERT_ID() AS new_id", 0},
      {"SELECT LAST_INSERT_ID() FROM t", None, "", "SELECT LAST_INSERT_ID() FROM t", 0},
      {"SELECT LAST_INSERT_ID(); INSERT INTO t VALUES (1)", None, "",
       "SELECT LAST_INSERT_ID(); INSERT INTO t VALUES (1)", 0},
      {"SELECT LAST_INSERT_ID(", None, "", "SELECT LAST_INSERT_ID(", 0},
      {"SELECT 'SELECT LAST_INSERT_ID()'", None, "", "SELECT 'SELECT LAST_INSERT_ID()'", 0},
      {"describe \"t\"", Describe, "", "describe \"t\"", 0},
      {"DESCRIBE t", Describe, "", "DESCRIBE t", 0},
      {"describe", None, "", "describe", 0},
      {"DESCRIBEX", None, "", "DESCRIBEX", 0},
      {"SET NAMES utf8", SetNames, "", "SET NAMES utf8", 0},
      {"set names 'utf8mb4' collate 'utf8mb4_bin'", SetNames, "", "set names 'utf8mb4' collate 'utf8mb4_bin'", 0},
      {"SET CHARACTER SET latin1", SetNames, "", "SET CHARACTER SET latin1", 0},
      {"SET NAMES", None, "", "SET NAMES", 0},
      // MySQL's transaction characteristics, which the front keeps where the database means otherwise;
      // PostgreSQL's own forms and texts of more statements are the database's.
      {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", SetTransaction, "",
       "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", 0},
      {"/* c */ set global transaction read write -- x", SetTransaction, "",
       "/* c */ set global transaction read write -- x", 0},
      {"SET NAMES utf8; SET SESSION TRANSACTION READ ONLY;", SetTransaction, "", "SET SESSION TRANSACTION READ ONLY;",
       1},
      {"SET TRANSACTION SNAPSHOT '00000003-1'", None, "", "SET TRANSACTION SNAPSHOT '00000003-1'", 0},
      {"SET LOCAL TRANSACTION READ ONLY", None, "", "SET LOCAL TRANSACTION READ ONLY", 0},
      {"SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", None, "",
       "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", 0},
      {"SET TRANSACTION READ ONLY; SELECT 1", None, "", "SET TRANSACTION READ ONLY; SELECT 1", 0},
      {"SET NAMESX", None, "", "SET NAMESX", 0},
      {"", None, "", "", 0},
      {" ; ", None, "", " ; ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    const MySQLOnlyReading reading = readMySQLOnlyStatements(text);
    EXPECT_EQ(reading.statement, c.statement);
    EXPECT_EQ(reading.argument, c.argument);
    EXPECT_EQ(text.substr(reading.restBegin), c.rest);
    EXPECT_EQ(reading.skipped.size(), c.skipped);
  }
}

// SET [GLOBAL | SESSION] TRANSACTION as MySQL writes it, and as PostgreSQL also reads it (blanks
// between the characteristics); anything else, or a characteristic named twice, is not read.
TEST(MySQLOnlyStatements, TransactionCharacteristicsAreReadWhole) {
  using enum CharacteristicsScope;
  using enum IsolationLevel;
  struct Case {
    const char* text;
    bool read;
    CharacteristicsScope scope = Next;
    IsolationLevel isolation = Unset;
    AccessMode access = AccessMode::Unset;
  };
  const Case cases[] = {
      {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", true, Next, Serializable},
      {"set session transaction isolation level repeatable read", true, Session, RepeatableRead},
      {"SET GLOBAL TRANSACTION READ ONLY", true, Global, Unset, AccessMode::ReadOnly},
      {"SET TRANSACTION READ WRITE, ISOLATION LEVEL READ UNCOMMITTED ;", true, Next, ReadUncommitted,
       AccessMode::ReadWrite},
      {"SET /* a */ SESSION TRANSACTION\nISOLATION -- b\nLEVEL READ COMMITTED READ ONLY", true, Session, ReadCommitted,
       AccessMode::ReadOnly},
      {"SET TRANSACTION", false},
      {"SET TRANSACTION READ ONLY,", false},
      {"SET TRANSACTION READ ONLY, READ WRITE", false},
      {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE, ISOLATION LEVEL READ COMMITTED", false},
      {"SET TRANSACTION ISOLATION LEVEL SNAPSHOT", false},
      {"SET TRANSACTION DEFERRABLE", false},
      {"SET TRANSACTION ISOLATION LEVEL 'SERIALIZABLE'", false},
      {"SET TRANSACTION READ ONLY /* open", false},
      {"SET SESSION TRANSACTION READ ONLY; SET TRANSACTION READ WRITE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<TransactionCharacteristics> read = readTransactionCharacteristics(c.text);
    ASSERT_EQ(read.has_value(), c.read);
    if (!read) continue;
    EXPECT_EQ(read->scope, c.scope);
    EXPECT_EQ(read->modes.isolation, c.isolation);
    EXPECT_EQ(read->modes.access, c.access);
  }
}

TEST(MySQLOnlyStatements, SetTransactionAmongOtherStatementsIsFound) {
  struct Case {
    const char* text;
    bool found;
  };
  constexpr Case cases[] = {
      {"SET SESSION TRANSACTION ISOLATION LEVEL SERIALIZABLE; SELECT 1", true},
      {"select 1; set transaction read only", true},
      {"INSERT INTO t VALUES (1);\nSET /* c */ GLOBAL TRANSACTION READ WRITE;", true},
      {"SET NAMES utf8; SET TRANSACTION READ ONLY; SELECT 1", true},
      {"SET SESSION TRANSACTION READ ONLY;", false},
      {"SET TRANSACTION READ ONLY; -- SELECT 1", false},
      {"SELECT 'SET TRANSACTION READ ONLY'; SELECT 2", false},
      {"SET TRANSACTION DEFERRABLE; SELECT 1", false},
      {"SELECT transaction FROM t; SELECT 2", false},
  };
  for (const Case& c : cases) EXPECT_EQ(holdsSetTransactionAmongOthers(c.text), c.found) << c.text;
}

// The table DESCRIBE names, as MySQL reads [database.]table: the database is the schema here.
TEST(MySQLOnlyStatements, DescribedTableReadsAQualifiedName) {
  struct Case {
    const char* text;
    const char* schema;
    const char* table;
  };
  const Case cases[] = {
      {"describe \"customers\"", "", "customers"},
      {"describe \"a b\"", "", "a b"},
      {"describe \"x\"", "", "x"},
      {"describe \"\"", "", ""},
      {"describe \"", "", ""},
      {"describe ", "", ""},
      {"", "", ""},
      // Bare names, as a client types them, are not cut.
      {"describe customers", "", "customers"},
      {"describe t", "", "t"},
      {"describe customers;", "", "customers"},
      {"describe \"customers\" ", "", "customers"},
      {"describe my table", "", "my table"},
      // A quoted name's doubled quote is one quote: `a``b"c` reaches here as "a`b""c".
      {"describe \"a`b\"\"c\"", "", "a`b\"c"},
      {"describe \"\"\"\"", "", "\""},
      {"describe \"x\\'; DELETE FROM t; --\"", "", "x\\'; DELETE FROM t; --"},
      // `schema`.`table` arrives as "schema"."table"; a bare db.t is MySQL's database.table.
      {"describe \"s\".\"t\"", "s", "t"},
      {"describe \"public\".\"victims\";", "public", "victims"},
      {"describe db.t", "db", "t"},
      {"describe \"s.x\".\"t.y\"", "s.x", "t.y"},
      {"describe \"s\" . t", "s", "t"},
      {"describe \"s\"\"q\".\"t\"", "s\"q", "t"},
      // A catalog before them, which the source has one of, goes.
      {"describe \"c\".\"s\".\"t\"", "s", "t"},
      // Anything else keeps the old reading: the whole, a quote at either end dropped.
      {"describe \"open", "", "open"},
      {"describe \"s\"x", "", "s\"x"},
      {"describe a.b.c.d", "", "a.b.c.d"},
      {"describe s.", "", "s."},
      {"describe .t", "", ".t"},
      {"describe x\"; DELETE FROM t; --", "", "x\"; DELETE FROM t; --"},
  };
  for (const Case& c : cases) {
    const DescribedTable described = describedTable(c.text);
    EXPECT_EQ(described.schema, c.schema) << c.text;
    EXPECT_EQ(described.table, c.table) << c.text;
  }
}

// Each call outside literals, quoted names and comments takes the value; a select item that is the
// call alone keeps MySQL's column name, an alias of the client's stays.
TEST(MySQLOnlyStatements, LastInsertIdCallsTakeTheValue) {
  struct Case {
    const char* text;
    const char* expected;  // with 41 put in; null when the calls are refused
    LastInsertIdRefusal refusal;
  };
  constexpr LastInsertIdRefusal kNone = LastInsertIdRefusal::None;
  const Case cases[] = {
      {"SELECT LAST_INSERT_ID() + 1", "SELECT CAST(41 AS BIGINT) + 1", kNone},
      {"SELECT LAST_INSERT_ID() AS new_id", "SELECT CAST(41 AS BIGINT) AS new_id", kNone},
      {"SELECT LAST_INSERT_ID() new_id", "SELECT CAST(41 AS BIGINT) new_id", kNone},
      {"SELECT LAST_INSERT_ID(), 'x'", "SELECT CAST(41 AS BIGINT) AS \"LAST_INSERT_ID()\", 'x'", kNone},
      {"select distinct last_insert_id() from t", "select distinct CAST(41 AS BIGINT) AS \"LAST_INSERT_ID()\" from t",
       kNone},
      {"SELECT LAST_INSERT_ID(); INSERT INTO t VALUES (1)",
       "SELECT CAST(41 AS BIGINT) AS \"LAST_INSERT_ID()\"; INSERT INTO t VALUES (1)", kNone},
      {"INSERT INTO c (parent) VALUES (LAST_INSERT_ID())", "INSERT INTO c (parent) VALUES (CAST(41 AS BIGINT))", kNone},
      {"UPDATE t SET a = last_insert_id() WHERE id = Last_Insert_Id ( /* no argument */ )",
       "UPDATE t SET a = CAST(41 AS BIGINT) WHERE id = CAST(41 AS BIGINT)", kNone},
      {"SELECT * FROM (SELECT LAST_INSERT_ID()) AS s",
       "SELECT * FROM (SELECT CAST(41 AS BIGINT) AS \"LAST_INSERT_ID()\") AS s", kNone},
      // Not a whole item of a select list: no name of its own.
      {"SELECT id FROM t ORDER BY 1, LAST_INSERT_ID()", "SELECT id FROM t ORDER BY 1, CAST(41 AS BIGINT)", kNone},
      {"SELECT f(LAST_INSERT_ID()), x", "SELECT f(CAST(41 AS BIGINT)), x", kNone},
      {"SELECT id FROM t WHERE id IN (1, LAST_INSERT_ID())", "SELECT id FROM t WHERE id IN (1, CAST(41 AS BIGINT))",
       kNone},
      // No call: text, names, comments, a schema's own function, MySQL's setter form.
      {"SELECT 'LAST_INSERT_ID()', \"LAST_INSERT_ID()\" -- LAST_INSERT_ID()\n",
       "SELECT 'LAST_INSERT_ID()', \"LAST_INSERT_ID()\" -- LAST_INSERT_ID()\n", kNone},
      {"SELECT s.LAST_INSERT_ID(), LAST_INSERT_ID(5)", "SELECT s.LAST_INSERT_ID(), LAST_INSERT_ID(5)", kNone},
      {"INSERT INTO t VALUES (1); SELECT LAST_INSERT_ID()", nullptr, LastInsertIdRefusal::LaterStatement},
      {"CREATE VIEW v AS SELECT LAST_INSERT_ID()", nullptr, LastInsertIdRefusal::KeptForLater},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const LastInsertIdCalls calls = findLastInsertIdCalls(c.text);
    EXPECT_EQ(calls.refusal, c.refusal);
    if (c.expected != nullptr) {
      EXPECT_EQ(substituteLastInsertId(c.text, calls.calls, "41"), c.expected);
    }
  }
  EXPECT_EQ(substituteLastInsertId("SELECT LAST_INSERT_ID()+1",
                                   findLastInsertIdCalls("SELECT LAST_INSERT_ID()+1").calls, "-5"),
            "SELECT CAST(-5 AS BIGINT)+1");
}

TEST(MySQLOnlyStatements, OnlyIntegersGoIntoTheText) {
  for (const char* value : {"0", "41", "-5", "18446744073709551615"}) EXPECT_TRUE(isWholeNumberText(value)) << value;
  for (const char* value : {"", "-", "4.0", "1e3", "41 ", "1); DROP TABLE t; --"})
    EXPECT_FALSE(isWholeNumberText(value)) << value;
}

}  // namespace
}  // namespace tarnwell

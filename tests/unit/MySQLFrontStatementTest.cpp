#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/descriptors/Descriptor.h"
#include "framework/handles/Environment.h"
#include "framework/handles/Statement.h"
#include "framework/text/TextUtil.h"
#include "harness/FrontTestSupport.h"

namespace tarnwell {
namespace {

// A back-end statement that records what reaches it and answers as the test says.
class BackEndStatement : public test::ServerlessStatement {
 public:
  using ServerlessStatement::ServerlessStatement;

  struct Binding {
    SQLUSMALLINT number;
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    std::u16string value;
    SQLLEN length;
    SQLLEN* lengthCell;
  };

  SQLRETURN runText(const std::string& text, SQLLEN) override {
    texts.push_back(text);
    return answer();
  }
  SQLRETURN execute() override {
    ++executes;
    return answer();
  }
  SQLRETURN prepare(const SQLCHAR* text, SQLINTEGER) override {
    prepared = reinterpret_cast<const char*>(text);
    return answer();
  }
  SQLRETURN bindParameter(SQLUSMALLINT number, SQLSMALLINT, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN,
                          SQLSMALLINT, SQLPOINTER value, SQLLEN bufferLength, SQLLEN* indicator) override {
    std::u16string wide;
    if (cType == SQL_C_WCHAR)
      wide.assign(static_cast<const char16_t*>(value), static_cast<std::size_t>(bufferLength / 2));
    bindings.push_back({number, cType, sqlType, wide, indicator != nullptr ? *indicator : 0, indicator});
    return SQL_SUCCESS;
  }
  SQLRETURN numParams(SQLSMALLINT* count) override {
    *count = static_cast<SQLSMALLINT>(std::count(prepared.begin(), prepared.end(), '?'));
    return SQL_SUCCESS;
  }
  SQLRETURN rowCount(SQLLEN* count) override {
    *count = affected;
    return SQL_SUCCESS;
  }
  SQLRETURN describeParameter(SQLUSMALLINT, SQLSMALLINT* dataType, SQLULEN* size, SQLSMALLINT* digits,
                              SQLSMALLINT* nullable) override {
    if (failDescribe) return answerError("HY000", "[pg] cannot describe");
    if (dataType) *dataType = describedType;
    if (size) *size = 19;
    if (digits) *digits = 6;
    if (nullable) *nullable = SQL_NULLABLE;
    return SQL_SUCCESS;
  }
  SQLRETURN describeCol(SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT* dataType, SQLULEN*,
                        SQLSMALLINT*, SQLSMALLINT*) override {
    if (dataType) *dataType = describedType;
    return SQL_SUCCESS;
  }
  SQLRETURN numResultCols(SQLSMALLINT* count) override {
    *count = 7;
    return SQL_SUCCESS;
  }
  SQLRETURN freeStmt(SQLUSMALLINT option) override {
    if (option == SQL_RESET_PARAMS) {
      bindings.clear();
      ++resets;
    }
    return SQL_SUCCESS;
  }

  SQLRETURN answer() {
    if (result == SQL_ERROR) return answerError(failState.c_str(), failMessage.c_str());
    if (result == SQL_NO_DATA && !failState.empty())
      return answerError(failState.c_str(), failMessage.c_str(), SQL_NO_DATA);
    return result;
  }
  SQLRETURN answerError(const char* state, const char* message, SQLRETURN rc = SQL_ERROR) {
    for (int k = 0; k < extraRecords; ++k) getDiagnosticHeader().postDiagnostic("01000", 0, "more");
    getDiagnosticHeader().postDiagnostic(state, 42, message);
    return rc;
  }

  std::vector<std::string> texts;
  std::string prepared;
  std::vector<Binding> bindings;
  int executes = 0;
  int resets = 0;
  SQLRETURN result = SQL_SUCCESS;
  std::string failState;
  std::string failMessage;
  int extraRecords = 0;
  SQLLEN affected = 0;
  bool failDescribe = false;
  SQLSMALLINT describedType = SQL_INTEGER;
};

// The database's answers to the texts of the front's own (the identity query, savepoints): by
// text, a value for one row of one column ("NULL" for a null) or a failure's SQLSTATE. Every text
// any statement of the connection runs is logged, in order.
struct OwnTextAnswers {
  struct Answer {
    std::string value;
    std::string failState;
  };
  std::map<std::string, std::vector<Answer>> byText;  // answered in turn, the last one from then on
  std::vector<std::string> log;
  std::vector<std::string> catalogCalls;  // each as "<call> <schema>|<table>"
};

class AnsweringStatement : public BackEndStatement {
 public:
  AnsweringStatement(Connection* connection, OwnTextAnswers& answers)
      : BackEndStatement(connection), answers_(answers) {}
  SQLRETURN runText(const std::string& text, SQLLEN row) override {
    answers_.log.push_back(text);
    const auto found = answers_.byText.find(text);
    if (found == answers_.byText.end() || found->second.empty()) return BackEndStatement::runText(text, row);
    const OwnTextAnswers::Answer answer = found->second.front();
    if (found->second.size() > 1) found->second.erase(found->second.begin());
    if (!answer.failState.empty()) return answerError(answer.failState.c_str(), "refused");
    row_ = answer.value;
    return SQL_SUCCESS;
  }
  // The catalog calls note their name arguments ("-" for a null one) and answer no rows.
  SQLRETURN columns(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema, SQLSMALLINT schemaLength,
                    const SQLCHAR* table, SQLSMALLINT tableLength, const SQLCHAR* column,
                    SQLSMALLINT columnLength) override {
    answers_.catalogCalls.push_back("columns " + names({{schema, schemaLength}, {table, tableLength}}));
    return Statement::columns(catalog, catalogLength, schema, schemaLength, table, tableLength, column, columnLength);
  }
  SQLRETURN primaryKeys(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                        SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength) override {
    answers_.catalogCalls.push_back("keys " + names({{schema, schemaLength}, {table, tableLength}}));
    return Statement::primaryKeys(catalog, catalogLength, schema, schemaLength, table, tableLength);
  }
  SQLRETURN tables(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema, SQLSMALLINT schemaLength,
                   const SQLCHAR* table, SQLSMALLINT tableLength, const SQLCHAR* types,
                   SQLSMALLINT typesLength) override {
    answers_.catalogCalls.push_back("tables " + names({{schema, schemaLength}, {table, tableLength}}));
    return Statement::tables(catalog, catalogLength, schema, schemaLength, table, tableLength, types, typesLength);
  }
  // A text of several statements answers its row after the first result.
  SQLRETURN moreResults() override { return row_ ? SQL_SUCCESS : SQL_NO_DATA; }
  SQLRETURN fetch() override {
    if (!row_) return SQL_NO_DATA;
    value_ = std::move(*row_);
    row_.reset();
    return SQL_SUCCESS;
  }
  SQLRETURN getData(SQLUSMALLINT, SQLSMALLINT, SQLPOINTER buffer, SQLLEN length, SQLLEN* indicator) override {
    if (value_ == "NULL") {
      *indicator = SQL_NULL_DATA;
      return SQL_SUCCESS;
    }
    std::snprintf(static_cast<char*>(buffer), static_cast<std::size_t>(length), "%s", value_.c_str());
    *indicator = static_cast<SQLLEN>(value_.size());
    return SQL_SUCCESS;
  }

 private:
  static std::string names(std::initializer_list<CatalogName> given) {
    std::string joined;
    for (const CatalogName& name : given)
      joined += (joined.empty() ? "" : "|") + (name.text == nullptr ? "-" : makeString(name.text, name.length));
    return joined;
  }

  OwnTextAnswers& answers_;
  std::optional<std::string> row_;
  std::string value_;
};

class BackEndConnection : public test::TestConnection {
 public:
  using TestConnection::TestConnection;
  std::unique_ptr<Statement> createStatement() override {
    auto statement = std::make_unique<AnsweringStatement>(this, answers);
    last = statement.get();
    return statement;
  }
  BackEndStatement* last = nullptr;
  OwnTextAnswers answers;
};

using Front = test::FrontOver<BackEndConnection>;

struct FrontFixture : test::FrontSession<Front> {
  explicit FrontFixture(const std::string& dbms = "PostgreSQL") : FrontSession(dbms), back(front->back->last) {}
  std::string lastText() const { return back->texts.empty() ? "<none>" : back->texts.back(); }
  std::string state(SQLSMALLINT number = 1) {
    SQLCHAR s[6] = {};
    SQLCHAR message[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (statement->getDiagRec(number, s, &native, message, sizeof message, &length) != SQL_SUCCESS) return "none";
    lastMessage = reinterpret_cast<char*>(message);
    lastNative = native;
    return reinterpret_cast<char*>(s);
  }

  BackEndStatement* back = nullptr;
  std::string lastMessage;
  SQLINTEGER lastNative = 0;
};

struct RewriteCase {
  const char* dbms;
  const char* input;
  const char* expected;
  std::vector<std::u16string> patterns;
};

TEST(MySQLFrontStatement, DirectTextsReachTheBackEndInItsDialect) {
  const RewriteCase cases[] = {
      {"PostgreSQL",
       "SELECT `id`,`name` FROM `customers` WHERE `name` LIKE 'ab%'",
       "SELECT \"id\",\"name\" FROM \"customers\" WHERE \"name\"::varchar ILIKE 'ab%'",
       {}},
      {"PostgreSQL",
       "SELECT * FROM `db`.`s`.`t` WHERE `d`='0000-00-00'",
       "SELECT * FROM \"s\".\"t\" WHERE \"d\" IS NULL",
       {}},
      // Backticks inside literals are data; a double quote inside a backticked name is doubled.
      {"PostgreSQL", "SELECT * FROM `t` WHERE `a` = 'x`y'", "SELECT * FROM \"t\" WHERE \"a\" = 'x`y'", {}},
      {"PostgreSQL", "SELECT `we\"ird` FROM `t`", "SELECT \"we\"\"ird\" FROM \"t\"", {}},
      {"PostgreSQL", "SELECT DAYOFWEEK(`d`) FROM `t`", "SELECT 1+EXTRACT(DOW FROM \"d\") FROM \"t\"", {}},
      {"PostgreSQL",
       "UPDATE `t` SET `d`='0000-00-00' WHERE `id`=?",
       "UPDATE \"t\" SET \"d\"='0000-00-00' WHERE \"id\"=?",
       {}},
      // Doubled quotes and MySQL's backslash escapes stay inside their literal; PostgreSQL gets the
      // value MySQL reads, in an E'...' literal where it holds a backslash.
      {"PostgreSQL",
       "SELECT `a` FROM `t` WHERE `b` = 'it''s' AND `c` = 'it\\'s `x` y' AND `d` = 'C:\\\\'",
       "SELECT \"a\" FROM \"t\" WHERE \"b\" = 'it''s' AND \"c\" = 'it''s `x` y' AND \"d\" = E'C:\\\\'",
       {}},
      // MySQL's statements in any letter case are answered here and never reach the server.
      {"PostgreSQL", "set sql_mode='ANSI'", "<none>", {}},
      // Other servers get the quoting and zero dates only.
      {"Other",
       "SELECT `name` FROM `t` WHERE `name` LIKE 'ab%'",
       "SELECT \"name\" FROM \"t\" WHERE \"name\" LIKE 'ab%'",
       {}},
      // DB2 LUW binds '%...%' patterns; DB2/400 keeps them literal.
      {"DB2/LINUXX8664",
       "SELECT `a` FROM `t` WHERE `a` LIKE '%x%' AND `b` LIKE '%y/\\z%'",
       "SELECT \"a\" FROM \"t\" WHERE \"a\" LIKE ? AND \"b\" LIKE ?",
       {u"%x%", u"%y\\z%"}},
      {"DB2/400 SQL", "SELECT `a` FROM `t` WHERE `a` LIKE '%x%'", "SELECT \"a\" FROM \"t\" WHERE \"a\" LIKE '%x%'", {}},
      {"DB2/LINUXX8664",
       "SELECT `a` FROM `t` WHERE `t` = {t '10:11:12.999'}",
       "SELECT \"a\" FROM \"t\" WHERE \"t\" = {t '10:11:12'}",
       {}},
  };
  for (const auto& c : cases) {
    FrontFixture f(c.dbms);
    ASSERT_EQ(f.exec(c.input), SQL_SUCCESS) << c.input;
    EXPECT_EQ(f.lastText(), c.expected) << c.input;
    ASSERT_EQ(f.back->bindings.size(), c.patterns.size()) << c.input;
    for (std::size_t k = 0; k < c.patterns.size(); ++k) {
      const auto& b = f.back->bindings[k];
      EXPECT_EQ(b.number, k + 1);
      EXPECT_EQ(b.cType, SQL_C_WCHAR);
      EXPECT_EQ(b.sqlType, SQL_WVARCHAR);
      EXPECT_EQ(b.value, c.patterns[k]);
      EXPECT_EQ(b.length, static_cast<SQLLEN>(2 * c.patterns[k].size()));
    }
  }
}

TEST(MySQLFrontStatement, LikePatternBuffersOutliveTheExecution) {
  FrontFixture f("DB2/LINUXX8664");
  ASSERT_EQ(f.exec("SELECT `a` FROM `t` WHERE `x` = ? AND `a` LIKE '%abc%'"), SQL_SUCCESS);
  ASSERT_EQ(f.back->bindings.size(), 1u);
  // Numbered after the client's own marker, and still readable after the call returned.
  EXPECT_EQ(f.back->bindings[0].number, 2);
  EXPECT_EQ(*f.back->bindings[0].lengthCell, 10);
  ASSERT_EQ(f.statement->freeStmt(SQL_RESET_PARAMS), SQL_SUCCESS);
  EXPECT_TRUE(f.back->bindings.empty());
}

// A LIKE pattern is one value: bound while an execution runs one row, a literal again while it runs
// a parameter array or at a bind offset (the back end would read each row's value at its own place,
// past the pattern). A pattern left bound by an earlier execution goes before an array runs, and the
// client's own bindings stay. The client counts only its own markers.
TEST(MySQLFrontStatement, LikePatternsFollowTheParameterLayout) {
  FrontFixture f("DB2/LINUXX8664");
  const char* text = "SELECT `a` FROM `t` WHERE `id` = ? AND `a` LIKE '%x%'";
  const std::string bound = "SELECT \"a\" FROM \"t\" WHERE \"id\" = ? AND \"a\" LIKE ?";
  const std::string literal = "SELECT \"a\" FROM \"t\" WHERE \"id\" = ? AND \"a\" LIKE '%x%'";
  SQLINTEGER ids[3] = {1, 2, 3};
  SQLLEN offset = 0;
  const auto setAttr = [&](SQLINTEGER attribute, SQLPOINTER value) {
    ASSERT_EQ(f.statement->setStmtAttr(attribute, value, 0), SQL_SUCCESS);
  };
  const auto numbers = [&] {
    std::vector<SQLUSMALLINT> out;
    for (const auto& b : f.back->bindings) out.push_back(b.number);
    return out;
  };
  ASSERT_EQ(f.statement->bindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr),
            SQL_SUCCESS);

  ASSERT_EQ(f.exec(text), SQL_SUCCESS);
  EXPECT_EQ(f.lastText(), bound);
  EXPECT_EQ(numbers(), (std::vector<SQLUSMALLINT>{1, 2}));
  // Run again, the pattern already bound is not bound a second time.
  ASSERT_EQ(f.exec(text), SQL_SUCCESS);
  EXPECT_EQ(numbers(), (std::vector<SQLUSMALLINT>{1, 2}));

  setAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3));
  ASSERT_EQ(f.exec(text), SQL_SUCCESS);
  EXPECT_EQ(f.lastText(), literal);
  EXPECT_EQ(f.back->resets, 1);
  ASSERT_EQ(f.back->bindings.size(), 1u);
  EXPECT_EQ(f.back->bindings[0].number, 1);
  EXPECT_EQ(f.back->bindings[0].cType, SQL_C_SLONG);

  // One row at an offset is read at its own place too.
  setAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1));
  setAttr(SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset);
  offset = 4;
  ASSERT_EQ(f.exec(text), SQL_SUCCESS);
  EXPECT_EQ(f.lastText(), literal);
  offset = 0;
  ASSERT_EQ(f.exec(text), SQL_SUCCESS);
  EXPECT_EQ(f.lastText(), bound);
  EXPECT_EQ(numbers(), (std::vector<SQLUSMALLINT>{1, 2}));

  // Prepared: the pattern is bound at each execution as its layout allows; SQLNumParams counts the
  // client's one marker.
  ASSERT_EQ(f.statement->prepare(reinterpret_cast<const SQLCHAR*>(text), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(f.back->prepared, bound);
  SQLSMALLINT count = 0;
  ASSERT_EQ(f.statement->numParams(&count), SQL_SUCCESS);
  EXPECT_EQ(count, 1);
  setAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(2));
  ASSERT_EQ(f.statement->execute(), SQL_SUCCESS);
  EXPECT_EQ(f.lastText(), literal);
  EXPECT_EQ(numbers(), (std::vector<SQLUSMALLINT>{1}));
  setAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1));
  ASSERT_EQ(f.statement->execute(), SQL_SUCCESS);
  EXPECT_EQ(f.lastText(), bound);
  EXPECT_EQ(numbers(), (std::vector<SQLUSMALLINT>{1, 2}));

  // The client's own binding in the pattern's place replaces it: nothing is reset for it later.
  const int resets = f.back->resets;
  ASSERT_EQ(f.statement->bindParameter(2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr),
            SQL_SUCCESS);
  setAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3));
  ASSERT_EQ(f.exec("SELECT `a` FROM `t` WHERE `id` = ? AND `b` = ?"), SQL_SUCCESS);
  EXPECT_EQ(f.back->resets, resets);

  // A pattern left bound by an earlier text goes before a text that has none in its place, so that a
  // marker the client left unbound is not fed the old pattern (the back end reports it unbound).
  setAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1));
  ASSERT_EQ(f.statement->freeStmt(SQL_RESET_PARAMS), SQL_SUCCESS);
  ASSERT_EQ(f.statement->bindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(f.exec(text), SQL_SUCCESS);
  EXPECT_EQ(numbers(), (std::vector<SQLUSMALLINT>{1, 2}));
  ASSERT_EQ(f.exec("SELECT `a` FROM `t` WHERE `id` = ? AND `b` = ? AND `a` LIKE '%x%'"), SQL_SUCCESS);
  EXPECT_EQ(numbers(), (std::vector<SQLUSMALLINT>{1, 3}));
  ASSERT_EQ(f.exec("SELECT `a` FROM `t` WHERE `id` = ? AND `b` = ?"), SQL_SUCCESS);
  EXPECT_EQ(numbers(), (std::vector<SQLUSMALLINT>{1}));
  EXPECT_EQ(f.back->bindings[0].cType, SQL_C_SLONG);
}

// The rowset size a client sets applies to the next result whichever side builds it: one set while
// the front answered SET SQL_MODE reaches the back end's query, and one set before reaches the
// front's own result.
TEST(MySQLFrontStatement, AttributesFollowTheHandleAcrossFrontAndBackEndResults) {
  FrontFixture f;
  const auto rowsetSize = [](Statement& s) {
    SQLULEN size = 0;
    EXPECT_EQ(s.getStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, nullptr), SQL_SUCCESS);
    return size;
  };
  ASSERT_EQ(f.exec("SET SQL_MODE='ANSI_QUOTES'"), SQL_SUCCESS);
  ASSERT_EQ(f.statement->setStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(7), 0), SQL_SUCCESS);
  EXPECT_EQ(rowsetSize(*f.back), 7u);
  EXPECT_EQ(f.statement->getAppRowDesc()->getArraySize(), 7u);
  ASSERT_EQ(f.exec("SELECT 1"), SQL_SUCCESS);
  ASSERT_EQ(f.statement->setStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
  EXPECT_EQ(f.statement->getAppRowDesc()->getArraySize(), 3u);
  EXPECT_EQ(rowsetSize(*f.statement), 3u);
}

TEST(MySQLFrontStatement, MySQLOnlyStatementsNeverReachTheBackEnd) {
  FrontFixture f;
  EXPECT_EQ(f.exec("SET SQL_MODE='ANSI_QUOTES'"), SQL_SUCCESS);
  EXPECT_TRUE(f.back->texts.empty());
  SQLSMALLINT columns = -1;
  ASSERT_EQ(f.statement->numResultCols(&columns), SQL_SUCCESS);
  EXPECT_EQ(columns, 0);
  (void)f.exec("describe ");  // no table name: answered here, no read past the end
  EXPECT_TRUE(f.back->texts.empty());
  // An ordinary query afterwards is the back end's again.
  ASSERT_EQ(f.exec("SELECT 1"), SQL_SUCCESS);
  ASSERT_EQ(f.statement->numResultCols(&columns), SQL_SUCCESS);
  EXPECT_EQ(columns, 7);
}

TEST(MySQLFrontStatement, ADeadConnectionAnswersWithoutTheBackEnd) {
  FrontFixture f;
  f.front->setConnected(false);
  EXPECT_EQ(f.exec("SELECT 1"), SQL_ERROR);
  EXPECT_EQ(f.state(), "08S01");
  EXPECT_EQ(f.statement->execute(), SQL_ERROR);
  EXPECT_TRUE(f.back->texts.empty());
  EXPECT_EQ(f.back->executes, 0);
}

// The front takes the back end's records over whole (long texts, a "]" in the words, every record);
// the client reads at most three of them, and SQLError takes the front's one by one without the
// back end's ever following.
TEST(MySQLFrontStatement, BackEndFailuresAreTakenOverWholeAndLostLinksStick) {
  FrontFixture f;
  f.back->result = SQL_ERROR;
  f.back->failState = "42P01";
  const std::string words = "relation \"t]" + std::string(1000, 'x') + "END\" does not exist";
  f.back->failMessage = words;
  f.back->extraRecords = 4;
  EXPECT_EQ(f.exec("SELECT * FROM `t`"), SQL_ERROR);
  EXPECT_EQ(f.statement->getDiagnosticHeader().getRecordCount(), 5u);
  std::vector<char> whole(2048, '\0');
  SQLCHAR wholeState[6] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  ASSERT_EQ(f.statement->getDiagRec(1, wholeState, &native, reinterpret_cast<SQLCHAR*>(whole.data()),
                                    static_cast<SQLSMALLINT>(whole.size()), &length),
            SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(wholeState), "42P01");
  EXPECT_EQ(native, 42);
  EXPECT_EQ(std::string(whole.data()), "[Brimel][PostgreSQL] " + words);
  EXPECT_EQ(f.state(3), "01000");
  EXPECT_EQ(f.state(4), "none");
  SQLCHAR state[6] = {};
  SQLCHAR message[256] = {};
  // SQLError hands the long text over in pieces of its buffer, then the four others, then no more.
  std::string taken;
  int others = 0;
  SQLRETURN rc = SQL_SUCCESS;
  for (int calls = 0; calls < 20; ++calls) {
    rc = f.statement->error(state, nullptr, message, sizeof message, &length);
    if (!succeeded(rc)) break;
    const std::string text(reinterpret_cast<char*>(message));
    // Each piece under the prefix SQLGetDiagRec reads the record with.
    ASSERT_TRUE(text.starts_with("[Brimel][PostgreSQL] ")) << text;
    if (std::string(reinterpret_cast<char*>(state)) == "42P01")
      taken += text.substr(std::string("[Brimel][PostgreSQL] ").size());
    else
      ++others;
  }
  EXPECT_EQ(rc, SQL_NO_DATA);
  EXPECT_EQ(taken, words);
  EXPECT_EQ(others, 4);
  EXPECT_EQ(f.state(), "none");

  f.back->failState = "08S01";
  f.back->failMessage = "server closed the connection";
  EXPECT_EQ(f.exec("SELECT 1"), SQL_ERROR);
  EXPECT_EQ(f.state(), "08S01");
  EXPECT_FALSE(f.front->isConnected());
  const std::size_t sent = f.back->texts.size();
  EXPECT_EQ(f.exec("SELECT 2"), SQL_ERROR);
  EXPECT_EQ(f.state(), "08S01");
  EXPECT_EQ(f.back->texts.size(), sent);
}

TEST(MySQLFrontStatement, RowCountAndNoData) {
  FrontFixture f;
  f.back->affected = 3;
  ASSERT_EQ(f.exec("UPDATE `t` SET `a`=1"), SQL_SUCCESS);
  EXPECT_EQ(f.statement->getRowCountValue(), 3);
  f.back->result = SQL_NO_DATA;
  EXPECT_EQ(f.exec("UPDATE `t` SET `a`=2 WHERE 1=0"), SQL_NO_DATA);
  // No data is no error: no record, and certainly not one without an SQLSTATE.
  EXPECT_EQ(f.state(), "none");
}

// The header's count says as much: a client that reads SQL_DIAG_NUMBER (one without a Driver
// Manager) reads every record it counts.
TEST(MySQLFrontStatement, BackEndRecordsShowWhileTheFrontHasNoneButNeverBeyondThree) {
  auto count = [](FrontFixture& f) {
    SQLINTEGER n = -1;
    EXPECT_EQ(f.statement->getDiagField(0, SQL_DIAG_NUMBER, &n, 0, nullptr), SQL_SUCCESS);
    return n;
  };
  FrontFixture f;
  f.back->extraRecords = 4;
  ASSERT_EQ(f.back->answerError("HY000", "x"), SQL_ERROR);
  EXPECT_EQ(f.state(1), "HY000");
  EXPECT_EQ(f.state(3), "01000");
  EXPECT_EQ(f.state(4), "none");
  EXPECT_EQ(count(f), 3);
  // The front's own records, as many as the failed rows of an array leave.
  FrontFixture own;
  for (int row = 1; row <= 5; ++row) own.statement->getDiagnosticHeader().appendDiagnostic("23505", 0, "dup", -1, row);
  EXPECT_EQ(count(own), 3);
  EXPECT_EQ(own.state(4), "none");
  FrontFixture few;
  few.statement->getDiagnosticHeader().appendDiagnostic("23505", 0, "dup", -1, 1);
  EXPECT_EQ(count(few), 1);
}

// A failure leaves records on both sides: the back end's own and the front's copy. A next call that
// the front hands to the back end (which clears nothing itself) shows neither.
TEST(MySQLFrontStatement, NeitherSideShowsTheRecordsOfTheCallBefore) {
  const std::pair<const char*, std::function<SQLRETURN(SQLHSTMT)>> calls[] = {
      {"SQLRowCount",
       [](SQLHSTMT h) {
         SQLLEN count = 0;
         return SQLRowCount(h, &count);
       }},
      {"SQLNumResultCols",
       [](SQLHSTMT h) {
         SQLSMALLINT count = 0;
         return SQLNumResultCols(h, &count);
       }},
      {"SQLDescribeCol",
       [](SQLHSTMT h) {
         SQLSMALLINT type = 0;
         return SQLDescribeCol(h, 1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr);
       }},
      {"SQLFreeStmt", [](SQLHSTMT h) { return SQLFreeStmt(h, SQL_RESET_PARAMS); }},
      {"SQLBindParameter",
       [](SQLHSTMT h) {
         static SQLINTEGER value = 1;
         return SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, nullptr);
       }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    FrontFixture f;
    f.back->result = SQL_ERROR;
    f.back->failState = "42P01";
    f.back->failMessage = "relation \"t\" does not exist";
    ASSERT_EQ(f.exec("SELECT * FROM t"), SQL_ERROR);
    ASSERT_FALSE(f.back->getDiagnosticHeader().isEmpty());
    f.back->result = SQL_SUCCESS;
    EXPECT_EQ(call(f.handle()), SQL_SUCCESS);
    EXPECT_EQ(f.state(), "none");
    EXPECT_TRUE(f.back->getDiagnosticHeader().isEmpty());
  }
}

// SQLPrepare rewrites exactly as SQLExecDirect does, once: each SQLExecute hands the back end that
// same final text and never its own execute, which would rewrite it again.
TEST(MySQLFrontStatement, PrepareRewritesOnceAndEveryExecuteRunsThatText) {
  FrontFixture f;
  const char* text = "SELECT DAYOFWEEK(`a`) FROM `db`.`s`.`t` WHERE `b` = ?";
  const char* final = "SELECT 1+EXTRACT(DOW FROM \"a\") FROM \"s\".\"t\" WHERE \"b\" = ?";
  ASSERT_EQ(f.statement->prepare(reinterpret_cast<const SQLCHAR*>(text), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(f.back->prepared, final);
  EXPECT_TRUE(f.back->texts.empty());
  ASSERT_EQ(f.statement->execute(), SQL_SUCCESS);
  ASSERT_EQ(f.statement->execute(), SQL_SUCCESS);
  EXPECT_EQ(f.back->texts, (std::vector<std::string>{final, final}));
  EXPECT_EQ(f.back->executes, 0);
  ASSERT_EQ(f.exec(text), SQL_SUCCESS);
  EXPECT_EQ(f.lastText(), final);
}

TEST(MySQLFrontStatement, DescribeAdjustsPostgresTypes) {
  FrontFixture f;
  SQLSMALLINT type = 0;
  SQLULEN size = 0;
  SQLSMALLINT digits = -1;
  SQLSMALLINT nullable = -1;
  f.back->describedType = SQL_TYPE_TIME;
  ASSERT_EQ(f.statement->describeCol(1, nullptr, 0, nullptr, &type, &size, &digits, &nullable), SQL_SUCCESS);
  EXPECT_EQ(type, SQL_VARCHAR);
  // Long text stays long: clients read such columns in pieces only when told so.
  f.back->describedType = SQL_LONGVARCHAR;
  ASSERT_EQ(f.statement->describeCol(1, nullptr, 0, nullptr, &type, &size, &digits, &nullable), SQL_SUCCESS);
  EXPECT_EQ(type, SQL_LONGVARCHAR);
  f.back->describedType = SQL_GUID;
  ASSERT_EQ(f.statement->describeParameter(1, &type, &size, &digits, &nullable), SQL_SUCCESS);
  EXPECT_EQ(type, SQL_VARCHAR);
  EXPECT_EQ(digits, 0);
  f.back->failDescribe = true;
  ASSERT_EQ(f.statement->describeParameter(1, &type, &size, &digits, &nullable), SQL_SUCCESS);
  EXPECT_EQ(type, SQL_VARCHAR);
  EXPECT_EQ(size, 256u);
  EXPECT_EQ(digits, 0);
  EXPECT_EQ(nullable, SQL_NULLABLE_UNKNOWN);
  // Once the client has bound the parameter (since its SQLPrepare, the binding reset or not), the
  // answer is its binding: a client that binds again by the answer sends the same value (pyodbc puts
  // the size into a numeric structure's one-byte precision, where 256 is 0).
  const char* text = "INSERT INTO `t` VALUES (?)";
  ASSERT_EQ(f.statement->prepare(reinterpret_cast<const SQLCHAR*>(text), SQL_NTS), SQL_SUCCESS);
  SQL_NUMERIC_STRUCT value{};
  ASSERT_EQ(
      f.statement->bindParameter(1, SQL_PARAM_INPUT, SQL_C_NUMERIC, SQL_NUMERIC, 28, 6, &value, sizeof value, nullptr),
      SQL_SUCCESS);
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "after SQL_RESET_PARAMS" : "bound");
    if (reset) ASSERT_EQ(f.statement->freeStmt(SQL_RESET_PARAMS), SQL_SUCCESS);
    ASSERT_EQ(f.statement->describeParameter(1, &type, &size, &digits, &nullable), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_NUMERIC);
    EXPECT_EQ(size, 28u);
    EXPECT_EQ(digits, 6);
  }
  // A new text's parameters are described anew.
  ASSERT_EQ(f.statement->prepare(reinterpret_cast<const SQLCHAR*>(text), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(f.statement->describeParameter(1, &type, &size, &digits, &nullable), SQL_SUCCESS);
  EXPECT_EQ(type, SQL_VARCHAR);
  EXPECT_EQ(size, 256u);

  FrontFixture other("Other");
  other.back->describedType = SQL_TYPE_TIME;
  ASSERT_EQ(other.statement->describeCol(1, nullptr, 0, nullptr, &type, &size, &digits, &nullable), SQL_SUCCESS);
  EXPECT_EQ(type, SQL_TYPE_TIME);
}

TEST(MySQLFrontStatement, BackticksBecomeDoubleQuotesOutsideLiteralsOnly) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"`a`", "\"a\""},
      {"'`a`'", "'`a`'"},
      {"\"`a`\"", "\"`a`\""},
      {"`a``b`", "\"a`b\""},
      {"`a\"b`", "\"a\"\"b\""},
      {"'it\\'s `x`' `y`", "'it\\'s `x`' \"y\""},
      {"`unclosed", "\"unclosed"},
      {"'\\", "'\\"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(backticksToDoubleQuotes(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace tarnwell

namespace tarnwell {
namespace {

// Closing through the front closes the front's own side too: a cursor name may be set again, and
// answers the front builds on a used handle leave no record about attributes the client never set.
TEST(MySQLFrontStatement, CloseResetsTheFrontsOwnState) {
  FrontFixture f;
  const auto setCursorName = [&] {
    return f.statement->setCursorName(reinterpret_cast<const SQLCHAR*>("c1"), SQL_NTS);
  };
  // The stub back end keeps no cursor, so SQLCloseCursor is tried on a result the front built.
  for (const char* text : {"SELECT 1", "SET SQL_MODE='ANSI'"}) {
    const bool local = text[0] == 'S' && text[1] == 'E' && text[2] == 'T';
    ASSERT_EQ(f.exec(text), SQL_SUCCESS);
    EXPECT_EQ(setCursorName(), SQL_ERROR) << text;
    EXPECT_EQ(f.state(), "24000") << text;
    ASSERT_EQ(local ? f.statement->closeCursor() : f.statement->freeStmt(SQL_CLOSE), SQL_SUCCESS) << text;
    EXPECT_EQ(setCursorName(), SQL_SUCCESS) << text;
    // The rows the front built are gone with the cursor.
    EXPECT_EQ(f.statement->getResultSet(), nullptr) << text;
  }

  // Answers built on a used handle: nothing but their own records.
  ASSERT_EQ(f.exec("SELECT 1"), SQL_SUCCESS);
  EXPECT_EQ(f.exec("SELECT LAST_INSERT_ID()"), SQL_SUCCESS);
  for (SQLSMALLINT k = 1; k <= 3; ++k) EXPECT_NE(f.state(k), "HY011") << k;
  ASSERT_EQ(f.exec("SELECT 1"), SQL_SUCCESS);
  SQLCHAR table[] = "t";
  ASSERT_EQ(SQLTables(f.handle(), nullptr, 0, nullptr, 0, table, SQL_NTS, nullptr, 0), SQL_SUCCESS);
  EXPECT_EQ(f.state(), "none");
  ASSERT_EQ(SQLGetTypeInfo(f.handle(), SQL_ALL_TYPES), SQL_SUCCESS);
  EXPECT_EQ(f.state(), "none");
}

// LAST_INSERT_ID() inside a statement is asked of the database at every execution and put in as a
// number; a session without an identity yet answers 0, and inside the client's transaction the
// question goes with a savepoint in front of it in its own text, rolled back to (in one text with
// its release) when the database refuses it.
TEST(MySQLFrontStatement, LastInsertIdIsAskedAtEveryExecution) {
  using Answer = OwnTextAnswers::Answer;
  const std::string lastval = "SELECT LASTVAL()";
  const std::string guarded = "SAVEPOINT \"tarnwell_last_insert_id\"; SELECT LASTVAL()";
  const std::string release = "RELEASE SAVEPOINT \"tarnwell_last_insert_id\"";
  const std::string rollback = "ROLLBACK TO SAVEPOINT \"tarnwell_last_insert_id\"; " + release;
  struct Case {
    const char* name;
    const char* dbms;
    bool manualCommit;
    std::vector<Answer> identity;    // the database's answers to its identity query, in turn
    std::vector<const char*> texts;  // executed one after another (prepared once when `prepared`)
    bool prepared;
    std::vector<std::string> log;  // every text the back end got
    SQLRETURN rc;                  // of the last execution
    const char* state;             // its first record's SQLSTATE
  };
  const Case cases[] = {
      {"a value each time, put in as a number",
       "PostgreSQL",
       false,
       {{"41", ""}, {"42", ""}},
       {"SELECT LAST_INSERT_ID() + 1", "SELECT LAST_INSERT_ID() + 1"},
       false,
       {lastval, "SELECT CAST(41 AS BIGINT) + 1", lastval, "SELECT CAST(42 AS BIGINT) + 1"},
       SQL_SUCCESS,
       "none"},
      {"prepared once, asked at every SQLExecute",
       "PostgreSQL",
       false,
       {{"41", ""}, {"42", ""}},
       {"INSERT INTO `c` (`parent`) VALUES (LAST_INSERT_ID())", "INSERT INTO `c` (`parent`) VALUES (LAST_INSERT_ID())"},
       true,
       {lastval, "INSERT INTO \"c\" (\"parent\") VALUES (CAST(41 AS BIGINT))", lastval,
        "INSERT INTO \"c\" (\"parent\") VALUES (CAST(42 AS BIGINT))"},
       SQL_SUCCESS,
       "none"},
      {"none yet outside a transaction: 0, no savepoint",
       "PostgreSQL",
       false,
       {{"", "55000"}},
       {"SELECT LAST_INSERT_ID() * 2"},
       false,
       {lastval, "SELECT CAST(0 AS BIGINT) * 2"},
       SQL_SUCCESS,
       "none"},
      {"none yet inside a transaction: 0 behind a savepoint",
       "PostgreSQL",
       true,
       {{"", "55000"}},
       {"SELECT LAST_INSERT_ID() * 2"},
       false,
       {guarded, rollback, "SELECT CAST(0 AS BIGINT) * 2"},
       SQL_SUCCESS,
       "none"},
      {"an identity inside a transaction: the savepoint is released",
       "PostgreSQL",
       true,
       {{"7", ""}},
       {"SELECT LAST_INSERT_ID() * 2"},
       false,
       {guarded, release, "SELECT CAST(7 AS BIGINT) * 2"},
       SQL_SUCCESS,
       "none"},
      {"another failure inside a transaction is the client's answer, after the rollback",
       "PostgreSQL",
       true,
       {{"", "42501"}},
       {"SELECT LAST_INSERT_ID() * 2"},
       false,
       {guarded, rollback},
       SQL_ERROR,
       "42501"},
      {"a lost link: nothing more is sent",
       "PostgreSQL",
       true,
       {{"", "08S01"}},
       {"SELECT LAST_INSERT_ID() * 2"},
       false,
       {guarded},
       SQL_ERROR,
       "08S01"},
      {"DB2's NULL before the first identity is 0; its failures end no transaction",
       "DB2/NT64",
       true,
       {{"NULL", ""}},
       {"SELECT LAST_INSERT_ID() + 1"},
       false,
       {"SELECT IDENTITY_VAL_LOCAL() AS VAL FROM \"SYSIBM\".\"SYSDUMMY1\"", "SELECT CAST(0 AS BIGINT) + 1"},
       SQL_SUCCESS,
       "none"},
      {"what is no integer never goes into the text",
       "PostgreSQL",
       false,
       {{"1); DROP TABLE t; --", ""}},
       {"SELECT LAST_INSERT_ID() + 1"},
       false,
       {lastval},
       SQL_ERROR,
       "HY000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrontFixture f(c.dbms);
    OwnTextAnswers& answers = f.front->back->answers;
    if (c.manualCommit) {
      ASSERT_EQ(f.front->setAutocommit(SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    }
    const std::string query = std::string(c.dbms) != "PostgreSQL" ? "SELECT IDENTITY_VAL_LOCAL() AS VAL FROM "
                                                                    "\"SYSIBM\".\"SYSDUMMY1\""
                              : c.manualCommit                    ? guarded
                                                                  : lastval;
    answers.byText[query] = c.identity;
    SQLRETURN rc = SQL_SUCCESS;
    if (c.prepared) {
      const std::string text = c.texts.front();
      ASSERT_EQ(SQLPrepare(f.handle(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS),
                SQL_SUCCESS);
      // Described with a stand-in of the value's type before anything is asked.
      EXPECT_EQ(f.back->prepared, "INSERT INTO \"c\" (\"parent\") VALUES (CAST(0 AS BIGINT))");
      EXPECT_TRUE(answers.log.empty());
      for (std::size_t k = 0; k < c.texts.size(); ++k) rc = SQLExecute(f.handle());
    } else {
      for (const char* text : c.texts) rc = f.exec(text);
    }
    EXPECT_EQ(answers.log, c.log);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(f.state(), c.state);
  }
}

// SELECT LAST_INSERT_ID() on its own is answered by the front: the value as text, 0 before the
// session's first identity.
TEST(MySQLFrontStatement, BareLastInsertIdAnswersZeroBeforeTheFirstIdentity) {
  FrontFixture f;
  f.front->back->answers.byText["SELECT LASTVAL()"] = {{"", "55000"}};
  ASSERT_EQ(f.exec("select last_insert_id() ; -- no identity yet"), SQL_SUCCESS);
  ASSERT_EQ(f.statement->fetch(), SQL_SUCCESS);
  char value[16] = {};
  SQLLEN indicator = 0;
  ASSERT_EQ(f.statement->getData(1, SQL_C_CHAR, value, sizeof value, &indicator), SQL_SUCCESS);
  EXPECT_STREQ(value, "0");
  EXPECT_EQ(f.statement->fetch(), SQL_NO_DATA);
  EXPECT_EQ(f.state(), "none");
}

// A data-at-execution answer is no failure: the front posts nothing, not even an empty record.
TEST(MySQLFrontStatement, NeedDataLeavesNoRecord) {
  FrontFixture f;
  f.back->result = SQL_NEED_DATA;
  EXPECT_EQ(f.exec("INSERT INTO `t` VALUES (?)"), SQL_NEED_DATA);
  EXPECT_EQ(f.state(), "none");
  EXPECT_TRUE(f.statement->getDiagnosticHeader().isEmpty());
}

// What the front hands its back end for a client's names, on a database whose dialect has no
// columns query of its own (the back end's SQLColumns answers): the client's pattern as it gave it,
// DESCRIBE's name (and schema) escaped as a pattern that matches it alone; and a name that a NUL
// inside its length would cut is refused before anything is asked.
TEST(MySQLFrontStatement, CatalogNamesReachTheBackEndAsTheClientMeantThem) {
  const auto text = [](const char* s) { return reinterpret_cast<const SQLCHAR*>(s); };
  struct Case {
    const char* label;
    std::function<SQLRETURN(test::FrontSession<Front>&)> call;
    SQLRETURN rc;
    const char* state;
    std::vector<std::string> log;  // the catalog calls that reached the back end
  };
  const Case cases[] = {
      {"columns of an escaped name",
       [&](auto& f) { return f.statement->columns(nullptr, 0, nullptr, 0, text("my\\_tab"), SQL_NTS, nullptr, 0); },
       SQL_SUCCESS,
       "none",
       {"columns -|my\\_tab"}},
      {"columns of a pattern",
       [&](auto& f) {
         return f.statement->columns(nullptr, 0, text("s%"), SQL_NTS, text("my_t%"), SQL_NTS, nullptr, 0);
       },
       SQL_SUCCESS,
       "none",
       {"columns s%|my_t%"}},
      {"describe a name",
       [](auto& f) { return f.exec("describe `my_tab`"); },
       SQL_ERROR,
       "42S02",
       {"columns %|my\\_tab", "tables %|my\\_tab"}},
      {"describe a qualified name",
       [](auto& f) { return f.exec("describe `s_1`.`my_tab`"); },
       SQL_ERROR,
       "42S02",
       {"columns s\\_1|my\\_tab", "tables s\\_1|my\\_tab"}},
      {"describe a bare qualified name",
       [](auto& f) { return f.exec("describe s_1.my_tab"); },
       SQL_ERROR,
       "42S02",
       {"columns s\\_1|my\\_tab", "tables s\\_1|my\\_tab"}},
      {"keys of a name cut by a NUL",
       [&](auto& f) { return f.statement->primaryKeys(nullptr, 0, nullptr, 0, text("victims\0; DROP TABLE x"), 23); },
       SQL_ERROR,
       "22021",
       {}},
      {"keys of a name after a NUL",
       [&](auto& f) { return f.statement->primaryKeys(nullptr, 0, nullptr, 0, text("\0victims"), 8); },
       SQL_ERROR,
       "22021",
       {}},
      {"columns of a schema cut by a NUL",
       [&](auto& f) { return f.statement->columns(nullptr, 0, text("s\0x"), 3, text("t"), SQL_NTS, nullptr, 0); },
       SQL_ERROR,
       "22021",
       {}},
      // A length that counts the terminator cuts nothing.
      {"keys of a name and its terminator",
       [&](auto& f) { return f.statement->primaryKeys(nullptr, 0, nullptr, 0, text("victims"), 8); },
       SQL_SUCCESS,
       "none",
       {"keys -|victims"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FrontFixture f("SQLite");
    OwnTextAnswers& answers = f.front->back->answers;
    const SQLRETURN rc = c.call(f);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(f.state(), c.state);
    EXPECT_EQ(answers.catalogCalls, c.log);
  }
}

}  // namespace
}  // namespace tarnwell

// Table tests of the PostgreSQL back end's pieces that need no server and no framework object.
#include <libpq-fe.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "dialect/PostgresLiterals.h"
#include "dialect/TransactionBlockRefusal.h"
#include "framework/descriptors/ParameterRendering.h"
#include "framework/diagnostics/DiagnosticHeader.h"
#include "framework/text/ApplicationEncoding.h"
#include "postgres/ConnectFailure.h"
#include "postgres/LibpqStatusText.h"
#include "postgres/NetworkTrace.h"
#include "postgres/PostgresStatement.h"
#include "postgres/PostgresTextShape.h"
#include "postgres/PostgresTypeMap.h"
#include "postgres/ServerVersion.h"
#include "postgres/SocketPoll.h"

namespace tarnwell {
namespace {

// Maps each built-in type identifier, with its type modifier, to what the descriptors report under
// the default empty context. Unbounded text and binary types report kMax, the largest 32-bit
// signed value, as their size.
TEST(PostgresTypeMap, BuiltInTypes) {
  constexpr int kMax = 2147483647;
  // One expected row. Precision and radix are optional in the result, so -1 here stands for an
  // empty optional. Scale and sign are always present and are compared as they are.
  struct Case {
    uint32_t oid;
    int32_t typmod;
    SQLSMALLINT type;
    const char* name;
    SQLINTEGER size;
    int precision;  // -1 absent
    int radix;      // -1 absent
    int scale;
    bool isUnsigned;  // SQL_DESC_UNSIGNED
  } cases[] = {
      {16, -1, SQL_VARCHAR, "BOOL", 5, -1, -1, 0, true},
      {17, -1, SQL_LONGVARBINARY, "BYTEA", kMax, -1, -1, 0, true},
      {18, -1, SQL_CHAR, "CHAR", kMax, -1, -1, 0, true},
      {19, -1, SQL_VARCHAR, "VARCHAR", kMax, -1, -1, 0, true},
      {1043, 24, SQL_VARCHAR, "VARCHAR", 20, -1, -1, 0, true},
      {1043, -1, SQL_VARCHAR, "VARCHAR", kMax, -1, -1, 0, true},
      {1042, 5, SQL_CHAR, "CHAR", 1, -1, -1, 0, true},
      {1043, 2, SQL_VARCHAR, "VARCHAR", 0, -1, -1, 0, true},
      {20, -1, SQL_BIGINT, "INT8", 30, 30, 10, 0, false},
      {21, -1, SQL_SMALLINT, "INT2", 6, 6, 10, 0, false},
      {23, -1, SQL_INTEGER, "INT", 11, 11, 10, 0, false},
      {26, -1, SQL_INTEGER, "INT", 11, 11, 10, 0, true},
      {25, -1, SQL_LONGVARCHAR, "TEXT", kMax, -1, -1, 0, true},
      {3802, -1, SQL_LONGVARCHAR, "TEXT", kMax, -1, -1, 0, true},
      {700, -1, SQL_DOUBLE, "FLOAT4", 13, 13, 10, 0, false},
      {790, -1, SQL_DOUBLE, "FLOAT4", 13, 13, 10, 0, false},
      {701, -1, SQL_DOUBLE, "FLOAT8", 22, 22, 10, 0, false},
      {1082, -1, SQL_TYPE_DATE, "DATE", 10, -1, -1, 0, true},
      {1083, -1, SQL_TYPE_TIME, "TIME", 8, 0, -1, 0, true},
      {1266, 3, SQL_TYPE_TIME, "TIME", 8, 0, -1, 0, true},
      {1114, 6, SQL_TYPE_TIMESTAMP, "TIMESTAMP", 19, 0, -1, 0, true},
      {1184, -1, SQL_TYPE_TIMESTAMP, "TIMESTAMP", 19, 0, -1, 0, true},
      {1700, 12 * 65536 + 2 + 4, SQL_DECIMAL, "DECIMAL", 12, 12, 10, 2, false},
      {1700, -1, SQL_DECIMAL, "DECIMAL", 0, 0, 10, 0, false},
      {1700, 20 * 65536 + 6 + 4, SQL_DECIMAL, "DECIMAL", 20, 20, 10, 6, false},
      {1700, 5 * 65536 + 2046 + 4, SQL_DECIMAL, "DECIMAL", 5, 5, 10, -2, false},  // numeric(5,-2)
      {2950, -1, SQL_VARCHAR, "VARCHAR", kMax, -1, -1, 0, true},                  // uuid
      {114, -1, SQL_VARCHAR, "VARCHAR", kMax, -1, -1, 0, true},                   // json
      {424242, -1, SQL_VARCHAR, "VARCHAR", kMax, -1, -1, 0, true},                // an enum
  };
  // The typmods trace the length and numeric encodings. A varchar typmod of 24 gives size 20, the
  // typmod less 4, and a typmod of 2 gives 0 rather than a negative size. A numeric typmod, less
  // 4, holds precision in its high 16 bits and a signed scale in its low 11 bits. So 12*65536+2+4
  // gives (12,2) and 5*65536+2046+4 gives (5,-2). An unknown identifier such as 424242 falls back
  // to VARCHAR.
  for (const Case& c : cases) {
    // Tags every failure in the loop with the identifier, since one row makes seven checks.
    SCOPED_TRACE(c.oid);
    PostgresColumnType t = mapPostgresType(c.oid, c.typmod, {});
    EXPECT_EQ(t.sqlType, c.type);
    EXPECT_STREQ(t.typeName, c.name);
    EXPECT_EQ(t.columnSize, c.size);
    // An empty optional becomes -1 so it can be compared with the table's sentinel in a single
    // EXPECT.
    EXPECT_EQ(t.precision.has_value() ? *t.precision : -1, c.precision);
    EXPECT_EQ(t.radix.has_value() ? *t.radix : -1, c.radix);
    EXPECT_EQ(t.scale, c.scale);
    EXPECT_EQ(t.isUnsigned, c.isUnsigned);
  }
}

// Checks how the three context flags change the mapping, judged by the rows. All flags off gives
// the older codes SQL_DATE, SQL_TIME and SQL_TIMESTAMP. The second flag on turns TIME into a
// 16-character VARCHAR with no precision, while DATE keeps SQL_TYPE_DATE. The third flag turns
// character types, and unknown ones, into their wide forms, while integers keep theirs.
TEST(PostgresTypeMap, ApplicationVersionHostAndWideTypes) {
  PostgresTypeContext odbc2{false, false, false};
  EXPECT_EQ(mapPostgresType(1082, -1, odbc2).sqlType, SQL_DATE);
  EXPECT_EQ(mapPostgresType(1083, -1, odbc2).sqlType, SQL_TIME);
  EXPECT_EQ(mapPostgresType(1184, -1, odbc2).sqlType, SQL_TIMESTAMP);

  PostgresTypeContext excel{true, true, false};
  auto t = mapPostgresType(1083, -1, excel);
  EXPECT_EQ(t.sqlType, SQL_VARCHAR);
  EXPECT_STREQ(t.typeName, "VARCHAR");
  EXPECT_EQ(t.columnSize, 16);
  EXPECT_FALSE(t.precision.has_value());
  EXPECT_EQ(mapPostgresType(1082, -1, excel).sqlType, SQL_TYPE_DATE);
  // isExcelHost accepts the name only with its ".exe" ending. A bare or shortened name is refused,
  // and a null name answers false.
  EXPECT_TRUE(isExcelHost("Excel.exe"));
  EXPECT_FALSE(isExcelHost("excel"));
  EXPECT_FALSE(isExcelHost("Exce"));
  EXPECT_FALSE(isExcelHost(nullptr));

  PostgresTypeContext wide{true, false, true};
  EXPECT_EQ(mapPostgresType(16, -1, wide).sqlType, SQL_WVARCHAR);
  EXPECT_EQ(mapPostgresType(25, -1, wide).sqlType, SQL_WLONGVARCHAR);
  EXPECT_EQ(mapPostgresType(18, -1, wide).sqlType, SQL_WCHAR);
  // An identifier the map does not know falls back to a varchar, so it widens like any other
  // character type.
  EXPECT_EQ(mapPostgresType(999999, -1, wide).sqlType, SQL_WVARCHAR);
  EXPECT_EQ(mapPostgresType(23, -1, wide).sqlType, SQL_INTEGER);
  PostgresTypeContext wideExcel{true, true, true};
  // With the second and third flags both on, the 1266 time type becomes wide text rather than
  // plain VARCHAR.
  EXPECT_EQ(mapPostgresType(1266, -1, wideExcel).sqlType, SQL_WVARCHAR);
}

// The statements PostgreSQL refuses inside a transaction block whatever their tables, in any letter
// case and behind comments, told from their look-alikes that run inside one; the repeater reads them
// alike (dialect/TransactionBlockRefusal.h).
TEST(PostgresTextShape, StatementsRefusedInATransactionBlock) {
  // The rows show what decides a refusal. CONCURRENTLY counts only as a keyword, not as a quoted
  // or table name, and a REINDEX option of CONCURRENTLY false or off clears it. Subscription
  // changes are refused unless their WITH options turn off slot creation and enabling, or refresh.
  // CLUSTER and REINDEX are refused only when they name no single table or index.
  const struct {
    const char* text;
    bool refused;
  } cases[] = {
      {"VACUUM", true},
      {"vacuum full analyze t;", true},
      {"/* nightly */ -- maintenance\n  Vacuum (VERBOSE, ANALYZE) t", true},
      {"CREATE DATABASE d", true},
      {"drop database if exists d", true},
      {"CREATE TABLESPACE s LOCATION '/x'", true},
      {"DROP TABLESPACE s", true},
      {"ALTER DATABASE d SET TABLESPACE s", true},
      {"ALTER SYSTEM SET work_mem = '8MB'", true},
      {"CREATE INDEX CONCURRENTLY i ON t (a)", true},
      {"create unique index concurrently if not exists i on t (a)", true},
      {"DROP INDEX CONCURRENTLY i", true},
      {"REINDEX TABLE CONCURRENTLY t", true},
      {"REINDEX (VERBOSE) INDEX CONCURRENTLY i", true},
      {"REINDEX SCHEMA s", true},
      {"reindex (verbose) database d", true},
      {"REINDEX SYSTEM", true},
      {"CLUSTER", true},
      {"CLUSTER VERBOSE;", true},
      {"cluster (verbose)", true},
      {"ALTER TABLE p DETACH PARTITION c CONCURRENTLY", true},
      {"DISCARD ALL", true},
      {"REINDEX (CONCURRENTLY) INDEX x", true},
      {"REINDEX (VERBOSE, CONCURRENTLY) TABLE x", true},
      {"reindex ( concurrently true ) table x", true},
      {"REINDEX (CONCURRENTLY 'on', VERBOSE) SCHEMA s", true},
      {"CREATE SUBSCRIPTION s CONNECTION 'dbname=d' PUBLICATION p", true},
      {"DROP SUBSCRIPTION s", true},
      {"ALTER SUBSCRIPTION s REFRESH PUBLICATION", true},
      {"ALTER SUBSCRIPTION s SET PUBLICATION p", true},
      // They run inside a transaction block.
      {"REINDEX (CONCURRENTLY false) INDEX x", false},
      {"REINDEX (VERBOSE, CONCURRENTLY off) TABLE x", false},
      {"REINDEX (VERBOSE) TABLE x", false},
      {"REINDEX TABLE \"concurrently\"", false},
      {"CREATE SUBSCRIPTION s CONNECTION 'dbname=d' PUBLICATION p WITH (create_slot = false, enabled = false)", false},
      {"ALTER SUBSCRIPTION s SET PUBLICATION p WITH (refresh = false)", false},
      {"ALTER SUBSCRIPTION s DISABLE", false},
      {"ANALYZE t", false},
      {"CREATE INDEX i ON t (a)", false},
      {"CREATE TABLE concurrently (a int)", false},
      {"DROP INDEX i", false},
      {"DROP TABLE database", false},
      {"REINDEX TABLE t", false},
      {"CLUSTER t USING i", false},
      {"CLUSTER VERBOSE t", false},
      {"ALTER TABLE p DETACH PARTITION c", false},
      {"ALTER TABLE p DETACH PARTITION c FINALIZE", false},
      {"ALTER DATABASE d SET work_mem = '8MB'", false},
      {"ALTER SYSTEMX", false},
      {"DISCARD PLANS", false},
      {"SELECT 'VACUUM'", false},
      {"-- VACUUM\nSELECT 1", false},
      // Not one statement: the server runs a text of several as one transaction in any case.
      {"VACUUM t; SELECT 1", false},
      {"SELECT 1; VACUUM t", false},
      {"", false},
  };
  // Each row is checked against both functions so the two cannot drift apart. A text of more than
  // one statement, or an empty one, is false for both.
  for (const auto& c : cases) {
    EXPECT_EQ(refusesTransactionBlock(c.text), c.refused) << c.text;
    EXPECT_EQ(refusedInTransactionBlock(c.text, kPostgresTextRules), c.refused) << c.text;
  }
}

// Unlike the refusal check, this one looks at every statement of a multi-statement text, so a
// DISCARD ALL after a SELECT counts. Only the keyword ALL triggers it, not a quoted "all" or a
// statement's own name. Words inside string literals or comments are ignored.
TEST(PostgresTextShape, TextsThatDropEveryPreparedStatement) {
  const struct {
    const char* text;
    bool drops;
  } cases[] = {
      {"DEALLOCATE ALL", true},
      {"deallocate prepare all;", true},
      {"SELECT 1; /* then */ Discard All", true},
      {"discard all", true},
      {"DEALLOCATE vantrelo_1", false},
      {"DEALLOCATE \"all\"", false},
      {"DISCARD PLANS", false},
      {"SELECT 'DEALLOCATE ALL'", false},
      {"-- DISCARD ALL\nSELECT 1", false},
      {"SELECT all_columns FROM discarded", false},
  };
  for (const auto& c : cases) EXPECT_EQ(dropsPreparedStatements(c.text), c.drops) << c.text;
}

// Each kind of rendered value as PostgreSQL reads it, with and without backslash escapes in
// plain literals.
TEST(PostgresLiterals, EveryKindOfValue) {
  struct Case {
    ParameterKind kind;
    std::string text;
    const char* standard;  // standard_conforming_strings on
    const char* escapes;   // off
  } cases[] = {
      {ParameterKind::Text, "it's a \\", "'it''s a \\'", "'it''s a \\\\'"},
      {ParameterKind::Number, "-5", "(-5)", "(-5)"},
      {ParameterKind::Number, "1.5e3", "1.5e3", "1.5e3"},
      // A bare 1 is an integer that a boolean column refuses.
      {ParameterKind::Boolean, "1", "'1'", "'1'"},
      {ParameterKind::Binary, std::string("\0\xff'", 3), "decode('00ff27', 'hex')", "decode('00ff27', 'hex')"},
      {ParameterKind::Date, "0999-12-31", "'0999-12-31'", "'0999-12-31'"},
      {ParameterKind::Time, "09:05:03", "'09:05:03'", "'09:05:03'"},
      {ParameterKind::Timestamp, "1999-12-31 23:59:58.000000005", "'1999-12-31 23:59:58.000000005'",
       "'1999-12-31 23:59:58.000000005'"},
      {ParameterKind::Interval, "-3 days -4 hours", "INTERVAL '-3 days -4 hours'", "INTERVAL '-3 days -4 hours'"},
      {ParameterKind::Guid, "12345678-9abc-def0-0123-456789abcdef", "'12345678-9abc-def0-0123-456789abcdef'",
       "'12345678-9abc-def0-0123-456789abcdef'"},
  };
  // Each value is rendered twice into fresh strings, once per setting of
  // standard_conforming_strings. Only text literals differ between the two: a backslash is doubled
  // only when the setting is off, while a quote is doubled either way.
  for (const Case& c : cases) {
    RenderedParameter value;
    value.outcome = RenderedParameter::Outcome::Value;
    value.kind = c.kind;
    value.text = c.text;
    std::string standard;
    std::string escapes;
    DiagnosticHeader diagnostics(nullptr);
    // A negative number is wrapped in parentheses, as the -5 row shows. That keeps the minus part
    // of the value whatever text stood before the marker, for instance another minus that would
    // otherwise form the comment opener --.
    EXPECT_EQ(appendPostgresLiteral(value, true, standard, diagnostics), SQL_SUCCESS);
    // Binary values go out as hex inside decode(..., 'hex'), so bytes such as 0x00, 0xff and a
    // quote become 00ff27 and need no escaping in either mode.
    EXPECT_EQ(appendPostgresLiteral(value, false, escapes, diagnostics), SQL_SUCCESS);
    EXPECT_EQ(standard, c.standard) << c.text;
    EXPECT_EQ(escapes, c.escapes) << c.text;
  }
  std::string null;
  DiagnosticHeader diagnostics(nullptr);
  // A default-constructed RenderedParameter renders as the bare keyword NULL, with no quotes and
  // no cast.
  EXPECT_EQ(appendPostgresLiteral(RenderedParameter{}, true, null, diagnostics), SQL_SUCCESS);
  EXPECT_EQ(null, "NULL");
}

// escapeStringLiteral returns only the body of a literal, without surrounding quotes. Quotes are
// doubled in both modes, and backslashes only when standard is false.
TEST(PostgresLiterals, EscapingAndQuoting) {
  struct Case {
    const char* in;
    bool standard;
    const char* out;
  } cases[] = {
      {"O'Brien", true, "O''Brien"}, {"a\\b", true, "a\\b"},
      {"a\\b", false, "a\\\\b"},     {"\\'; drop table x; --", false, "\\\\''; drop table x; --"},
      {"''", true, "''''"},          {"", true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeStringLiteral(c.in, c.standard), c.out) << c.in;
  // The input is cut at the first NUL byte, so "ab\0c'" gives "ab" and neither the c nor the quote
  // after it reaches the output.
  EXPECT_EQ(escapeStringLiteral(std::string_view("ab\0c'", 5), true), "ab");

  // Unlike the text escaper, escapeBytea writes a non-printable byte as a backslash and three
  // octal digits, 0x00 as 000 and 0xff as 377. A printable byte such as a stays as it is.
  const unsigned char bytes[] = {0x00, 0xff, '\'', 'a'};
  std::string escaped = escapeBytea(bytes, sizeof bytes);
  // The connection-less form follows the last session libpq saw (standard_conforming_strings or not);
  // either way the quote comes doubled.
  EXPECT_TRUE(escaped == "\\000\\377''a" || escaped == "\\\\000\\\\377''a") << escaped;
}

// parseServerVersion takes the first version in the text, as the row holding a second version
// shows. number() packs it as major*10000 + minor*100 + patch, so 9.6.24 gives 90624 and 16.2,
// with no patch, gives 160200. A text with no version leaves every part 0.
TEST(ServerVersion, ParsesVersionText) {
  struct Case {
    const char* text;
    int major, minor, patch, number;
  } cases[] = {
      {"PostgreSQL 16.2 on x86_64-pc-linux-gnu, compiled by gcc", 16, 2, 0, 160200},
      {"PostgreSQL 9.6.24 on x86_64-pc-linux-gnu", 9, 6, 24, 90624},
      {"PostgreSQL 8.0.2 on i686-pc-linux-gnu, Redshift 1.0.77467", 8, 0, 2, 80002},
      {"PostgreSQL 15.6 (Debian 15.6-0+deb12u1) on x86_64", 15, 6, 0, 150600},
      {"PostgreSQL", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},
      {"garbage text here", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ServerVersion v = parseServerVersion(c.text);
    EXPECT_EQ(v.major, c.major) << c.text;
    EXPECT_EQ(v.minor, c.minor) << c.text;
    EXPECT_EQ(v.patch, c.patch) << c.text;
    EXPECT_EQ(v.number(), c.number) << c.text;
  }
  // A version that appears only after a 5000-character run is not read, and the result stays 0.
  EXPECT_EQ(parseServerVersion(std::string(5000, 'x') + " 1.2.3").number(), 0);
}

// Both tables are searched by process name with letter case ignored, with or without a trailing
// ".exe". Some rows match any name they begin, as the XXXX row matches XXXXtool. Other rows need
// the whole name, so a name one letter short finds nothing. The version string changes no row
// found here, and one prefix row exists only in the back end's table.
TEST(ApplicationEncoding, LookupRules) {
  struct Case {
    const char* process;
    const char* version;
    const char* postgresRow;  // nullptr: none
    const char* repeaterRow;
  } cases[] = {
      {"FILEMAKER PRO.EXE", "19.0.0.1", "FileMaker Pro.exe", "FileMaker Pro.exe"},
      {"FileMaker Pro Advanced.exe", "", "FileMaker Pro Advanced.exe", "FileMaker Pro Advanced.exe"},
      {"fmserver.exe", "abc", "fmserver.exe", "fmserver.exe"},
      {"Claris FileMaker Pro", "20", "Claris", nullptr},
      {"XXXXtool", "1", "XXXX", "XXXX"},
      // Linux hosts carry no ".exe": the same rows apply.
      {"fmserver", "1", "fmserver.exe", "fmserver.exe"},
      {"FileMaker Pro", "", "FileMaker Pro.exe", "FileMaker Pro.exe"},
      {"fmserve", "1", nullptr, nullptr},
      {"isql", "", nullptr, nullptr},
      {"", "", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const ApplicationEncoding* pg = findApplicationEncoding(c.process, c.version);
    const ApplicationEncoding* rep = findRepeaterApplicationEncoding(c.process, c.version);
    EXPECT_EQ(pg ? std::string(pg->processName) : "<none>", c.postgresRow ? c.postgresRow : "<none>") << c.process;
    EXPECT_EQ(rep ? std::string(rep->processName) : "<none>", c.repeaterRow ? c.repeaterRow : "<none>") << c.process;
  }
  // The XXXX row leaves wideAPI and unicodeTextTypes both off, while the other prefix row has
  // wideAPI on.
  const ApplicationEncoding* x = findApplicationEncoding("XXXX", "");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->wideAPI, 0);
  EXPECT_EQ(x->unicodeTextTypes, 0);
  EXPECT_EQ(findApplicationEncoding("Claris", "")->wideAPI, 1);
}

// libpq's verbose text of a failed connect: the server's SQLSTATE decides the kind of failure and
// leaves the words; a server that never answered leaves the client's own reason.
TEST(ConnectFailure, ServerStateDecidesAndLeavesTheText) {
  struct Case {
    const char* message;
    bool passwordNeeded;
    const char* state;
    const char* text;
  } cases[] = {
      {"connection to server at \"h\", port 5 failed: FATAL:  28P01: password authentication failed for user \"u\"\n"
       "LOCATION:  auth_failed, auth.c:334\n",
       false, "28000",
       "connection to server at \"h\", port 5 failed: FATAL:  password authentication failed for user \"u\""},
      {"connection to server at \"h\", port 5 failed: FATAL:  3D000: database \"x\" does not exist\n"
       "LOCATION:  InitPostgres, postinit.c:948\n",
       false, "08001", "connection to server at \"h\", port 5 failed: FATAL:  database \"x\" does not exist"},
      // Several hosts: the one that answered tells what happened, every host's words stay.
      {"connection to server at \"a\", port 1 failed: Connection refused\n\tIs the server running on that host?\n"
       "connection to server at \"b\", port 5 failed: FATAL:  28000: no pg_hba.conf entry for host \"b\"\n"
       "DETAIL:  x: 1\nLOCATION:  ClientAuthentication, auth.c:1\n",
       false, "28000",
       "connection to server at \"a\", port 1 failed: Connection refused\n\tIs the server running on that host?\n"
       "connection to server at \"b\", port 5 failed: FATAL:  no pg_hba.conf entry for host \"b\"\nDETAIL:  x: 1"},
      {"connection to server at \"h\", port 5 failed: fe_sendauth: no password supplied\n", true, "28000",
       "connection to server at \"h\", port 5 failed: fe_sendauth: no password supplied"},
      {"could not translate host name \"n\" to address: Name or service not known\n", false, "08001",
       "could not translate host name \"n\" to address: Name or service not known"},
      {"invalid sslmode value: \"bogus\"\n", false, "08001", "invalid sslmode value: \"bogus\""},
      {"", false, "08001", ""},
  };
  // The server's code after FATAL is removed from the text, along with the LOCATION line and the
  // final newline, while DETAIL stays. An authentication code, 28P01 or 28000, gives 28000, and a
  // missing database gives 08001. A needed password gives 28000 with no server code at all. Any
  // other message without a server code, even an empty one, gives 08001.
  for (const Case& c : cases) {
    const ConnectFailure f = classifyConnectFailure(c.message, c.passwordNeeded);
    EXPECT_STREQ(f.sqlState, c.state) << c.message;
    EXPECT_EQ(f.message, c.text);
  }
}

// Known connection states get words. A value without words, including CONNECTION_NEEDED (printed
// as 8) and a negative one, becomes "Unknown status:" followed by its number. pollingStatusName
// returns a C string, hence EXPECT_STREQ.
TEST(LibpqStatusText, NamesAndUnknownValues) {
  EXPECT_EQ(connectionStatusText(CONNECTION_OK), "Connection OK");
  EXPECT_EQ(connectionStatusText(CONNECTION_AWAITING_RESPONSE), "Waiting for a response from the server");
  EXPECT_EQ(connectionStatusText(CONNECTION_CHECK_STANDBY), "Checking if server is in standby mode");
  EXPECT_EQ(connectionStatusText(CONNECTION_NEEDED), "Unknown status:8");
  EXPECT_EQ(connectionStatusText(-3), "Unknown status:-3");
  EXPECT_STREQ(pollingStatusName(PGRES_POLLING_READING), "Polling reading");
  EXPECT_STREQ(pollingStatusName(PGRES_POLLING_OK), "Polling OK");
}

// networkTraceFileName replaces a final ".log" extension, in any letter case, with
// "_postgres.log"; otherwise it appends that suffix to the whole name. A ".log" in a directory
// part or a ".logs" ending is left alone, and an empty name yields just the suffix.
TEST(NetworkTrace, FileNameBesideTraceFile) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/logs/trace.LOG", "/logs/trace_postgres.log"},
      {"trace.txt", "trace.txt_postgres.log"},
      {"stderr", "stderr_postgres.log"},
      {"", "_postgres.log"},
      {"/a.log/b", "/a.log/b_postgres.log"},
      {"x.logs", "x.logs_postgres.log"},
  };
  for (const Case& c : cases) EXPECT_EQ(networkTraceFileName(c.in), c.out) << c.in;
}

// pollSocket takes the socket, whether to wait for reading, whether to wait for writing, and an
// absolute deadline in microseconds on the currentTimeUSec clock. It answers above 0 when ready, 0
// on timeout and below 0 on error.
TEST(SocketPoll, ReadinessTimeoutAndBadSocket) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // Writable at once, not readable until the peer writes.
  EXPECT_GT(pollSocket(fds[0], false, true, currentTimeUSec() + 1000000), 0);
  // A deadline 20 ms ahead on an unread socket expires with 0, and a deadline of 0, already past,
  // also gives 0.
  EXPECT_EQ(pollSocket(fds[0], true, false, currentTimeUSec() + 20000), 0);
  EXPECT_EQ(pollSocket(fds[0], true, false, 0), 0);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  // Once the peer has written one byte, the same socket reports readable. The -1 deadline is only
  // exercised here with data already waiting.
  EXPECT_GT(pollSocket(fds[0], true, false, -1), 0);
  // An invalid descriptor gives a negative result rather than a timeout.
  EXPECT_LT(pollSocket(-1, true, false, 0), 0);
  // Two reads in a row of the clock never go backwards.
  int64_t a = currentTimeUSec();
  int64_t b = currentTimeUSec();
  EXPECT_LE(a, b);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace tarnwell

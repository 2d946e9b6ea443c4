// Statement and connection attributes through the unixODBC Driver Manager against the throwaway
// PostgreSQL: every attribute the driver answers set to a value it keeps, one it substitutes and one
// it refuses (AttributeTable.py), with the return code, the SQLSTATE, the value read back and the
// width the driver wrote it in.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness/PostgresSourceTest.h"

namespace tarnwell::test {
namespace {

struct Expected {
  const char* name;
  const char* line;  // what follows the case's name
};

// The MySQL face over PostgreSQL.
const Expected kFrontOverPostgres[] = {
    {"stmt.query_timeout", "rc=0 state=- value=0xaaaaaaaa0000001e length=0"},
    // Statement attributes: kept, substituted (01S02) or refused; a 32-bit value leaves the upper
    // half of the buffer alone. The Driver Manager answers SQL_ATTR_ROW_NUMBER itself without a cursor.
    {"stmt.app_param_desc", "rc=0 state=- value=same"},
    {"stmt.app_param_desc_reset", "rc=0 value=other"},
    {"stmt.app_row_desc", "rc=0 state=- value=same"},
    {"stmt.app_row_desc_reset", "rc=0 value=same"},
    {"stmt.async_enable", "rc=-1 state=HYC00 value=0xaaaaaaaa00000000 length=0"},
    {"stmt.concurrency_out_of_range", "rc=-1 state=HY024 value=0xaaaaaaaa00000004 length=0"},
    {"stmt.concurrency_values", "rc=0 state=- value=0xaaaaaaaa00000004 length=0"},
    {"stmt.cursor_scrollable", "rc=0 state=- value=0xaaaaaaaa00000001 length=0"},
    {"stmt.cursor_sensitivity_insensitive", "rc=0 state=- value=0xaaaaaaaa00000001 length=0"},
    {"stmt.cursor_sensitivity_out_of_range", "rc=-1 state=HY024 value=0xaaaaaaaa00000001 length=0"},
    {"stmt.cursor_type_dynamic", "rc=1 state=01S02 value=0xaaaaaaaa00000003 length=0"},
    {"stmt.cursor_type_forward", "rc=0 state=- value=0xaaaaaaaa00000000 length=0"},
    {"stmt.cursor_type_out_of_range", "rc=-1 state=HY024 value=0xaaaaaaaa00000003 length=0"},
    {"stmt.cursor_type_static", "rc=0 state=- value=0xaaaaaaaa00000003 length=0"},
    {"stmt.enable_auto_ipd", "rc=0 state=- value=0xaaaaaaaa00000001 length=0"},
    {"stmt.fetch_bookmark_ptr", "rc=0 state=- value=same length=0"},
    {"stmt.imp_param_desc", "rc=-1 state=HY017 value=- length=-"},
    {"stmt.imp_row_desc", "rc=-1 state=HY017 value=- length=-"},
    {"stmt.keyset_size", "rc=0 state=- value=0xa length=0"},
    {"stmt.max_length", "rc=0 state=- value=0x64 length=0"},
    {"stmt.max_rows", "rc=0 state=- value=0x5 length=0"},
    {"stmt.max_rows_beyond_int32", "rc=-1 state=HY024 value=0x5 length=0"},
    {"stmt.metadata_id", "rc=0 state=- value=0xaaaaaaaa00000001 length=0"},
    {"stmt.noscan", "rc=0 state=- value=0xaaaaaaaa00000001 length=0"},
    {"stmt.param_bind_offset_ptr", "rc=0 state=- value=same length=0"},
    {"stmt.param_bind_type", "rc=0 state=- value=0xaaaaaaaa00000018 length=0"},
    {"stmt.param_operation_ptr", "rc=0 state=- value=same length=0"},
    {"stmt.param_status_ptr", "rc=0 state=- value=same length=0"},
    {"stmt.params_processed_ptr", "rc=0 state=- value=same length=0"},
    {"stmt.paramset_size", "rc=0 state=- value=0x4 length=0"},
    {"stmt.paramset_size_zero", "rc=-1 state=HY024 value=0x4 length=0"},
    {"stmt.retrieve_data", "rc=0 state=- value=0xaaaaaaaa00000001 length=0"},
    {"stmt.row_array_size", "rc=0 state=- value=0x7 length=0"},
    {"stmt.row_array_size_zero", "rc=-1 state=HY024 value=0x7 length=0"},
    {"stmt.row_bind_offset_ptr", "rc=0 state=- value=same length=0"},
    {"stmt.row_bind_type", "rc=0 state=- value=0xaaaaaaaa00000010 length=0"},
    {"stmt.row_number", "rc=-1 state=HY017 value=0xaaaaaaaaaaaaaaaa length=-7"},
    {"stmt.row_operation_ptr", "rc=0 state=- value=same length=0"},
    {"stmt.row_status_ptr", "rc=0 state=- value=same length=0"},
    {"stmt.rows_fetched_ptr", "rc=0 state=- value=same length=0"},
    {"stmt.rowset_size", "rc=0 state=- value=0xaaaaaaaaaaaaaaaa length=0"},
    {"stmt.simulate_cursor", "rc=0 state=- value=0xaaaaaaaa00000001 length=0"},
    {"stmt.unknown_statement_attribute", "rc=0 state=- value=0xaaaaaaaaaaaaaaaa length=0"},
    {"stmt.use_bookmarks", "rc=0 state=- value=0xaaaaaaaa00000002 length=0"},
    // Attributes fixed once the statement is prepared.
    {"prepared.concurrency", "rc=-1 state=HY011 value=0xaaaaaaaa00000001 length=0"},
    {"prepared.cursor_type", "rc=-1 state=HY011 value=0xaaaaaaaa00000000 length=0"},
    {"prepared.simulate_cursor", "rc=-1 state=HY011 value=0xaaaaaaaa00000000 length=0"},
    {"prepared.use_bookmarks", "rc=-1 state=HY011 value=0xaaaaaaaa00000000 length=0"},
    // Connection attributes; the face keeps only READ COMMITTED, and its catalog is the back end's
    // database whatever the client sets.
    {"dbc.access_mode", "rc=0 state=- value=0xaaaaaaaa00000001 length=0"},
    {"dbc.async_enable", "rc=-1 state=HYC00 value=0xaaaaaaaa00000000 length=0"},
    {"dbc.auto_ipd", "rc=0 state=- value=0xaaaaaaaa00000001 length=0"},
    {"dbc.autocommit_off", "rc=0 state=- value=0xaaaaaaaa00000000 length=0"},
    {"dbc.autocommit_on", "rc=0 state=- value=0xaaaaaaaa00000001 length=0"},
    {"dbc.connection_dead", "rc=0 state=- value=0xaaaaaaaa00000000 length=0"},
    {"dbc.connection_timeout", "rc=0 state=- value=0xaaaaaaaa00000014 length=0"},
    {"dbc.current_catalog", "rc=0 state=- value=tarnwell_test length=13"},
    {"dbc.login_timeout", "rc=0 state=- value=0xaaaaaaaa0000000f length=0"},
    {"dbc.mars_enabled", "rc=0 state=- value=0xaaaaaaaa00000001 length=0"},
    {"dbc.metadata_id", "rc=0 state=- value=0xaaaaaaaa00000001 length=0"},
    {"dbc.packet_size", "rc=-1 state=HY011 value=0xaaaaaaaa00000000 length=0"},
    {"dbc.translate_lib", "rc=0 state=- value=libnone.so length=10"},
    {"dbc.translate_option", "rc=0 state=- value=0xaaaaaaaa00000003 length=0"},
    {"dbc.txn_isolation_read_committed", "rc=0 state=- value=0xaaaaaaaa00000002 length=0"},
    {"dbc.txn_isolation_serializable", "rc=-1 state=HYC00 value=0xaaaaaaaa00000002 length=0"},
    {"dbc.unknown_connection_attribute", "rc=0 state=- value=0xaaaaaaaaaaaaaaaa length=0"},
};

class AttributesEndToEnd : public PostgresSourceTest {
 protected:
  void SetUp() override { sandbox.addDataSource("pgsrc", server().dataSourceKeys()); }

  // The table's lines by case name.
  std::map<std::string, std::string> run(const std::string& dataSource) const {
    const std::string script = std::string(TARNWELL_SOURCE_DIR) + "/tests/integration/AttributeTable.py";
    const ChildResult r = runChild({"/usr/bin/python3", script, connectionString(dataSource)}, sandbox.env(), {}, 120);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "\ndone\n")) << r.out << r.err;
    std::map<std::string, std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
      const std::size_t blank = line.find(' ');
      if (blank != std::string::npos) lines[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return lines;
  }
};

TEST_F(AttributesEndToEnd, EveryAttributeKeepsSubstitutesOrRefusesItsValue) {
  std::map<std::string, std::string> lines = run("pgsrc");
  for (const Expected& c : kFrontOverPostgres) {
    const auto found = lines.find(c.name);
    ASSERT_NE(found, lines.end()) << c.name;
    EXPECT_EQ(found->second, c.line) << c.name;
    lines.erase(found);
  }
  // Every case of the script has a row here.
  lines.erase("done");
  for (const auto& [name, line] : lines) ADD_FAILURE() << "no expected row: {\"" << name << "\", \"" << line << "\"},";
}

}  // namespace
}  // namespace tarnwell::test

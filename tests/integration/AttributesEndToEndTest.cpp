// Statement and connection attributes through the unixODBC Driver Manager against the throwaway
// PostgreSQL: every attribute the driver answers set to a value it keeps, one it substitutes and one
// it refuses (AttributeTable.py), with the return code, the SQLSTATE, the value read back and the
// width the driver wrote it in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/CaseLines.h"
#include "harness/PostgresSourceTest.h"

namespace tarnwell::test {
namespace {

// A set and the get after it.
ExpectedCase attribute(const char* name, const char* rc, const char* state, const char* value, const char* length) {
  return {name, {{"rc", rc}, {"state", state}, {"value", value}, {"length", length}}};
}
// A set and a get that answers with its own return code and SQLSTATE.
ExpectedCase answered(const char* name, const char* rc, const char* state, const char* value, const char* getRc,
                      const char* getState) {
  return {name, {{"rc", rc}, {"state", state}, {"value", value}, {"get", getRc}, {"get_state", getState}}};
}
// A set that is not read back.
ExpectedCase refused(const char* name, const char* rc, const char* state) {
  return {name, {{"rc", rc}, {"state", state}}};
}

// The MySQL face over PostgreSQL.
const std::vector<ExpectedCase> kFrontOverPostgres = {
    // Statement attributes: kept, substituted (01S02) or refused; a 32-bit value leaves the upper
    // half of the buffer alone. The Driver Manager answers SQL_ATTR_ROW_NUMBER itself without a cursor.
    attribute("stmt.query_timeout", "0", "-", "0xaaaaaaaa0000001e", "0"),
    {"stmt.app_param_desc", {{"rc", "0"}, {"state", "-"}, {"value", "same"}}},
    {"stmt.app_param_desc_reset", {{"rc", "0"}, {"value", "other"}}},
    {"stmt.app_row_desc", {{"rc", "0"}, {"state", "-"}, {"value", "same"}}},
    {"stmt.app_row_desc_reset", {{"rc", "0"}, {"value", "same"}}},
    attribute("stmt.async_enable", "-1", "HYC00", "0xaaaaaaaa00000000", "0"),
    attribute("stmt.concurrency_out_of_range", "-1", "HY024", "0xaaaaaaaa00000004", "0"),
    attribute("stmt.concurrency_values", "0", "-", "0xaaaaaaaa00000004", "0"),
    attribute("stmt.cursor_scrollable", "0", "-", "0xaaaaaaaa00000001", "0"),
    attribute("stmt.cursor_sensitivity_insensitive", "0", "-", "0xaaaaaaaa00000001", "0"),
    attribute("stmt.cursor_sensitivity_out_of_range", "-1", "HY024", "0xaaaaaaaa00000001", "0"),
    attribute("stmt.cursor_type_dynamic", "1", "01S02", "0xaaaaaaaa00000003", "0"),
    attribute("stmt.cursor_type_forward", "0", "-", "0xaaaaaaaa00000000", "0"),
    attribute("stmt.cursor_type_out_of_range", "-1", "HY024", "0xaaaaaaaa00000003", "0"),
    attribute("stmt.cursor_type_static", "0", "-", "0xaaaaaaaa00000003", "0"),
    attribute("stmt.enable_auto_ipd", "0", "-", "0xaaaaaaaa00000001", "0"),
    attribute("stmt.fetch_bookmark_ptr", "0", "-", "same", "0"),
    refused("stmt.imp_param_desc", "-1", "HY017"),
    refused("stmt.imp_row_desc", "-1", "HY017"),
    attribute("stmt.keyset_size", "0", "-", "0xa", "0"),
    attribute("stmt.max_length", "0", "-", "0x64", "0"),
    attribute("stmt.max_rows", "0", "-", "0x5", "0"),
    attribute("stmt.max_rows_beyond_int32", "-1", "HY024", "0x5", "0"),
    attribute("stmt.metadata_id", "0", "-", "0xaaaaaaaa00000001", "0"),
    attribute("stmt.noscan", "0", "-", "0xaaaaaaaa00000001", "0"),
    attribute("stmt.param_bind_offset_ptr", "0", "-", "same", "0"),
    attribute("stmt.param_bind_type", "0", "-", "0xaaaaaaaa00000018", "0"),
    attribute("stmt.param_operation_ptr", "0", "-", "same", "0"),
    attribute("stmt.param_status_ptr", "0", "-", "same", "0"),
    attribute("stmt.params_processed_ptr", "0", "-", "same", "0"),
    attribute("stmt.paramset_size", "0", "-", "0x4", "0"),
    attribute("stmt.paramset_size_zero", "-1", "HY024", "0x4", "0"),
    attribute("stmt.retrieve_data", "0", "-", "0xaaaaaaaa00000001", "0"),
    attribute("stmt.row_array_size", "0", "-", "0x7", "0"),
    attribute("stmt.row_array_size_zero", "-1", "HY024", "0x7", "0"),
    attribute("stmt.row_bind_offset_ptr", "0", "-", "same", "0"),
    attribute("stmt.row_bind_type", "0", "-", "0xaaaaaaaa00000010", "0"),
    attribute("stmt.row_number", "-1", "HY017", "0xaaaaaaaaaaaaaaaa", "-7"),
    attribute("stmt.row_operation_ptr", "0", "-", "same", "0"),
    attribute("stmt.row_status_ptr", "0", "-", "same", "0"),
    attribute("stmt.rows_fetched_ptr", "0", "-", "same", "0"),
    answered("stmt.rowset_size", "0", "-", "0x3", "0", "-"),
    answered("stmt.rowset_size_option", "0", "-", "0x5", "0", "-"),
    attribute("stmt.simulate_cursor", "0", "-", "0xaaaaaaaa00000001", "0"),
    // An attribute the driver does not know is refused on the set as on the get, rather than
    // answered with nothing written; the connection's access mode, which some clients set on
    // statements, is taken and ignored, and a get of it is refused.
    answered("stmt.unknown_statement_attribute", "-1", "HY092", "0xaaaaaaaaaaaaaaaa", "-1", "HY092"),
    answered("stmt.access_mode", "0", "-", "0xaaaaaaaaaaaaaaaa", "-1", "HY092"),
    attribute("stmt.use_bookmarks", "0", "-", "0xaaaaaaaa00000002", "0"),
    // Attributes fixed once the statement is prepared.
    attribute("prepared.concurrency", "-1", "HY011", "0xaaaaaaaa00000001", "0"),
    attribute("prepared.cursor_type", "-1", "HY011", "0xaaaaaaaa00000000", "0"),
    attribute("prepared.simulate_cursor", "-1", "HY011", "0xaaaaaaaa00000000", "0"),
    attribute("prepared.use_bookmarks", "-1", "HY011", "0xaaaaaaaa00000000", "0"),
    // Connection attributes; the face keeps only READ COMMITTED, and its catalog is the back end's
    // database whatever the client sets.
    attribute("dbc.access_mode", "0", "-", "0xaaaaaaaa00000001", "0"),
    attribute("dbc.async_enable", "-1", "HYC00", "0xaaaaaaaa00000000", "0"),
    attribute("dbc.auto_ipd", "0", "-", "0xaaaaaaaa00000001", "0"),
    attribute("dbc.autocommit_off", "0", "-", "0xaaaaaaaa00000000", "0"),
    attribute("dbc.autocommit_on", "0", "-", "0xaaaaaaaa00000001", "0"),
    attribute("dbc.connection_dead", "0", "-", "0xaaaaaaaa00000000", "0"),
    attribute("dbc.connection_timeout", "0", "-", "0xaaaaaaaa00000014", "0"),
    attribute("dbc.current_catalog", "0", "-", "tarnwell_test", "13"),
    attribute("dbc.login_timeout", "0", "-", "0xaaaaaaaa0000000f", "0"),
    attribute("dbc.mars_enabled", "0", "-", "0xaaaaaaaa00000001", "0"),
    attribute("dbc.metadata_id", "0", "-", "0xaaaaaaaa00000001", "0"),
    attribute("dbc.packet_size", "-1", "HY011", "0xaaaaaaaa00000000", "0"),
    attribute("dbc.translate_lib", "0", "-", "libnone.so", "10"),
    attribute("dbc.translate_option", "0", "-", "0xaaaaaaaa00000003", "0"),
    attribute("dbc.txn_isolation_read_committed", "0", "-", "0xaaaaaaaa00000002", "0"),
    attribute("dbc.txn_isolation_serializable", "-1", "HYC00", "0xaaaaaaaa00000002", "0"),
    attribute("dbc.unknown_connection_attribute", "0", "-", "0xaaaaaaaaaaaaaaaa", "0"),
};

class AttributesEndToEnd : public PostgresSourceTest {
 protected:
  void SetUp() override { sandbox.addDataSource("pgsrc", server().dataSourceKeys()); }
};

TEST_F(AttributesEndToEnd, EveryAttributeKeepsSubstitutesOrRefusesItsValue) {
  const ChildResult r = runChild(integrationScript("AttributeTable.py", {connectionString("pgsrc")}), sandbox.env());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  expectCases(r, kFrontOverPostgres);
}

}  // namespace
}  // namespace tarnwell::test

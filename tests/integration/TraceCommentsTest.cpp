// The comment lines the inner layers write into the call trace, read from the trace a client's
// calls through the unixODBC Driver Manager leave: how each parameter value was read, and how the
// repeater reads the adapted driver's diagnostics, or why it cannot. The adapted driver is the
// tests' fake one, in the variants that read records narrow, wide, or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/OdbcSandbox.h"
#include "harness/RepeaterTrace.h"

namespace tarnwell::test {
namespace {

namespace fs = std::filesystem;

class TraceComments : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox.setDriverSettings({{"TraceFile", sandbox.tracePath().string()}});
    sandbox.addDriverSection("Fake", {{"Driver", fakeDriver("")}});
    sandbox.addDriverSection("Fake Wide", {{"Driver", fakeDriver("_wide")}});
    sandbox.addDriverSection("Fake Without Diagnostics", {{"Driver", fakeDriver("_nodiag")}});
    sandbox.addDataSource("fake", {{"Driver", "Fake"}});
    sandbox.addDataSource("fake_wide", {{"Driver", "Fake Wide"}});
    sandbox.addDataSource("fake_nodiag", {{"Driver", "Fake Without Diagnostics"}});
    sandbox.addDataSource("fake_nodiag_refusing",
                          {{"Driver", "Fake Without Diagnostics"}, {"FakeConnectState", "08001"}});
    // Values written into the text: read by SQLConnect only.
    sandbox.addDataSource("rep_fake", {{"DriverDSN", "fake"}, {"ParameterBinding", "No"}});
    sandbox.addDataSource("rep_fake_wide", {{"DriverDSN", "fake_wide"}});
    sandbox.addDataSource("rep_fake_nodiag", {{"DriverDSN", "fake_nodiag"}});
    sandbox.addDataSource("rep_fake_nodiag_refusing", {{"DriverDSN", "fake_nodiag_refusing"}});
  }

  // One step of TracedCalls.py on `dataSource`; the client's lines, and the trace of that run alone.
  struct Run {
    std::string out;
    std::string trace;
  };
  Run traced(const std::string& step, const std::string& dataSource) const {
    fs::remove(sandbox.tracePath());
    const std::string script = std::string(TARNWELL_SOURCE_DIR) + "/tests/integration/TracedCalls.py";
    const ChildResult r = sandbox.run({"/usr/bin/python3", script, step, dataSource, "ann", "pw"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return {r.out, sandbox.readTrace()};
  }

  OdbcSandbox sandbox;
};

// `lines` stand in the trace one right after the other.
::testing::AssertionResult consecutive(const std::string& trace, const std::vector<std::string>& lines) {
  std::string block;
  for (const std::string& line : lines) block += line + "\n";
  if (contains(trace, block)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no\n" << block << "in\n" << trace;
}

// Each value says how its length was read: a narrow text by its length variable, a wide one also by
// the units read and the bytes they became; a C type no conversion knows says so before the
// value is refused.
TEST_F(TraceComments, ParameterValuesSayHowTheyWereRead) {
  const Run run = traced("parameters", "rep_fake");
  // The values are written into the text (ParameterBinding=No), where these lines are written.
  EXPECT_TRUE(parameterModesAre(run.trace, {{"rep_fake", false}}));
  EXPECT_TRUE(contains(run.out, "exec rc=-1 07006")) << run.out;
  EXPECT_TRUE(consecutive(run.trace, {"// octet len: -3", "// parm 1: 'abc'"}));
  EXPECT_TRUE(
      consecutive(run.trace, {"// wide len: 2 octet len: 4 param len: 5", "// parm 2: '\xC3\xA9\xE2\x82\xAC'"}));
  EXPECT_TRUE(contains(run.trace, "// No handler for parameter: 3 type: 12345 12\n")) << run.trace;
  EXPECT_FALSE(contains(run.trace, "// parm 3")) << run.trace;
}

// A failure of the adapted driver: its records are read through the entry point it has, and a
// driver with none says so, leaving the front's record of a failure without one.
TEST_F(TraceComments, TheAdaptedDriversRecordsAreReadByTheRoadItOffers) {
  struct Case {
    const char* dataSource;
    const char* road;
    const char* state;
  } cases[] = {
      {"rep_fake", "// native mbs", "42S02"},
      {"rep_fake_wide", "// native wide", "42S02"},
      {"rep_fake_nodiag", "// could not call error function", "HY000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataSource);
    const Run run = traced("failing", c.dataSource);
    EXPECT_TRUE(contains(run.out, std::string("exec rc=-1 ") + c.state)) << run.out;
    const std::size_t reading = run.trace.find("SQLExecDirect(");
    ASSERT_NE(reading, std::string::npos) << run.trace;
    const std::string afterExecution = run.trace.substr(reading);
    EXPECT_TRUE(consecutive(afterExecution, {"// SQLGetDiagRec_U", c.road}));
    const std::size_t road = afterExecution.find(std::string(c.road) + "\n");
    EXPECT_NE(afterExecution.find("// SQLGetDiagRec_U complete\n", road), std::string::npos) << afterExecution;
  }
}

// A count of the statement's header that a driver without SQLGetDiagField cannot give: the
// statement's own stands for it.
TEST_F(TraceComments, AHeaderFieldTheDriverCannotGive) {
  const Run run = traced("headerfield", "rep_fake");
  EXPECT_TRUE(contains(run.out, "exec rc=0")) << run.out;
  EXPECT_TRUE(contains(run.out, "diagfield rc=0")) << run.out;
  EXPECT_TRUE(consecutive(run.trace, {"// getDiagField", "// could not call diag field function"}));
}

// A refused connect to a driver whose records cannot be read: the attempt's reason stays unknown.
TEST_F(TraceComments, ARefusedConnectWithoutTheDriversReason) {
  const Run run = traced("connect", "rep_fake_nodiag_refusing");
  EXPECT_TRUE(contains(run.out, "connect rc=-1 08001")) << run.out;
  EXPECT_TRUE(consecutive(run.trace, {"// Connection attempt failed: 0", "// could not call error function"}));
}

}  // namespace
}  // namespace tarnwell::test

// The single-instance marker and check, seen from several processes.
#include "tessarin/server/single_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/paths.h"
#include "platform/shm.h"
#include "tessarin/server/server_codes.h"
#include "testing/file_bytes.h"
#include "testing/forked_child.h"
#include "testing/shm_scope.h"
#include "testing/temp_dir.h"

namespace {

using ts_platform::SharedMemory;
using ts_platform::ShmResult;

// Each case is the whole text of one config file and whether the marker should be found in it. The
// label becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct MarkerCase {
  const char* label;
  std::string text;
  bool found;
};

class HasSingleInstanceKeyTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(HasSingleInstanceKeyTest, AnyLineWithTheMarker) {
  ts_testing::TempDir dir;
  // Asserted, since a failed write would leave no file, which also answers false and would let the
  // negative cases pass for the wrong reason.
  ASSERT_TRUE(ts_testing::WriteBytes(dir.Sub("config.server"), GetParam().text));
  EXPECT_EQ(HasSingleInstanceKey(dir.Sub("config.server")), GetParam().found);
}

// The 5000 x's put the marker behind a very long first line, so a search that loses its place
// after such a line fails here. InsideALine shows that the marker need not start its line, and
// LowerCase that its case matters.
INSTANTIATE_TEST_SUITE_P(
    Cases, HasSingleInstanceKeyTest,
    ::testing::Values(
        MarkerCase{"Default", "Tessarin.Endpoints = tcp -h 127.0.0.1 -p 11000\r\n"
                              "Ice.Default.Timeout=10000\r\nIce.Warn.Connections=1\r\n", false},
        MarkerCase{"Empty", "", false},
        MarkerCase{"Marker", "Ice.Default.Timeout=10000\r\nCHECK_SINGLE_INSTANCE=1\r\n", true},
        // The value is never read.
        MarkerCase{"ValueZero", "CHECK_SINGLE_INSTANCE=0", true},
        MarkerCase{"InsideALine", "# CHECK_SINGLE_INSTANCE is on\n", true},
        MarkerCase{"AfterLongLine", std::string(5000, 'x') + "\nCHECK_SINGLE_INSTANCE=1\n", true},
        MarkerCase{"LowerCase", "check_single_instance=1\n", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SingleInstanceKeyFileTest, MissingFile) {
  EXPECT_FALSE(HasSingleInstanceKey("/nonexistent/conf/config.server"));
}

TEST(ParseInstanceRecordTest, ExactlyTwoParts) {
  int pid = -1;
  std::string name;
  EXPECT_TRUE(tessarin::ParseInstanceRecord("1234/Tessarin", &pid, &name));
  EXPECT_EQ(pid, 1234);
  EXPECT_EQ(name, "Tessarin");
  // pid still holds 1234 from the call above, so the 0 shows that a first part that is no number
  // is stored as 0 and the record is still accepted.
  EXPECT_TRUE(tessarin::ParseInstanceRecord("x/Tessarin", &pid, &name));
  EXPECT_EQ(pid, 0);
  // Fourteen digits do not fit a 32-bit int, whose largest value is 2147483647. This too gives 0,
  // not a wrapped number.
  EXPECT_TRUE(tessarin::ParseInstanceRecord("99999999999999/T", &pid, &name));
  EXPECT_EQ(pid, 0);
  EXPECT_FALSE(tessarin::ParseInstanceRecord("Tessarin", &pid, &name));
  EXPECT_FALSE(tessarin::ParseInstanceRecord("1/a/b", &pid, &name));
  EXPECT_FALSE(tessarin::ParseInstanceRecord("", &pid, &name));
}

// A child's result byte for a check result.
int Byte(int code) { return static_cast<unsigned char>(code); }

class CheckSingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { ts_platform::SetExecutablePathForTesting(""); }
  // Runs before scope_ is destroyed, so the record is released while the test's own scope is still
  // in place.
  void TearDown() override { ReleaseSingleInstance(); }

  static std::string RecordText() {
    SharedMemory record;
    if (record.Open(tessarin::kInstanceRecordName) != ShmResult::kOk) return "<none>";
    // strnlen stops at the end of the mapping, so a record that fills it without a NUL is still
    // read correctly.
    return std::string(static_cast<const char*>(record.data()),
                       strnlen(static_cast<const char*>(record.data()), record.size()));
  }
  // A child that holds a record with `text`, as a foreign writer would.
  static bool HoldRecord(ts_testing::ForkedChild* child, const std::string& text) {
    return child->Start([text] {
      // Static, so that the mapping outlives the lambda and the child goes on holding the record
      // after it has reported its result.
      static SharedMemory held;
      // The extra byte takes the NUL and gives even an empty text a mapping of one byte.
      if (held.Create(tessarin::kInstanceRecordName, text.size() + 1) != ShmResult::kOk) return 1;
      std::memcpy(held.data(), text.c_str(), text.size() + 1);
      return 0;
    }) && child->result() == 0;
  }

  ts_testing::ShmScope scope_;
};

TEST_F(CheckSingleInstanceTest, RecordHeldByLiveChildMeansAnotherAgentRuns) {
  ts_testing::ForkedChild child;
  ASSERT_TRUE(child.Start([] { return CheckSingleInstance(); }));
  ASSERT_EQ(child.result(), Byte(tessarin::kInstanceHeld));
  // The forked child runs the same program as the test, so the parent's executable name is also
  // the child's.
  EXPECT_EQ(RecordText(), std::to_string(child.pid()) + "/" + ts_platform::ExecutableName());
  EXPECT_EQ(CheckSingleInstance(), tessarin::kInstanceRunning);
  // The second call shows that a refused check neither takes over nor disturbs the other process's
  // record.
  EXPECT_EQ(CheckSingleInstance(), tessarin::kInstanceRunning);
}

TEST_F(CheckSingleInstanceTest, KilledHolderWithNoOtherHolderLeavesNoRecord) {
  ts_testing::ForkedChild child;
  ASSERT_TRUE(child.Start([] { return CheckSingleInstance(); }));
  ASSERT_EQ(child.result(), Byte(tessarin::kInstanceHeld));
  child.Kill();
  EXPECT_EQ(CheckSingleInstance(), tessarin::kInstanceHeld);
  EXPECT_EQ(RecordText(), std::to_string(::getpid()) + "/" + ts_platform::ExecutableName());
  // A later check in this process keeps what it holds; releasing ends it.
  EXPECT_EQ(CheckSingleInstance(), tessarin::kInstanceHeld);
  ReleaseSingleInstance();
  EXPECT_EQ(RecordText(), "<none>");
}

// The second mapping keeps the record alive after its writer is killed. Its pid then names a
// process that has gone, which gives stale and not running.
TEST_F(CheckSingleInstanceTest, SecondHolderKeepsADeadAgentsRecord) {
  ts_testing::ForkedChild agent;
  ASSERT_TRUE(agent.Start([] { return CheckSingleInstance(); }));
  ASSERT_EQ(agent.result(), Byte(tessarin::kInstanceHeld));
  ts_testing::ForkedChild holder;
  ASSERT_TRUE(holder.Start([] {
    static SharedMemory held;
    return held.Open(tessarin::kInstanceRecordName) == ShmResult::kOk ? 0 : 1;
  }));
  ASSERT_EQ(holder.result(), 0);
  agent.Kill();

  EXPECT_EQ(CheckSingleInstance(), tessarin::kInstanceStale);
  // The stale check keeps nothing, so the record lasts only while the other
  // holder keeps it.
  EXPECT_EQ(CheckSingleInstance(), tessarin::kInstanceStale);
  // Ends the last process that maps the record, so the next check finds none and makes its own.
  holder.Finish();
  EXPECT_EQ(CheckSingleInstance(), tessarin::kInstanceHeld);
}

TEST_F(CheckSingleInstanceTest, RecordThatIsNotTwoPartsIsBad) {
  for (const char* text : {"no slash here", "12/two/slashes", ""}) {
    // Scoped to the loop body because every text is held under the same record name.
    ts_testing::ForkedChild child;
    ASSERT_TRUE(HoldRecord(&child, text)) << text;
    EXPECT_EQ(CheckSingleInstance(), tessarin::kInstanceBadRecord) << text;
  }
  ts_testing::ForkedChild child;
  // Well formed, but process 1 is not called SomeOtherProgram: a live pid counts as a running
  // agent only if the name matches too.
  ASSERT_TRUE(HoldRecord(&child, "1/SomeOtherProgram"));
  EXPECT_EQ(CheckSingleInstance(), tessarin::kInstanceStale);
}

// A record that fills its mapping without a terminating NUL is read no
// further than the mapping.
TEST_F(CheckSingleInstanceTest, RecordWithoutTerminatorIsReadWithinItsMapping) {
  ts_testing::ForkedChild child;
  ASSERT_TRUE(child.Start([] {
    static SharedMemory held;
    if (held.Create(tessarin::kInstanceRecordName, 5) != ShmResult::kOk) return 1;
    // Copies five of the literal's six bytes and leaves out its NUL. The record still splits into
    // pid 12 and name "ab", so the result is stale and not a bad record.
    std::memcpy(held.data(), "12/ab", 5);
    return 0;
  }));
  ASSERT_EQ(child.result(), 0);
  EXPECT_EQ(RecordText(), "12/ab");
  EXPECT_EQ(CheckSingleInstance(), tessarin::kInstanceStale);
}

TEST_F(CheckSingleInstanceTest, NoMappingWhenNoNameCanBeMade) {
  ::setenv("TS_SHM_SCOPE", "bad/scope", 1);
  EXPECT_EQ(CheckSingleInstance(), tessarin::kInstanceNoMapping);
  ::setenv("TS_SHM_SCOPE", scope_.scope().c_str(), 1);
  // With the scope restored the same process can take the record, so the failed attempt left
  // nothing behind that blocks it.
  EXPECT_EQ(CheckSingleInstance(), tessarin::kInstanceHeld);
}

}  // namespace

// Sync requests are JSON texts that reach the sync queue from the RPC
// interface and synclib.dat: damaged ones are refused, never a crash.
#include "tessarin/sync/sync_request.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds good and damaged JSON texts to ParseSyncRequest, one named test per table row, and checks
// the verdict and, for accepted texts, the fields read.
struct RequestCase {
  const char* name;
  std::string text;
  bool accepted;
  bool has_type;
};

class SyncRequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(SyncRequestTest, ReadsOrRefuses) {
  const RequestCase& c = GetParam();
  tessarin::SyncRequestFields fields;
  ASSERT_EQ(tessarin::ParseSyncRequest(c.text, fields), c.accepted);
  if (!c.accepted) return;
  EXPECT_EQ(fields.libid, 7);
  EXPECT_EQ(fields.has_type, c.has_type);
  // Without a usable type pair the request still counts, so the two type fields are compared only
  // when has_type is set.
  if (c.has_type) {
    EXPECT_EQ(fields.lib_type, 2);
    EXPECT_EQ(fields.sync_type, 1);
  }
}

// Accepted rows need libid 7, and typed ones lib_type 2 and sync_type 1, because the test body
// compares with these fixed values. 2147483648 is one more than a 32-bit int holds.
const RequestCase kCases[] = {
    {"Whole", R"({"libid":7,"lib_type":2,"sync_type":1})", true, true},
    {"LibraryOnly", R"({"libid":7})", true, false},
    {"TypeOfTheWrongKind", R"({"libid":7,"lib_type":"2","sync_type":1})", true, false},
    {"NoLibrary", R"({"lib_type":2,"sync_type":1})", false, false},
    {"LibraryAsText", R"({"libid":"7"})", false, false},
    {"LibraryBeyondInt", R"({"libid":2147483648})", false, false},
    {"Truncated", R"({"libid":7,"lib_ty)", false, false},
    {"NotAnObject", "[7]", false, false},
    {"Empty", "", false, false},
    {"DeepNesting", std::string(1000000, '['), false, false},
};

INSTANTIATE_TEST_SUITE_P(Texts, SyncRequestTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

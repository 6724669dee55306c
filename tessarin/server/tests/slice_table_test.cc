// The generated dispatch looks operations up by binary search in a sorted
// name table; it must hold exactly the interface's 41 operations and Ice's
// four, in byte order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/file_bytes.h"

namespace {

// Byte order puts capitals before small letters, so the ice_ names and shutdown come last.
// shutdown is one of the interface's own 41.
const std::vector<std::string> kOperations = {
    "AddLibInfo", "AddSent", "AddSentLibInfo", "AddTerm", "AddTermLibInfo", "BaiduTrans",
    "BatchAddSent", "BatchAddTerm", "CallSync", "CheckAccessToken", "CheckLibStatus",
    "CheckLocalLibStatus", "DelLibrary", "DoSync", "GeneralMatch", "GetAccessToken",
    "GetAllLibInfo", "GetGroupInfo", "GetGroupLibInfo", "GetLibInfo", "GetNickNames",
    "GetSpecGroupLibInfo", "GetSpecLibInfo", "GetStokenSid", "IsIndexFinished", "Login",
    "LoginByQvtoken", "Logout", "ModifyLibrary", "RegisteCallBack", "RemoveSent", "RemoveTerm",
    "SetGroupID", "SetSelectedLibIDs", "SetSharedSync", "SingleMatch", "SpecialMatch", "Sync",
    "UpdateSent", "UpdateTerm", "ice_id", "ice_ids", "ice_isA", "ice_ping", "shutdown"};

// The quoted names of the table `name` in the generated source.
std::vector<std::string> TableOf(const std::string& source, const std::string& name) {
  std::vector<std::string> names;
  // The "[] =" after the name finds the array's definition and passes over places that only use
  // it.
  const size_t start = source.find(name + "[] =");
  // An unknown table gives an empty list, which then fails the comparison in the test.
  if (start == std::string::npos) return names;
  const size_t end = source.find("};", start);
  for (size_t open = source.find('"', start); open < end; open = source.find('"', open)) {
    const size_t close = source.find('"', open + 1);
    names.push_back(source.substr(open + 1, close - open - 1));
    // Steps past the closing quote so that the next search finds an opening one. In `"ab", "cd"`
    // the first pair is at 0 and 3, the search resumes at 4 and finds 6.
    open = close + 1;
  }
  return names;
}

TEST(SliceTableTest, GeneratedOperationTableIsTheFortyFiveNames) {
  const char* path = std::getenv("TS_SLICE_CPP");
  // Must come before the read, as a std::string cannot be built from a null path.
  ASSERT_TRUE(path) << "TS_SLICE_CPP not set";
  const std::string source = ts_testing::ReadBytes(path);
  ASSERT_FALSE(source.empty()) << path;
  const std::vector<std::string> table = TableOf(source, "iceC_QVCLIAGENT_QVTessarin_ops");
  EXPECT_EQ(table, kOperations);
  // Guards the expected list as well: if both lists shared a wrong order, the comparison above
  // would pass but a binary search would miss names.
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
  EXPECT_EQ(TableOf(source, "iceC_QVCLIAGENT_CallbackReceiver_ops"),
            (std::vector<std::string>{"NotifyLibinfoChanged", "ice_id", "ice_ids", "ice_isA",
                                      "ice_ping"}));
}

}  // namespace

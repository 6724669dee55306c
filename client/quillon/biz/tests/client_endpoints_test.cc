/*
 * Checks how the client's web addresses are put together: the built-in ones first, then those that
 * a file of name=address lines replaces. The file is named by an environment variable, and
 * complaints go to the stream the caller passes in. The variable belongs to the whole process, so
 * the tests that set it unset it right after the read, before they check anything.
 */
#include "client/quillon/biz/client_endpoints.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace quillon {
namespace {

TEST(ClientEndpointsTest, WithoutTheVariableThePlaceholders) {
  ::unsetenv(kEndpointsVariable);
  std::ostringstream warnings;
  const TClientEndpoints e = ReadClientEndpoints(warnings);
  EXPECT_EQ(e.api, "https://platform.tarmek.invalid/V5_0/");
  EXPECT_EQ(e.user_centre, "https://user.tarmek.invalid/");
  EXPECT_EQ(e.web, "https://www.tarmek.invalid/");
  EXPECT_EQ(e.usage, "https://stats.tarmek.invalid/api/statistics/common");
  EXPECT_EQ(e.help, "https://help.quillon.invalid/");
  EXPECT_EQ(warnings.str(), "");
}

TEST(ClientEndpointsTest, AFileChangesExactlyTheEndpointsItNames) {
  ts_testing::TempDir dir;
  const std::string file = dir.Sub("endpoints");
  ASSERT_TRUE(ts_testing::WriteBytes(file,
                                     "\xEF\xBB\xBF"
                                     "api=http://127.0.0.1:4000/V5_0/\r\n"
                                     "\n"
                                     "  usage = HTTP://127.0.0.1:4001/api/statistics/common  \n"
                                     "library=http://127.0.0.1:4002/\n"
                                     "help=file:///etc/passwd\n"
                                     "web=\n"
                                     "user_centre"));
  ::setenv(kEndpointsVariable, file.c_str(), 1);
  std::ostringstream warnings;
  const TClientEndpoints e = ReadClientEndpoints(warnings);
  ::unsetenv(kEndpointsVariable);

  const TClientEndpoints builtin;
  EXPECT_EQ(e.api, "http://127.0.0.1:4000/V5_0/");
  EXPECT_EQ(e.usage, "HTTP://127.0.0.1:4001/api/statistics/common");
  EXPECT_EQ(e.user_centre, builtin.user_centre);
  EXPECT_EQ(e.web, builtin.web);
  EXPECT_EQ(e.help, builtin.help);
  const std::string w = warnings.str();
  EXPECT_NE(w.find(file + ":4: skipped, no endpoint of that name: library="), std::string::npos)
      << w;
  EXPECT_NE(w.find(file + ":5: skipped, the address is not http:// or https://: help=file:"),
            std::string::npos)
      << w;
  EXPECT_NE(w.find(":6: skipped"), std::string::npos) << w;
  EXPECT_NE(w.find(":7: skipped"), std::string::npos) << w;
}

TEST(ClientEndpointsTest, AFileThatCannotBeReadChangesNothing) {
  ts_testing::TempDir dir;
  ::setenv(kEndpointsVariable, dir.Sub("missing").c_str(), 1);
  // A missing file is reported but is not fatal; without the variable, as in the first test, there
  // is no warning.
  std::ostringstream warnings;
  const TClientEndpoints e = ReadClientEndpoints(warnings);
  ::unsetenv(kEndpointsVariable);
  EXPECT_EQ(e.api, TClientEndpoints().api);
  EXPECT_NE(warnings.str().find("cannot be read"), std::string::npos);
}

}  // namespace
}  // namespace quillon

// The port of the next start after a failed one.
#include <gtest/gtest.h>

#include "tessarin/server/agent_application.h"

namespace {

struct PortCase {
  bool exists;
  int current;
  int next;
};

class NextServerPortTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(NextServerPortTest, GivesTheNextPort) {
  EXPECT_EQ(tessarin::NextServerPort(GetParam().exists, GetParam().current), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(Cases, NextServerPortTest,
                         ::testing::Values(PortCase{false, 0, 11000}, PortCase{false, -1, 11000},
                                           PortCase{true, 11000, 11001}, PortCase{true, 0, 1},
                                           PortCase{true, -1, -1},
                                           // Past the last TCP port: back to the first.
                                           PortCase{true, 65534, 65535}, PortCase{true, 65535, 11000},
                                           PortCase{true, 2147483647, 11000}));

}  // namespace

// Ice itself reads the config.server that GenServerConf writes.
#include <Ice/Ice.h>
#include <gtest/gtest.h>

#include "tessarin/common/common_utils.h"
#include "testing/temp_dir.h"

namespace {

TEST(ConfigIcePeerTest, IcePropertiesLoadOurFile) {
  ts_testing::TempDir dir;
  ASSERT_EQ(GenServerConf(dir.path(), 11000), 0);
  auto props = Ice::createProperties();
  props->load(dir.Sub("conf/config.server"));
  EXPECT_EQ(props->getProperty("Tessarin.Endpoints"), "tcp -h 127.0.0.1 -p 11000");
  EXPECT_EQ(props->getPropertyAsInt("Ice.Default.Timeout"), 10000);
  EXPECT_EQ(props->getPropertyAsInt("Ice.Warn.Connections"), 1);
  // An empty prefix matches every property, so the count of 3 shows that Ice took no keys beyond
  // those checked above; a key added to the file needs a change here too.
  EXPECT_EQ(props->getPropertiesForPrefix("").size(), 3u);
}

}  // namespace

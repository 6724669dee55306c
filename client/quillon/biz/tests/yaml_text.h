// A CVariant from YAML text, for the client's tests; a text that does not
// parse fails the test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "client/framework/cvariant_yaml.h"

namespace quillon_test {

inline CVariant Yaml(const std::string& text) {
  CVariant v;
  std::string error;
  EXPECT_TRUE(ts_client::ParseYaml(text, &v, &error)) << error << "\n" << text;
  return v;
}

}  // namespace quillon_test

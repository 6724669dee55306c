// A builder's progress object that shows nothing and notes whether the
// analysis it was handed reports an error: the anchors' side of a build.
#pragma once

#include <string>

#include "wyvrel_library.h"

namespace bench {

class NullProgress : public IBuilderProgress {
 public:
  WyvrelStatus progressFunc(int32_t, int32_t, int32_t, int32_t) override { return {}; }
  WyvrelStatus complateFunc(const std::string& analysis, const std::string&) override {
    failed = analysis.find("\"Error\":true") != std::string::npos;
    return {};
  }
  bool failed = false;
};

}  // namespace bench

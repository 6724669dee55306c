// The fake platform as the one web site of a test program, named to the
// client by TS_CLIENT_ENDPOINTS before the client first reads its
// endpoints: every endpoint points at the fake, with its own path.
#pragma once

#include <stdlib.h>

#include "client/quillon/biz/client_endpoints.h"
#include "testing/fake_platform.h"
#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace quillon_test {

class WebSite {
 public:
  // The program's one site, made on first use.
  static WebSite& Get() {
    static WebSite site;
    return site;
  }

  ts_testing::FakePlatform& fake() { return fake_; }

 private:
  WebSite() {
    const std::string url = fake_.Url();
    ts_testing::WriteBytes(dir_.Sub("endpoints"),
                           "api=" + url + "/V5_0/\n"
                           "user_centre=" + url + "/uc/\n"
                           "web=" + url + "/web/\n"
                           "usage=" + url + "/api/statistics/common\n"
                           "help=" + url + "/help/\n");
    ::setenv(quillon::kEndpointsVariable, dir_.Sub("endpoints").c_str(), 1);
  }

  ts_testing::FakePlatform fake_;
  ts_testing::TempDir dir_;
};

}  // namespace quillon_test

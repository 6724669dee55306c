// A library model on a fresh user database whose platform is the fake
// platform on loopback.
#pragma once

#include <string>

#include "tessarin/common/http_handler.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/model/tests/library_fixture.h"
#include "testing/fake_platform.h"

namespace model_test {

class PlatformFixture : public LibraryFixture {
 protected:
  // The HTTP library is set up once for the whole suite and released after its last test.
  static void SetUpTestSuite() { ASSERT_EQ(HttpGlobalInit(), 0); }
  static void TearDownTestSuite() { HttpGlobalCleanup(); }
  void SetUp() override {
    LibraryFixture::SetUp();
    // Checked before ApiBase is used; a failed ASSERT in SetUp also skips the test body.
    ASSERT_TRUE(fake_.ok());
    CModelSysSetting* s = CModelSysSetting::Instance();
    s->Initial(fake_.ApiBase(), "5.0", "u1", "tok-1");
    s->SetCommonReqTimeout(5);
    s->SetSyncReqTimeout(5);
  }
  void TearDown() override {
    // The settings object is shared by the whole process, so address, token, timeouts and stop
    // flag are put back before the next test.
    CModelSysSetting* s = CModelSysSetting::Instance();
    s->Initial("", "", "", "");
    s->SetCommonReqTimeout(0);
    s->SetSyncReqTimeout(0);
    s->SetStopFlag(false);
    LibraryFixture::TearDown();
  }

  ts_testing::FakePlatform fake_;
};

}  // namespace model_test

/*
 * Posts forms with HttpPost to a fake platform server and checks what arrives, how long a call
 * waits and which code each kind of failure returns. An HttpPostTest scripts a reply under mod T
 * and an act, then posts to the same act through Request, so the two names must agree. The
 * HttpTimeoutMs cases check the unit conversion without a server. The HttpBuffer tests cover
 * growth, the size cap and the zero kept after the bytes.
 */
#include "tessarin/common/http_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>

#include "testing/fake_platform.h"
#include "testing/log_capture.h"
#include "testing/loopback_port.h"

using tessarin::HttpTimeoutMs;

namespace {

using ts_testing::FakePlatform;
using ts_testing::ScriptedReply;
using Clock = std::chrono::steady_clock;
using tessarin::kHttpFailed;

class HttpPostTest : public ::testing::Test {
 protected:
  // Set-up and cleanup wrap the whole suite, so every HttpPost in it runs between the two.
  static void SetUpTestSuite() { ASSERT_EQ(HttpGlobalInit(), 0); }
  static void TearDownTestSuite() { HttpGlobalCleanup(); }

  HttpRequest Request(const std::string& act) const {
    HttpRequest r;
    // The query is appended without a separator, so ApiBase must already end with one.
    r.url = fake_.ApiBase() + "app=api&mod=T&act=" + act;
    r.fields["token"] = "t";
    return r;
  }

  FakePlatform fake_;
};

TEST_F(HttpPostTest, FieldsArriveExactly) {
  fake_.SetReply("T", "echo", ScriptedReply::Json(R"({"result":true})"));
  HttpRequest request = Request("echo");
  // The explicit length of 6 keeps the zero bytes; built from the plain literal, the string would
  // end at its first byte and be empty.
  const std::string zeros("\0a\0\0b\0", 6);
  request.fields["zeros"] = zeros;
  request.fields["cjk"] = "术语库 \xF0\x9F\x98\x80";
  request.fields["empty"] = "";
  // Large enough for libcurl to ask "Expect: 100-continue" first.
  request.fields["big"] = std::string(2 * 1024 * 1024, 'q');
  HttpResponse response;
  ASSERT_EQ(HttpPost(request, &response), 0);
  EXPECT_EQ(response.Body(), R"({"result":true})");
  // The byte after the body is readable and zero, but size() does not count it.
  EXPECT_EQ(response.data()[response.size()], '\0');
  ASSERT_EQ(fake_.RequestCount(), 1u);
  const auto got = fake_.Requests()[0];
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.headers.count("expect") ? got.headers.at("expect") : "", "100-continue");
  // Five fields: the four set here and the token that Request adds.
  EXPECT_EQ(got.fields.size(), 5u);
  EXPECT_EQ(got.Field("zeros"), zeros);
  EXPECT_EQ(got.Field("cjk"), "术语库 \xF0\x9F\x98\x80");
  EXPECT_TRUE(got.HasField("empty"));
  EXPECT_EQ(got.Field("big"), request.fields["big"]);
  EXPECT_EQ(got.Mod(), "T");
  EXPECT_EQ(got.Act(), "echo");
}

struct TimeoutCase {
  int timeout;
  bool in_ms;
  long expected_ms;
};

class HttpTimeoutMsTest : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(HttpTimeoutMsTest, MapsToMilliseconds) {
  HttpRequest r;
  r.timeout = GetParam().timeout;
  r.timeout_in_ms = GetParam().in_ms;
  // Zero gives the default of 10000 ms in either unit, and so does -3. A positive value is
  // multiplied by 1000 unless the flag says milliseconds: 5 becomes 5000 or stays 5.
  EXPECT_EQ(HttpTimeoutMs(r), GetParam().expected_ms);
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpTimeoutMsTest,
                         ::testing::Values(TimeoutCase{0, false, 10000}, TimeoutCase{0, true, 10000},
                                           TimeoutCase{-3, false, 10000},
                                           TimeoutCase{5, false, 5000}, TimeoutCase{5, true, 5},
                                           TimeoutCase{2000, true, 2000}));

// Against a server that sleeps before answering, each time-out setting ends
// the wait when it says.
TEST_F(HttpPostTest, TimeoutsAgainstASleepingServer) {
  fake_.SetReply("T", "short", ScriptedReply::Json(R"({"result":true})").WithDelay(300));
  fake_.SetReply("T", "long", ScriptedReply::Json(R"({"result":true})").WithDelay(12000));
  // Each call has its own request and response, so the lambda can run on several threads at once.
  // It reports the return code with the time taken.
  auto timed = [this](const char* act, int timeout, bool in_ms) {
    HttpRequest request = Request(act);
    request.timeout = timeout;
    request.timeout_in_ms = in_ms;
    HttpResponse response;
    const auto start = Clock::now();
    const int rc = HttpPost(request, &response);
    return std::make_pair(rc, Clock::now() - start);
  };
  // 5 s and 0 (10 s) both run out against the long sleep; run them side by side.
  auto five_s = std::async(std::launch::async, timed, "long", 5, false);
  auto ten_s = std::async(std::launch::async, timed, "long", 0, false);

  // The same number 5 is tried in both units against a 300 ms delay: as milliseconds it runs out,
  // as seconds it leaves ample time, so only the flag decides.
  auto [rc_ms, took_ms] = timed("short", 5, true);
  EXPECT_EQ(rc_ms, HTTP_TIMED_OUT_ERROR);
  EXPECT_LT(took_ms, std::chrono::milliseconds(300));
  auto [rc_ok, took_ok] = timed("short", 5, false);
  EXPECT_EQ(rc_ok, 0);

  auto [rc5, took5] = five_s.get();
  EXPECT_EQ(rc5, HTTP_TIMED_OUT_ERROR);
  EXPECT_GE(took5, std::chrono::milliseconds(4900));
  // The upper bound keeps 5 s clearly apart from the 10 s default. The later bound of 12000 ms
  // equals the server's delay, so that wait must have ended before a reply could come.
  EXPECT_LT(took5, std::chrono::milliseconds(9000));
  auto [rc10, took10] = ten_s.get();
  EXPECT_EQ(rc10, HTTP_TIMED_OUT_ERROR);
  EXPECT_GE(took10, std::chrono::milliseconds(9900));
  EXPECT_LT(took10, std::chrono::milliseconds(12000));
}

TEST_F(HttpPostTest, ErrorStatusIsMinusOne) {
  // The body claims success on purpose: the failure has to come from the status, not from the
  // text.
  fake_.SetReply("T", "e500", ScriptedReply::Status(500, R"({"result":true})"));
  fake_.SetReply("T", "e404", ScriptedReply::Status(404, ""));
  ts_testing::LogCapture log;
  HttpResponse r500, r404;
  EXPECT_EQ(HttpPost(Request("e500"), &r500), kHttpFailed);
  EXPECT_EQ(HttpPost(Request("e404"), &r404), kHttpFailed);
  EXPECT_TRUE(log.Contains("http error code:500 error msg:"));
  EXPECT_TRUE(log.Contains("http error code:404"));
}

TEST_F(HttpPostTest, RefusedPortIsTimedOutCode) {
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(ts_testing::ClosedLoopbackPort()) + "/index.php?app=api";
  request.fields["a"] = "b";
  ts_testing::LogCapture log;
  HttpResponse response;
  // A refused connection shares the code of a time-out, so callers can't tell the two apart by it.
  // The logged status is 0 because no answer came, and the words after "msg:" are libcurl's own.
  EXPECT_EQ(HttpPost(request, &response), HTTP_TIMED_OUT_ERROR);
  EXPECT_TRUE(log.Contains("http error code:0 error msg:Failed to connect"));
}

// Status 200 followed by a stall: the body is cut short, which is no success.
TEST_F(HttpPostTest, StallAfterStatusIsNotSuccess) {
  fake_.SetReply("T", "stall",
                 ScriptedReply::Json(R"({"result":true,"data":"0123456789"})").WithStall(5000));
  HttpRequest request = Request("stall");
  // 300 ms is well below the 5000 ms stall, so the call gives up between the two parts of the
  // body.
  request.timeout = 300;
  request.timeout_in_ms = true;
  ts_testing::LogCapture log;
  HttpResponse response;
  EXPECT_EQ(HttpPost(request, &response), HTTP_TIMED_OUT_ERROR);
  // The bytes received so far stay in the response, so a caller must go by the return code and not
  // by a non-empty body.
  EXPECT_GT(response.size(), 0u);  // half the body came
  EXPECT_TRUE(log.Contains("http error code:200"));
  EXPECT_TRUE(log.Contains("timed out"));
}

TEST_F(HttpPostTest, OtherSchemesAndNullResponseFail) {
  fake_.SetReply("T", "ok", ScriptedReply::Json("{}"));
  // The scripted reply would succeed, so the failure is due to the null response alone.
  EXPECT_EQ(HttpPost(Request("ok"), nullptr), kHttpFailed);
  HttpRequest file;
  // libcurl itself can read file addresses, so the empty response matters as much as the code:
  // nothing of the file may be loaded.
  file.url = "file:///etc/passwd";
  HttpResponse response;
  EXPECT_EQ(HttpPost(file, &response), kHttpFailed);
  EXPECT_EQ(response.size(), 0u);
}

TEST(HttpBufferTest, StartsEmptyAndKeepsAZeroAfterTheBytes) {
  HttpBuffer b;
  EXPECT_EQ(b.size(), 0u);
  ASSERT_NE(b.data(), nullptr);
  EXPECT_EQ(b.data()[0], '\0');
  // A null pointer or a zero length counts as success and adds nothing, even when the null comes
  // with a length of 5.
  EXPECT_TRUE(b.Append(nullptr, 5));
  EXPECT_TRUE(b.Append("x", 0));
  EXPECT_EQ(b.size(), 0u);
  ASSERT_TRUE(b.Append("ab\0c", 4));
  ASSERT_TRUE(b.Append("de", 2));
  EXPECT_EQ(std::string(b.data(), b.size()), std::string("ab\0cde", 6));
  EXPECT_EQ(b.data()[b.size()], '\0');
}

TEST(HttpBufferTest, GrowsGeometrically) {
  HttpBuffer b;
  const std::string chunk(1000, 'k');
  int growths = 0;
  size_t capacity = b.capacity();
  for (int i = 0; i < 5000; ++i) {  // 5 MB in 1000-byte pieces
    ASSERT_TRUE(b.Append(chunk.data(), chunk.size()));
    if (b.capacity() != capacity) {
      // Each growth must at least double the capacity. The first append needs 1000 bytes, and 13
      // doublings of that reach 8192000, so 5 MB takes at most 14 growths and the limit of 20
      // leaves slack.
      EXPECT_GE(b.capacity(), capacity * 2);
      capacity = b.capacity();
      ++growths;
    }
    ASSERT_EQ(b.data()[b.size()], '\0');
  }
  EXPECT_EQ(b.size(), 5000000u);
  EXPECT_LE(growths, 20);
}

TEST(HttpBufferTest, RefusesToPassTheCap) {
  HttpBuffer b;
  const std::string mib(1 << 20, 'm');
  // The division must come out even: kMaxSize has to be a whole number of MiB, or the loop would
  // stop short of the cap and the size check would fail.
  for (size_t i = 0; i < HttpBuffer::kMaxSize / mib.size(); ++i)
    ASSERT_TRUE(b.Append(mib.data(), mib.size()));
  EXPECT_EQ(b.size(), HttpBuffer::kMaxSize);
  EXPECT_FALSE(b.Append("x", 1));
  EXPECT_EQ(b.size(), HttpBuffer::kMaxSize);
  HttpBuffer c;
  // With the largest size_t, a check that adds the length to the size could wrap round to a small
  // number. The length must be refused before any byte past "x" is read.
  EXPECT_FALSE(c.Append("x", static_cast<size_t>(-1)));
  EXPECT_EQ(c.size(), 0u);
}

}  // namespace

#include "client/framework/http_exchange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "testing/fake_platform.h"

namespace {

using ts_client::HttpReply;
using ts_client::HttpRequestSpec;
using ts_testing::FakePlatform;
using ts_testing::ScriptedReply;

// A download into a sink, through a redirect whose own body must not
// reach it, with and without a length.
TEST(HttpExchangeTest, SinkTakesTheBodyOfTheFinalReplyOnly) {
  FakePlatform fake;
  const std::string body(300000, 'b');
  ScriptedReply moved = ScriptedReply::Redirect(fake.Url() + "/final");
  moved.body = "moved, see there";
  moved.content_type = "text/plain";
  fake.SetPathReply("/start", moved);
  struct Case {
    const char* name;
    ScriptedReply final_reply;
    long status;
    const char* status_line;
    std::string kept;
  };
  const Case cases[] = {
      {"sized", ScriptedReply::Text(body), 200, "HTTP/1.1 200 OK", body},
      {"chunked", ScriptedReply::Text(body).WithChunks(), 200, "HTTP/1.1 200 OK", body},
      {"not found", ScriptedReply::Status(404, "gone"), 404, "HTTP/1.1 404 Not Found", "gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.SetPathReply("/final", c.final_reply);
    std::string kept;
    HttpRequestSpec spec;
    spec.url = fake.Url() + "/start";
    spec.max_body = 10;  // no bound on what a sink takes
    spec.sink = [&](std::string_view bytes) {
      kept.append(bytes);
      return true;
    };
    const HttpReply reply = ts_client::PerformHttp(spec);
    EXPECT_EQ(reply.failure, HttpReply::Failure::kNone) << reply.error;
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.status_line, c.status_line);
    EXPECT_TRUE(reply.body.empty());
    EXPECT_EQ(kept, c.kept);
  }
}

TEST(HttpExchangeTest, ASinkThatRefusesEndsTheTransfer) {
  FakePlatform fake;
  fake.SetPathReply("/file", ScriptedReply::Text(std::string(100000, 'x')));
  HttpRequestSpec spec;
  spec.url = fake.Url() + "/file";
  spec.sink = [](std::string_view) { return false; };
  const HttpReply reply = ts_client::PerformHttp(spec);
  EXPECT_EQ(reply.failure, HttpReply::Failure::kFailed);
  EXPECT_EQ(reply.error, "the reply's body could not be kept");
}

// The whole request is bounded: a reply that never starts, one that stops
// half-way, and one that redirects to one that never starts.
TEST(HttpExchangeTest, TotalTimeOutBoundsTheWholeRequest) {
  FakePlatform fake;
  fake.SetPathReply("/late", ScriptedReply::Text("late").WithDelay(20000));
  fake.SetPathReply("/stalled", ScriptedReply::Text(std::string(1000, 's')).WithStall(20000));
  fake.SetPathReply("/hop", ScriptedReply::Redirect(fake.Url() + "/late"));
  for (const char* path : {"/late", "/stalled", "/hop"}) {
    SCOPED_TRACE(path);
    HttpRequestSpec spec;
    spec.url = fake.Url() + path;
    spec.total_timeout_ms = 300;
    const auto start = std::chrono::steady_clock::now();
    const HttpReply reply = ts_client::PerformHttp(spec);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(reply.failure, HttpReply::Failure::kFailed);
  }
}

}  // namespace

/*
 * Runs the matcher against a fake platform, either by calling RemoteMatch directly on the test's
 * thread or by starting the matcher's own thread. In the second way Ask opens a slot in the reply
 * box and queues the request, and ReplyTo waits on that slot. Each matcher is a local of its test,
 * so its destructor joins the thread before the fixture's queue and box are destroyed.
 */
#include "tessarin/matcher/matcher.h"

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "tessarin/common/http_handler.h"
#include "tessarin/common/platform_call.h"
#include "testing/fake_platform.h"
#include "testing/log_capture.h"

namespace {

using QVCLI_AGENT::CMatcher;
using ts_testing::FakePlatform;
using ts_testing::ScriptedReply;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr char kPath[] = "/remote_match";
constexpr char kHits[] = R"({"result":true,"data":{"term":[],"sent":[]}})";

RemoteMatchParam Param(int request_id, const std::string& text = "the valve") {
  RemoteMatchParam p;
  p.text = text;
  p.matchPattern = 3;
  p.srcLang = 2;
  p.tarLang = 1;
  p.matchRate = 0;
  p.requestId = request_id;
  p.termLibs = "t1,t2";
  p.sentLibs = "s9";
  // Posting this as a field of its own would break the comparison of the whole field map in
  // SendsExactlyTheSevenFormFields.
  p.extra = "never sent";
  return p;
}

class Matcher : public ::testing::Test {
 protected:
  // Runs once per test suite, so MatcherFailure, which inherits it, initialises and cleans up
  // again for itself.
  static void SetUpTestSuite() { ASSERT_EQ(HttpGlobalInit(), 0); }
  static void TearDownTestSuite() { HttpGlobalCleanup(); }

  void SetUp() override { ASSERT_TRUE(fake_.ok()); }

  std::string Url() const { return fake_.Url() + kPath; }

  // Stdout is captured only around Start, so start_line_ holds what was printed until Start
  // returned.
  void StartMatcher(CMatcher& m) {
    testing::internal::CaptureStdout();
    m.Start();
    start_line_ = testing::internal::GetCapturedStdout();
  }

  // Queues a request whose reply the box will keep.
  void Ask(const RemoteMatchParam& p) {
    // The slot must be open before the matcher can see the request; a quick reply would otherwise
    // find no slot and be dropped.
    replies_.Expect(p.requestId);
    requests_.Push(p);
  }

  // The reply to `request_id`, waiting at most `limit`; requestId -1 when
  // none came.
  RemoteMatchRet ReplyTo(int request_id, milliseconds limit = milliseconds(10000)) {
    std::optional<std::string> body = replies_.Wait(request_id, limit);
    // An empty body still comes back with the real id, which lets a test tell an empty reply from
    // none at all.
    return body ? RemoteMatchRet{request_id, *body} : RemoteMatchRet{-1, ""};
  }

  FakePlatform fake_;
  CValueQueue requests_;
  tessarin::RemoteReplyBox replies_;
  std::string start_line_;
};

TEST_F(Matcher, SendsExactlyTheSevenFormFields) {
  fake_.SetPathReply(kPath, ScriptedReply::Json(kHits));
  CMatcher m(requests_, replies_, Url());
  RemoteMatchParam p = Param(1, "Ärger im Büro");
  std::string result;
  EXPECT_EQ(m.RemoteMatch(p, result), 0);
  EXPECT_EQ(result, kHits);
  ASSERT_EQ(fake_.RequestCount(), 1u);
  const ts_testing::RecordedRequest got = fake_.Requests()[0];
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.path, kPath);
  const std::map<std::string, std::string> want = {
      {"st", "Ärger im Büro"}, {"mt", "3"}, {"sl", "2"}, {"tl", "1"},
      {"tll", "t1,t2"},        {"sll", "s9"}, {"match_rate", "0"}};
  // Comparing the whole map catches an additional field as well as a missing or wrong one.
  EXPECT_EQ(got.fields, want) << "no user id, token or version field";
}

TEST_F(Matcher, EmptyLibraryListsAreStillSent) {
  fake_.SetPathReply(kPath, ScriptedReply::Json(kHits));
  CMatcher m(requests_, replies_, Url());
  RemoteMatchParam p = Param(1);
  p.termLibs.clear();
  p.sentLibs.clear();
  p.matchPattern = 2;
  std::string result;
  ASSERT_EQ(m.RemoteMatch(p, result), 0);
  const ts_testing::RecordedRequest got = fake_.Requests()[0];
  EXPECT_TRUE(got.HasField("tll"));
  EXPECT_TRUE(got.HasField("sll"));
  EXPECT_EQ(got.Field("tll"), "");
  EXPECT_EQ(got.Field("mt"), "2");
}

// One reply of the service and the code RemoteMatch must return for it; the name becomes the
// suffix of the test's name.
struct FailureCase {
  const char* name;
  ScriptedReply reply;
  int code;
};

class MatcherFailure : public Matcher, public ::testing::WithParamInterface<FailureCase> {};

// Every failure is a code for RemoteMatch and an empty reply on the queue.
TEST_P(MatcherFailure, GivesItsCodeAndAnEmptyReply) {
  const FailureCase& c = GetParam();
  fake_.SetPathReply(kPath, c.reply);
  CMatcher m(requests_, replies_, Url());
  // Starting from a non-empty text shows that a failure does not even clear the result.
  std::string result = "untouched";
  testing::internal::CaptureStdout();
  EXPECT_EQ(m.RemoteMatch(Param(1), result), c.code);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, "untouched");
  // Both sides are booleans: the message must be printed for HTTP_POST_ERROR and must be absent
  // for NULL_RESPONSE_ERROR.
  EXPECT_EQ(out.find("HttpPost failed!") != std::string::npos, c.code == HTTP_POST_ERROR);

  // The same failure now passes through the thread, where the code is ignored and the waiter sees
  // only the empty reply.
  StartMatcher(m);
  Ask(Param(8));
  const RemoteMatchRet ret = ReplyTo(8);
  EXPECT_EQ(ret.requestId, 8);
  EXPECT_EQ(ret.result, "");
}

// Status500 carries a full body, so the status alone must make the POST fail. BodyStartingWithNul
// gives its length, 5, because a string built from the bare literal would stop at the leading NUL
// and turn into a second EmptyBody.
INSTANTIATE_TEST_SUITE_P(
    Remote, MatcherFailure,
    ::testing::Values(FailureCase{"Status500", ScriptedReply::Json(kHits, 500), HTTP_POST_ERROR},
                      FailureCase{"EmptyBody", ScriptedReply::Empty(), NULL_RESPONSE_ERROR},
                      FailureCase{"BodyStartingWithNul",
                                  ScriptedReply::Text(std::string("\0rest", 5)),
                                  NULL_RESPONSE_ERROR}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(Matcher, TheBodyIsReadUpToItsFirstNul) {
  // The length counts 7 characters of JSON, the NUL and 4 of the tail, 12 in all; without it the
  // tail would never be sent.
  fake_.SetPathReply(kPath, ScriptedReply::Text(std::string("{\"a\":1}\0tail", 12)));
  CMatcher m(requests_, replies_, Url());
  std::string result;
  EXPECT_EQ(m.RemoteMatch(Param(1), result), 0);
  EXPECT_EQ(result, "{\"a\":1}");
}

TEST_F(Matcher, AReplyLatePastTwoSecondsGivesAnEmptyBodyAfterAboutTwoSeconds) {
  // The delay of 6000 ms lies well past the request's limit of 2000 ms. The bounds below allow for
  // timer slack at 1900 and a slow machine up to 5000, still short of the moment the delayed reply
  // would be due.
  fake_.SetPathReply(kPath, ScriptedReply::Json(kHits).WithDelay(6000));
  CMatcher m(requests_, replies_, Url());
  StartMatcher(m);
  const auto start = Clock::now();
  Ask(Param(5));
  const RemoteMatchRet ret = ReplyTo(5);
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  EXPECT_EQ(ret.requestId, 5);
  EXPECT_EQ(ret.result, "");
  EXPECT_GE(took.count(), 1900);
  EXPECT_LT(took.count(), 5000);
}

TEST_F(Matcher, AServiceThatIsDownAnswersEmpty) {
  const std::string url = fake_.Url() + kPath;
  fake_.Stop();
  CMatcher m(requests_, replies_, url);
  StartMatcher(m);
  Ask(Param(6));
  const RemoteMatchRet ret = ReplyTo(6, milliseconds(5000));
  EXPECT_EQ(ret.requestId, 6);
  EXPECT_EQ(ret.result, "");
}

// Requests are answered one by one in queue order; a quit queued behind
// them waits for all of them, also for the one under way.
TEST_F(Matcher, AQuitAfterThreeRequestsStillAnswersAllThree) {
  fake_.SetPathReply(kPath, ScriptedReply::Json(kHits).WithDelay(150));
  CMatcher m(requests_, replies_, Url());
  ts_testing::LogCapture log;
  StartMatcher(m);
  EXPECT_EQ(start_line_, "CMatcher::Start......\n");
  // Neither item is a RemoteMatchParam or the text "quit", so run drops both; the request count of
  // 3 further down shows that nothing was posted for them.
  requests_.Push(std::string("not a request"));
  requests_.Push(7);
  for (int id : {11, 12, 13}) Ask(Param(id, "text " + std::to_string(id)));
  // Once the first request has reached the service, the quit is queued while work is under way,
  // not before the thread has begun.
  ASSERT_TRUE(fake_.WaitForRequests(1, seconds(5)));
  auto quitting = std::async(std::launch::async, [&] { m.WaitToQuit(); });
  ASSERT_EQ(quitting.wait_for(seconds(20)), std::future_status::ready);
  EXPECT_FALSE(m.IsRunning());
  EXPECT_TRUE(log.Contains("CMatcher WaitToQuit...!"));
  EXPECT_TRUE(log.Contains("CMatcher has quit!"));
  EXPECT_TRUE(log.Contains("matcher get msg,sentlibs:s9 termlibs:t1,t2 text:text 11"));

  // The thread has been joined, so all three replies must already lie in their slots and the short
  // limit is never used up.
  for (int id : {11, 12, 13}) {
    const RemoteMatchRet ret = ReplyTo(id, milliseconds(100));
    EXPECT_EQ(ret.requestId, id);
    EXPECT_EQ(ret.result, kHits);
  }
  EXPECT_EQ(fake_.RequestCount(), 3u);
  const auto sent = fake_.Requests();
  // Positions 0, 1 and 2 must carry "text 11", "text 12" and "text 13", which shows the queue
  // order was kept.
  for (size_t i = 0; i < sent.size(); ++i)
    EXPECT_EQ(sent[i].Field("st"), "text " + std::to_string(11 + i));
}

// A reply that comes after its request stopped waiting reaches nobody; the
// next request gets its own reply, not the late one.
TEST_F(Matcher, ALateReplyIsDroppedAndTheNextRequestGetsItsOwn) {
  // Request 21 is meant to get this delayed reply and request 22 the plain one set next.
  fake_.QueuePathReply(kPath, ScriptedReply::Json(R"({"late":1})").WithDelay(400));
  fake_.SetPathReply(kPath, ScriptedReply::Json(kHits));
  CMatcher m(requests_, replies_, Url());
  ts_testing::LogCapture log;
  StartMatcher(m);
  Ask(Param(21));
  // Gives up after 50 ms of the 400 ms delay; Wait closes slot 21 as it returns.
  EXPECT_EQ(ReplyTo(21, milliseconds(50)).requestId, -1) << "gave up before the reply";
  Ask(Param(22));
  const RemoteMatchRet ret = ReplyTo(22);
  EXPECT_EQ(ret.requestId, 22);
  EXPECT_EQ(ret.result, kHits);
  EXPECT_EQ(replies_.Open(), 0u);
  // Requests are served one at a time, so the reply to 21 was dropped and logged before the one to
  // 22 could arrive.
  EXPECT_TRUE(log.Contains("remote match reply dropped, nobody waits for request 21"));
}

TEST_F(Matcher, WaitToQuitOnAMatcherNeverStartedOnlyLogs) {
  CMatcher m(requests_, replies_, Url());
  ts_testing::LogCapture log;
  m.WaitToQuit();
  EXPECT_TRUE(log.Contains("CMatcher WaitToQuit...!"));
  EXPECT_FALSE(log.Contains("CMatcher has quit!"));
  requests_.Push(Param(1));
  // A "quit" left by WaitToQuit would be ahead of the request and come out here instead.
  std::any item = requests_.Pop();
  EXPECT_NE(std::any_cast<RemoteMatchParam>(&item), nullptr) << "nothing was queued";
}

}  // namespace

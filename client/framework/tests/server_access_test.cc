/*
 * Runs TServerAccess and the transfer layer below it against loopback servers and checks both
 * sides: the result or error code the caller gets, and the requests the server recorded. A test
 * scripts a reply for a path, makes a call and then reads the request list, so the counts show
 * whether a call was retried. Time is replaced by a fake clock where retries are counted and left
 * real where a read time-out is measured. The later tests cover redirects, connection reuse,
 * uploads and certificate checks.
 */
#include "client/framework/server_access.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "client/framework/framework_codes.h"
#include "client/framework/http_exchange.h"
#include "testing/fake_platform.h"
#include "testing/file_bytes.h"
#include "testing/loopback_port.h"
#include "testing/self_signed_server.h"
#include "testing/temp_dir.h"

namespace {

using ts_testing::FakePlatform;
using ts_testing::ScriptedReply;

// A clock that moves `step` ms at every reading and only records sleeps.
struct FakeClock {
  // Advanced before it is returned, so with a step of 6000 the readings are 6000, 12000 and so on.
  // A step of 0 stops time.
  uint64_t now = 0;
  uint64_t step = 0;
  std::vector<int> sleeps;

  TServerAccess::Clock clock() {
    // Both functions hold this pointer, so the FakeClock must stay in place as long as the
    // TServerAccess that uses them.
    return {[this] { return now += step; }, [this](int ms) { sleeps.push_back(ms); }};
  }
};

// Maps a null error to 0, which is why 0 stands for success in the case tables.
uint32_t CodeOf(const IError& error) { return error ? error->Code() : 0; }

struct RetryCase {
  const char* name;
  std::vector<int> statuses;  // queued on /q; the standing reply is 500
  uint64_t clock_step;
  bool closed_port;
  bool answers;
  uint32_t code;
  size_t requests;
  size_t sleeps;
};

TEST(ServerAccessTest, HttpQueryRetriesFourTimesWithinItsTime) {
  // The limit is 5 seconds and there are at most four tries, with a pause between tries but none
  // after the last. At 6000 ms a reading, the time is over after one try. At 2000 ms, three tries
  // are made, which fits one reading at the start and one after each try: 2000, 4000, then 6000 ms
  // gone. A refused connection is retried like a 500, but the server sees no request.
  const RetryCase cases[] = {
      {"500 three times then 200", {500, 500, 500, 200}, 0, false, true, 0, 4, 3},
      {"500 four times", {}, 0, false, false, ts_client::kHttpRequestFailed, 4, 3},
      {"out of time after the first try", {}, 6000, false, false, ts_client::kHttpTimedOut, 1, 0},
      {"out of time after the third try", {}, 2000, false, false, ts_client::kHttpTimedOut, 3, 2},
      {"nobody listens", {}, 0, true, false, ts_client::kHttpRequestFailed, 0, 3},
  };
  for (const auto& c : cases) {
    FakePlatform fake;
    fake.SetPathReply("/q", ScriptedReply::Status(500, "{}"));
    for (int status : c.statuses) fake.QueuePathReply("/q", ScriptedReply::Status(status, "{}"));
    FakeClock clock{0, c.clock_step, {}};
    TServerAccess access(clock.clock());
    const std::string url =
        c.closed_port ? "http://127.0.0.1:" + std::to_string(ts_testing::ClosedLoopbackPort())
                      : fake.Url() + "/q";
    IError error;
    IHttpQueryResult result = access.HttpQuery(url, {"a", "1"}, 5, &error);
    EXPECT_EQ(result != nullptr, c.answers) << c.name;
    EXPECT_EQ(CodeOf(error), c.code) << c.name;
    EXPECT_EQ(fake.RequestCount(), c.requests) << c.name;
    // Compares length and values at once: each pause must be the same kRetryPauseMs, with no
    // growing back-off.
    EXPECT_EQ(clock.sleeps, std::vector<int>(c.sleeps, TServerAccess::kRetryPauseMs)) << c.name;
    if (result) {
      EXPECT_EQ(result->ResponseCode(), 200);
    }
  }
}

TEST(ServerAccessTest, HttpQueryCanTakeAnyStatus) {
  FakePlatform fake;
  fake.SetPathReply("/q", ScriptedReply::Status(503, "busy"));
  TServerAccess access;
  IError error;
  // With true, a status other than 200 is a result and not a failure. The 503 comes back with its
  // body and no error, after a single request.
  IHttpQueryResult result = access.HttpQuery(fake.Url() + "/q", {}, 5, true, &error);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->ResponseCode(), 503);
  EXPECT_EQ(result->AsString(), "busy");
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(fake.RequestCount(), 1u);
}

// The reply stops coming for longer than the read time-out: one try only,
// since the time-out has used up the query's time.
TEST(ServerAccessTest, ReadTimeOutEndsTheQuery) {
  // Covers both ways to time out: a reply that begins and then stalls, and one that does not begin
  // in time.
  for (bool stall : {true, false}) {
    FakePlatform fake;
    ScriptedReply reply = ScriptedReply::Json(R"({"result":true,"pad":"xxxxxxxx"})");
    fake.SetPathReply("/q", stall ? reply.WithStall(4000) : reply.WithDelay(4000));
    std::vector<int> sleeps;
    TServerAccess::Clock clock = TServerAccess::Clock::Steady();
    // Real time with a recorded pause: the time-out is genuine, yet a wrongly made retry would
    // show in the list without slowing the test.
    clock.sleep_ms = [&](int ms) { sleeps.push_back(ms); };
    TServerAccess access(clock);
    IError error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(access.JsonHttpQueryByUrl(fake.Url() + "/q", {}, 1, &error), nullptr);
    // The time-out is 1 second and the server holds back for 4, so staying under 3.5 shows the
    // call did not wait for the reply.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3500));
    EXPECT_EQ(CodeOf(error), ts_client::kHttpTimedOut) << (error ? error->Message() : "");
    EXPECT_EQ(fake.RequestCount(), 1u);
    EXPECT_TRUE(sleeps.empty());
  }
}

struct JsonCase {
  const char* body;
  bool object;
  size_t members;
};

TEST(ServerAccessTest, JsonRepliesAreJudged) {
  // Only a JSON object counts as a reply. HTML is refused in upper or lower case and after white
  // space, even with "{}" inside it. Arrays, strings, an empty body, cut-off text and a byte that
  // is not valid UTF-8 fail with the same code.
  const JsonCase cases[] = {
      {"{}", true, 0},
      {" \r\n{\"result\":true,\"data\":[1]} ", true, 2},
      {"<HTML><body>{}</body></HTML>", false, 0},
      {"  <html>", false, 0},
      {"\t\n<Html>{}", false, 0},
      {"[]", false, 0},
      {"", false, 0},
      {"\"text\"", false, 0},
      {"{\"a\":", false, 0},
      {"{\"a\":\"\xFF\"}", false, 0},
  };
  FakePlatform fake;
  TServerAccess access;
  access.SetActionUrl(fake.Url());
  for (const auto& c : cases) {
    fake.SetPathReply("/j", ScriptedReply::Text(c.body));
    IError error;
    IArcWarpper<TJSONObject> json = access.JsonHttpQuery("j", {}, 5, &error);
    ASSERT_EQ(json != nullptr, c.object) << c.body;
    if (json) {
      EXPECT_EQ(json->MemberCount(), c.members);
      EXPECT_EQ(error, nullptr);
    } else {
      EXPECT_EQ(CodeOf(error), ts_client::kHttpBadReply) << c.body;
    }
  }
  EXPECT_EQ(fake.RequestCount(), std::size(cases));  // a judged reply is not retried
}

TEST(ServerAccessTest, FormCarriesEachValueAsOneField) {
  FakePlatform fake;
  fake.SetPathReply("/api/statistics/common/", ScriptedReply::Text("ok"));
  TServerAccess access;
  // Given without its final slash, which is added, so that an action name can simply be appended.
  access.SetActionUrl(fake.Url() + "/api/statistics/common");
  EXPECT_EQ(access.ActionUrl(), fake.Url() + "/api/statistics/common/");
  std::string text;
  IError error;
  // An empty action queries the action URL itself. The list is read as name and value in turn:
  // "empty" is sent with an empty value, while "odd" has no partner and is left out.
  ASSERT_TRUE(access.StringHttpQueryByAction("", {"username", "a&b=c 中文+", "empty", "", "odd"}, 5,
                                             QStringConverter::Utf8, text, &error));
  EXPECT_EQ(text, "ok");
  const auto request = fake.Requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.fields,
            (std::map<std::string, std::string>{{"username", "a&b=c 中文+"}, {"empty", ""}}));
  // The separators inside the value are escaped ('&' as %26, '=' as %3D, '+' as %2B) and a space
  // becomes '+', so the value cannot split into further fields. The Chinese text goes as its UTF-8
  // bytes.
  EXPECT_EQ(request.body, "username=a%26b%3Dc+%E4%B8%AD%E6%96%87%2B&empty=");
  EXPECT_EQ(request.headers.at("cache-control"), "no-cache");
  EXPECT_EQ(request.headers.at("content-type"), "application/x-www-form-urlencoded");

  // The byte E9 is é in Latin-1, and the text comes back as UTF-8. Read as UTF-8 it is an
  // unfinished sequence, so the second query fails.
  fake.SetPathReply("/latin1", ScriptedReply::Text("caf\xE9"));
  ASSERT_TRUE(access.StringHttpQueryByUrl(fake.Url() + "/latin1", {}, 5, QStringConverter::Latin1,
                                          text, &error));
  EXPECT_EQ(text, "café");
  EXPECT_FALSE(access.StringHttpQueryByUrl(fake.Url() + "/latin1", {}, 5, QStringConverter::Utf8,
                                           text, &error));
  EXPECT_EQ(CodeOf(error), ts_client::kHttpBadReply);
  // The text still held "café" from the query before; a failure must empty it.
  EXPECT_TRUE(text.empty());
}

// A code of 0 expects a result. A null file_name skips the comparison for the long names, which
// are checked after the loop.
struct DownloadCase {
  const char* name;
  ScriptedReply reply;
  uint32_t code;
  const char* file_name;
};

TEST(ServerAccessTest, DownloadsByStatusWithTheirFileName) {
  // Both names are just over the limit of 10000 characters: 10005 letters, and 10001 characters of
  // three bytes each.
  const std::string long_name(10005, 'x');
  std::string cjk_name;
  for (int i = 0; i < 10001; ++i) cjk_name += "文";
  // A quoted name keeps its space and ends at the quote, a plain one ends at the semicolon, and
  // the parameter is matched without regard to case. No header gives an empty name. A 404 has its
  // own code, while 204 fails like a 500 although it is a success status.
  const DownloadCase cases[] = {
      {"quoted name",
       ScriptedReply::Text("abc").WithHeader("Content-Disposition",
                                             "attachment; filename=\"setup 1.exe\"; size=3"),
       0, "setup 1.exe"},
      {"plain name",
       ScriptedReply::Text("abc").WithHeader("Content-Disposition",
                                             "attachment; FileName=a.exe; size=3"),
       0, "a.exe"},
      {"no name", ScriptedReply::Text("abc"), 0, ""},
      {"long name",
       ScriptedReply::Text("abc").WithHeader("Content-Disposition",
                                             "attachment; filename=" + long_name),
       0, nullptr},
      {"long CJK name",
       ScriptedReply::Text("abc").WithHeader("Content-Disposition",
                                             "attachment; filename=" + cjk_name),
       0, nullptr},
      {"chunked", ScriptedReply::Text("abc").WithChunks(), 0, ""},
      {"404", ScriptedReply::Status(404, "missing"), ts_client::kHttpNotFound, ""},
      {"500", ScriptedReply::Status(500, "down"), ts_client::kHttpDownloadFailed, ""},
      {"204", ScriptedReply::Status(204), ts_client::kHttpDownloadFailed, ""},
  };
  FakePlatform fake;
  TServerAccess access;
  for (const auto& c : cases) {
    fake.SetPathReply("/d", c.reply);
    IError error;
    IHttpQueryResult result = access.Download(fake.Url() + "/d", 5, &error);
    EXPECT_EQ(CodeOf(error), c.code) << c.name;
    ASSERT_EQ(result != nullptr, c.code == 0) << c.name;
    if (!result) continue;
    EXPECT_EQ(result->Body(), "abc") << c.name;
    if (c.file_name) {
      EXPECT_EQ(result->FileName(), c.file_name) << c.name;
    }
  }
  IError error;
  // The path still answers 204 from the last case, so there is no result, but the request was
  // recorded and its headers can be checked.
  EXPECT_EQ(access.Download(fake.Url() + "/d", 5, &error), nullptr);
  EXPECT_EQ(fake.Requests().back().headers.at("accept-language"), "zh-cn");
  EXPECT_EQ(fake.Requests().back().method, "GET");

  fake.SetPathReply("/d", ScriptedReply::Text("abc").WithHeader(
                              "Content-Disposition", "attachment; filename=" + long_name));
  EXPECT_EQ(access.Download(fake.Url() + "/d", 5, &error)->FileName(), long_name.substr(0, 10000));
  fake.SetPathReply("/d", ScriptedReply::Text("abc").WithHeader(
                              "Content-Disposition", "attachment; filename=" + cjk_name));
  // The cut counts characters and not bytes: 10000 of them keep 30000 bytes here, so none is split
  // in the middle.
  EXPECT_EQ(access.Download(fake.Url() + "/d", 5, &error)->FileName(),
            cjk_name.substr(0, 3 * 10000));
}

TEST(ServerAccessTest, BodyGoesOverAsAStreamOnce) {
  FakePlatform fake;
  // The explicit length keeps the zero byte and what follows it: 5 + 1 + 5 = 11 bytes. Without it
  // the string would end at "setup".
  const std::string bytes("setup\0bytes", 11);
  fake.SetPathReply("/d", ScriptedReply::Status(200, bytes));
  TServerAccess access;
  IError error;
  IHttpQueryResult result = access.Download(fake.Url() + "/d", 5, &error);
  ASSERT_NE(result, nullptr);
  // Hands the body over instead of sharing it. A second call throws, and AsString then has no
  // value, so read the body first if both are needed.
  IArcWarpper<std::istream> stream = result->AsStream();
  std::ostringstream read;
  read << stream->rdbuf();
  EXPECT_EQ(read.str(), bytes);
  try {
    result->AsStream();
    FAIL() << "handed over twice";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "已经 AsStream 过了");
  }
  EXPECT_FALSE(result->AsString().has_value());

  // The same download in one call, which gives the stream directly, or null with the error code
  // when the status is refused.
  stream = access.StreamDownload(fake.Url() + "/d", 5, &error);
  ASSERT_NE(stream, nullptr);
  read.str("");
  read << stream->rdbuf();
  EXPECT_EQ(read.str(), bytes);
  fake.SetPathReply("/d", ScriptedReply::Status(404));
  EXPECT_EQ(access.StreamDownload(fake.Url() + "/d", 5, &error), nullptr);
  EXPECT_EQ(CodeOf(error), ts_client::kHttpNotFound);
}

TEST(ServerAccessTest, RedirectsAreFollowedOnHttpAndHttpsOnly) {
  FakePlatform fake;
  fake.SetPathReply("/new", ScriptedReply::Json(R"({"moved":true})"));
  // A 307 repeats the POST with its form at the new address. The 302 below turns into a GET
  // without the form, so the password does not travel on.
  fake.SetPathReply("/keep", ScriptedReply::Redirect("/new", 307));
  fake.SetPathReply("/get", ScriptedReply::Redirect(fake.Url() + "/new", 302));
  fake.SetPathReply("/file", ScriptedReply::Redirect("file:///etc/passwd"));
  fake.SetPathReply("/ftp", ScriptedReply::Redirect("ftp://127.0.0.1:21/x", 308));
  fake.SetPathReply("/loop", ScriptedReply::Redirect("/loop"));
  TServerAccess access;
  access.SetActionUrl(fake.Url());
  IError error;
  ASSERT_NE(access.JsonHttpQuery("keep", {"password", "p"}, 5, &error), nullptr);
  // The last recorded request is the one that reached /new, after the redirect.
  EXPECT_EQ(fake.Requests().back().method, "POST");
  EXPECT_EQ(fake.Requests().back().Field("password"), "p");
  ASSERT_NE(access.JsonHttpQuery("get", {"password", "p"}, 5, &error), nullptr);
  EXPECT_EQ(fake.Requests().back().method, "GET");
  EXPECT_FALSE(fake.Requests().back().HasField("password"));

  fake.ClearRequests();
  for (const char* path : {"file", "ftp"}) {
    // A single try without retries, so the count below is exact: one request for each path, and
    // none for the refused target.
    EXPECT_EQ(access.HttpQueryOnce(fake.Url() + "/" + path, {}, 5, false, &error), nullptr);
    EXPECT_EQ(CodeOf(error), ts_client::kHttpRequestFailed);
    EXPECT_NE(error->Message().find("refused"), std::string::npos) << error->Message();
  }
  EXPECT_EQ(fake.RequestCount(), 2u);
  EXPECT_EQ(access.HttpQueryOnce(fake.Url() + "/loop", {}, 5, false, &error), nullptr);
  // Two from the loop above, the first request to /loop, and one for each redirect followed until
  // the limit ends it.
  EXPECT_EQ(fake.RequestCount(), 2u + 1 + ts_client::kMaxRedirects);

  // The scheme limit also holds for the address a caller passes in, not just for redirect targets.
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1:21/", "gopher://127.0.0.1/"}) {
    EXPECT_EQ(access.HttpQueryOnce(url, {}, 5, false, &error), nullptr) << url;
    EXPECT_EQ(CodeOf(error), ts_client::kHttpRequestFailed) << url;
    EXPECT_EQ(access.Download(url, 5, &error), nullptr) << url;
  }
}

TEST(ServerAccessTest, RedirectRule) {
  struct {
    const char* from;
    const char* to;
    bool allowed;
  } const cases[] = {
      {"https://a/x", "https://b/y", true},  {"http://a/x", "https://a/x", true},
      {"http://a/x", "http://b/x", true},    {"https://a/x", "http://a/x", false},
      {"HTTPS://a/x", "Http://a/x", false},  {"http://a/x", "ftp://a/x", false},
      {"https://a/x", "file:///etc", false}, {"http://a/x", "//b/x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ts_client::RedirectAllowed(c.from, c.to), c.allowed) << c.to;
}

// The transfer under the calls, as a download with progress uses it: the
// bytes so far, the length announced (none for chunks), and a stop.
TEST(ServerAccessTest, TransferReportsProgressAndStops) {
  FakePlatform fake;
  const std::string body(300000, 'p');
  fake.SetPathReply("/sized", ScriptedReply::Text(body));
  fake.SetPathReply("/chunked", ScriptedReply::Text(body).WithChunks());
  for (const char* path : {"/sized", "/chunked"}) {
    ts_client::HttpRequestSpec spec;
    spec.url = fake.Url() + path;
    // Starts at -1 so that a callback that never ran is not mistaken for a chunked reply, whose
    // announced length is 0.
    int64_t expected = -1, received = 0;
    // Each call overwrites the values, so the last report must carry the full 300000 bytes.
    // Returning true lets the transfer go on.
    spec.progress = [&](int64_t e, int64_t r) {
      expected = e;
      received = r;
      return true;
    };
    ts_client::HttpReply reply = ts_client::PerformHttp(spec);
    EXPECT_EQ(reply.failure, ts_client::HttpReply::Failure::kNone) << reply.error;
    EXPECT_EQ(reply.body, body);
    EXPECT_EQ(received, static_cast<int64_t>(body.size())) << path;
    EXPECT_EQ(expected, std::string(path) == "/sized" ? static_cast<int64_t>(body.size()) : 0);

    // Returns true while nothing has arrived and false from the first bytes on. The stopped
    // transfer counts as failed, not as a short success.
    spec.progress = [](int64_t, int64_t r) { return r == 0; };  // stop at the first bytes
    reply = ts_client::PerformHttp(spec);
    EXPECT_EQ(reply.failure, ts_client::HttpReply::Failure::kFailed) << path;
  }
}

// One handle for several requests: each starts afresh, with nothing of the
// request before it (method, body, headers), and under the same rules.
TEST(ServerAccessTest, AConnectionServesRequestsInTurn) {
  FakePlatform fake;
  fake.SetPathReply("/a", ScriptedReply::Json(R"({"a":1})"));
  fake.SetPathReply("/file", ScriptedReply::Redirect("file:///etc/passwd"));
  // Keeps one handle for the three requests below, where settings left over from an earlier one
  // would show.
  ts_client::HttpConnection http;
  ts_client::HttpRequestSpec post;
  post.url = fake.Url() + "/a";
  post.post = true;
  post.form = "password=p";
  post.headers = {"X-Once: 1"};
  ts_client::HttpRequestSpec get;
  get.url = fake.Url() + "/a?x=1";
  ts_client::HttpRequestSpec refused;
  refused.url = fake.Url() + "/file";
  EXPECT_EQ(http.Perform(post).status, 200);
  // Placed between the other two so that a failed request is shown to leave the handle usable and
  // its redirect rule in force.
  EXPECT_EQ(http.Perform(refused).failure, ts_client::HttpReply::Failure::kFailed);
  const ts_client::HttpReply reply = http.Perform(get);
  EXPECT_EQ(reply.failure, ts_client::HttpReply::Failure::kNone) << reply.error;
  EXPECT_EQ(reply.body, R"({"a":1})");
  const auto requests = fake.Requests();
  // The refused redirect counts too: /file was asked for, its target was not. It is entry 1, so
  // the GET is entry 2.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].headers.count("x-once"), 1u);
  EXPECT_EQ(requests[2].method, "GET");
  EXPECT_EQ(requests[2].body, "");
  // A header, form or method left from the POST would show in this request.
  EXPECT_EQ(requests[2].headers.count("x-once"), 0u);
  ts_client::HttpRequestSpec ftp;
  ftp.url = "ftp://127.0.0.1:21/";
  // A direct ftp address is refused on a handle that has already served http.
  EXPECT_EQ(http.Perform(ftp).failure, ts_client::HttpReply::Failure::kFailed);
}

TEST(ServerAccessTest, UploadsOneFileField) {
  ts_testing::TempDir dir;
  ASSERT_EQ(::mkdir(dir.Sub("我的文档").c_str(), 0700), 0);
  const std::string local = dir.Sub("我的文档/corpus.tmx");
  // A zero byte near the start and about 3 MB after it: the field must arrive whole, neither cut
  // at the zero nor at a buffer's end.
  const std::string bytes = std::string("<tmx>\0", 6) + std::string(3 << 20, 'z');
  ASSERT_TRUE(ts_testing::WriteBytes(local, bytes));
  FakePlatform fake;
  fake.SetPathReply("/up/put", ScriptedReply::Json(R"({"result":true})"));
  TServerAccess access;
  access.SetActionUrl(fake.Url() + "/up");
  IError error;
  // With an empty name the upload uses the last part of the local path. A given name replaces it,
  // as the next call shows.
  ASSERT_NE(access.JsonUpload("put", "", local, 20, &error), nullptr)
      << (error ? error->Message() : "");
  auto request = fake.Requests().back();
  EXPECT_EQ(request.file_names.at("file"), "corpus.tmx");  // not the folders it lies in
  EXPECT_EQ(request.Field("file"), bytes);
  ASSERT_NE(access.JsonUpload("put", "given.tmx", local, 20, &error), nullptr);
  EXPECT_EQ(fake.Requests().back().file_names.at("file"), "given.tmx");

  std::istringstream stream("skipped|sent");
  // "skipped|" is 8 characters long, so the stream stands at "sent". The upload begins at the
  // current position and does not rewind.
  stream.seekg(8);
  ASSERT_NE(access.Upload(fake.Url() + "/up/put", "s.txt", stream, 5, &error), nullptr);
  EXPECT_EQ(fake.Requests().back().Field("file"), "sent");

  fake.ClearRequests();
  // A file that cannot be opened ends the call with kHttpNoResult before anything is sent, as the
  // request count of 0 below confirms.
  EXPECT_EQ(access.JsonUpload("put", "", dir.Sub("none.tmx"), 5, &error), nullptr);
  EXPECT_EQ(CodeOf(error), ts_client::kHttpNoResult);
  // A flock belongs to the open file, so this second descriptor conflicts with the upload's own
  // even within one process. An exclusive lock works on a read-only descriptor.
  const int writer = ::open(local.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  EXPECT_EQ(access.JsonUpload("put", "", local, 5, &error), nullptr);
  EXPECT_EQ(CodeOf(error), ts_client::kHttpNoResult);
  ::close(writer);
  EXPECT_EQ(fake.RequestCount(), 0u);

  // The body alone would pass as a good result, so this shows that the status is judged first.
  // With status 200 and an HTML body, the reply itself is at fault and the code differs.
  fake.SetPathReply("/up/put", ScriptedReply::Status(500, R"({"result":true})"));
  EXPECT_EQ(access.JsonUpload("put", "", local, 5, &error), nullptr);
  EXPECT_EQ(CodeOf(error), ts_client::kHttpRequestFailed);
  fake.SetPathReply("/up/put", ScriptedReply::Text("<html>"));
  EXPECT_EQ(access.JsonUpload("put", "", local, 5, &error), nullptr);
  EXPECT_EQ(CodeOf(error), ts_client::kHttpBadReply);
}

TEST(ServerAccessTest, SelfSignedCertificateIsRefusedBeforeTheFormGoes) {
  ts_testing::TempDir dir;
  ts_testing::SelfSignedServer server(dir, "/login");
  ASSERT_TRUE(server.ok()) << server.Received();
  TServerAccess access;
  IError error;
  // One try, so what the server records comes from a single handshake. The marker in the form is
  // what the test looks for afterwards.
  EXPECT_EQ(access.HttpQueryOnce(server.Url(), {"password", "s3cr3t-form"}, 5, false, &error),
            nullptr);
  EXPECT_EQ(CodeOf(error), ts_client::kHttpRequestFailed);
  // Ties the failure to the certificate check; a server that was simply unreachable would give the
  // same code.
  EXPECT_NE(error->Message().find("certificate"), std::string::npos) << error->Message();
  ::usleep(200000);  // time for the server to write what it got
  EXPECT_EQ(server.Received().find("s3cr3t-form"), std::string::npos) << server.Received();

  // The same server does see a form from a client that trusts its
  // certificate, so the check above can fail.
  CURL* c = curl_easy_init();
  // Named strings keep the address and path alive for the calls below; cert.pem is the server's
  // own certificate, used here as the accepted authority.
  const std::string url = server.Url(), ca = dir.Sub("cert.pem");
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, "password=trusted-form");
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 1500L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_perform(c);  // s_server answers no HTTP: this ends by its time-out
  curl_easy_cleanup(c);
  EXPECT_NE(server.Received().find("trusted-form"), std::string::npos) << server.Received();
}

}  // namespace

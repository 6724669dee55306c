#include "testing/fake_platform.h"

#include <bson.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "testing/fake_entry_store.h"
#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace {

using ts_testing::FakePlatform;
using ts_testing::ScriptedReply;

// What the client saw. After a timeout `status` is 0 when no response had begun, and `body` holds
// the bytes that came before it.
struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
};

// libcurl may call this several times for one body, so it appends. It must return the number of
// bytes taken; any other count makes the transfer fail.
size_t Collect(char* p, size_t s, size_t n, void* out) {
  static_cast<std::string*>(out)->append(p, s * n);
  return s * n;
}

// A plain libcurl multipart POST, independent of the agent's own HTTP code.
// A form without parts is not valid multipart, so one is always sent.
Reply Post(const std::string& url, std::vector<std::pair<std::string, std::string>> fields,
           long timeout_ms = 5000, bool expect_continue = false) {
  Reply r;
  if (fields.empty()) fields.emplace_back("n", "1");
  CURL* c = curl_easy_init();
  curl_mime* form = curl_mime_init(c);
  for (const auto& [name, value] : fields) {
    curl_mimepart* part = curl_mime_addpart(form);
    curl_mime_name(part, name.c_str());
    // The size is passed along, so a value with zero bytes in it is sent whole.
    curl_mime_data(part, value.data(), value.size());
  }
  curl_slist* headers = nullptr;
  // Asked for by hand, since libcurl otherwise decides by the size of the body whether to send
  // this header.
  if (expect_continue) headers = curl_slist_append(headers, "Expect: 100-continue");
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_MIMEPOST, form);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  // Keeps libcurl from using signals for its timeouts, as Post also runs on a second thread in
  // StopEndsLongWaitsAtOnce.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
  r.code = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  // The header list and the form must outlive curl_easy_perform, which reads them while sending.
  curl_slist_free_all(headers);
  curl_mime_free(form);
  curl_easy_cleanup(c);
  return r;
}

// ApiBase() ends in '?', so the query follows directly. `mod` and `act` go in unescaped and must
// be plain names.
std::string Action(const FakePlatform& fake, const std::string& mod, const std::string& act) {
  return fake.ApiBase() + "app=api&mod=" + mod + "&act=" + act;
}

TEST(FakePlatformTest, RoutesOnModAndActWithQueuedRepliesFirst) {
  FakePlatform fake;
  ASSERT_TRUE(fake.ok());
  fake.SetReply("Lib", "get_lib_list", ScriptedReply::Json(R"({"result":true,"n":1})"));
  // Queued after the standing reply was set, yet it must answer first and only once: the two posts
  // below get n 0, then n 1.
  fake.QueueReply("Lib", "get_lib_list", ScriptedReply::Json(R"({"result":true,"n":0})"));
  fake.SetPathReply("/mt", ScriptedReply::Text("translated"));
  EXPECT_EQ(Post(Action(fake, "Lib", "get_lib_list"), {}).body, R"({"result":true,"n":0})");
  EXPECT_EQ(Post(Action(fake, "Lib", "get_lib_list"), {}).body, R"({"result":true,"n":1})");
  EXPECT_EQ(Post(fake.Url() + "/mt", {}).body, "translated");
  Reply other = Post(Action(fake, "Lib", "create_lib"), {});
  EXPECT_EQ(other.status, 404);
  EXPECT_EQ(other.body, R"({"result":false,"errno":404,"msg":"no route"})");
  // The request that fell through to the fallback is recorded too, so four posts make four
  // entries, in order of arrival.
  ASSERT_EQ(fake.RequestCount(), 4u);
  EXPECT_EQ(fake.Requests("Lib", "get_lib_list").size(), 2u);
  EXPECT_EQ(fake.Requests()[2].path, "/mt");
  EXPECT_EQ(fake.Requests()[0].query.at("app"), "api");
}

TEST(FakePlatformTest, RecordsFieldsExactlyAndAnswersExpectContinue) {
  FakePlatform fake;
  fake.SetReply("Entry", "add", ScriptedReply::Json("{}"));
  // The length is given because the literal holds zero bytes: without it the string would end
  // after "a". The line break and dashes look like the start of a multipart boundary and must not
  // cut the field short.
  const std::string binary("a\0b\r\n--x\0", 9);
  const std::string big(300 * 1024, 'z');
  Reply r = Post(Action(fake, "Entry", "add"),
                 {{"token", "t0k"}, {"bin", binary}, {"big", big}, {"cjk", "术语"}, {"empty", ""}},
                 5000, true);
  EXPECT_EQ(r.code, CURLE_OK);
  EXPECT_EQ(r.status, 200);
  ASSERT_EQ(fake.RequestCount(), 1u);
  const auto req = fake.Requests()[0];
  EXPECT_EQ(req.headers.at("expect"), "100-continue");
  EXPECT_EQ(req.Field("token"), "t0k");
  EXPECT_EQ(req.Field("bin"), binary);
  EXPECT_EQ(req.Field("big"), big);
  EXPECT_EQ(req.Field("cjk"), "术语");
  // Field() gives an empty string for an empty field and for one that was not sent; only
  // HasField() tells them apart.
  EXPECT_TRUE(req.HasField("empty"));
  EXPECT_EQ(req.Field("empty"), "");
  EXPECT_FALSE(req.HasField("missing"));
}

TEST(FakePlatformTest, UrlEncodedFormIsKeptApartFromTheQuery) {
  FakePlatform fake;
  fake.SetPathReply("/login", ScriptedReply::Json(R"({"by":"path"})"));
  // Uses libcurl directly because Post sends multipart forms, while CURLOPT_POSTFIELDS sends a
  // url-encoded one.
  CURL* c = curl_easy_init();
  const std::string url = fake.Url() + "/login?mod=User&act=login&q=%E6%9C%AF";
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // The %26 is an '&' inside a value: it must be decoded after the pairs are split, or "x&y" would
  // break in two.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, "user=a%20b&pass=x%26y");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  std::string body;
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  ASSERT_EQ(curl_easy_perform(c), CURLE_OK);
  curl_easy_cleanup(c);
  EXPECT_EQ(body, R"({"by":"path"})");  // no mod/act route, so the path's
  ASSERT_EQ(fake.RequestCount(), 1u);
  const auto req = fake.Requests()[0];
  // Compares whole maps, so a form field that leaked into the query, or the reverse, would fail
  // the test.
  EXPECT_EQ(req.query, (std::map<std::string, std::string>{
                           {"mod", "User"}, {"act", "login"}, {"q", "术"}}));
  EXPECT_EQ(req.fields,
            (std::map<std::string, std::string>{{"user", "a b"}, {"pass", "x&y"}}));
}

TEST(FakePlatformTest, ZippedBsonReplyHoldsTheDocument) {
  FakePlatform fake;
  fake.SetReply("Entry", "sync_entry_update",
                ScriptedReply::ZippedBsonFromJson(R"({"result": true, "n": {"$numberInt": "7"}})"));
  Reply r = Post(Action(fake, "Entry", "sync_entry_update"), {});
  ASSERT_EQ(r.status, 200);
  std::string raw(1 << 16, '\0');
  // Holds the buffer's capacity going in and the unpacked length coming out; that length is the
  // document's size below.
  uLongf size = raw.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                       reinterpret_cast<const Bytef*>(r.body.data()), r.body.size()),
            Z_OK);
  bson_t doc;
  // The document only points into `raw`, which must stay alive and unchanged while it is read.
  ASSERT_TRUE(bson_init_static(&doc, reinterpret_cast<const uint8_t*>(raw.data()), size));
  bson_iter_t it;
  ASSERT_TRUE(bson_iter_init_find(&it, &doc, "result"));
  EXPECT_TRUE(BSON_ITER_HOLDS_BOOL(&it) && bson_iter_bool(&it));
  ASSERT_TRUE(bson_iter_init_find(&it, &doc, "n"));
  // {"$numberInt": "7"} is extended JSON for a 32-bit integer, so the type is checked as well as
  // the value.
  EXPECT_TRUE(BSON_ITER_HOLDS_INT32(&it));
  EXPECT_EQ(bson_iter_int32(&it), 7);
  EXPECT_TRUE(ts_testing::BsonFromJson("{not json").empty());
}

TEST(FakePlatformTest, StatusEmptyAndNonJsonReplies) {
  FakePlatform fake;
  // The body claims success while the status is 500: the fake must send both as scripted and not
  // make them agree.
  fake.SetReply("A", "s", ScriptedReply::Status(500, R"({"result":true})"));
  fake.SetReply("A", "e", ScriptedReply::Empty());
  fake.SetReply("A", "t", ScriptedReply::Text("<html>oops</html>"));
  Reply s = Post(Action(fake, "A", "s"), {});
  EXPECT_EQ(s.status, 500);
  Reply e = Post(Action(fake, "A", "e"), {});
  EXPECT_EQ(e.status, 200);
  EXPECT_TRUE(e.body.empty());
  EXPECT_EQ(Post(Action(fake, "A", "t"), {}).body, "<html>oops</html>");
}

TEST(FakePlatformTest, DelayAndStallOutlastShortTimeouts) {
  FakePlatform fake;
  fake.SetReply("A", "slow", ScriptedReply::Json(R"({"result":true})").WithDelay(2000));
  fake.SetReply("A", "stall", ScriptedReply::Json(R"({"result":true,"pad":"xxxx"})").WithStall(2000));
  // The client gives up after 200 ms of a 2000 ms delay. Nothing was sent by then, not even the
  // status line, hence status 0.
  Reply slow = Post(Action(fake, "A", "slow"), {}, 200);
  EXPECT_EQ(slow.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(slow.status, 0);
  Reply stall = Post(Action(fake, "A", "stall"), {}, 300);
  EXPECT_EQ(stall.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(stall.status, 200);
  // The full body has 28 bytes, so the first half is 14: {"result":true without the closing brace.
  EXPECT_EQ(stall.body, std::string(R"({"result":true,"pad":"xxxx"})").substr(0, 14));
  // A stall shorter than the client's timeout must still deliver both halves.
  fake.SetReply("A", "short", ScriptedReply::Json(R"({"ok":1})").WithStall(50));
  Reply done = Post(Action(fake, "A", "short"), {}, 3000);
  EXPECT_EQ(done.code, CURLE_OK);
  EXPECT_EQ(done.body, R"({"ok":1})");
}

TEST(FakePlatformTest, StopEndsLongWaitsAtOnce) {
  // Held by pointer so that the test can destroy the fake while a request is still waiting in it.
  auto fake = std::make_unique<FakePlatform>();
  fake->SetReply("A", "slow", ScriptedReply::Json("{}").WithDelay(60000));
  const std::string url = Action(*fake, "A", "slow");
  std::thread client([&] { Post(url, {}, 60000); });
  // Makes sure the request has reached the fake before it is stopped; otherwise the test might
  // never meet the long wait.
  ASSERT_TRUE(fake->WaitForRequests(1, std::chrono::seconds(5)));
  const auto start = std::chrono::steady_clock::now();
  fake.reset();
  client.join();
  // Both the delay and the client's timeout are 60 s, so finishing within 10 s shows that stopping
  // the fake ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(FakeScriptTest, LoadsFileRoutes) {
  ts_testing::TempDir dir;
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // loaded.
  std::ofstream(dir.Sub("s.json")) << R"({
    "routes": [
      {"mod": "Lib", "act": "get_lib_list", "json": {"result": true, "data": []}},
      {"mod": "Lib", "act": "get_lib_list", "json": {"result": false}, "once": true},
      {"path": "/mt", "body": "plain", "status": 201},
      {"mod": "Entry", "act": "sync_entry_update", "bson": {"result": true}}
    ],
    "fallback": {"status": 418, "body": "teapot"}})";
  FakePlatform fake;
  std::string error;
  ASSERT_TRUE(ts_testing::LoadScriptFile(dir.Sub("s.json"), &fake, &error)) << error;
  // The "once" route answers first although it stands second in the file.
  EXPECT_EQ(Post(Action(fake, "Lib", "get_lib_list"), {}).body, R"({"result":false})");
  EXPECT_EQ(Post(Action(fake, "Lib", "get_lib_list"), {}).body, R"({"result":true,"data":[]})");
  Reply mt = Post(fake.Url() + "/mt", {});
  EXPECT_EQ(mt.status, 201);
  EXPECT_EQ(mt.body, "plain");
  EXPECT_FALSE(Post(Action(fake, "Entry", "sync_entry_update"), {}).body.empty());
  EXPECT_EQ(Post(Action(fake, "X", "y"), {}).status, 418);
}

TEST(FakeScriptTest, RefusesMalformedScripts) {
  ts_testing::TempDir dir;
  // In order: a root that is no object, "routes" that is no array, a route with neither mod and
  // act nor path, a status that is no integer, and JSON that breaks off.
  const char* bad[] = {"[1]", R"({"routes": 3})", R"({"routes": [{"json": {}}]})",
                       R"({"routes": [{"mod": "A", "act": "b", "status": "x"}]})", "{"};
  for (const char* text : bad) {
    std::ofstream(dir.Sub("bad.json"), std::ios::trunc) << text;
    FakePlatform fake;
    std::string error;
    EXPECT_FALSE(ts_testing::LoadScriptFile(dir.Sub("bad.json"), &fake, &error)) << text;
    EXPECT_FALSE(error.empty());
  }
  FakePlatform fake;
  std::string error;
  EXPECT_FALSE(ts_testing::LoadScriptFile(dir.Sub("none.json"), &fake, &error));
}

TEST(FakeScriptTest, LoadsFolderRoutes) {
  ts_testing::TempDir dir;
  std::ofstream(dir.Sub("Lib.get_lib_list.json")) << R"({"result":true})";
  std::ofstream(dir.Sub("Entry.sync_entry_commit.bson.json")) << R"({"result":true})";
  std::ofstream(dir.Sub("User.info.txt")) << "not json";
  std::ofstream(dir.Sub("README")) << "ignored";
  FakePlatform fake;
  std::string error;
  ASSERT_TRUE(ts_testing::LoadScriptFolder(dir.path(), &fake, &error)) << error;
  EXPECT_EQ(Post(Action(fake, "Lib", "get_lib_list"), {}).body, R"({"result":true})");
  EXPECT_EQ(Post(Action(fake, "User", "info"), {}).body, "not json");
  // An action without a route would get the fallback's 404, so status 200 shows that the file was
  // loaded.
  EXPECT_EQ(Post(Action(fake, "Entry", "sync_entry_commit"), {}).status, 200);
  // Added only after the first load has passed: one broken BSON file makes the whole folder fail.
  std::ofstream(dir.Sub("Bad.doc.bson.json")) << "{nope";
  FakePlatform other;
  EXPECT_FALSE(ts_testing::LoadScriptFolder(dir.path(), &other, &error));
}

TEST(FakePlatformTest, RepliesWhenTheFormHoldsTheirFields) {
  FakePlatform fake;
  // Json() sends its text as given, so these bodies need not be JSON and serve as labels for the
  // reply that was picked.
  fake.SetReply("Entry", "sync", ScriptedReply::Json("standing"));
  fake.SetReplyWhen("Entry", "sync", {{"lib", "a"}}, ScriptedReply::Json("for a"));
  fake.SetReplyWhen("Entry", "sync", {{"lib", "b"}, {"page", "2"}}, ScriptedReply::Json("b, 2"));
  fake.QueueReply("Entry", "sync", ScriptedReply::Json("queued"));
  const std::string url = Action(fake, "Entry", "sync");
  EXPECT_EQ(Post(url, {{"lib", "a"}}).body, "queued");
  // The extra "page" field does no harm: a reply's fields must be among those sent, not equal to
  // them.
  EXPECT_EQ(Post(url, {{"lib", "a"}, {"page", "2"}}).body, "for a");
  EXPECT_EQ(Post(url, {{"lib", "b"}, {"page", "2"}}).body, "b, 2");
  // Only one of the two fields needed for "b, 2" is there, so the standing reply answers.
  EXPECT_EQ(Post(url, {{"lib", "b"}}).body, "standing");
  EXPECT_EQ(Post(url, {{"lib", "c"}}).body, "standing");
}

TEST(FakeScriptTest, FolderRoutesWithFieldsAnswerThoseRequestsOnly) {
  ts_testing::TempDir dir;
  std::ofstream(dir.Sub("Entry.sync_entry_update.entry_lib_id=L1.json")) << R"({"lib":1})";
  std::ofstream(dir.Sub("Entry.sync_entry_update.entry_lib_id=L2.type=3.json")) << R"({"lib":2})";
  std::ofstream(dir.Sub("Entry.sync_entry_update.json")) << R"({"lib":0})";
  // The third piece has no '=', so the file is passed over and the load still succeeds.
  std::ofstream(dir.Sub("Entry.sync_entry_update.nofield.json")) << "ignored: no '='";
  FakePlatform fake;
  std::string error;
  ASSERT_TRUE(ts_testing::LoadScriptFolder(dir.path(), &fake, &error)) << error;
  const std::string url = Action(fake, "Entry", "sync_entry_update");
  EXPECT_EQ(Post(url, {{"entry_lib_id", "L1"}}).body, R"({"lib":1})");
  EXPECT_EQ(Post(url, {{"entry_lib_id", "L2"}, {"type", "3"}}).body, R"({"lib":2})");
  // Without type=3 the L2 file does not match, and the file without fields answers.
  EXPECT_EQ(Post(url, {{"entry_lib_id", "L2"}}).body, R"({"lib":0})");
}

// A held reply goes out once released; the hold takes only the replies it
// was set for.
TEST(FakePlatformTest, HeldRepliesWaitForTheirRelease) {
  FakePlatform fake;
  fake.SetReply("A", "x", ScriptedReply::Json(R"({"n":1})"));
  fake.HoldReplies("A", "x", "h", 1);
  const std::string url = Action(fake, "A", "x");
  std::atomic<bool> answered{false};
  Reply held;
  std::thread client([&] {
    held = Post(url, {}, 20000);
    answered = true;
  });
  ASSERT_TRUE(fake.WaitHeld("h", 1, std::chrono::seconds(10)));
  EXPECT_FALSE(answered);
  fake.Release("h");
  client.join();
  EXPECT_EQ(held.body, R"({"n":1})");
  EXPECT_EQ(Post(url, {}, 5000).body, R"({"n":1})");
  EXPECT_FALSE(fake.WaitHeld("h", 2, std::chrono::milliseconds(0)));

  // A hold for some fields lets the other requests by.
  fake.HoldReplies("A", "x", "lib a", 1, {{"lib", "a"}});
  EXPECT_EQ(Post(url, {{"lib", "b"}}, 5000).body, R"({"n":1})");
  std::thread for_a([&] { held = Post(url, {{"lib", "a"}}, 20000); });
  EXPECT_TRUE(fake.WaitHeld("lib a", 1, std::chrono::seconds(10)));
  fake.Release("lib a");
  for_a.join();
  EXPECT_EQ(held.body, R"({"n":1})");

  // A hold that is never released ends when the fake stops.
  auto other = std::make_unique<FakePlatform>();
  other->HoldReplies("A", "x", "forever", -1);
  const std::string other_url = Action(*other, "A", "x");
  Reply cut;
  std::thread waiting([&] { cut = Post(other_url, {}, 60000); });
  ASSERT_TRUE(other->WaitHeld("forever", 1, std::chrono::seconds(10)));
  other.reset();
  waiting.join();
  EXPECT_EQ(cut.status, 503);
}

// The request document of a commit, zipped as the agent sends it.
std::string ZippedCommit(const std::string& json) {
  return ScriptedReply::ZippedBsonFromJson(json).body;
}

// The JSON of a zipped BSON reply; empty when it does not unzip.
std::string ReplyJson(const std::string& zipped) {
  std::string raw(1 << 20, '\0');
  uLongf size = raw.size();
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                 reinterpret_cast<const Bytef*>(zipped.data()), zipped.size()) != Z_OK)
    return std::string();
  bson_t doc;
  if (!bson_init_static(&doc, reinterpret_cast<const uint8_t*>(raw.data()), size))
    return std::string();
  char* json = bson_as_relaxed_extended_json(&doc, nullptr);
  std::string out(json);
  bson_free(json);
  return out;
}

std::string Packed(int local_id, const std::string& members) {
  return R"({"local_id":{"$numberInt":")" + std::to_string(local_id) + R"("},)" + members + "}";
}

// What a commit stores comes back in the updates after it; each change
// takes the next version, and the answers say what became of each entry.
TEST(FakeEntryStoreTest, CommitsAreStoredAndComeBackInUpdates) {
  FakePlatform fake;
  ts_testing::FakeEntryStore& store = fake.ServeEntries();
  const std::string other = store.Put("L2", "elsewhere", "anderswo");
  const std::string commit = Action(fake, "Entry", "sync_entry_commit");
  const std::string update = Action(fake, "Entry", "sync_entry_update");
  const std::string first = ZippedCommit(
      R"({"insert":{"0":)" +
      Packed(7, R"("library_id":"L","create_user_id":"u1","source":"a","target":"b")") +
      R"(},"modify":{},"delete":{}})");
  EXPECT_EQ(ReplyJson(Post(commit, {{"data", first}}).body),
            R"({ "result" : true, "data" : { "delete" : [  ], "insert" : [ { "local_id" : "7", )"
            R"("_id" : "e2", "version" : "2", "sync_error" : "0" } ], "modify" : [  ] } })");
  const std::string second = ZippedCommit(
      R"({"insert":{"0":)" + Packed(8, R"("library_id":"L","source":"a","target":"b")") +
      R"(},"modify":{"0":)" + Packed(7, R"("_id":"e2","source":"a2","target":"b2")") +
      R"(},"delete":{"0":)" + Packed(9, R"("_id":"e404")") + "}}");
  EXPECT_EQ(ReplyJson(Post(commit, {{"data", second}}).body),
            R"({ "result" : true, "data" : { "delete" : [ { "local_id" : "9", "_id" : "e404", )"
            R"("version" : "0", "sync_error" : "6014" } ], "insert" : [ { "local_id" : "8", )"
            R"("_id" : "e2", "version" : "2", "sync_error" : "6021" } ], "modify" : [ { )"
            R"("local_id" : "7", "_id" : "e2", "version" : "3", "sync_error" : "0" } ] } })");
  EXPECT_EQ(ReplyJson(Post(update, {{"entry_lib_id", "L"}, {"max_version", "2"}}).body),
            R"({ "result" : true, "data" : [ { "_id" : "e2", "library_id" : "L", "source" : )"
            R"("a2", "target" : "b2", "create_user_id" : "u1", "del" : "1", "is_audit" : "0", )"
            R"("version" : "3" } ] })");
  EXPECT_TRUE(store.Remove("e2"));
  EXPECT_FALSE(store.Remove("e2"));
  EXPECT_NE(ReplyJson(Post(update, {{"entry_lib_id", "L"}, {"max_version", "3"}}).body)
                .find(R"("del" : "0")"),
            std::string::npos);
  EXPECT_EQ(
      ReplyJson(Post(update, {{"entry_lib_id", "L2"}, {"max_version", "0"}, {"count", "0"}}).body),
      R"({ "result" : true, "data" : [  ] })");
  ASSERT_EQ(store.Live("L2").size(), 1u);
  EXPECT_EQ(store.Live("L2")[0].id, other);
  EXPECT_TRUE(store.Live("L").empty());
  EXPECT_EQ(ReplyJson(Post(commit, {{"data", "not zipped"}}).body),
            R"({ "result" : false, "errno" : 1, "msg" : "the request does not unzip" })");
}

struct Fetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  curl_off_t length = 0;  // -1 when the reply gave none
  std::string headers;    // the raw header lines
  std::string body;
};

// A plain GET that follows nothing, with the reply's header lines.
Fetched Get(const std::string& url, long timeout_ms = 5000) {
  Fetched f;
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &f.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &f.headers);
  f.code = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &f.status);
  curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &f.length);
  curl_easy_cleanup(c);
  return f;
}

TEST(FakePlatformTest, RepliesWithHeadersFileBodiesAndChunks) {
  ts_testing::TempDir dir;
  std::string bytes("setup\0file\r\n", 13);
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7);
  ASSERT_TRUE(ts_testing::WriteBytes(dir.Sub("setup.exe"), bytes));
  FakePlatform fake;
  fake.SetPathReply("/old", ScriptedReply::Redirect("/new", 307));
  fake.SetPathReply("/setup", ScriptedReply::File(dir.Sub("setup.exe"))
                                  .WithHeader("Content-Disposition", "attachment; filename=a.exe"));
  fake.SetPathReply("/chunked", ScriptedReply::File(dir.Sub("setup.exe")).WithChunks());
  fake.SetPathReply("/gone", ScriptedReply::File(dir.Sub("none")));
  fake.SetPathReply("/stalled", ScriptedReply::Text("0123456789").WithChunks().WithStall(2000));

  Fetched moved = Get(fake.Url() + "/old");
  EXPECT_EQ(moved.status, 307);
  EXPECT_NE(moved.headers.find("Location: /new\r\n"), std::string::npos) << moved.headers;

  Fetched setup = Get(fake.Url() + "/setup");
  EXPECT_EQ(setup.status, 200);
  EXPECT_EQ(setup.body, bytes);
  EXPECT_EQ(setup.length, static_cast<curl_off_t>(bytes.size()));
  EXPECT_NE(setup.headers.find("Content-Disposition: attachment; filename=a.exe\r\n"),
            std::string::npos);

  Fetched chunked = Get(fake.Url() + "/chunked");
  EXPECT_EQ(chunked.code, CURLE_OK);
  EXPECT_EQ(chunked.body, bytes);
  EXPECT_EQ(chunked.length, -1);
  EXPECT_NE(chunked.headers.find("Transfer-Encoding: chunked"), std::string::npos);

  EXPECT_EQ(Get(fake.Url() + "/gone").status, 500);
  Fetched stalled = Get(fake.Url() + "/stalled", 400);
  EXPECT_EQ(stalled.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(stalled.body, "012345");  // two pieces of three, then the stall
}

TEST(FakeScriptTest, ScriptsGiveHeadersFilesAndChunks) {
  ts_testing::TempDir dir;
  ASSERT_TRUE(ts_testing::WriteBytes(dir.Sub("body.bin"), std::string("b\0dy", 4)));
  std::ofstream(dir.Sub("s.json")) << R"({"routes": [
      {"path": "/f", "file": "body.bin", "chunked": true,
       "headers": {"Content-Disposition": "attachment; filename=\"x.bin\""}},
      {"path": "/r", "status": 302, "headers": {"Location": "/f"}}]})";
  FakePlatform fake;
  std::string error;
  ASSERT_TRUE(ts_testing::LoadScriptFile(dir.Sub("s.json"), &fake, &error)) << error;
  Fetched f = Get(fake.Url() + "/f");
  EXPECT_EQ(f.body, std::string("b\0dy", 4));
  EXPECT_EQ(f.length, -1);
  EXPECT_NE(f.headers.find("filename=\"x.bin\""), std::string::npos);
  EXPECT_NE(Get(fake.Url() + "/r").headers.find("Location: /f"), std::string::npos);

  for (const char* bad : {R"({"routes": [{"path": "/a", "headers": ["x"]}]})",
                          R"({"routes": [{"path": "/a", "headers": {"X": 1}}]})",
                          R"({"routes": [{"path": "/a", "file": 3}]})",
                          R"({"routes": [{"path": "/a", "chunked": "yes"}]})"}) {
    std::ofstream(dir.Sub("bad.json"), std::ios::trunc) << bad;
    FakePlatform other;
    EXPECT_FALSE(ts_testing::LoadScriptFile(dir.Sub("bad.json"), &other, &error)) << bad;
  }
}

// The executable prints its API base, serves the script and stops on SIGTERM.
TEST(FakeServerProgramTest, ServesScriptUntilTerminated) {
  const char* exe = std::getenv("TS_FAKE_SERVER");
  ASSERT_NE(exe, nullptr);
  ts_testing::TempDir dir;
  std::ofstream(dir.Sub("s.json"))
      << R"({"routes": [{"mod": "Lib", "act": "x", "json": {"result": true}}],
            "entries": true,
            "holds": [{"mod": "Lib", "act": "held", "name": "h", "count": 1}]})";
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::execl(exe, exe, "--script", dir.Sub("s.json").c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  FILE* lines = ::fdopen(out[0], "r");
  char line[256] = {0};
  ASSERT_NE(std::fgets(line, sizeof(line), lines), nullptr);
  std::string base(line);
  ASSERT_EQ(base.rfind("api base: ", 0), 0u) << base;
  base = base.substr(10, base.find('\n') - 10);
  EXPECT_EQ(Post(base + "app=api&mod=Lib&act=x", {{"token", "secret"}}).body, R"({"result":true})");
  ASSERT_NE(std::fgets(line, sizeof(line), lines), nullptr);
  EXPECT_NE(std::string(line).find("mod=Lib act=x fields=token"), std::string::npos) << line;
  EXPECT_EQ(std::string(line).find("secret"), std::string::npos);
  // The entry store and the holds of the script, driven through the
  // program's own paths.
  const std::string url = base.substr(0, base.find("/index.php"));
  EXPECT_EQ(Post(url + "/fake/entries", {}).body, R"({ "entries" : [  ] })");
  Reply held;
  std::thread client([&] { held = Post(base + "app=api&mod=Lib&act=held", {}, 20000); });
  for (int i = 0; i < 200 && held.status == 0; ++i) {
    if (Post(url + "/fake/release?name=h", {}).body == R"({"ok":true})") break;
  }
  client.join();
  EXPECT_EQ(held.status, 404);
  EXPECT_EQ(Post(url + "/fake/remove?id=e1", {}).body, R"({"ok":false})");
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::fclose(lines);
}

}  // namespace

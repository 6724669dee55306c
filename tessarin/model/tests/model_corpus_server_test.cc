// The entry model's single-entry platform calls against the fake platform.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tessarin/common/session_notifier.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/tests/platform_fixture.h"
#include "testing/log_capture.h"

using tessarin::CSessionNotifier;

namespace model_test {
namespace {

using tessarin::kCorpusServerAddRefused;
using tessarin::kCorpusServerDelRefused;
using tessarin::kCorpusServerModifyRefused;
using ts_testing::ScriptedReply;

// Keeps each notification in the order it arrived, so that tests can check both how many there
// were and what they said.
class RecordingNotifier : public CSessionNotifier {
 public:
  void NotifyLibinfoChanged(const std::string& library_ids, int event) override {
    calls.emplace_back(library_ids, event);
  }
  std::vector<std::pair<std::string, int>> calls;
};

class CorpusServerTest : public PlatformFixture {
 protected:
  // The settings object is shared by the whole process, so the notifier is registered anew for
  // each test. The record stands for an entry the platform already knows as E-5.
  void SetUp() override {
    PlatformFixture::SetUp();
    CModelSysSetting::Instance()->SetAgent(&notifier_);
    record_.Source = "源";
    record_.Target = "target";
    record_.ServerID = "E-5";
  }
  // The notifier dies with the test object while the settings live on, so the pointer is taken
  // back before anything else is torn down.
  void TearDown() override {
    CModelSysSetting::Instance()->SetAgent(nullptr);
    PlatformFixture::TearDown();
  }
  // Gives the three entry calls the same answer, so one scripted reply can be checked against all
  // of them.
  void ReplyAll(const ScriptedReply& reply) {
    for (const char* act : {"entry_create", "entry_edit", "entry_destroy"})
      fake_.SetReply("Entry", act, reply);
  }

  RecordingNotifier notifier_;
  CorpusRecord record_;
  // Built on the base fixture's model, which C++ constructs before the members of this class.
  CModelCorpus corpus_{&model_};
};

// Compares the complete field maps, so an extra field fails the test just as a missing one does.
TEST_F(CorpusServerTest, EachCallSendsItsFields) {
  ReplyAll(ScriptedReply::Json(R"({"result":true,"errno":0,"msg":""})"));
  EXPECT_EQ(corpus_.ServerAddCorpus("L-1", record_), 1);
  // Set between the calls on purpose: the add before it sends an empty group id, the two calls
  // after it send g7. The group is therefore read at each call.
  CModelSysSetting::Instance()->SetGroupID("g7");
  EXPECT_EQ(corpus_.ServerModifyCorpus("L-1", record_), 1);
  EXPECT_EQ(corpus_.ServerDelCorpus("L-1", "E-9"), 1);
  using Fields = std::map<std::string, std::string>;
  const auto add = fake_.Requests("Entry", "entry_create");
  ASSERT_EQ(add.size(), 1u);
  EXPECT_EQ(add[0].fields, (Fields{{"token", "tok-1"},
                                   {"group_id", ""},
                                   {"library_id", "L-1"},
                                   {"source", "源"},
                                   {"target", "target"}}));
  const auto edit = fake_.Requests("Entry", "entry_edit");
  ASSERT_EQ(edit.size(), 1u);
  // The entry's server id travels as term_id. The library id comes from the argument and not from
  // the record.
  EXPECT_EQ(edit[0].fields, (Fields{{"token", "tok-1"},
                                    {"group_id", "g7"},
                                    {"term_id", "E-5"},
                                    {"source", "源"},
                                    {"target", "target"},
                                    {"library_id", "L-1"}}));
  const auto destroy = fake_.Requests("Entry", "entry_destroy");
  ASSERT_EQ(destroy.size(), 1u);
  // The deletion sends the id it was given, E-9, and has nothing to do with the record's E-5.
  EXPECT_EQ(destroy[0].fields, (Fields{{"token", "tok-1"},
                                       {"group_id", "g7"},
                                       {"term_id", "E-9"},
                                       {"library_id", "L-1"}}));
  EXPECT_TRUE(notifier_.calls.empty());
}

// One reply and the code it must produce in the add, the change and the deletion alike.
struct EntryReplyCase {
  const char* name;
  ScriptedReply reply;
  // The code of every call, or 0 for each call's own refusal code.
  int code;
  // Shortens the request timeout for this case, so that the delayed reply comes too late.
  bool times_out = false;
};

class EntryReplyTest : public CorpusServerTest,
                       public ::testing::WithParamInterface<EntryReplyCase> {};

// The three calls are made in turn on the same reply. A code of 0 stands for the call's own
// refusal code, which is the one result that differs between them.
TEST_P(EntryReplyTest, GivesTheCodeOfTheReply) {
  const EntryReplyCase& c = GetParam();
  if (c.times_out) CModelSysSetting::Instance()->SetCommonReqTimeout(1);
  ReplyAll(c.reply);
  const int refused[] = {kCorpusServerAddRefused, kCorpusServerModifyRefused,
                         kCorpusServerDelRefused};
  const int got[] = {corpus_.ServerAddCorpus("L-1", record_),
                     corpus_.ServerModifyCorpus("L-1", record_),
                     corpus_.ServerDelCorpus("L-1", "E-9")};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i], c.code ? c.code : refused[i]) << i;
  // A plain refusal such as errno 7 does not notify, and neither does a broken reply or a failed
  // request.
  EXPECT_TRUE(notifier_.calls.empty());
}

// A reply needs result, errno and msg even when it accepts, so leaving out msg or errno gives a
// parse error. An empty body has a code of its own. The reply with status 500 carries an accepting
// body and still fails, which shows that the HTTP status outweighs the content.
INSTANTIATE_TEST_SUITE_P(
    Replies, EntryReplyTest,
    ::testing::Values(
        EntryReplyCase{"accepted", ScriptedReply::Json(R"({"result":true,"errno":0,"msg":""})"), 1},
        EntryReplyCase{"noMsg", ScriptedReply::Json(R"({"result":true,"errno":0})"),
                       JSON_PARSE_ERROR},
        EntryReplyCase{"noErrno", ScriptedReply::Json(R"({"result":true,"msg":""})"),
                       JSON_PARSE_ERROR},
        EntryReplyCase{"emptyObject", ScriptedReply::Json("{}"), JSON_PARSE_ERROR},
        EntryReplyCase{"notAnObject", ScriptedReply::Json("[1,2]"), JSON_PARSE_ERROR},
        EntryReplyCase{"notJson", ScriptedReply::Text("oops"), JSON_PARSE_ERROR},
        EntryReplyCase{"emptyBody", ScriptedReply::Empty(), NULL_RESPONSE_ERROR},
        EntryReplyCase{"status500",
                       ScriptedReply::Status(500, R"({"result":true,"errno":0,"msg":""})"),
                       HTTP_POST_ERROR},
        EntryReplyCase{"timeOut",
                       ScriptedReply::Json(R"({"result":true,"errno":0,"msg":""})").WithDelay(2500),
                       HTTP_POST_ERROR, true},
        EntryReplyCase{"refused", ScriptedReply::Json(R"({"result":false,"errno":7,"msg":"no"})"),
                       0}),
    [](const auto& info) { return std::string(info.param.name); });

// Errno 4010 is treated as an expired sign-in: each call sends one notification and then returns
// its usual refusal code, so callers need no extra case for it.
TEST_F(CorpusServerTest, ExpiredSignInNotifiesOncePerCallAndStillRefuses) {
  ReplyAll(ScriptedReply::Json(R"({"result":false,"errno":4010,"msg":"expired"})"));
  ts_testing::LogCapture log;
  EXPECT_EQ(corpus_.ServerAddCorpus("L-1", record_), kCorpusServerAddRefused);
  ASSERT_EQ(notifier_.calls.size(), 1u);
  // The notification concerns no particular library: it passes the id text 0 with event 4.
  EXPECT_EQ(notifier_.calls[0], (std::pair<std::string, int>{"0", 4}));
  EXPECT_EQ(corpus_.ServerModifyCorpus("L-1", record_), kCorpusServerModifyRefused);
  EXPECT_EQ(corpus_.ServerDelCorpus("L-1", "E-9"), kCorpusServerDelRefused);
  EXPECT_EQ(notifier_.calls.size(), 3u);
  // An add is logged by its texts, as it has no server id to name yet; the other two calls are
  // logged by server id.
  EXPECT_TRUE(log.Contains("Server add corpus 源:target failed! ErrMsg=4010:expired"));
  EXPECT_TRUE(log.Contains("Server modify corpus E-5 failed! ErrMsg=4010:expired"));
  EXPECT_TRUE(log.Contains("Server delete corpus E-9 failed! ErrMsg=4010:expired"));
  // The token is sent with each request but must stay out of the log.
  EXPECT_FALSE(log.Contains("tok-1"));

  // Without a registered notifier the refusal is all there is.
  CModelSysSetting::Instance()->SetAgent(nullptr);
  // The call has to cope with a null notifier and still return its refusal code.
  EXPECT_EQ(corpus_.ServerDelCorpus("L-1", "E-9"), kCorpusServerDelRefused);
  EXPECT_EQ(notifier_.calls.size(), 3u);
}

}  // namespace
}  // namespace model_test

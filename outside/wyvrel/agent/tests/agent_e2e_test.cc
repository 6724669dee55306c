// The eight library-side operations against the real agent and the demo
// account: sign-in, library lists, a new cloud library, the corpus upload,
// sync and sync state, the exit trigger, finding the agent through
// config.check, calls from several threads, and no password in any log.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "outside/wyvrel/agent/agent_link.h"
#include "outside/wyvrel/agent/tests/agent_fixture.h"
#include "outside/wyvrel/tests/test_support.h"
#include "tessarin/common/result_codes.h"
#include "testing/file_bytes.h"

namespace wyvrel::agent_test {
namespace {

namespace fs = std::filesystem;
using ts_testing::ScriptedReply;

// Sorted: the agent keeps no order of its libraries.
std::vector<std::string> Names(const std::vector<Lib>& libs) {
  std::vector<std::string> names;
  // The suffix makes a comparison of names check the kind of each library too.
  for (const Lib& lib : libs) names.push_back(lib.name + (lib.is_term ? " (terms)" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

// The agent's own code in a failure's text ("... the agent answered -685").
int AgentCode(const WyvrelStatus& s) {
  // The last "answered " counts, and + 9 skips its nine characters: "answered -685" gives -685. A
  // text without it gives 0.
  const size_t at = s.text.rfind("answered ");
  return at == std::string::npos ? 0 : std::atoi(s.text.c_str() + at + 9);
}

TEST_F(AgentTest, SignInTakesTheRightPasswordAndRevivesAnUnusableAgent) {
  // A fresh agent has no stored sign-in: it is not usable.
  std::string json;
  EXPECT_EQ(Raw()->GetAllLibInfo("", json), tessarin::kAgentNotUsable);
  // Only a login with the password "wrong" gets this refusal, so the later sign-in with the right
  // one still succeeds.
  fake_.SetReplyWhen("UserCenter", "login", {{"password", "wrong"}},
                     ScriptedReply::Json(R"({"result":false,"errno":5,"msg":"no"})"));
  // SignIn also expects an ok status: a refused password is an answer, told by the flag, and not a
  // failed call.
  EXPECT_FALSE(SignIn("wrong"));
  std::string libs;
  EXPECT_EQ(backend_->GetLibList(2, 1, &libs).code, kNotSignedIn);
  EXPECT_TRUE(SignIn());
  EXPECT_EQ(Names(Libs(2, 1)), (std::vector<std::string>{"Demo sentences", "Demo terms (terms)"}));
}

TEST_F(AgentTest, LibraryListsHoldTheLanguagePairInEitherOrder) {
  ASSERT_TRUE(SignIn());
  const std::vector<std::string> demo = {"Demo sentences", "Demo terms (terms)"};
  const struct {
    int32_t source, target;
    // A pair that no library has is no error: Libs expects an ok status, and the list is just
    // empty. 1-1 shows that sharing one language with a library is not enough.
    std::vector<std::string> names;
  } cases[] = {{2, 1, demo}, {1, 2, demo}, {2, 5, {}}, {1, 1, {}}, {0, 0, {}}};
  for (const auto& c : cases)
    EXPECT_EQ(Names(Libs(c.source, c.target)), c.names) << c.source << "-" << c.target;
}

TEST_F(AgentTest, LibraryThatThePlatformDroppedIsNotListed) {
  // A corpus library shared with the user, in a list whose reply is read
  // from a file each time.
  ts_testing::TempDir dir;
  const std::string list = dir.Sub("shared.json");
  const std::string shared =
      R"({"library_id":"shared-1","library_name":"Shared sentences","source_language_id":"2",)"
      R"("target_language_id":"1","count":"0","owner_id":"colleague","type":"2","version":"1",)"
      R"("delete":"1","create_time":"1700000000","last_modify_time":"1700000000"})";
  ASSERT_TRUE(ts_testing::WriteBytes(
      list, R"({"result":true,"errno":0,"msg":"ok","data":[)" + shared + "]}"));
  ScriptedReply reply;
  reply.body_file = list;
  fake_.SetReplyWhen("Lib", "get_lib_list", {{"type", "3"}, {"lib_type", "2"}}, reply);
  ASSERT_TRUE(SignIn());
  EXPECT_EQ(Names(Libs(2, 1)),
            (std::vector<std::string>{"Demo sentences", "Demo terms (terms)", "Shared sentences"}));
  // Rewriting the file is enough to drop the library, as the scripted reply names the file and not
  // its content. The next list must follow the platform and not keep what an earlier one brought.
  ASSERT_TRUE(ts_testing::WriteBytes(list, R"({"result":true,"errno":0,"msg":"ok","data":[]})"));
  EXPECT_EQ(Names(Libs(2, 1)), (std::vector<std::string>{"Demo sentences", "Demo terms (terms)"}));
}

TEST_F(AgentTest, CreatedCloudLibraryIsListed) {
  ASSERT_TRUE(SignIn());
  bool created = false;
  ASSERT_TRUE(backend_->CreateCloudLib("Recycled", "Client A", "Recycled", 2, 1, &created).ok());
  EXPECT_TRUE(created);
  const auto requests = fake_.Requests("Lib", "create_lib");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Field("library_name"), "Recycled");
  EXPECT_EQ(requests[0].Field("lib_type"), "2");
  // The client's name has no place of its own: it becomes the explanation.
  EXPECT_EQ(requests[0].Field("explain"), "Client A");
  EXPECT_EQ(Names(Libs(1, 2)),
            (std::vector<std::string>{"Demo sentences", "Demo terms (terms)", "Recycled"}));
  // The same name again gives the library that has it.
  created = false;
  ASSERT_TRUE(backend_->CreateCloudLib("Recycled", "Client B", "Recycled", 2, 1, &created).ok());
  EXPECT_TRUE(created);
  // Two demo libraries and one "Recycled": the second call, though for another client, added none.
  EXPECT_EQ(Libs(2, 1).size(), 3u);
}

TEST_F(AgentTest, CorpusGoesIntoAHeldCorpusLibraryOfThePairOnly) {
  ASSERT_TRUE(SignIn());
  bool created = false;
  ASSERT_TRUE(backend_->CreateCloudLib("Recycled", "Client", "Recycled", 2, 1, &created).ok());
  const std::string id = IdOf("Recycled");
  // Five texts make two pairs of source and target; "s3" has no target. The count of 2 expected
  // below shows that it is not stored.
  const std::string pairs = R"(["s1","t1","s2","t2","s3"])";
  auto save = [&](const std::string& lib_id, int32_t source, int32_t target) {
    // Starts as true, so that a refusal passes only if the call itself writes false.
    bool saved = true;
    const WyvrelStatus s = backend_->SaveCorpusToCloud(lib_id, "Recycled", "Client", "Quillon回收",
                                                       source, target, pairs, &saved);
    // Holds for the refused cases below as well: corpus that is not taken gives an ok status with
    // saved false, while a malformed argument gives an error code.
    EXPECT_TRUE(s.ok()) << s.text;
    return saved;
  };
  EXPECT_TRUE(save(id, 2, 1));
  // Stored at once, committed by the agent's sync in the background.
  std::string json;
  EXPECT_GE(Raw()->GetSpecLibInfo("demo-user", id, json), 0);
  EXPECT_NE(json.find(R"("count":"2")"), std::string::npos) << json;
  // Polls every 50 ms for at most 20 s. The loop ends on the commit or on the time limit, so the
  // check after it decides which it was.
  for (const auto start = Clock::now();
       fake_.Requests("Entry", "sync_entry_commit").empty() && MsSince(start) < 20000;)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fake_.Requests("Entry", "sync_entry_commit").empty());
  const struct {
    std::string id;
    int32_t source, target;
    const char* why;
  } refused[] = {{id, 2, 1, "nothing new"},
                 {id, 1, 2, "nothing new, the pair reversed"},
                 {"0", 2, 1, "no library"},
                 {"x", 2, 1, "no library id"},
                 {"99", 2, 1, "a library the agent does not hold"},
                 {id, 2, 5, "another language pair"},
                 {IdOf("Demo terms"), 2, 1, "a term library"}};
  // The order matters: the first save has already stored both pairs, so the same call now brings
  // nothing new. The reversed pair is refused for that reason too, not for its direction.
  for (const auto& c : refused) EXPECT_FALSE(save(c.id, c.source, c.target)) << c.why;
  // The count must still be 2: a refused call leaves no entries behind.
  EXPECT_GE(Raw()->GetSpecLibInfo("demo-user", id, json), 0);
  EXPECT_NE(json.find(R"("count":"2")"), std::string::npos) << json;
  bool saved = true;
  // A JSON object where the array of texts belongs is a bad argument, not a refusal.
  EXPECT_EQ(backend_->SaveCorpusToCloud(id, "", "", "", 2, 1, R"({"s":"t"})", &saved).code,
            kBadArgument);
}

TEST_F(AgentTest, SyncedLibraryBecomesCompleteAndAStaleIdIsCompleteAtOnce) {
  ASSERT_TRUE(SignIn());
  const std::string id = IdOf("Demo terms");
  int32_t local = -1, server = -1;
  // Set to the opposite of what is expected, so that the first check fails if the call leaves it
  // alone.
  bool complete = true;
  ASSERT_TRUE(backend_->GetLibLocalSyncInfo(id, true, &local, &complete).ok());
  EXPECT_FALSE(complete);
  EXPECT_TRUE(SyncAndWait(id, true));
  ASSERT_TRUE(backend_->GetLibLocalSyncInfo(id, true, &local, &complete).ok());
  EXPECT_EQ(local, 3);
  ASSERT_TRUE(backend_->GetLibSyncInfo(id, true, &local, &server, &complete).ok());
  EXPECT_TRUE(complete);
  EXPECT_EQ(local, 3);
  // "4711" is a well-formed id that no library here has; "0" and "junk" are texts for which
  // ParseLibId gives 0. All three must count as complete and empty, or a caller that polls for
  // completeness, as SyncAndWait does, would wait out its whole time for a library that is gone.
  for (const char* stale : {"4711", "0", "junk"}) {
    // Reset to wrong values in each round, so that results of the round before cannot pass for new
    // ones.
    local = server = -1;
    complete = false;
    const auto start = Clock::now();
    ASSERT_TRUE(backend_->GetLibSyncInfo(stale, false, &local, &server, &complete).ok());
    EXPECT_TRUE(complete && local == 0 && server == 0) << stale;
    complete = false;
    ASSERT_TRUE(backend_->GetLibLocalSyncInfo(stale, true, &local, &complete).ok());
    EXPECT_TRUE(complete && local == 0) << stale;
    EXPECT_LT(MsSince(start), 5000);
  }
  // A sync of such an id is likewise no error.
  EXPECT_TRUE(backend_->SyncLib("junk", true).ok());
}

TEST_F(AgentTest, FailuresCarryTheAgentsCode) {
  ASSERT_TRUE(SignIn());
  // Another client signs the agent in as someone else.
  fake_.SetReply("UserCenter", "login",
                 ScriptedReply::Json(R"({"result":true,"errno":0,"msg":"","data":)"
                                     R"({"zelkid":"other","nickname":"O","token":"t2"}})"));
  std::string id, text;
  // This goes past backend_, which still takes the demo user to be signed in. Its next call
  // therefore reaches an agent that no longer knows that user.
  ASSERT_EQ(Raw()->Login("other", "pw", id, text), 0);
  std::string libs;
  const WyvrelStatus s = backend_->GetLibList(2, 1, &libs);
  EXPECT_EQ(s.code, kAgentRefused);
  EXPECT_EQ(AgentCode(s), USRID_NOTEXIST_ERROR) << s.text;
  // The text names the failed agent call besides its code.
  EXPECT_NE(s.text.find("GetAllLibInfo"), std::string::npos);
}

// A stop takes effect after kill() returns: until every thread of the
// agent is stopped, it may still answer a call.
bool WaitUntilStopped(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  // At most 500 rounds with a pause of 10 ms, so about 5 s before giving up.
  for (int i = 0; i < 500; ++i) {
    bool all = true;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
      std::ifstream in(task.path() / "stat");
      const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // The command name in stat stands in parentheses and may itself hold blanks or ")". The
      // state letter is therefore sought from the last ")": in "12 (a b) S 1" it is two characters
      // further on.
      const size_t paren = stat.rfind(')');
      // A thread that ended after the listing gives an empty text and counts as not stopped, which
      // costs only another round. "T" is a stop by a signal, "t" one by a tracer.
      all = all && paren != std::string::npos && paren + 2 < stat.size() &&
            (stat[paren + 2] == 'T' || stat[paren + 2] == 't');
    }
    // Without the test of ec, a folder that cannot be opened would leave the loop empty and pass
    // as all stopped.
    if (all && !ec) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(AgentTest, CallsFailWithinTheirTimeOutsWhenTheAgentIsGoneOrStopped) {
  ASSERT_TRUE(SignIn());
  // This call opens the connection while the agent still runs, so that the next one meets a silent
  // agent and not a failed connect.
  ASSERT_TRUE(backend_->TriggerSync().ok());
  // Stopped: the connection stands, nothing answers.
  ASSERT_EQ(::kill(pid_, SIGSTOP), 0);
  ASSERT_TRUE(WaitUntilStopped(pid_));
  auto start = Clock::now();
  EXPECT_EQ(backend_->TriggerSync().code, kAgentTimeout);
  // The lower bound, with 100 ms of slack, shows that the call really waited for its timeout; the
  // upper one shows that it did not wait several times over.
  EXPECT_GE(MsSince(start), kExitTimeoutMs - 100);
  EXPECT_LT(MsSince(start), kExitTimeoutMs + 2000);
  ::kill(pid_, SIGCONT);
  // The agent has to run again by now: StopAgent ends it by a call, which a stopped process would
  // not answer.
  StopAgent();
  // Gone: nothing listens at the port.
  start = Clock::now();
  EXPECT_EQ(backend_->TriggerSync().code, kNoAgent);
  bool signed_in = true;
  EXPECT_EQ(backend_->HandleAll("demo", "demo-password", &signed_in).code, kNoAgent);
  // Both calls together take less than one timeout, since a missing listener is noticed at once
  // and not waited for.
  EXPECT_LT(MsSince(start), kExitTimeoutMs);
}

TEST_F(AgentTest, AgentThatMovedToTheNextPortIsFoundThere) {
  ASSERT_TRUE(SignIn());
  // The old port has now been used with success, so the list call at the end can only work if the
  // library side gives that address up and finds the new one.
  ASSERT_TRUE(backend_->TriggerSync().ok());
  StopAgent();
  // Its port taken, the next start fails, names the next port in
  // config.server and config.check, and ends.
  const int held = TempInstall::Listen(port_);
  ASSERT_GE(held, 0);
  // The exit code is 0 although the agent could not take its port, so the outcome has to be read
  // from config.check.
  EXPECT_EQ(install_.Run(install_.agent_path(), {"-c"}), 0);
  ::close(held);
  const std::string check = ts_testing::ReadBytes(install_.dir() + "/conf/config.check");
  EXPECT_EQ(check, "ip=127.0.0.1\r\nport=" + std::to_string(port_ + 1) + "\r\nfinish=true");
  // The move names port_ + 1 without regard to other programs on the machine. If one holds that
  // port, the agent could not start there and the rest of the test would say nothing.
  const int probe = TempInstall::Listen(port_ + 1);
  if (probe < 0) GTEST_SKIP() << "the next port is taken on this machine";
  ::close(probe);
  ++port_;  // config.server names it now, its other settings kept
  ASSERT_GT(StartAgent(), 0);
  // The stored sign-in holds across the restart; the first call finds the
  // agent at its new port.
  std::string libs;
  const WyvrelStatus s = backend_->GetLibList(2, 1, &libs);
  EXPECT_TRUE(s.ok()) << s.text;
  EXPECT_EQ(Libs(2, 1).size(), 2u);
}

TEST_F(AgentTest, ConfigCheckWithoutAnAddressFailsAtOnce) {
  ASSERT_TRUE(SignIn());  // so that the agent takes the sync trigger
  ts_testing::TempDir client;
  const std::string check = client.Sub("check");
  // The relative path is joined to the client's folder, which is where the cases below write their
  // file.
  ASSERT_TRUE(ts_testing::WriteBytes(client.Sub("Wyvrel.cfg"), "[Agent]\r\nConfigCheck=check\r\n"));
  const std::string port = std::to_string(port_);
  // The last case has a complete address of the running agent and must succeed, which shows that
  // the others fail by their content alone. 65536 is one above the highest port. In an Ice
  // endpoint, as Raw() writes one, " -p 1" after the host would read as a port option, so an ip
  // holding it must be refused.
  const struct {
    const char* why;
    std::string text;  // empty: no file
    int code;
  } cases[] = {{"no file", "", kNoAgent},
               {"no port", "ip=127.0.0.1\r\nfinish=true", kNoAgent},
               {"an empty port", "ip=127.0.0.1\r\nport=\r\nfinish=true", kNoAgent},
               {"port 0", "ip=127.0.0.1\r\nport=0\r\nfinish=true", kNoAgent},
               {"a port too high", "ip=127.0.0.1\r\nport=65536\r\nfinish=true", kNoAgent},
               {"options in the address", "ip=127.0.0.1 -p 1\r\nport=" + port, kNoAgent},
               {"no ip", "port=" + port + "\r\nfinish=true", kNoAgent},
               {"the agent", "ip=127.0.0.1\r\nport=" + port + "\r\nfinish=true", kOk}};
  for (const auto& c : cases) {
    fs::remove(check);
    if (!c.text.empty()) {
      ASSERT_TRUE(ts_testing::WriteBytes(check, c.text));
    }
    // A new library object reads the file at its first call.
    std::unique_ptr<Backend> backend = MakeAgentBackend(client.path());
    const auto start = Clock::now();
    EXPECT_EQ(backend->TriggerSync().code, c.code) << c.why;
    // The limit holds for the refused files too: a bad address is turned down without waiting for
    // any timeout.
    EXPECT_LT(MsSince(start), 1000) << c.why;
  }
}

TEST_F(AgentTest, SignInOnTwoThreadsWhileAThirdLists) {
  // Signed in before the threads start, so that the listing thread has a user from its first call.
  ASSERT_TRUE(SignIn());
  // Atomic because all three threads count into it; the one check follows the joins.
  std::atomic<int> failures{0};
  auto sign_in = [&] {
    for (int i = 0; i < 3; ++i) {
      bool ok = false;
      if (!backend_->HandleAll("demo", "demo-password", &ok).ok() || !ok) ++failures;
    }
  };
  auto list = [&] {
    for (int i = 0; i < 3; ++i) {
      std::string libs;
      // A list that falls into the middle of a repeated sign-in must still be complete: signing in
      // again may not leave a moment without a user.
      if (!backend_->GetLibList(2, 1, &libs).ok() || libs.find("Demo terms") == std::string::npos)
        ++failures;
    }
  };
  std::thread a(sign_in), b(sign_in), c(list);
  a.join(), b.join(), c.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST_F(AgentTest, PasswordIsInNoLogAndNoStatus) {
  const std::string marker = "PASSWORD-marker-wyvrel-88";
  // The wrong password begins with the marker, so one search finds either password.
  fake_.SetReplyWhen("UserCenter", "login", {{"password", marker + "-wrong"}},
                     ScriptedReply::Json(R"({"result":false,"errno":5,"msg":"no"})"));
  std::vector<WyvrelStatus> statuses;
  bool ok = false;
  statuses.push_back(backend_->HandleAll("demo", marker, &ok));
  EXPECT_TRUE(ok);
  statuses.push_back(backend_->HandleAll("demo", marker + "-wrong", &ok));
  EXPECT_FALSE(ok);
  // Gives the third outcome, after an accepted and a refused sign-in, and also ends the agent
  // before its logs are read, so that they are complete.
  StopAgent();
  statuses.push_back(backend_->HandleAll("demo", marker, &ok));
  EXPECT_EQ(statuses.back().code, kNoAgent);
  for (const WyvrelStatus& s : statuses)
    EXPECT_EQ(s.text.find(marker), std::string::npos) << s.text;
  int logs = 0;
  for (const auto& entry : fs::recursive_directory_iterator(install_.dir())) {
    const std::string name = entry.path().string();
    // Looks at files below a log folder and at the ".out" files into which StartAgent sends the
    // console output.
    if (!entry.is_regular_file() ||
        (name.find("/log/") == std::string::npos && !name.ends_with(".out")))
      continue;
    ++logs;
    EXPECT_EQ(ts_testing::ReadBytes(name).find(marker), std::string::npos) << name;
  }
  // Without a minimum, the search would also pass if it had found no file to read.
  EXPECT_GE(logs, 2);  // the agent's log and its console output at least
}

}  // namespace
}  // namespace wyvrel::agent_test

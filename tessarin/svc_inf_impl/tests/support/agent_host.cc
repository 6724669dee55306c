// Serves the real servant as "qvAgent" on 127.0.0.1 for peer tests in other
// languages, against the fake platform in the same process, in a fresh work
// directory with its conf folder (heartbeat and protection key kept apart
// from every other process). The servant is set up as the agent sets it up
// (Init with no stored user: not usable until a sign-in), but without timed
// syncs.
//
// It prints one JSON line once it serves:
//   {"port":<agent port>,"work":"<work directory>","api":"<platform API base>"}
// then answers commands, one JSON object per line on standard input, with
// one JSON line each on standard output:
//   {"cmd":"route", <a route of testing/fake_platform.h's script format>}
//       the fake answers that route so from now on     -> {"ok":true}
//   {"cmd":"requests","mod":M,"act":A}                  -> {"requests":[{"fields":{..}}]}
//   {"cmd":"clear"}     forgets the requests recorded   -> {"ok":true}
//   {"cmd":"user"[,"user":U]}  the files of U, else of the signed-in user
//                                                       -> {"key":..,"library_db":..,
//                                                           "term_db":..,"sent_db":..}
//   {"cmd":"terms","text":T,"libs":L}  the terms of T in libraries L, as the
//       flushed term dictionary holds them              -> {"hits":[{"term":..,"ext":[..]}]}
//   {"cmd":"sents","query":Q,"libs":L,"min":R}  the flushed sentence index's
//       candidates                                      -> the index's own JSON reply
//   {"cmd":"restart"}  the end of the agent and a new start on the same work
//       directory: the servant goes, the pools close, and a new servant
//       starts from user.token under the same identity   -> {"ok":true}
// A bad command answers {"error":"..."}. It ends when standard input closes.
// The servant and the libraries log to standard error.
#include <sys/stat.h>
#include <unistd.h>

#include <rapidjson/document.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <Ice/Ice.h>

#include "corvasse/textrules/utf_convert.h"
#include "dorvane.h"
#include "platform/json_parse.h"
#include "sembrit.h"
#include "tessarin/common/common_utils.h"
#include "tessarin/common/http_handler.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/model/connection_pool.h"
#include "tessarin/model/user_key.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"
#include "testing/fake_platform.h"
#include "testing/shm_scope.h"
#include "testing/temp_dir.h"
#include "testing/token_test_support.h"

namespace {

using rapidjson::Document;
using rapidjson::Value;

constexpr char kIdentity[] = "qvAgent";
constexpr int kMaxTermHits = 50;
constexpr int kSentReplyUnits = 2048;

std::string Str(const Value& object, const char* key) {
  const auto it = object.FindMember(key);
  if (it == object.MemberEnd() || !it->value.IsString()) return std::string();
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

int Int(const Value& object, const char* key) {
  const auto it = object.FindMember(key);
  return it != object.MemberEnd() && it->value.IsInt() ? it->value.GetInt() : 0;
}

std::string Error(const std::string& why) {
  Document reply(rapidjson::kObjectType);
  reply.AddMember("error", Value(why.c_str(), reply.GetAllocator()), reply.GetAllocator());
  return JsonToString(reply);
}

class Host {
 public:
  Host() {
    SetWorkPath(work_.path());
    ::mkdir(work_.Sub("conf").c_str(), 0700);
    settings_.qv_url = fake_.ApiBase();
    settings_.sync_url = fake_.Url() + "/cloud/";
    settings_.machine_tr_url = fake_.Url() + "/v2transapi";
    settings_.remote_match_url = fake_.Url() + "/procer/matchtext";
    settings_.common_request_timeout = 2;
    settings_.log_level = 0;
    // Syncs run only when an operation asks for one, so that a test can
    // tell which operation asked.
    settings_.timing_sync_on = 0;
    // Routes a test does not script answer "refused" at once.
    fake_.SetFallback(ts_testing::ScriptedReply::Json(R"({"result":false,"errno":1,"msg":"no"})"));
  }

  ~Host() {
    servant_.reset();
    CConnectionPool::CloseAllConn();
    SetWorkPath("");
  }

  // The first line: where the servant serves.
  std::string Start(Ice::CommunicatorPtr ice) {
    servant_ = std::make_shared<QVCLI_AGENT::QVTessarinI>(settings_);
    servant_->Init();
    adapter_ = ice->createObjectAdapterWithEndpoints("Tessarin", "tcp -h 127.0.0.1 -p 0");
    adapter_->add(servant_, Ice::stringToIdentity(kIdentity));
    adapter_->activate();
    auto endpoint = std::dynamic_pointer_cast<Ice::TCPEndpointInfo>(
        adapter_->getEndpoints().front()->getInfo());
    Document line(rapidjson::kObjectType);
    auto& a = line.GetAllocator();
    line.AddMember("port", endpoint ? endpoint->port : 0, a);
    line.AddMember("work", Value(work_.path().c_str(), a), a);
    line.AddMember("api", Value(fake_.ApiBase().c_str(), a), a);
    return JsonToString(line);
  }

  void Stop() {
    if (adapter_) adapter_->destroy();
    adapter_ = nullptr;
  }

  std::string Answer(const std::string& line) {
    Document command;
    if (ts_platform::ParseJson(line.data(), line.size(), &command) != ts_platform::JsonParse::kOk ||
        !command.IsObject())
      return Error("not a JSON object");
    const std::string cmd = Str(command, "cmd");
    if (cmd == "route") return Route(command);
    if (cmd == "requests") return Requests(Str(command, "mod"), Str(command, "act"));
    if (cmd == "clear") {
      fake_.ClearRequests();
      return R"({"ok":true})";
    }
    if (cmd == "user") return UserFiles(Str(command, "user"));
    if (cmd == "terms") return Terms(Str(command, "text"), Str(command, "libs"));
    if (cmd == "sents")
      return Sents(Str(command, "query"), Str(command, "libs"), Int(command, "min"));
    if (cmd == "restart") return Restart();
    return Error("unknown command " + cmd);
  }

 private:
  // The route goes through the fake's own script reader.
  std::string Route(Document& command) {
    command.RemoveMember("cmd");
    Document script(rapidjson::kObjectType);
    Value routes(rapidjson::kArrayType);
    routes.PushBack(Value(command, script.GetAllocator()), script.GetAllocator());
    script.AddMember("routes", routes, script.GetAllocator());
    const std::string path = work_.Sub("route.json");
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return Error("cannot write " + path);
    const std::string text = JsonToString(script);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    std::string error;
    if (!ts_testing::LoadScriptFile(path, &fake_, &error)) return Error(error);
    return R"({"ok":true})";
  }

  std::string Requests(const std::string& mod, const std::string& act) {
    Document reply(rapidjson::kObjectType);
    auto& a = reply.GetAllocator();
    Value list(rapidjson::kArrayType);
    for (const auto& request : fake_.Requests(mod, act)) {
      Value fields(rapidjson::kObjectType);
      for (const auto& [name, value] : request.fields)
        fields.AddMember(Value(name.c_str(), a), Value(value.c_str(), a), a);
      Value item(rapidjson::kObjectType);
      item.AddMember("fields", fields, a);
      list.PushBack(item, a);
    }
    reply.AddMember("requests", list, a);
    return JsonToString(reply);
  }

  std::string Restart() {
    adapter_->remove(Ice::stringToIdentity(kIdentity));
    // The servant's end stops the user environment, as the agent's end
    // does: the workers quit and the indexes are freed without a flush.
    servant_.reset();
    CConnectionPool::CloseAllConn();
    servant_ = std::make_shared<QVCLI_AGENT::QVTessarinI>(settings_);
    servant_->Init();
    adapter_->add(servant_, Ice::stringToIdentity(kIdentity));
    return R"({"ok":true})";
  }

  std::string UserKey() const {
    return tessarin::MakeUserKey(servant_->SignedInUser() + "QVTessarin");
  }
  std::string UserDir() const { return work_.path() + "/" + UserKey(); }

  // The files of `user`, the signed-in user when empty.
  std::string UserFiles(const std::string& user) {
    const std::string key =
        user.empty() ? UserKey() : tessarin::MakeUserKey(user + "QVTessarin");
    Document reply(rapidjson::kObjectType);
    auto& a = reply.GetAllocator();
    const std::string base = work_.path() + "/" + key;
    reply.AddMember("key", Value(key.c_str(), a), a);
    reply.AddMember("library_db", Value((base + CConnectionPool::kLibraryFile).c_str(), a), a);
    reply.AddMember("term_db", Value((base + CConnectionPool::kTermFile).c_str(), a), a);
    reply.AddMember("sent_db", Value((base + CConnectionPool::kSentFile).c_str(), a), a);
    return JsonToString(reply);
  }

  // A dictionary of its own, loaded from what the servant's has flushed.
  std::string Terms(const std::string& text, const std::string& libs) {
    const std::string folder = UserDir() + "/term_indexes/";
    DatrieHandle dict = datrie_dict_create(1 << 30, folder.c_str());
    if (!dict || datrie_dict_load(dict) < 0) {
      datrie_dict_delete(dict);
      return Error("cannot load " + folder);
    }
    std::vector<TermHit> hits(kMaxTermHits);
    const int n = datrie_dict_get_terms(dict, text.c_str(), libs.c_str(), hits.data(), kMaxTermHits);
    datrie_dict_delete(dict);
    Document reply(rapidjson::kObjectType);
    auto& a = reply.GetAllocator();
    Value list(rapidjson::kArrayType);
    for (int i = 0; i < n; ++i) {
      Value strings(rapidjson::kArrayType);
      const std::string ext = hits[i].ext;
      for (size_t start = 0; start < ext.size();) {
        size_t end = ext.find('\n', start);
        if (end == std::string::npos) end = ext.size();
        strings.PushBack(Value(ext.substr(start, end - start).c_str(), a), a);
        start = end + 1;
      }
      Value item(rapidjson::kObjectType);
      item.AddMember("term", Value(hits[i].term, a), a);
      item.AddMember("ext", strings, a);
      list.PushBack(item, a);
    }
    reply.AddMember("hits", list, a);
    return JsonToString(reply);
  }

  std::string Sents(const std::string& query, const std::string& libs, int min_rate) {
    const std::u16string folder = tessarin::Utf8ToUtf16(UserDir() + "/" + settings_.sent_basedir);
    const SembritHandle matcher = CreateMatcher(folder.c_str(), u"01");
    if (!matcher) return Error("cannot open the sentence index");
    std::vector<char16_t> result(kSentReplyUnits);
    const int n = MatchSent(matcher, min_rate, libs.c_str(), tessarin::Utf8ToUtf16(query).c_str(), u"",
                            result.data(), kSentReplyUnits, 1);
    DestoryMatcher(matcher);
    if (n < 0) return Error("MatchSent gave " + std::to_string(n));
    return tessarin::Utf16ToUtf8(result.data());
  }

  ts_testing::TempDir work_;
  ts_testing::ShmScope shm_{"host"};
  ScopedKeyFolder keys_;
  ts_testing::FakePlatform fake_;
  tessarin::ServantSettings settings_;
  std::shared_ptr<QVCLI_AGENT::QVTessarinI> servant_;
  Ice::ObjectAdapterPtr adapter_;
};

}  // namespace

int main(int argc, char** argv) {
  // The libraries print messages on standard output; the replies keep it
  // to themselves, and everything else goes to standard error.
  FILE* replies = ::fdopen(::dup(STDOUT_FILENO), "w");
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  if (!replies) return 1;
  auto reply = [replies](const std::string& line) {
    std::fprintf(replies, "%s\n", line.c_str());
    std::fflush(replies);
  };
  HttpGlobalInit();
  int rc = 0;
  try {
    Ice::CommunicatorHolder ice(argc, argv);
    Host host;
    reply(host.Start(ice.communicator()));
    for (std::string line; std::getline(std::cin, line);) reply(host.Answer(line));
    host.Stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "agent_host: %s\n", e.what());
    rc = 1;
  }
  HttpGlobalCleanup();
  return rc;
}

// A scripted document library for the client's tests: every call is
// recorded as a line ("SyncLib T1 term"), the library-side state calls
// answer from a table per library id, and an id listed in `fail_on`
// answers every call with an error, which the bridge throws. HandleAll
// answers `signed_in`, or what `handle_all` makes of the call when set
// (on the caller's thread).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "wyvrel_library.h"

namespace quillon_test {

class ScriptedLibrary : public IWyvrelLibrary {
 public:
  struct State {
    int32_t local = 0;
    int32_t server = 0;
    bool complete = true;
  };

  std::map<std::string, State> states;
  std::set<std::string> fail_on;
  bool signed_in = true;
  std::function<WyvrelStatus(const std::string& user, const std::string& password, bool* ok)>
      handle_all;
  std::string lib_list;
  bool save_corpus = true;
  // The source drafts' support test; null supports every file.
  std::function<bool(const std::string& path)> supports;

  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

  WyvrelStatus GetWtdBuilder(IWtdBuilder**) override { return Unsupported("GetWtdBuilder"); }
  WyvrelStatus GetFdBuilder(IFdBuilder**) override { return Unsupported("GetFdBuilder"); }
  WyvrelStatus GetOdFileFilter(std::string* f) override { return Text("GetOdFileFilter", f); }
  WyvrelStatus GetTdFileFilter(std::string* f) override { return Text("GetTdFileFilter", f); }
  WyvrelStatus IsSupportOdFile(const std::string& path, bool* ok) override {
    return Flag("IsSupportOdFile " + path, ok, !supports || supports(path));
  }
  WyvrelStatus IsSupportTdFile(const std::string& path, bool* ok) override {
    return Flag("IsSupportTdFile " + path, ok, !supports || supports(path));
  }
  WyvrelStatus GetLibList(int32_t s, int32_t t, std::string* libs) override {
    Record("GetLibList " + std::to_string(s) + " " + std::to_string(t));
    *libs = lib_list;
    return {};
  }
  // "CreateCloudLib name|client|name again|source|target".
  WyvrelStatus CreateCloudLib(const std::string& name, const std::string& client,
                              const std::string& again, int32_t s, int32_t t,
                              bool* created) override {
    return Flag("CreateCloudLib " + Joined({name, client, again, std::to_string(s),
                                            std::to_string(t)}),
                created, true);
  }
  // "SaveCorpusToCloud id|name|client|comment|source|target|pairs",
  // answering `save_corpus`.
  WyvrelStatus SaveCorpusToCloud(const std::string& id, const std::string& name,
                                 const std::string& client, const std::string& comment,
                                 int32_t s, int32_t t, const std::string& pairs,
                                 bool* saved) override {
    return Flag("SaveCorpusToCloud " + Joined({id, name, client, comment, std::to_string(s),
                                               std::to_string(t), pairs}),
                saved, save_corpus);
  }
  WyvrelStatus SyncLib(const std::string& id, bool is_term) override {
    Record("SyncLib " + id + Kind(is_term));
    return Failing(id);
  }
  WyvrelStatus GetLibSyncInfo(const std::string& id, bool is_term, int32_t* local,
                              int32_t* server, bool* complete) override {
    Record("GetLibSyncInfo " + id + Kind(is_term));
    if (fail_on.count(id)) return Failing(id);
    const State s = StateOf(id);
    *local = s.local;
    *server = s.server;
    *complete = s.complete;
    return {};
  }
  WyvrelStatus GetLibLocalSyncInfo(const std::string& id, bool is_term, int32_t* local,
                                   bool* complete) override {
    Record("GetLibLocalSyncInfo " + id + Kind(is_term));
    if (fail_on.count(id)) return Failing(id);
    const State s = StateOf(id);
    *local = s.local;
    *complete = s.complete;
    return {};
  }
  WyvrelStatus TriggerSync() override {
    Record("TriggerSync");
    return {};
  }
  WyvrelStatus HandleAll(const std::string& user, const std::string& password,
                         bool* ok) override {
    if (!handle_all) return Flag("HandleAll " + user, ok, signed_in);
    Record("HandleAll " + user);
    return handle_all(user, password, ok);
  }
  WyvrelStatus SetCalcTextWordNumber(std::shared_ptr<ICalcTextWordNumber> counter) override {
    Record(counter ? "SetCalcTextWordNumber set" : "SetCalcTextWordNumber none");
    return {};
  }

 private:
  static std::string Joined(std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string& part : parts) text += "|" + part;
    return text.substr(1);
  }
  static std::string Kind(bool is_term) { return is_term ? " term" : " corpus"; }
  void Record(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
  }
  State StateOf(const std::string& id) const {
    auto it = states.find(id);
    return it == states.end() ? State() : it->second;
  }
  WyvrelStatus Failing(const std::string& id) const {
    if (!fail_on.count(id)) return {};
    return {wyvrel::kInternal, "library " + id + " failed"};
  }
  WyvrelStatus Unsupported(const char* call) {
    Record(call);
    return {wyvrel::kInternal, std::string(call) + " is not scripted"};
  }
  WyvrelStatus Text(const char* call, std::string* out) {
    Record(call);
    *out = "All|*.*";
    return {};
  }
  WyvrelStatus Flag(const std::string& call, bool* out, bool value) {
    Record(call);
    *out = value;
    return {};
  }

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace quillon_test

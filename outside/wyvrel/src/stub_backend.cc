/*
 * A Backend that works without any library: its calls succeed at once and report nothing found,
 * nothing created and nothing left to sync. Callers must read the output values, since the status
 * alone does not tell that no work was done.
 */
#include "backend.h"

namespace wyvrel {

namespace {

class StubBackend : public Backend {
 public:
  // Tells callers beforehand that Match has nothing to offer.
  bool CanMatch() const override { return false; }
  // Resets the hits, so results from an earlier call cannot remain in a reused object.
  WyvrelStatus Match(const MatchScope&, const std::string&, SentenceHits* hits) override {
    *hits = SentenceHits();
    return {};
  }
  // An empty JSON array still parses as a list.
  WyvrelStatus GetLibList(int32_t, int32_t, std::string* libs) override {
    *libs = "[]";
    return {};
  }
  // The status is success while the flag is false: the request went through, but no library
  // exists.
  WyvrelStatus CreateCloudLib(const std::string&, const std::string&, const std::string&, int32_t,
                              int32_t, bool* created) override {
    *created = false;
    return {};
  }
  WyvrelStatus SaveCorpusToCloud(const std::string&, const std::string&, const std::string&,
                                 const std::string&, int32_t, int32_t, const std::string&,
                                 bool* saved) override {
    *saved = false;
    return {};
  }
  WyvrelStatus SyncLib(const std::string&, bool) override { return {}; }
  // Zero on both sides counts as complete, so a caller polling for the end of a sync stops at
  // once.
  WyvrelStatus GetLibSyncInfo(const std::string&, bool, int32_t* local_count,
                              int32_t* server_count, bool* complete) override {
    *local_count = 0;
    *server_count = 0;
    *complete = true;
    return {};
  }
  WyvrelStatus GetLibLocalSyncInfo(const std::string&, bool, int32_t* local_count,
                                   bool* complete) override {
    *local_count = 0;
    *complete = true;
    return {};
  }
  WyvrelStatus TriggerSync() override { return {}; }
  WyvrelStatus HandleAll(const std::string&, const std::string&, bool* signed_in) override {
    *signed_in = false;
    return {};
  }
};

}  // namespace

std::unique_ptr<Backend> MakeStubBackend() { return std::make_unique<StubBackend>(); }

}  // namespace wyvrel

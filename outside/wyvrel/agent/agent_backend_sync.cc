// The library side's sync calls: a library's sync request, the state of
// its local copy, and the sync trigger at exit.
#include "outside/wyvrel/agent/agent_backend.h"
#include "outside/wyvrel/agent/lib_ids.h"

namespace wyvrel {

namespace {

using Agent = QVCLIAGENT::QVTessarinPrx;

int LibType(bool is_term) { return is_term ? 1 : 2; }

}  // namespace

WyvrelStatus AgentBackend::Spec(const char* operation, int32_t lib_id, ListedLibrary* lib,
                                bool* held) {
  std::string user_id, json;
  WyvrelStatus s = User(operation, &user_id);
  int rc = 0;
  if (s.ok())
    s = link_.Call("GetSpecLibInfo", CallKind::kPlatform, [&](Agent& agent) {
      rc = agent.GetSpecLibInfo(user_id, std::to_string(lib_id), json);
    });
  if (!s.ok()) return s;
  if (rc < 0) return AgentRefused("GetSpecLibInfo", rc);
  std::vector<ListedLibrary> listed;
  if (!ParseLibraryList(json, &listed)) return {kBadAgentReply, "GetSpecLibInfo: no library list"};
  *held = false;
  for (ListedLibrary& l : listed) {
    if (l.local_id != lib_id) continue;
    *lib = std::move(l);
    *held = true;
  }
  return {};
}

WyvrelStatus AgentBackend::IndexFinished(int32_t lib_id, bool* finished) {
  return link_.Call("IsIndexFinished", CallKind::kPlatform,
                    [&](Agent& agent) { *finished = agent.IsIndexFinished(lib_id); });
}

WyvrelStatus AgentBackend::SyncLib(const std::string& lib_id, bool is_term) {
  const int32_t id = ParseLibId(lib_id);
  if (id == 0) return {};  // no library to bring up to date
  int rc = 0;
  WyvrelStatus s = link_.Call("Sync", CallKind::kPlatform,
                              [&](Agent& agent) { rc = agent.Sync(id, LibType(is_term)); });
  if (s.ok() && rc < 0) return AgentRefused("Sync", rc);
  return s;
}

// A library that the agent does not hold counts as complete and empty: the
// agent would call it incomplete for good, and hold every build that uses
// a stale id for the whole wait of its library stage.
WyvrelStatus AgentBackend::GetLibSyncInfo(const std::string& lib_id, bool is_term,
                                          int32_t* local_count, int32_t* server_count,
                                          bool* complete) {
  const int32_t id = ParseLibId(lib_id);
  ListedLibrary lib;
  bool held = false;
  WyvrelStatus s = id == 0 ? WyvrelStatus() : Spec("CheckLibStatus", id, &lib, &held);
  if (!s.ok()) return s;
  int rc = 1, local = 0, server = 0;
  bool finished = true;
  if (held)
    s = link_.Call("CheckLibStatus", CallKind::kPlatform, [&](Agent& agent) {
      rc = agent.CheckLibStatus(id, LibType(is_term), local, server);
    });
  if (s.ok() && rc < 0) return AgentRefused("CheckLibStatus", rc);
  if (s.ok() && held && rc == 1) s = IndexFinished(id, &finished);
  if (!s.ok()) return s;
  *local_count = local;
  *server_count = server;
  *complete = rc == 1 && finished;
  return {};
}

WyvrelStatus AgentBackend::GetLibLocalSyncInfo(const std::string& lib_id, bool is_term,
                                               int32_t* local_count, bool* complete) {
  const int32_t id = ParseLibId(lib_id);
  ListedLibrary lib;
  bool held = false;
  WyvrelStatus s = id == 0 ? WyvrelStatus() : Spec("CheckLocalLibStatus", id, &lib, &held);
  if (!s.ok()) return s;
  float ratio = 1.0f;
  int local = 0, server = 0;
  bool finished = true;
  if (held)
    s = link_.Call("CheckLocalLibStatus", CallKind::kPlatform, [&](Agent& agent) {
      ratio = agent.CheckLocalLibStatus(id, LibType(is_term), local, server);
    });
  if (s.ok() && held && ratio >= 1.0f) s = IndexFinished(id, &finished);
  if (!s.ok()) return s;
  *local_count = local;
  *complete = ratio >= 1.0f && finished;
  return {};
}

WyvrelStatus AgentBackend::TriggerSync() {
  int rc = 0;
  WyvrelStatus s =
      link_.Call("CallSync", CallKind::kExit, [&](Agent& agent) { rc = agent.CallSync(); });
  if (s.ok() && rc < 0) return AgentRefused("CallSync", rc);
  return s;
}

}  // namespace wyvrel

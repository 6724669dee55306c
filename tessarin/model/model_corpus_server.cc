// The entry model's single-entry calls to the platform.
#include <string>

#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/common/platform_call.h"
#include "tessarin/common/session_notifier.h"
#include "tessarin/model/library_platform_item.h"
#include "tessarin/model/model_corpus.h"

using tessarin::CSessionNotifier;
using tessarin::PlatformCall;

namespace {

// The platform's errno for an expired sign-in.
constexpr int kErrnoSessionExpired = 4010;

// Sends `call` and reads its envelope: 1 when accepted; on a refusal the
// session notifier hears of an expired sign-in, and `what` + " failed!
// ErrMsg=" + errno + ":" + msg is logged.
int RunEntryCall(PlatformCall& call, int refusal_code, const std::string& what) {
  // Has to come before Run, which reads the reply: the refusal branch below uses both errno and
  // msg.
  call.Require(PlatformCall::kErrno | PlatformCall::kMsg);
  const int rc = call.Run(refusal_code);
  if (rc == 0) return 1;
  // Run's 0 has become this model's 1. Codes other than the refusal, such as -682 for a failed
  // POST, go back as they are, without the refusal log or the session check.
  if (rc != refusal_code) return rc;
  if (call.err_no() == kErrnoSessionExpired) {
    // Without a registered notifier the step is skipped; the refusal is still logged and returned.
    if (CSessionNotifier* agent = CModelSysSetting::Instance()->GetAgent())
      agent->NotifyLibinfoChanged("0", CSessionNotifier::kSessionExpired);
  }
  QV_LOG_ERROR << what << " failed! ErrMsg=" << call.err_no() << ":" << call.msg();
  return refusal_code;
}

// The current group; empty without one.
std::string GroupID() { return CModelSysSetting::Instance()->GetGroupID(); }

}  // namespace

// For callers that do not need the new entry's id and version; both are dropped here.
int CModelCorpus::ServerAddCorpus(const std::string& library_id, const CorpusRecord& record) {
  std::string server_id;
  int64_t version = 0;
  return ServerAddCorpus(library_id, record, server_id, version);
}

int CModelCorpus::ServerAddCorpus(const std::string& library_id, const CorpusRecord& record,
                                  std::string& server_id, int64_t& version) {
  // Cleared before the call, so that a refusal or a reply without data cannot leave values of an
  // earlier call behind.
  server_id.clear();
  version = 0;
  PlatformCall call("ServerAddCorpus", "Entry", "entry_create");
  call.Field("group_id", GroupID()).Field("library_id", library_id).Field("source", record.Source).Field("target", record.Target);
  const int rc = RunEntryCall(call, tessarin::kCorpusServerAddRefused,
                              "Server add corpus " + record.Source + ":" + record.Target);
  const rapidjson::Value* data = call.data();
  // Past this line the platform has accepted the entry, so unusable data does not turn the 1 into
  // a failure; the caller can tell by the empty `server_id`.
  if (rc != 1 || !data || !data->IsObject()) return rc;
  auto id = data->FindMember("_id");
  if (id != data->MemberEnd() && id->value.IsString())
    server_id.assign(id->value.GetString(), id->value.GetStringLength());
  auto ver = data->FindMember("version");
  // A version is taken only along with an id: data with the version "12" but no "_id" leaves
  // `version` at 0, and so does a version sent as a number instead of text.
  if (!server_id.empty() && ver != data->MemberEnd() && ver->value.IsString())
    version = tessarin::PlatformDecimal(ver->value.GetString());
  return rc;
}

int CModelCorpus::ServerModifyCorpus(const std::string& library_id, const CorpusRecord& record) {
  PlatformCall call("ServerModifyCorpus", "Entry", "entry_edit");
  // The entry is named by its ServerID, sent as term_id for terms and sentences alike; the LocalID
  // is not sent.
  call.Field("group_id", GroupID())
      .Field("term_id", record.ServerID)
      .Field("source", record.Source)
      .Field("target", record.Target)
      .Field("library_id", library_id);
  return RunEntryCall(call, tessarin::kCorpusServerModifyRefused,
                      "Server modify corpus " + record.ServerID);
}

// Needs ids only and no record, so it does not depend on the entry's local row still being there.
int CModelCorpus::ServerDelCorpus(const std::string& library_id, const std::string& server_id) {
  PlatformCall call("ServerDelCorpus", "Entry", "entry_destroy");
  call.Field("group_id", GroupID()).Field("term_id", server_id).Field("library_id", library_id);
  return RunEntryCall(call, tessarin::kCorpusServerDelRefused, "Server delete corpus " + server_id);
}

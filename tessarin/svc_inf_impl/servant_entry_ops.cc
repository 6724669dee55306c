// The entry editing operations: add, batch add, remove and update of term
// and sentence entries, with the local indexes kept in step.
//
// NOT BUILT YET: each operation runs its entry checks and then answers
// kNotBuiltYet without touching anything.
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"

namespace QVCLI_AGENT {

using tessarin::NotBuiltYet;

int QVTessarinI::BatchAddSent(std::string userId, int /*libId*/, std::string /*jsonArray*/,
                              const Ice::Current&) {
  if (const int rc = EntryChecks("BatchAddSent", kStamp | kUsable | kUser, userId)) return rc;
  return NotBuiltYet("BatchAddSent");
}

int QVTessarinI::AddSent(std::string userId, int /*libId*/, std::string /*source*/, std::string /*target*/,
                         std::string& /*retmsg*/, const Ice::Current&) {
  if (const int rc = EntryChecks("AddSent", kStamp | kUsable | kUser, userId)) return rc;
  return NotBuiltYet("AddSent");
}

int QVTessarinI::RemoveSent(std::string userId, int /*libId*/, int /*localId*/, std::string /*serverId*/,
                            const Ice::Current&) {
  if (const int rc = EntryChecks("RemoveSent", kStamp | kUsable | kUser, userId)) return rc;
  return NotBuiltYet("RemoveSent");
}

int QVTessarinI::UpdateSent(std::string userId, int /*libId*/, int /*localId*/, std::string /*serverId*/,
                            std::string /*source*/, std::string /*target*/, std::string& /*retmsg*/,
                            const Ice::Current&) {
  if (const int rc = EntryChecks("UpdateSent", kStamp | kUsable | kUser, userId)) return rc;
  return NotBuiltYet("UpdateSent");
}

int QVTessarinI::BatchAddTerm(std::string userId, int /*libId*/, std::string /*jsonArray*/,
                              const Ice::Current&) {
  if (const int rc = EntryChecks("BatchAddTerm", kStamp | kUsable | kUser, userId)) return rc;
  return NotBuiltYet("BatchAddTerm");
}

int QVTessarinI::AddTerm(std::string userId, int /*libId*/, std::string /*source*/, std::string /*target*/,
                         std::string& /*retmsg*/, const Ice::Current&) {
  if (const int rc = EntryChecks("AddTerm", kStamp | kUsable | kUser, userId)) return rc;
  return NotBuiltYet("AddTerm");
}

int QVTessarinI::RemoveTerm(std::string userId, int /*libId*/, int /*localId*/, std::string /*serverId*/,
                            const Ice::Current&) {
  if (const int rc = EntryChecks("RemoveTerm", kStamp | kUsable | kUser, userId)) return rc;
  return NotBuiltYet("RemoveTerm");
}

int QVTessarinI::UpdateTerm(std::string userId, int /*libId*/, int /*localId*/, std::string /*serverId*/,
                            std::string /*source*/, std::string /*target*/, std::string& /*retmsg*/,
                            const Ice::Current&) {
  if (const int rc = EntryChecks("UpdateTerm", kStamp | kUsable | kUser, userId)) return rc;
  return NotBuiltYet("UpdateTerm");
}

}  // namespace QVCLI_AGENT

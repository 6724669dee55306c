// The library operations: lists, groups, creation, change, deletion,
// completeness, index state and the selection for timed sync.
//
// NOT BUILT YET: each operation runs its entry checks and then answers
// kNotBuiltYet (IsIndexFinished false, CheckLocalLibStatus kNotBuiltYet as
// a float) without touching anything.
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"

namespace QVCLI_AGENT {

using tessarin::NotBuiltYet;

int QVTessarinI::GetAllLibInfo(std::string userId, std::string& /*json*/, const Ice::Current&) {
  if (const int rc = EntryChecks("GetAllLibInfo", kStamp | kUsable | kUser, userId)) return rc;
  return NotBuiltYet("GetAllLibInfo");
}

int QVTessarinI::GetLibInfo(std::string userId, std::string /*category*/, int /*langA*/, int /*langB*/,
                            std::string& /*json*/, const Ice::Current&) {
  if (const int rc = EntryChecks("GetLibInfo", kStamp | kUsable | kUser, userId)) return rc;
  return NotBuiltYet("GetLibInfo");
}

int QVTessarinI::GetGroupInfo(std::string userId, std::string /*groupId*/, std::string& /*json*/,
                              const Ice::Current&) {
  if (const int rc = EntryChecks("GetGroupInfo", kStamp | kUsable | kUser, userId)) return rc;
  return NotBuiltYet("GetGroupInfo");
}

int QVTessarinI::GetGroupLibInfo(std::string userId, std::string /*groupId*/, std::string& /*json*/,
                                 const Ice::Current&) {
  if (const int rc = EntryChecks("GetGroupLibInfo", kStamp | kUsable | kUser, userId)) return rc;
  return NotBuiltYet("GetGroupLibInfo");
}

int QVTessarinI::SetGroupID(std::string userId, std::string /*groupId*/, const Ice::Current&) {
  if (const int rc = EntryChecks("SetGroupID", kStamp | kUsable | kUser, userId)) return rc;
  return NotBuiltYet("SetGroupID");
}

int QVTessarinI::GetSpecLibInfo(std::string userId, std::string /*localIds*/, std::string& /*json*/,
                                const Ice::Current&) {
  if (const int rc = EntryChecks("GetSpecLibInfo", kStamp | kUsable | kUser, userId)) return rc;
  return NotBuiltYet("GetSpecLibInfo");
}

int QVTessarinI::GetSpecGroupLibInfo(std::string userId, std::string /*localIds*/, std::string& /*json*/,
                                     const Ice::Current&) {
  if (const int rc = EntryChecks("GetSpecGroupLibInfo", kStamp | kUsable | kUser, userId))
    return rc;
  return NotBuiltYet("GetSpecGroupLibInfo");
}

int QVTessarinI::AddLibInfo(std::string /*libName*/, int /*libraryType*/, int /*srcLangId*/, int /*tarLangId*/,
                            std::string /*category*/, std::string /*explain*/, std::string userId,
                            QVCLIAGENT::LibInfo& /*info*/, const Ice::Current&) {
  if (const int rc = EntryChecks("AddLibInfo", kStamp | kUsable | kUser, userId)) return rc;
  return NotBuiltYet("AddLibInfo");
}

int QVTessarinI::AddSentLibInfo(std::string /*libName*/, int /*srcLangId*/, int /*tarLangId*/,
                                std::string userId, QVCLIAGENT::LibInfo& /*info*/,
                                const Ice::Current&) {
  if (const int rc = EntryChecks("AddSentLibInfo", kStamp | kUsable | kUser, userId)) return rc;
  return NotBuiltYet("AddSentLibInfo");
}

int QVTessarinI::AddTermLibInfo(std::string /*libName*/, int /*srcLangId*/, int /*tarLangId*/,
                                std::string userId, QVCLIAGENT::LibInfo& /*info*/,
                                const Ice::Current&) {
  if (const int rc = EntryChecks("AddTermLibInfo", kStamp | kUsable | kUser, userId)) return rc;
  return NotBuiltYet("AddTermLibInfo");
}

int QVTessarinI::CheckLibStatus(int /*libId*/, int /*arg*/, int& /*localCount*/, int& /*serverCount*/,
                                const Ice::Current&) {
  if (const int rc = EntryChecks("CheckLibStatus", kStamp | kUsable)) return rc;
  return NotBuiltYet("CheckLibStatus");
}

float QVTessarinI::CheckLocalLibStatus(int /*libId*/, int /*arg*/, int& /*localCount*/, int& /*serverCount*/,
                                       const Ice::Current&) {
  EntryChecks("CheckLocalLibStatus", kStamp);
  return static_cast<float>(NotBuiltYet("CheckLocalLibStatus"));
}

bool QVTessarinI::IsIndexFinished(int /*libId*/, const Ice::Current&) {
  EntryChecks("IsIndexFinished", kStamp);
  NotBuiltYet("IsIndexFinished");
  return false;
}

int QVTessarinI::SetSelectedLibIDs(std::string userId, std::string /*libIds*/, const Ice::Current&) {
  if (const int rc = EntryChecks("SetSelectedLibIDs", kStamp | kUsable | kUser, userId)) return rc;
  return NotBuiltYet("SetSelectedLibIDs");
}

int QVTessarinI::DelLibrary(int /*libId*/, const Ice::Current&) {
  if (const int rc = EntryChecks("DelLibrary", kStamp | kUsable)) return rc;
  return NotBuiltYet("DelLibrary");
}

int QVTessarinI::ModifyLibrary(QVCLIAGENT::LibInfo /*info*/, const Ice::Current&) {
  if (const int rc = EntryChecks("ModifyLibrary", kStamp | kUsable)) return rc;
  return NotBuiltYet("ModifyLibrary");
}

}  // namespace QVCLI_AGENT

// A stand-in servant of the agent's interface for tests: every operation is
// served with fixed or echoed values, so a client can check dispatch, modes
// and marshalling without the agent's storage behind it.
//
// What it answers: int results 0 unless noted; text outputs "{}" for JSON
// and the operation's name otherwise; ModifyLibrary keeps the LibInfo it
// gets and the three Add*LibInfo operations give back the last one kept;
// CheckLibStatus and CheckLocalLibStatus give localCount = libId,
// serverCount = arg and the result libId + arg (as a float for the second);
// IsIndexFinished gives libId > 0; Login gives userId = userName and
// nicknameAndToken = "nick," + password.
//
// Every operation but RegisteCallBack and shutdown first calls the stamp
// hook, as the agent stamps its heartbeat.
#pragma once

#include <functional>
#include <mutex>

#include "tessarin/generated/server/qv_client_agent.h"

namespace tessarin_test {

class StubTessarin : public QVCLIAGENT::QVTessarin {
 public:
  struct Options {
    std::function<void()> stamp;
    // shutdown ends the communicator (as the agent does), else it only counts.
    bool shutdown_ends_communicator = false;
  };

  explicit StubTessarin(Options options) : options_(std::move(options)) {}

  int shutdown_calls() const;

  int GetAllLibInfo(std::string userId, std::string& json, const Ice::Current&) override;
  int GetLibInfo(std::string userId, std::string category, int langA, int langB,
                 std::string& json, const Ice::Current&) override;
  int GetGroupInfo(std::string userId, std::string groupId, std::string& json,
                   const Ice::Current&) override;
  int GetGroupLibInfo(std::string userId, std::string groupId, std::string& json,
                      const Ice::Current&) override;
  int SetGroupID(std::string userId, std::string groupId, const Ice::Current&) override;
  int GetSpecLibInfo(std::string userId, std::string localIds, std::string& json,
                     const Ice::Current&) override;
  int GetSpecGroupLibInfo(std::string userId, std::string localIds, std::string& json,
                          const Ice::Current&) override;
  int AddLibInfo(std::string libName, int libraryType, int srcLangId, int tarLangId,
                 std::string category, std::string explain, std::string userId,
                 QVCLIAGENT::LibInfo& info, const Ice::Current&) override;
  int AddSentLibInfo(std::string libName, int srcLangId, int tarLangId, std::string userId,
                     QVCLIAGENT::LibInfo& info, const Ice::Current&) override;
  int AddTermLibInfo(std::string libName, int srcLangId, int tarLangId, std::string userId,
                     QVCLIAGENT::LibInfo& info, const Ice::Current&) override;
  int BatchAddSent(std::string userId, int libId, std::string jsonArray,
                   const Ice::Current&) override;
  int AddSent(std::string userId, int libId, std::string source, std::string target,
              std::string& retmsg, const Ice::Current&) override;
  int RemoveSent(std::string userId, int libId, int localId, std::string serverId,
                 const Ice::Current&) override;
  int UpdateSent(std::string userId, int libId, int localId, std::string serverId,
                 std::string source, std::string target, std::string& retmsg,
                 const Ice::Current&) override;
  int BatchAddTerm(std::string userId, int libId, std::string jsonArray,
                   const Ice::Current&) override;
  int AddTerm(std::string userId, int libId, std::string source, std::string target,
              std::string& retmsg, const Ice::Current&) override;
  int RemoveTerm(std::string userId, int libId, int localId, std::string serverId,
                 const Ice::Current&) override;
  int UpdateTerm(std::string userId, int libId, int localId, std::string serverId,
                 std::string source, std::string target, std::string& retmsg,
                 const Ice::Current&) override;
  int SingleMatch(std::string userId, std::string termLibIds, std::string corpusLibIds,
                  int srcLang, int tarLang, int minRate, int matchPattern, std::string text,
                  std::string& json, const Ice::Current&) override;
  int GeneralMatch(std::string userId, std::string termLibIds, std::string corpusLibIds,
                   int srcLang, int tarLang, int minRate, int matchPattern, std::string text,
                   std::string& json, const Ice::Current&) override;
  int SpecialMatch(std::string userId, std::string category, int srcLang, int tarLang,
                   int minRate, int matchPattern, std::string text, std::string& json,
                   const Ice::Current&) override;
  int Login(std::string userName, std::string password, std::string& userId,
            std::string& nicknameAndToken, const Ice::Current&) override;
  int CheckLibStatus(int libId, int arg, int& localCount, int& serverCount,
                     const Ice::Current&) override;
  float CheckLocalLibStatus(int libId, int arg, int& localCount, int& serverCount,
                            const Ice::Current&) override;
  bool IsIndexFinished(int libId, const Ice::Current&) override;
  int Sync(int libId, int libType, const Ice::Current&) override;
  int DoSync(int libId, int libType, const Ice::Current&) override;
  int CallSync(const Ice::Current&) override;
  int RegisteCallBack(std::string userId, std::shared_ptr<QVCLIAGENT::CallbackReceiverPrx> cb,
                      const Ice::Current&) override;
  int Logout(std::string userId, const Ice::Current&) override;
  int BaiduTrans(std::string userId, std::string text, int fromLang, int toLang,
                 std::string& result, const Ice::Current&) override;
  int SetSelectedLibIDs(std::string userId, std::string libIds, const Ice::Current&) override;
  int DelLibrary(int libId, const Ice::Current&) override;
  int ModifyLibrary(QVCLIAGENT::LibInfo info, const Ice::Current&) override;
  int GetNickNames(std::string zelkIds, std::string& nickname, const Ice::Current&) override;
  int GetStokenSid(std::string userId, std::string& stoken, std::string& sid,
                   const Ice::Current&) override;
  int GetAccessToken(std::string token, std::string& stoken, std::string& sid,
                     const Ice::Current&) override;
  int CheckAccessToken(std::string stoken, std::string sid, std::string& token,
                       const Ice::Current&) override;
  int LoginByQvtoken(std::string qvtoken, std::string& userId, std::string& nickname,
                     const Ice::Current&) override;
  void SetSharedSync(const Ice::Current&) override;
  void shutdown(const Ice::Current&) override;

 private:
  void Stamp();
  QVCLIAGENT::LibInfo LastInfo();

  Options options_;
  mutable std::mutex mutex_;
  QVCLIAGENT::LibInfo last_info_{};
  int shutdown_calls_ = 0;
};

}  // namespace tessarin_test

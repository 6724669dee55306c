// TLogManager: the client's usage events, each made into the pairs of one
// usage record and sent through the process's TLogOpertion.
//
// Every event takes aInBack first: true sends on a tracked thread of its
// own (client/framework/background_threads.h) and returns at once; false
// sends in the caller's thread, which then waits for up to four tries of
// 20 s. Nothing of a send ever reaches the caller. The signed-in user's
// name is read in the caller's thread, before any thread starts, since the
// settings maps belong to the main thread.
//
//   LogManager().Init("Quillon", VarAsText(VarItem(AppConfig().Config(), {"setup", "version"})));
//   LogManager().LogStart(true);
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "client/quillon/biz/usage_log.h"

namespace quillon {

class TLogManager {
 public:
  // The name of the signed-in user, as events send it.
  using UserName = std::function<std::string()>;

  // A sender on the usage endpoint (client/quillon/biz/client_endpoints.h);
  // the user is login.user of the in-memory Config of AppConfig().
  TLogManager();
  // Tests: their own sender and user.
  TLogManager(ILogOpertion sender, UserName user_name);

  // The version trimmed, "[unknown]" when empty; both go to the sender.
  void Init(const std::string& aAppName, const std::string& aVersion);
  const ILogOpertion& LogOpertion() const { return sender_; }

  void LogStart(bool aInBack);
  // The languages are the project's language ids.
  void LogCreateProject(bool aInBack, const std::string& aProjectNo, int32_t aSourceLang,
                        int32_t aTargetLang, bool aUseTerms, bool aUseCorpus);
  // aTeamNum and aCorpusNum, the analysis's term and corpus counts, go out
  // as MatchSent and MatchTerm in that order: the service reads them so.
  void LogBuildWtd(bool aInBack, const std::string& aProjectNo, int64_t aDocNum, int64_t aAllWord,
                   int64_t aRepeatWord, int64_t aAllSent, int64_t aTeamNum, int64_t aCorpusNum,
                   bool aIsCheckTerm, bool aIsCheckCorpus);
  void LogBuildFd(bool aInBack, const std::string& aProjectNo, int64_t aDocNum, int64_t aAllWord,
                  int64_t aRepeatWord, int64_t aAllSent, const std::string& aTargetModel,
                  const std::string& aTargetForEmpty);
  void LogUserLogin(bool aInBack, const std::string& aUserName);
  void LogCreateCloudLibrary(bool aInBack, const std::string& aLibraryName);
  void LogExportToCloud(bool aInBack, const std::string& aLibraryName, int64_t aCount);

 private:
  // The user name trimmed, "[NoLogon]" when empty.
  std::string LogonUserName() const;
  void Send(bool aInBack, TParams params) const;

  ILogOpertion sender_;
  UserName user_name_;
};

// The process's one manager.
TLogManager& LogManager();

}  // namespace quillon

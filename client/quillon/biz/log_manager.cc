#include "client/quillon/biz/log_manager.h"

#include "client/framework/background_threads.h"
#include "client/quillon/biz/app_config.h"
#include "client/quillon/biz/client_endpoints.h"
#include "client/quillon/biz/lang_utils.h"
#include "client/quillon/biz/variant_path.h"

namespace quillon {

namespace {

std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The id's caption; the platform number in brackets when the table has none.
std::string Caption(int32_t lcid) {
  std::string number = "[";  // appended, not inserted: GCC 12 warns falsely on insertion
  number += std::to_string(TLangUtils::BrenuxLangFromLcid(lcid));
  number += ']';
  return TLangUtils::CnCaptionFromLcid(lcid, number);
}

}  // namespace

TLogManager::TLogManager()
    : TLogManager(TLogOpertion::Create(),
                  [] { return VarAsText(VarItem(AppConfig().Config(), {"login", "user"})); }) {
  sender_->SetZelkUrl(ClientEndpoints().usage);
}

TLogManager::TLogManager(ILogOpertion sender, UserName user_name)
    : sender_(std::move(sender)), user_name_(std::move(user_name)) {}

void TLogManager::Init(const std::string& aAppName, const std::string& aVersion) {
  const std::string version = Trimmed(aVersion);
  sender_->SetAppName(aAppName);
  sender_->SetVersion(version.empty() ? "[unknown]" : version);
}

std::string TLogManager::LogonUserName() const {
  const std::string name = user_name_ ? Trimmed(user_name_()) : std::string();
  return name.empty() ? "[NoLogon]" : name;
}

void TLogManager::Send(bool aInBack, TParams params) const {
  try {
    if (!aInBack) return sender_->Log(params);
    ts_client::StartBackgroundThread(
        [sender = sender_, params = std::move(params)] { sender->Log(params); });
  } catch (...) {
    // No thread to be had: the event is lost, as a failed post would be.
  }
}

void TLogManager::LogStart(bool aInBack) {
  Send(aInBack, {"LogonUserName", LogonUserName(), "Opt", "start"});
}

void TLogManager::LogCreateProject(bool aInBack, const std::string& aProjectNo,
                                   int32_t aSourceLang, int32_t aTargetLang, bool aUseTerms,
                                   bool aUseCorpus) {
  Send(aInBack, {"LogonUserName", LogonUserName(), "Opt", "Create_xm", "xm", aProjectNo,
                 "Language", Caption(aSourceLang) + " - " + Caption(aTargetLang), "useSent",
                 aUseCorpus ? "1" : "0", "useTerm", aUseTerms ? "1" : "0"});
}

void TLogManager::LogBuildWtd(bool aInBack, const std::string& aProjectNo, int64_t aDocNum,
                              int64_t aAllWord, int64_t aRepeatWord, int64_t aAllSent,
                              int64_t aTeamNum, int64_t aCorpusNum, bool aIsCheckTerm,
                              bool aIsCheckCorpus) {
  using std::to_string;
  Send(aInBack, {"LogonUserName", LogonUserName(), "Opt", "Make_TransDoc", "xm", aProjectNo,
                 "DocNum", to_string(aDocNum), "AllWord", to_string(aAllWord), "RepeatWord",
                 to_string(aRepeatWord), "AllSent", to_string(aAllSent), "MatchSent",
                 to_string(aTeamNum), "MatchTerm", to_string(aCorpusNum), "IsCheckTerm",
                 aIsCheckTerm ? "-1" : "0", "IsCheckCorpus", aIsCheckCorpus ? "-1" : "0"});
}

void TLogManager::LogBuildFd(bool aInBack, const std::string& aProjectNo, int64_t aDocNum,
                             int64_t aAllWord, int64_t aRepeatWord, int64_t aAllSent,
                             const std::string& aTargetModel, const std::string& aTargetForEmpty) {
  using std::to_string;
  Send(aInBack, {"LogonUserName", LogonUserName(), "Opt", "Make_Tar", "xm", aProjectNo, "DocNum",
                 to_string(aDocNum), "AllWord", to_string(aAllWord), "RepeatWord",
                 to_string(aRepeatWord), "AllSent", to_string(aAllSent), "TargetModel",
                 aTargetModel, "TargetForEmpty", aTargetForEmpty});
}

void TLogManager::LogUserLogin(bool aInBack, const std::string& aUserName) {
  Send(aInBack, {"Opt", "login", "name", aUserName});
}

void TLogManager::LogCreateCloudLibrary(bool aInBack, const std::string& aLibraryName) {
  Send(aInBack, {"Opt", "createcloudlibrary", "LibraryName", aLibraryName});
}

void TLogManager::LogExportToCloud(bool aInBack, const std::string& aLibraryName,
                                   int64_t aCount) {
  Send(aInBack,
       {"Opt", "exporttocloud", "LibraryName", aLibraryName, "count", std::to_string(aCount)});
}

TLogManager& LogManager() {
  static TLogManager manager;
  return manager;
}

}  // namespace quillon

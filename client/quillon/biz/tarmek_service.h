// TTarmekServiceOpertion: the sign-in to the term platform, followed by the
// fetch of the user's library list.
//
// Both are form POSTs on the platform's API base (the "api" endpoint of
// client/quillon/biz/client_endpoints.h) through TServerAccess: up to four
// tries of up to 20 s, so a call may block its thread for over a minute.
// Run them as a job, never on the UI thread. The password goes only into
// the request's form and is never logged.
//
//   ITarmekServiceOpertion account = TTarmekServiceOpertion::Create();
//   account->SetUrl(ClientEndpoints().api);
//   TAccount info;
//   bool ok = account->Login(name, password, info);
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "client/framework/arc.h"
#include "client/framework/server_access.h"

namespace quillon {

struct TAccount {
  std::string UserName;
  std::string Pwd;
  std::string Tag;
  std::string UId;
  std::string TermToken;
};

class TTarmekServiceOpertion;
using ITarmekServiceOpertion = std::shared_ptr<TTarmekServiceOpertion>;

class TTarmekServiceOpertion : public TArcObject {
 public:
  // A new client with its tag, a new GUID without braces. Throws
  // std::runtime_error("无法生成 GUID") when no GUID can be made.
  static ITarmekServiceOpertion Create(
      TServerAccess::Clock clock = TServerAccess::Clock::Steady());

  void SetUrl(const std::string& url) { service_.SetActionUrl(url); }
  const std::string& Url() const { return service_.ActionUrl(); }
  const std::string& Tag() const { return tag_; }

  // Signs in: true when the reply's "result" is true or "true". Whenever
  // the reply is a JSON object, whatever its result, the user's libraries
  // are fetched next (Libs); a reply that is no JSON object gives false and
  // fetches nothing. `aAccount` is left empty.
  bool Login(const std::string& aUserName, const std::string& aPassword, TAccount& aAccount);

  // The libraries of the last fetch that answered a "data" array: id to
  // name, of the entries that hold both as texts. None before that.
  const std::optional<std::map<std::string, std::string>>& Libs() const { return libs_; }

 private:
  TTarmekServiceOpertion(TServerAccess::Clock clock, std::string tag);
  void FetchLibs();

  TServerAccess service_;
  std::string tag_;
  std::optional<std::map<std::string, std::string>> libs_;
};

}  // namespace quillon

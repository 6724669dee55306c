// TLogOpertion: the sender of usage records to the statistics service, and
// the client's debug text log.
//
// A usage record is name/value pairs: first the four common ones
// (action_type "brenux_tools", logtype the application's name, ver its
// version, mac the machine id or "mac_error"), then the event's own. It is
// posted as a form to the usage endpoint followed by "?", tried up to four
// times within 20 s (client/framework/server_access.h); a failed post is
// only logged, never retried or kept. The record holds no secret, so it is
// logged whole at level Info.
//
//   ILogOpertion sender = TLogOpertion::Create();
//   sender->SetZelkUrl(quillon::ClientEndpoints().usage);
//   sender->Log({"LogonUserName", "[NoLogon]", "Opt", "start"});
//   TLogOpertion::DLog("同步Tarmek库开始：(%s)", time.c_str());
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "client/framework/arc.h"
#include "client/framework/server_access.h"

namespace quillon {

class TLogOpertion;
using ILogOpertion = std::shared_ptr<TLogOpertion>;

class TLogOpertion : public TArcObject {
 public:
  // The machine id of the records; throws when it cannot be had.
  using MachineId = std::function<std::string()>;

  // `machine_id` defaults to the hashed id over all adapters
  // (client/framework/getmac.h).
  static ILogOpertion Create(TServerAccess::Clock clock = TServerAccess::Clock::Steady(),
                             MachineId machine_id = MachineId());

  // The endpoint's base address (a '/' is appended); set, with the version
  // and the name, once before any record is sent, since records may go out
  // on several threads at once.
  void SetZelkUrl(const std::string& url) { zelk_.SetActionUrl(url); }
  const std::string& ZelkUrl() const { return zelk_.ActionUrl(); }
  void SetVersion(std::string version) { version_ = std::move(version); }
  const std::string& Version() const { return version_; }
  void SetAppName(std::string name) { app_name_ = std::move(name); }
  const std::string& AppName() const { return app_name_; }

  // Posts the record: the common pairs, then `aParams` (name, value, ...).
  // True when the post succeeded.
  bool ZelkLog(const TParams& aParams);
  // ZelkLog with every exception caught and dropped.
  void Log(const TParams& aParams) noexcept;

  // The text, unchanged, to standard error and, at level Debug, to the log
  // front. No network.
  static void DLog(std::string_view aMsg);
  template <typename... Args>
  requires(sizeof...(Args) > 0) static void DLog(const char* aMsgFmt, Args... aArgs) {
    const int n = std::snprintf(nullptr, 0, aMsgFmt, aArgs...);
    if (n < 0) return;
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), aMsgFmt, aArgs...);
    text.pop_back();
    DLog(std::string_view(text));
  }

 private:
  TLogOpertion(TServerAccess::Clock clock, MachineId machine_id);
  std::string Mac() const;

  TServerAccess zelk_;
  MachineId machine_id_;
  std::string version_;
  std::string app_name_;
};

// The local time as the client's debug texts write it: "yyyymmdd hhnnss.zzz".
std::string DebugTimeText();

}  // namespace quillon

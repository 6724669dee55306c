#include "client/quillon/biz/usage_log.h"

#include <iostream>

#include "client/framework/getmac.h"
#include "client/framework/http_exchange.h"
#include "client/framework/log_front.h"
#include "client/framework/log_time.h"

namespace quillon {

namespace {

const char* const kCommonAction = "brenux_tools";
constexpr int kPostTimeOutS = 20;

// The record as a query: names as they are, values URL-encoded.
std::string QueryText(const TParams& record) {
  std::string query;
  for (size_t i = 0; i + 1 < record.size(); i += 2) {
    if (!query.empty()) query += '&';
    query += record[i] + "=" + ts_client::FormEncode(record[i + 1]);
  }
  return query;
}

}  // namespace

ILogOpertion TLogOpertion::Create(TServerAccess::Clock clock, MachineId machine_id) {
  return ILogOpertion(new TLogOpertion(std::move(clock), std::move(machine_id)));
}

TLogOpertion::TLogOpertion(TServerAccess::Clock clock, MachineId machine_id)
    : zelk_(std::move(clock)), machine_id_(std::move(machine_id)) {
  if (!machine_id_) machine_id_ = [] { return GetMacAddresses(true, -1); };
}

std::string TLogOpertion::Mac() const {
  try {
    return machine_id_();
  } catch (...) {
    return "mac_error";
  }
}

bool TLogOpertion::ZelkLog(const TParams& aParams) {
  auto scope = TLog::MEnterExit(lolInfo, lolInfo, "ZelkLog");
  TParams record = {"action_type", kCommonAction, "logtype", app_name_, "ver", version_,
                    "mac",         Mac()};
  record.insert(record.end(), aParams.begin(), aParams.end());
  TLog::I([&] { TLog::O(lolInfo, zelk_.ActionUrl() + "?" + QueryText(record)); });
  std::string reply;
  const bool posted = zelk_.StringHttpQueryByAction("?", record, kPostTimeOutS,
                                                    QStringConverter::Utf8, reply, nullptr);
  TLog::O(lolDebug, std::string(posted ? "Zelk日志成功" : "Zelk日志失败") + reply);
  return posted;
}

void TLogOpertion::Log(const TParams& aParams) noexcept {
  try {
    ZelkLog(aParams);
  } catch (...) {
  }
}

void TLogOpertion::DLog(std::string_view aMsg) {
  std::cerr.write(aMsg.data(), static_cast<std::streamsize>(aMsg.size()));
  std::cerr << std::endl;
  TLog::O(lolDebug, aMsg);
}

std::string DebugTimeText() { return ts_client::NowText("%Y%m%d %H%M%S", true); }

}  // namespace quillon

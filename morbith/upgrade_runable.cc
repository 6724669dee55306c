#include "morbith/upgrade_runable.h"

#include <chrono>
#include <thread>

#include "client/framework/http_exchange.h"
#include "client/framework/log_front.h"
#include "morbith/setup_address.h"
#include "morbith/setup_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// When a progress value goes out: at each new percent of a known length,
// else every 50 ms.
class StatusPacer {
 public:
  bool Due(int64_t expected, int64_t received) {
    if (expected == last_expected_ && received == last_received_) return false;
    const Clock::time_point now = Clock::now();
    const int percent = expected > 0 ? static_cast<int>(received * 100 / expected) : -1;
    if ((expected > 0 && percent != last_percent_) || now - last_sent_ >= kEvery) {
      last_expected_ = expected;
      last_received_ = received;
      last_percent_ = percent;
      last_sent_ = now;
      return true;
    }
    return false;
  }

 private:
  static constexpr std::chrono::milliseconds kEvery{50};
  int64_t last_expected_ = -1, last_received_ = -1;
  int last_percent_ = -1;
  Clock::time_point last_sent_;
};

}  // namespace

// One fetch of the address into the setup file (DownloadToStream).
class TUpgradeRunable::Download {
 public:
  Download(const TUpgradeRunable& run, morbith::SetupFile* file) : run_(run), file_(*file) {}

  // True when the whole body came with a success status; what failed is
  // shown, but for a stop and a failed write.
  bool ToStream() {
    ts_client::HttpRequestSpec spec;
    spec.url = morbith::EncodeAddress(run_.params_->SetUpUrl);
    spec.headers = {"Cache-Control: no-cache", "Content-Type: application/x-www-form-urlencoded"};
    spec.connect_timeout_s = morbith::kConnectTimeoutS;
    spec.read_timeout_s = morbith::kReadTimeoutS;
    spec.progress = [this](int64_t expected, int64_t received) {
      return OnProgress(expected, received);
    };
    spec.sink = [this](std::string_view bytes) { return write_ok_ = file_.Write(bytes); };
    const ts_client::HttpReply reply = ts_client::PerformHttp(spec);
    if (run_.Stopped()) return false;
    if (!write_ok_) {
      TLog::O(lolDebug, "写入安装文件失败: %s", file_.path().c_str());
      return false;
    }
    const bool success = reply.status >= 200 && reply.status < 300;
    if (reply.failure != ts_client::HttpReply::Failure::kNone || !success) {
      const std::string why = reply.failure != ts_client::HttpReply::Failure::kNone
                                  ? reply.error
                                  : reply.status_line;
      TLog::O(lolDebug, "%s%s", morbith::kNetworkError, why.c_str());
      run_.observable_->FireOccurError(morbith::kNetworkError + why);
      return false;
    }
    // The last value, which the pacer may have held back.
    if (received_ != last_fired_) run_.observable_->FireUpdateStatus(expected_, received_);
    return true;
  }

 private:
  bool OnProgress(int64_t expected, int64_t received) {
    if (run_.Stopped()) return false;
    expected_ = expected;  // what the reply announced: the work's begin
    received_ = received;
    if (pacer_.Due(expected, received)) {
      last_fired_ = received;
      run_.observable_->FireUpdateStatus(expected, received);
    }
    return true;
  }

  const TUpgradeRunable& run_;
  morbith::SetupFile& file_;
  StatusPacer pacer_;
  int64_t expected_ = 0, received_ = 0, last_fired_ = -1;
  bool write_ok_ = true;
};

TUpgradeRunable::TUpgradeRunable(std::shared_ptr<const TUpgradeObservable> aObservable,
                                 std::shared_ptr<const TUpgradeParams> aParams,
                                 std::shared_ptr<const TUpgradeStop> aStop, TOpenFile aOpen)
    : observable_(std::move(aObservable)),
      params_(std::move(aParams)),
      stop_(std::move(aStop)),
      open_(std::move(aOpen)) {}

void TUpgradeRunable::Run() {
  observable_->FireUpdateBegin(morbith::kBeginMessage);
  try {
    TLog::O(lolDebug, morbith::kDownloadingMessage);
    observable_->FireUpdateInfo(morbith::kDownloadingMessage);
    PauseUnlessStopped(morbith::kInfoPauseMs);
    if (!DownSetUpFile() || Stopped()) return;
    TLog::O(lolDebug, "打开安装文件: %s", setup_file_path_.c_str());
    if (open_) open_(setup_file_path_);
    observable_->FireUpdateBegin(morbith::kEndMessage);
  } catch (const std::exception& e) {
    TLog::O(lolDebug, "升级失败: %s", e.what());
  } catch (...) {
    TLog::O(lolDebug, "升级失败");
  }
}

bool TUpgradeRunable::DownSetUpFile() {
  auto scope = TLog::MEnterExit(lolDebug, lolDebug, "DownSetUpFile");
  const std::string name = morbith::SetupFileName(params_->SetUpUrl);
  if (name.empty()) {
    TLog::O(lolDebug, "%s: %s", morbith::kNoFileNameMessage, params_->SetUpUrl.c_str());
    observable_->FireOccurError(morbith::kNoFileNameMessage);
    return false;
  }
  std::string folder = params_->SavePath;
  if (folder.empty() || folder.back() != '/') folder += '/';
  morbith::SetupFile file(folder, name, params_->Sha256);
  setup_file_path_ = file.path();
  std::string error;
  if (!file.Open(&error)) {
    TLog::O(lolDebug, "%s", error.c_str());
    return false;
  }
  if (!Download(*this, &file).ToStream()) return false;
  if (!file.Verified()) {
    TLog::O(lolDebug, "%s: %s", morbith::kVerifyFailedMessage, setup_file_path_.c_str());
    observable_->FireOccurError(morbith::kVerifyFailedMessage);
    return false;
  }
  if (!file.Commit(&error)) {
    TLog::O(lolDebug, "%s", error.c_str());
    return false;
  }
  scope.SetExitTag(setup_file_path_);
  return true;
}

void TUpgradeRunable::PauseUnlessStopped(int ms) const {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!Stopped() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// TUpgradeRunable: the updater's one run, on its worker thread: download
// the job's setup file into its folder, hand it to the desktop to open.
//
// The transfer is libcurl (client/framework/http_exchange.h): http and
// https only, redirects followed but never from https to http,
// certificates checked, a 60 s connect time-out, and an end after 10 s
// without a byte. The file is streamed to disk (morbith/setup_file.h) and
// put in place only when complete and, with a digest in the job, matching
// it. A stop ends the transfer at its next progress call, about a second
// at most while nothing comes; nothing is then saved or opened.
//
// Progress goes out as UpdateStatus with the announced length (0 when
// none) and the bytes so far, at most once per percent or every 50 ms, so
// a fast transfer never floods the UI thread; the last one always goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/framework/arc.h"
#include "morbith/upgrade_observable.h"
#include "morbith/upgrade_params.h"

namespace morbith {

constexpr const char* kBeginMessage = "开始更新…";
constexpr const char* kDownloadingMessage = "正在下载安装文件…";
constexpr const char* kEndMessage = "结束更新…";
constexpr const char* kNetworkError = "网络出错:";
constexpr const char* kNoFileNameMessage = "下载地址没有文件名";
constexpr const char* kVerifyFailedMessage = "安装文件校验失败";

constexpr int kConnectTimeoutS = 60;
constexpr int kReadTimeoutS = 10;
// How long the download message stands before the download starts.
constexpr int kInfoPauseMs = 100;

}  // namespace morbith

// The window's request to stop; the worker reads it.
struct TUpgradeStop {
  std::atomic<bool> requested{false};
};

class TUpgradeRunable : public TArcObject {
 public:
  // Hands a saved setup file to the desktop (from the worker thread).
  using TOpenFile = std::function<void(const std::string& aPath)>;

  TUpgradeRunable(std::shared_ptr<const TUpgradeObservable> aObservable,
                  std::shared_ptr<const TUpgradeParams> aParams,
                  std::shared_ptr<const TUpgradeStop> aStop, TOpenFile aOpen);

  // The whole run; never throws.
  void Run();
  // The download alone; true when the file is in place.
  bool DownSetUpFile();
  // Set by DownSetUpFile once the name is known.
  const std::string& SetupFilePath() const { return setup_file_path_; }

 private:
  class Download;
  bool Stopped() const { return stop_->requested.load(); }
  void PauseUnlessStopped(int ms) const;

  std::shared_ptr<const TUpgradeObservable> observable_;
  std::shared_ptr<const TUpgradeParams> params_;
  std::shared_ptr<const TUpgradeStop> stop_;
  TOpenFile open_;
  std::string setup_file_path_;
};

using IUpgradeRunable = std::shared_ptr<TUpgradeRunable>;

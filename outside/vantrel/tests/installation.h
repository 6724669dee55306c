// A client's installation folder for the tests: the updater's settings
// file, Config.yaml, and a stand-in updater that records its arguments;
// and a callback that counts its calls.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "testing/file_bytes.h"
#include "testing/temp_dir.h"
#include "vantrel.h"

namespace vantrel_test {

class CountingCallback : public IVantrelCallback {
 public:
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override { return --refs; }
  void Terminate() override { ++terminates; }

  std::atomic<int> refs{0};
  std::atomic<int> terminates{0};
};

class Installation {
 public:
  // In a sub-folder of its own name, so paths may hold any text.
  explicit Installation(const std::string& folder_name = "quillon")
      : folder_(dir_.Sub(folder_name)) {
    std::filesystem::create_directories(folder_);
  }

  const std::string& folder() const { return folder_; }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  std::string cfg_path() const { return Path("Morbith.cfg"); }

  void WriteCfg(const std::string& check_url, const std::string& save_path = "/tmp/下载",
                const std::string& title = "Quillon 升级") {
    std::string ini = "[Upgrade]\r\n";
    if (!check_url.empty()) ini += "CheckUrl=" + check_url + "\r\n";
    ini += "SavePath=" + save_path + "\r\nTitle=" + title + "\r\n";
    ts_testing::WriteBytes(cfg_path(), ini);
  }
  void WriteVersion(const std::string& version) {
    ts_testing::WriteBytes(Path("Config.yaml"), "setup:\n  version: " + version + "\napp: {}\n");
  }
  // The stand-in updater: writes "<argument count>:<first argument>".
  void InstallStandIn() {
    ts_testing::WriteBytes(Path("Morbith"),
                           "#!/bin/sh\n"
                           "d=$(dirname \"$0\")\n"
                           "printf '%s' \"$#:$1\" > \"$d/argument.tmp\" && "
                           "mv \"$d/argument.tmp\" \"$d/argument.txt\"\n");
    ::chmod(Path("Morbith").c_str(), 0755);
  }
  // What the stand-in recorded, waiting for it up to `limit`; "" when it
  // did not run.
  std::string Argument(std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(Path("argument.txt"))) {
      if (std::chrono::steady_clock::now() > end) return std::string();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ts_testing::ReadBytes(Path("argument.txt"));
  }
  std::string Job() const { return ts_testing::ReadBytes(Path("Morbith.json")); }

 private:
  ts_testing::TempDir dir_;
  std::string folder_;
};

}  // namespace vantrel_test

// Morbith's download of a 200 MiB setup file (4 MiB with --tiny) from the
// fake platform on loopback, the window offscreen and its event loop
// running, against a bare libcurl write loop of the same file into a file
// of its own, both ending with the file on disk (fsync):
//   BM_Download          the updater's whole run from FormShow to the end
//                        of the program, less the fixed 100 ms for which
//                        the download message stands
//   BM_DownloadVerified  the same with a Sha256 in the job
// Both sides alternate within each iteration; ours_ms and anchor_ms are
// medians, ratio = ours / anchor (target: at most 1.1).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_main.h"
#include "bench_stats.h"
#include "client/framework/background_threads.h"
#include "morbith/frm_upgrade.h"
#include "testing/fake_platform.h"
#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Sha256Hex(const std::string& bytes) {
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(bytes.data(), bytes.size(), sum, &n, EVP_sha256(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(two, sizeof(two), "%02x", sum[i]);
    hex += two;
  }
  return hex;
}

// The setup file, the fake serving it, and the folders of both sides.
class Setup {
 public:
  static Setup& Get() {
    static Setup* setup = new Setup;
    return *setup;
  }

  const size_t size = static_cast<size_t>(bench::Size(4, 200)) << 20;
  ts_testing::TempDir dir;
  ts_testing::FakePlatform fake;
  std::string url, sha256;

 private:
  Setup() {
    std::string body(size, '\0');
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < size; i += 8) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      std::memcpy(&body[i], &x, std::min<size_t>(8, size - i));
    }
    sha256 = Sha256Hex(body);
    ts_testing::WriteBytes(dir.Sub("setup.bin"), body);
    fake.SetPathReply("/dl/setup.deb", ts_testing::ScriptedReply::File(dir.Sub("setup.bin")));
    url = fake.Url() + "/dl/setup.deb";
  }
};

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_morbith";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// The updater's run, in ms; -1 when the file did not come whole.
double Ours(bool verified) {
  Setup& s = Setup::Get();
  const std::string job = s.dir.Sub("Morbith.json"), save = s.dir.Sub("save");
  ts_testing::WriteBytes(job, "{\"Url\": \"" + s.url + "\", \"SavePath\": \"" + save + "\"" +
                                  (verified ? ", \"Sha256\": \"" + s.sha256 + "\"" : "") + "}");
  QEventLoop loop;
  TfrmUpgrade form({"bench"}, [&] { loop.quit(); });
  form.SetOpener([](const QString&) {});
  QTimer::singleShot(300000, &loop, &QEventLoop::quit);
  const auto start = Clock::now();
  if (!form.FormShow(job)) return -1;
  form.show();
  loop.exec();
  const double ms = bench::Ms(start, Clock::now()) - morbith::kInfoPauseMs;
  ts_client::WaitForBackgroundThreads(std::chrono::seconds(10));
  std::error_code ec;
  return std::filesystem::file_size(save + "/setup.deb", ec) == s.size ? ms : -1;
}

size_t WriteTo(char* data, size_t size, size_t count, void* fd) {
  const size_t n = size * count;
  return ::write(*static_cast<int*>(fd), data, n) == static_cast<ssize_t>(n) ? n : 0;
}

// libcurl into a file, then fsync, in ms; -1 on a failure.
double Anchor() {
  Setup& s = Setup::Get();
  const std::string path = s.dir.Sub("anchor.bin");
  const auto start = Clock::now();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, s.url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteTo);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &fd);
  const CURLcode done = curl_easy_perform(c);
  curl_easy_cleanup(c);
  const bool ok = done == CURLE_OK && ::fsync(fd) == 0;
  ::close(fd);
  const double ms = bench::Ms(start, Clock::now());
  std::error_code ec;
  return ok && std::filesystem::file_size(path, ec) == s.size ? ms : -1;
}

void Compare(benchmark::State& state, bool verified) {
  App();
  std::vector<double> ours, anchor;
  for (auto _ : state) {
    ours.push_back(Ours(verified));
    anchor.push_back(Anchor());
    if (ours.back() < 0 || anchor.back() < 0) {
      state.SkipWithError("a download failed");
      return;
    }
  }
  const double ours_ms = bench::Median(ours), anchor_ms = bench::Median(anchor);
  state.counters["ours_ms"] = ours_ms;
  state.counters["anchor_ms"] = anchor_ms;
  state.counters["ratio"] = anchor_ms > 0 ? ours_ms / anchor_ms : 0;
  state.counters["mib"] = static_cast<double>(Setup::Get().size >> 20);
  state.counters["ours_mib_s"] = static_cast<double>(Setup::Get().size >> 20) / (ours_ms / 1000);
}

void BM_Download(benchmark::State& state) { Compare(state, false); }
void BM_DownloadVerified(benchmark::State& state) { Compare(state, true); }

BENCHMARK(BM_Download)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadVerified)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

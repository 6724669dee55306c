// The updater's window and run against the fake platform on loopback,
// the desktop's opening of the file observed through a URL handler.
#include "morbith/frm_upgrade.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "client/framework/background_threads.h"
#include "client/framework/tests/ui_test_support.h"
#include "morbith/setup_address.h"
#include "testing/fake_platform.h"
#include "testing/file_bytes.h"
#include "testing/self_signed_server.h"
#include "testing/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using ts_testing::ScriptedReply;

class OpenRecorder : public QObject {
  Q_OBJECT

 public:
  std::vector<std::string> opened;

 public slots:
  void open(const QUrl& url) { opened.push_back(url.toLocalFile().toStdString()); }
};

std::string JobJson(const std::string& url, const std::string& save_path,
                    const std::string& sha256 = std::string()) {
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> w(out);
  w.StartObject();
  w.Key("Version");
  w.String("2.0.1");
  w.Key("Url");
  w.String(url.c_str());
  w.Key("SavePath");
  w.String(save_path.c_str());
  if (!sha256.empty()) {
    w.Key("Sha256");
    w.String(sha256.c_str());
  }
  w.EndObject();
  return out.GetString();
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What a run left on the window when it ended the program.
struct Outcome {
  bool ended = false;
  std::string title, progress;
  int bar_max = 0, bar_value = 0;
};

class UpgradeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app_ = ts_client_test::MakeTestApplication<QApplication>("morbith_upgrade_test");
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  void SetUp() override {
    QDesktopServices::setUrlHandler("file", &recorder_, "open");
    save_ = dir_.Sub("下载");
  }
  void TearDown() override {
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_TRUE(ts_client::WaitForBackgroundThreads(5000ms));
  }

  // Runs the job to its end, at most 10 s; `during` runs once the worker
  // is started.
  Outcome Run(const std::string& job, const std::function<void(TfrmUpgrade&)>& during = nullptr) {
    const std::string path = dir_.Sub("Morbith.json");
    EXPECT_TRUE(ts_testing::WriteBytes(path, job));
    Outcome outcome;
    TfrmUpgrade form({"升级标题"}, [&] { outcome.ended = true; });
    EXPECT_TRUE(form.FormShow(path));
    form.show();
    if (during) during(form);
    ts_client_test::PumpUntil([&] { return outcome.ended; }, 10s);
    outcome.title = form.TextTitle->text().toStdString();
    outcome.progress = form.textProgress->text().toStdString();
    outcome.bar_max = form.ProgressBar1->maximum();
    outcome.bar_value = form.ProgressBar1->value();
    EXPECT_TRUE(ts_client::WaitForBackgroundThreads(5000ms));
    return outcome;
  }

  static QApplication* app_;
  ts_testing::TempDir dir_;
  std::string save_;
  OpenRecorder recorder_;
  ts_testing::FakePlatform fake_;
};

QApplication* UpgradeTest::app_ = nullptr;

TEST_F(UpgradeTest, DownloadsSavesAndOpensByTheAddressTail) {
  std::string body(300000, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  const std::string abc_sha = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
  fake_.SetPathReply("/dl/setup.deb", ScriptedReply::Text(body));
  fake_.SetPathReply("/dl/setup.exe", ScriptedReply::Text(body));
  fake_.SetPathReply("/dl/chunked.bin", ScriptedReply::Text(body).WithChunks());
  fake_.SetPathReply("/dl/abc.deb", ScriptedReply::Text("abc"));
  fake_.SetPathReply("/dl/ftp.deb", ScriptedReply::Redirect("ftp://127.0.0.1/x.deb"));
  fake_.SetPathReply("/dl/moved.deb", ScriptedReply::Redirect(fake_.Url() + "/dl/setup.deb"));

  enum Before { kNothing, kOldFile, kFolder };
  struct Case {
    const char* name;
    std::string tail;  // after the fake's address
    bool slash;        // SavePath ends in '/'
    Before before;
    std::string sha256;
    std::string saved_as;  // empty: nothing saved
    std::string saved_body;
    std::string title, progress;
  };
  const std::string ok = "结束更新…", no_name = "下载地址没有文件名";
  const Case cases[] = {
      {"a plain name", "/dl/setup.deb", false, kNothing, "", "setup.deb", body, ok, "100 %"},
      {"SavePath with its slash", "/dl/setup.deb", true, kNothing, "", "setup.deb", body, ok,
       "100 %"},
      {"the query stays in the name", "/dl/setup.exe?v=2", false, kNothing, "", "setup.exe?v=2",
       body, ok, "100 %"},
      {"an old file is replaced", "/dl/setup.deb", false, kOldFile, "", "setup.deb", body, ok,
       "100 %"},
      {"through a redirect", "/dl/moved.deb", false, kNothing, "", "moved.deb", body, ok,
       "100 %"},
      {"no length: bytes and %", "/dl/chunked.bin", false, kNothing, "", "chunked.bin", body, ok,
       "300000 %"},
      {"digest matches", "/dl/abc.deb", false, kNothing, abc_sha, "abc.deb", "abc", ok, "100 %"},
      {"digest differs", "/dl/abc.deb", false, kNothing, std::string(64, '0'), "", "",
       "安装文件校验失败", "100 %"},
      {"404 after the old file went", "/dl/missing.deb", false, kOldFile, "", "", "",
       "网络出错:HTTP/1.1 404 Not Found", ""},
      {"a redirect to ftp", "/dl/ftp.deb", false, kNothing, "", "", "",
       "网络出错:a redirect to ftp: was refused", ""},
      {"a folder of the name stays", "/dl/setup.deb", false, kFolder, "", "", "", "正在下载安装文件…",
       "100 %"},
      {"no name: a folder address", "/dl/", false, kNothing, "", "", "", no_name, "0 %"},
      {"no name: ..", "/dl/..", false, kNothing, "", "", "", no_name, "0 %"},
      {"no name: .", "/dl/.", false, kNothing, "", "", "", no_name, "0 %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(save_);
    recorder_.opened.clear();
    fake_.ClearRequests();
    const std::string name = morbith::SetupFileName(c.tail);
    const std::string target = save_ + "/" + (name.empty() ? "x" : name);
    if (c.before != kNothing) std::filesystem::create_directories(save_);
    if (c.before == kOldFile) {
      ASSERT_TRUE(ts_testing::WriteBytes(target, "old setup"));
    }
    if (c.before == kFolder) std::filesystem::create_directories(target + "/inside");

    const Outcome outcome = Run(JobJson(fake_.Url() + c.tail, save_ + (c.slash ? "/" : ""), c.sha256));
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.title, c.title);
    if (!c.progress.empty()) {
      EXPECT_EQ(outcome.progress, c.progress);
    }
    if (!c.saved_as.empty()) {
      EXPECT_EQ(ts_testing::ReadBytes(save_ + "/" + c.saved_as), c.saved_body);
      EXPECT_EQ(recorder_.opened, std::vector<std::string>{save_ + "/" + c.saved_as});
      EXPECT_EQ(FilesIn(save_), std::vector<std::string>{c.saved_as}) << "a temporary file left";
    } else {
      EXPECT_TRUE(recorder_.opened.empty());
      const std::vector<std::string> left = FilesIn(save_);
      if (c.before == kFolder) {
        EXPECT_TRUE(IsFolder(target + "/inside"));
        EXPECT_EQ(left, std::vector<std::string>{name});
      } else {
        EXPECT_TRUE(left.empty()) << left.front();
      }
    }
    if (name.empty()) {
      EXPECT_EQ(fake_.RequestCount(), 0u);
    }
  }
}

TEST_F(UpgradeTest, TheRequestAsksForAFreshCopy) {
  fake_.SetPathReply("/dl/setup.deb", ScriptedReply::Text("setup"));
  Run(JobJson(fake_.Url() + "/dl/setup.deb", save_));
  const auto requests = fake_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].headers.at("cache-control"), "no-cache");
}

TEST_F(UpgradeTest, StopDuringAStalledReplySavesAndOpensNothing) {
  fake_.SetPathReply("/dl/setup.deb",
                     ScriptedReply::Text(std::string(400000, 's')).WithStall(30000));
  std::chrono::steady_clock::time_point stopped;
  bool hidden_at_once = false;
  const Outcome outcome = Run(JobJson(fake_.Url() + "/dl/setup.deb", save_), [&](TfrmUpgrade& form) {
    // The first half has come when the percentage moves.
    ASSERT_TRUE(ts_client_test::PumpUntil([&] { return form.textProgress->text() == "50 %"; }));
    form.BtnCancel->click();
    stopped = std::chrono::steady_clock::now();
    hidden_at_once = !form.isVisible();
  });
  EXPECT_TRUE(outcome.ended);
  EXPECT_TRUE(hidden_at_once);
  // The worker sees the stop at its next progress call, about a second
  // at most while nothing comes.
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 3s);
  EXPECT_TRUE(recorder_.opened.empty());
  EXPECT_TRUE(FilesIn(save_).empty());
}

TEST_F(UpgradeTest, ASelfSignedServerIsRefused) {
  ts_testing::SelfSignedServer server(dir_, "/setup.deb");
  ASSERT_TRUE(server.ok()) << server.Received();
  const Outcome outcome = Run(JobJson(server.Url(), save_));
  EXPECT_EQ(outcome.title.rfind("网络出错:", 0), 0u) << outcome.title;
  EXPECT_NE(outcome.title.find("certificate"), std::string::npos) << outcome.title;
  EXPECT_TRUE(recorder_.opened.empty());
  EXPECT_TRUE(FilesIn(save_).empty());
}

TEST_F(UpgradeTest, TheWindowAsItStarts) {
  struct Case {
    QStringList args;
    QString title;
  };
  const Case cases[] = {{{"Quillon 升级"}, "Quillon 升级"}, {{}, ""}};
  for (const Case& c : cases) {
    TfrmUpgrade form(c.args, nullptr);
    EXPECT_EQ(form.TitleText->text(), c.title);
    EXPECT_EQ(form.size(), QSize(TfrmUpgrade::kWidth, TfrmUpgrade::kHeight));
    EXPECT_EQ(form.windowTitle(), QString("升级程序"));
    EXPECT_EQ(form.TextTitle->text(), QString("正在获取更新信息"));
    EXPECT_EQ(form.BtnCancel->text(), QString("停止"));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  }
  // Without a job nothing starts.
  TfrmUpgrade form({}, nullptr);
  EXPECT_FALSE(form.FormShow(dir_.Sub("none.json")));
  EXPECT_EQ(ts_client::RunningBackgroundThreads(), 0u);
}

}  // namespace

#include "upgrade_test.moc"

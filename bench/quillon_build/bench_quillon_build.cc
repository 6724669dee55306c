// The to-translate build of the documents benchmark's book (about 25 000
// sentences, some 500 pages; 500 sentences with --tiny) through Quillon:
// a click on the project page's "生成", the build's job on its worker with
// every progress call posted through the job's UI queue and handled by the
// progress window (offscreen), up to the completion that stores the
// results, writes 报告.xls and opens the report page. The completion runs
// after every post, so reaching the report page means all were handled.
//
// The anchor, in the same run and on the same project: Wyvrel's Build
// called directly with the file list and options the client hands it, and
// a progress object that does nothing, on a new thread (as each build of
// the client runs on the new worker of a queue of its own).
//
// ours_ms and anchor_ms are medians of alternating rounds; ratio = ours /
// anchor (target: at most 1.1); posts = the events the UI thread handled
// during one build of ours (the progress posts among them);
// anchor_main_ms = the same anchor on the main thread, whose warm memory
// arena makes the build itself faster than on any fresh thread.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "backend.h"
#include "bench_main.h"
#include "bench_stats.h"
#include "book.h"
#include "client/framework/background_threads.h"
#include "client/framework/cvariant.h"
#include "client/quillon/biz/app_config.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/biz/wtd_build.h"
#include "client/quillon/bridge/wyvrel_lib.h"
#include "client/quillon/ui/frm_main.h"
#include "client/quillon/ui/project_page.h"
#include "client/quillon/ui/quillon_application.h"
#include "client/quillon/ui/wyvrel_access.h"
#include "library.h"
#include "null_progress.h"
#include "platform/paths.h"
#include "testing/fake_platform.h"
#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Counts the events posted to the UI thread that it handles (the UI
// queue's procedures are events of a type of their own).
class EventCount : public QObject {
 public:
  std::atomic<long> count{0};

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() >= QEvent::User) ++count;
    return false;
  }
};

constexpr char kUsagePath[] = "/api/statistics/common/";

struct Fixture {
  ts_testing::TempDir dir;
  ts_testing::FakePlatform fake;
  bench::Book book;
  // Nobody signs in: the build matches nothing and never asks the agent.
  wyvrel::WyvrelLibrary library{wyvrel::MakeAgentBackend(dir.path())};
  quillon::TWyvrelLib lib{&library};
  std::unique_ptr<quillon::TFrmMain> frm;

  Fixture() : book(bench::MakeBook(bench::Size(500, 25000))) {
    std::filesystem::create_directories(dir.Sub("program"));
    ts_platform::SetExecutablePathForTesting(dir.Sub("program/Quillon"));
    ts_testing::WriteBytes(dir.Sub("program/Config.yaml"), "app: {noTriggerSync: true}\n");
    // The usage event the build sends goes to the fake platform on loopback,
    // which takes it at once, as the service would.
    fake.SetPathReply(kUsagePath, ts_testing::ScriptedReply::Json(R"({"result":true})"));
    ts_testing::WriteBytes(dir.Sub("endpoints"),
                           "usage=" + fake.Url() + "/api/statistics/common\n");
    ::setenv("TS_CLIENT_ENDPOINTS", dir.Sub("endpoints").c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir.Sub("data").c_str(), 1);
    quillon::SetWyvrelLib(&lib);
    quillon::ProjectManager().Init("Quillon");
    quillon::AppConfig().Load();
    CVariant project = CVariant::NewMap();
    project.map()->Set("id", "{B0}");
    project.map()->Set("name", "Book");
    project.map()->Set("state", "noStart");
    project.map()->Set("orginLang", 1033);
    project.map()->Set("transLang", 2052);
    CVariant ods = CVariant::NewList();
    ods.list()->push_back("book.docx");
    project.map()->Set("ods", ods);
    CVariant list = CVariant::NewList();
    list.list()->push_back(project);
    quillon::ProjectManager().SaveList(list);
    const std::string folder = quillon::ProjectManager().GetProjectDir(project, "ods");
    std::filesystem::create_directories(folder);
    ts_testing::WriteBytes(folder + "/book.docx", book.docx);
    frm = std::make_unique<quillon::TFrmMain>(quillon::TFrmMainForms{});
  }

  ~Fixture() {
    frm.reset();
    ts_client::WaitForBackgroundThreads(10s);
    quillon::SetWyvrelLib(nullptr);
    ::unsetenv("XDG_DATA_HOME");
    ts_platform::SetExecutablePathForTesting("");
  }

  // Ours: the click, and the events until the report page shows.
  bool ThroughQuillon() {
    quillon::TProjectPage& page = *frm->ProjectPage();
    frm->TabControl1->setCurrentWidget(frm->TabItem1);
    // The event loop waits as the program's does, until the completion
    // opens the report page (600 s at most).
    QEventLoop loop;
    QObject::connect(frm->TabControl1, &QStackedWidget::currentChanged, &loop, [this, &loop] {
      if (frm->TabControl1->currentWidget() == frm->TabItem2) loop.quit();
    });
    QTimer::singleShot(600s, &loop, &QEventLoop::quit);
    page.btnBuildSourceFile->click();
    if (frm->TabControl1->currentWidget() != frm->TabItem2) loop.exec();
    return frm->TabControl1->currentWidget() == frm->TabItem2 &&
           quillon::VarAsText(quillon::VarItem(frm->CurrProjectToken()->Project, "state")) ==
               "inTrans";
  }

  // The anchor: the same builder, files and options, nothing around them;
  // on a new thread, as each build of the client runs on the new worker of
  // a queue of its own, or on this one.
  bool Direct(bool on_new_thread) {
    std::string busy;
    const auto build = quillon::TWtdBuild::Start(frm->CurrProjectToken()->Project, busy);
    if (!build) return false;
    bench::NullProgress progress;
    const auto run = [&] {
      quillon::TWyvrelLib::Build(lib.GetWtdBuilder(), build->OdJsonFiles(), build->JsonOption(),
                                 &progress);
    };
    if (on_new_thread) {
      std::thread(run).join();
    } else {
      run();
    }
    return !progress.failed;
  }
};

void BM_WtdBuildThroughQuillon(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "bench_quillon_build";
  static char* argv[] = {name, nullptr};
  static quillon::TQuillonApplication app(argc, argv);
  static Fixture fixture;
  EventCount events;
  app.installEventFilter(&events);
  std::vector<double> ours_ms, anchor_ms, anchor_main_ms;
  long posts = 0;
  for (auto _ : state) {
    events.count = 0;
    const auto t0 = Clock::now();
    const bool ours = fixture.ThroughQuillon();
    const auto t1 = Clock::now();
    posts = events.count;
    const bool anchor = fixture.Direct(true);
    const auto t2 = Clock::now();
    const bool anchor_here = fixture.Direct(false);
    const auto t3 = Clock::now();
    if (!ours || !anchor || !anchor_here) {
      state.SkipWithError("a build failed");
      break;
    }
    ours_ms.push_back(bench::Ms(t0, t1));
    anchor_ms.push_back(bench::Ms(t1, t2));
    anchor_main_ms.push_back(bench::Ms(t2, t3));
  }
  app.removeEventFilter(&events);
  const double o = bench::Median(ours_ms), a = bench::Median(anchor_ms);
  state.counters["sentences"] = static_cast<double>(fixture.book.sentences);
  state.counters["posts"] = static_cast<double>(posts);
  state.counters["ours_ms"] = o;
  state.counters["anchor_ms"] = a;
  state.counters["ratio"] = a > 0 ? o / a : 0;
  state.counters["anchor_main_ms"] = bench::Median(anchor_main_ms);
}

BENCHMARK(BM_WtdBuildThroughQuillon)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

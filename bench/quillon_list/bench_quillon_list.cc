// The main window made on a projects.yaml of 1000 projects (--tiny: 50),
// from its constructor until both project lists are filled: the list read
// and parsed, the window built, the rows made and the current project
// chosen. The anchor, in the same run: a plain QListWidget made and filled
// with the same 1000 names.
//
// `ours_ms` and `anchor_ms` are per window, `ratio` = ours / anchor
// (target: at most 3); `rows` the rows of both lists. Most of ours is the
// YAML file itself: `read_ms` is the project manager's GetList of the same
// file, timed apart in the same run, and `lists_ratio` what the window
// adds beyond that read, (ours - read) / anchor.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QListWidget>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench_main.h"
#include "bench_stats.h"
#include "client/framework/cvariant.h"
#include "client/quillon/biz/app_config.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/ui/frm_main.h"
#include "client/quillon/ui/quillon_application.h"
#include "platform/paths.h"
#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Projects as the client keeps them, a third of them completed.
CVariant MakeProjects(long count, QStringList* names) {
  static const char* const kWords[] = {"合同", "Manual", "说明书", "年报", "Terms", "专利"};
  CVariant list = CVariant::NewList();
  for (long i = 0; i < count; ++i) {
    const std::string name = "XM2024" + std::to_string(1000 + i) + kWords[i % 6];
    CVariant p = CVariant::NewMap();
    p.map()->Set("id", "{6F9619FF-8B86-D011-B42D-" + std::to_string(100000000000 + i) + "}");
    p.map()->Set("name", name);
    p.map()->Set("state", i % 3 == 2 ? "complate" : i % 3 ? "inTrans" : "noStart");
    p.map()->Set("baseDir", "");
    p.map()->Set("orginLang", 2052);
    p.map()->Set("transLang", 1033);
    p.map()->Set("termLibs", "101,102");
    p.map()->Set("termLibsTitle", "术语库一, 术语库二");
    p.map()->Set("termLibsSelected", true);
    p.map()->Set("corpusLibsSelected", false);
    CVariant ods = CVariant::NewList();
    ods.list()->push_back("原稿一.docx");
    ods.list()->push_back("原稿二.txt");
    p.map()->Set("ods", ods);
    list.list()->push_back(p);
    *names << QString::fromStdString(name);
  }
  return list;
}

void BM_MainWindowLists(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "bench_quillon_list";
  static char* argv[] = {name, nullptr};
  static quillon::TQuillonApplication app(argc, argv);

  ts_testing::TempDir dir;
  std::filesystem::create_directories(dir.Sub("program"));
  ts_platform::SetExecutablePathForTesting(dir.Sub("program/Quillon"));
  ts_testing::WriteBytes(dir.Sub("program/Config.yaml"), "app: {noTriggerSync: true}\n");
  ::setenv("XDG_DATA_HOME", dir.Sub("data").c_str(), 1);
  quillon::ProjectManager().Init("Quillon");
  quillon::AppConfig().Load();
  QStringList names;
  quillon::ProjectManager().SaveList(MakeProjects(bench::Size(50, 1000), &names));

  double ours_ms = 0, anchor_ms = 0, read_ms = 0;
  int rows = 0;
  for (auto _ : state) {
    const auto r0 = Clock::now();
    benchmark::DoNotOptimize(quillon::ProjectManager().GetList());
    read_ms += bench::Ms(r0, Clock::now());
    const auto t0 = Clock::now();
    auto frm = std::make_unique<quillon::TFrmMain>(quillon::TFrmMainForms{});
    rows = frm->Model1()->rowCount() + frm->Model2()->rowCount();
    const auto t1 = Clock::now();
    auto anchor = std::make_unique<QListWidget>();
    for (const QString& n : names) anchor->addItem(n);
    benchmark::DoNotOptimize(anchor->count());
    const auto t2 = Clock::now();
    if (rows != names.size()) {
      state.SkipWithError("the lists are not full");
      return;
    }
    ours_ms += bench::Ms(t0, t1);
    anchor_ms += bench::Ms(t1, t2);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["rows"] = rows;
  state.counters["ours_ms"] = ours_ms / n;
  state.counters["anchor_ms"] = anchor_ms / n;
  state.counters["ratio"] = anchor_ms > 0 ? ours_ms / anchor_ms : 0;
  state.counters["read_ms"] = read_ms / n;
  state.counters["lists_ratio"] = anchor_ms > 0 ? (ours_ms - read_ms) / anchor_ms : 0;
  ::unsetenv("XDG_DATA_HOME");
  ts_platform::SetExecutablePathForTesting("");
}

BENCHMARK(BM_MainWindowLists)->Unit(benchmark::kMillisecond);

}  // namespace

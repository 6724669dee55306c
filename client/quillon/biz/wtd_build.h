// TWtdBuild: one to-translate build of a project, the logic of the main
// window's Ctrl_CurrProjectBuildWtd without its windows.
//
// Start, on the UI thread, checks the project and its folders and makes
// the build's closure: the source drafts, the languages and the options,
// with a copy of the project for the worker. Executing, on the worker of
// the job's progress queue, brings the chosen cloud libraries up to date
// (client/quillon/biz/library_stage.h), runs the library's to-translate
// builder and sends the usage event; everything it shows goes through the
// poster. Completion, on the UI thread, stores the results in the project
// the build was started on, saves the project list, writes "报告.xls" into
// the to-translate drafts' folder, then runs the caller's procedure and
// shows the error text, if any. A build that failed, in its analysis or
// with a status of the library, changes nothing in the project; its text
// is "有错误发生！" and the status text on the next line for the latter.
// A report that cannot be written leaves the stored results as they are
// and is told: its error text is kReportSaveFailedText and the reason.
//
// The window runs it so:
//
//   std::string busy;
//   std::shared_ptr<TWtdBuild> build = TWtdBuild::Start(project, busy);
//   if (!build) { if (!busy.empty()) TUiUtils::ShowMessage(busy); return; }
//   hud->HideSubTitle();
//   TProgressUtils::ProgressHud(hud, kPreparingCorpusText, false, nullptr, nullptr,
//       [build, view](const IProgressHudPtr&, const IUiQueue& ui) {
//         build->Executing(TBuildPoster([ui](TProc p) { ui->Queue(std::move(p)); }, view));
//       },
//       [=](const IProgressHudPtr&, bool) {
//         build->Completion(FModel_ProjectList, aSucceed, ShowMessageOfError);
//       });
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/framework/arc.h"
#include "client/framework/cvariant.h"
#include "client/quillon/biz/build_env.h"
#include "client/quillon/biz/build_steps.h"
#include "client/quillon/biz/build_view.h"
#include "client/quillon/biz/xls/report_code.h"

namespace quillon {

inline constexpr char kReportFileName[] = "报告.xls";
// Before the reason a report workbook could not be written.
inline constexpr char kReportSaveFailedText[] = "报告保存失败：";

class TWtdBuild {
 public:
  // Null when there is nothing to build: the project is "complate", its
  // folders cannot be named, or files of its source or to-translate drafts'
  // folders are held open by another program; for the last, `aBusyMessage`
  // is kFilesInUseText and their list, else empty.
  static std::shared_ptr<TWtdBuild> Start(const CVariant& aProject, std::string& aBusyMessage,
                                          TBuildEnv aEnv = TBuildEnv());

  void Executing(const TBuildPoster& aPoster);

  // Stores the results in the project and saves `aProjectList` (which
  // holds it) when the build succeeded; then runs `aSucceed` and, with an
  // error text, `aShowError`. Both also run when storing throws, and the
  // exception then goes on to the caller.
  void Completion(const CVariant& aProjectList, const std::function<void()>& aSucceed,
                  const TShowErrorProc& aShowError);

  // What the build hands the library, and what it found.
  const std::string& OdJsonFiles() const { return mOdJsonFiles; }
  const std::string& JsonOption() const { return mJsonOption; }
  const std::string& BuildErrorMessage() const { return mBuildErrorMessage; }
  bool HasAnalysis() const { return mAnalyzeData != nullptr; }
  // How the report file went, once Completion wrote it.
  const quillon_xls::WriteResult& ReportResult() const { return report_; }

 private:
  TWtdBuild(const CVariant& project, TBuildEnv env);

  void Build(const TBuildPoster& poster);
  void Complate(const std::string& analysis);
  void SendUsage();
  void StoreResults(const CVariant& project_list);

  TBuildEnv env_;
  CVariant project_;   // the caller's map, changed by Completion only
  CVariant snapshot_;  // a copy for the worker
  std::string mProjName;
  std::string mOdDir;
  std::vector<std::string> mOdFiles;
  std::string mOdJsonFiles;
  int32_t mOdLang = 0;
  int32_t mWtdLang = 0;
  std::string mJsonOption;
  IArcWarpper<TJSONObject> mAnalyzeData;
  std::string mBuildErrorMessage;
  quillon_xls::WriteResult report_;
};

}  // namespace quillon

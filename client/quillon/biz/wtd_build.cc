/*
 * Runs one build as three calls in a fixed order, Start, Executing and Completion, which pass data
 * on through members instead of return values. The constructor turns the project into the
 * library's JSON inputs. Executing calls the library, whose analysis comes back through a callback
 * and ends in mAnalyzeData or, as text, in mBuildErrorMessage. Completion reads both, so it must
 * wait until Executing has returned. The worker reads snapshot_ alone, while project_ is changed
 * in StoreResults.
 */
#include "client/quillon/biz/wtd_build.h"

#include "client/quillon/biz/build_analysis.h"
#include "client/quillon/biz/build_options.h"
#include "client/quillon/biz/file_names.h"
#include "client/quillon/biz/library_stage.h"
#include "client/quillon/biz/log_manager.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/bridge/core_manager.h"

namespace quillon {

namespace {

const char kBuildingText[] = "正在生成待译稿...";
const char kSentenceFormat[] = "正在为第 %d 句查找语料；";

}  // namespace

std::shared_ptr<TWtdBuild> TWtdBuild::Start(const CVariant& aProject, std::string& aBusyMessage,
                                            TBuildEnv aEnv) {
  aBusyMessage.clear();
  // The state must match to the letter. Other states pass, so a project left "inTrans" by an
  // earlier build can be built again.
  if (!aProject.IsMap() || VarAsText(VarItem(aProject, "state")) == "complate") return nullptr;
  const TProjectManager& projects = aEnv.Projects();
  const std::string od_dir = projects.GetProjectDir(aProject, "ods");
  const std::string wtd_dir = projects.GetProjectDir(aProject, "wtds");
  if (od_dir.empty() || wtd_dir.empty()) return nullptr;
  if (FilesInUse({od_dir, wtd_dir}, aBusyMessage)) return nullptr;
  // The constructor is private, so std::make_shared could not reach it.
  return std::shared_ptr<TWtdBuild>(new TWtdBuild(aProject, std::move(aEnv)));
}

TWtdBuild::TWtdBuild(const CVariant& project, TBuildEnv env)
    : env_(std::move(env)), project_(project), snapshot_(project.Clone()) {
  const TProjectManager& projects = env_.Projects();
  mProjName = VarAsText(VarItem(snapshot_, "name"));
  mOdDir = projects.GetProjectDir(snapshot_, "ods");
  mOdFiles = projects.GetProjectFiles(snapshot_, "ods");
  mOdJsonFiles = DraftPathsJson(mOdDir, mOdFiles);
  mOdLang = BuildSourceLang(snapshot_);
  mWtdLang = VarAsInt32(VarItem(snapshot_, "transLang"));
  mJsonOption = WtdBuildOptions(snapshot_, projects);
}

void TWtdBuild::Executing(const TBuildPoster& aPoster) {
  mAnalyzeData.reset();
  mBuildErrorMessage.clear();
  try {
    Build(aPoster);
  } catch (const std::exception& e) {
    // The callback may have delivered an analysis before the library threw. Dropping it keeps
    // SendUsage and StoreResults from treating a failed build as a good one.
    mAnalyzeData.reset();
    mBuildErrorMessage = BuildFailureText(e);
  }
  // The word counter that Build installed is removed after success and failure alike. The separate
  // try means that a failure here is only logged and neither spoils a good build nor skips the
  // usage event.
  try {
    env_.Lib().SetCalcTextWordNumber(nullptr);
  } catch (const std::exception& e) {
    TLogOpertion::DLog(std::string("SetCalcTextWordNumber: ") + e.what());
  }
  SendUsage();
}

void TWtdBuild::Build(const TBuildPoster& poster) {
  env_.Lib().SetCalcTextWordNumber(std::make_shared<TCalcTextWordNumberImpl>());
  RunLibraryStage(env_.Projects(), snapshot_, env_.clock, poster);
  poster.SetText(kBuildingText);
  poster.UpdateProcess(0, 100);
  const TSentenceProgress sentences(poster, kSentenceFormat);
  IWtdBuilder* builder = env_.Lib().GetWtdBuilder();
  // The builder gets a raw pointer to this object, so the local must own it until the Build call
  // returns.
  const auto progress = TBuilderProgress::Create(
      [sentences](int32_t p1, int32_t, int32_t p3, int32_t p4) { sentences.Post(p1, p3, p4); },
      [this](const std::string& analysis, const std::string&) { Complate(analysis); });
  TWyvrelLib::Build(builder, mOdJsonFiles, mJsonOption, progress.get());
}

void TWtdBuild::Complate(const std::string& analysis) {
  TakeAnalysis(TBuildKind::kWtd, analysis, mAnalyzeData, mBuildErrorMessage);
}

void TWtdBuild::SendUsage() {
  if (!mAnalyzeData || !mBuildErrorMessage.empty() ||
      !ArrayMember(*mAnalyzeData, "OrginDraftAnalyzeDataList"))
    return;
  const TWtdUsageFigures f = WtdUsageFigures(*mAnalyzeData);
  env_.Usage().LogBuildWtd(false, mProjName, static_cast<int64_t>(mOdFiles.size()), f.all_words,
                           f.repeated_words, f.sentences, f.term_matches, f.corpus_matches,
                           VarAsBool(VarItem(snapshot_, "termLibsSelected")),
                           VarAsBool(VarItem(snapshot_, "corpusLibsSelected")));
}

void TWtdBuild::Completion(const CVariant& aProjectList, const std::function<void()>& aSucceed,
                           const TShowErrorProc& aShowError) {
  FinishBuild([&] { StoreResults(aProjectList); }, aSucceed, aShowError, mBuildErrorMessage);
}

void TWtdBuild::StoreResults(const CVariant& project_list) {
  std::vector<std::string> drafts;
  // Without an analysis or draft names nothing is stored, and report_ keeps its default kOk.
  if (!mAnalyzeData || !WtdDraftNames(*mAnalyzeData, drafts)) return;
  TProjectManager& projects = env_.Projects();
  projects.SetProjectFiles(project_, "wtds", drafts);
  VarSetItem(project_, "oda", OdaRows(*mAnalyzeData));
  VarSetItem(project_, "state", "inTrans");
  // The list holds project_, so it is saved after the three changes above, and before the report,
  // whose failure then cannot lose them.
  projects.SaveList(project_list);
  const std::string folder = projects.GetProjectDir(project_, "wtds");
  // A throw from either call becomes a WriteResult, so the check below handles it like a failure
  // that was returned.
  try {
    MakeFolders(folder);
    report_ = projects.SaveProjectReport(project_, folder + "/" + kReportFileName);
  } catch (const std::exception& e) {
    report_ = quillon_xls::Failure(quillon_xls::WriteCode::kCannotWrite, e.what());
  }
  // Without this the user would find no workbook and no word of why.
  if (!report_.ok()) mBuildErrorMessage = kReportSaveFailedText + report_.reason;
}

}  // namespace quillon

#include "client/quillon/biz/fd_build.h"

#include "client/quillon/biz/build_analysis.h"
#include "client/quillon/biz/build_options.h"
#include "client/quillon/biz/corpus_files.h"
#include "client/quillon/biz/log_manager.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/bridge/core_manager.h"

namespace quillon {

namespace {

const char kSentenceFormat[] = "累计找到了 %d 个句子；";

// The place of `project` in `list`: the same map, else the first of its id.
size_t PlaceOf(const CVariant::List& list, const CVariant& project) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].SameObject(project)) return i;
  const std::string id = VarAsText(VarItem(project, "id"));
  for (size_t i = 0; !id.empty() && i < list.size(); ++i)
    if (list[i].IsMap() && VarAsText(VarItem(list[i], "id")) == id) return i;
  return list.size();
}

}  // namespace

std::shared_ptr<TFdBuild> TFdBuild::Start(const CVariant& aProject, const std::string& aTargetModel,
                                          std::string& aBusyMessage, TBuildEnv aEnv) {
  aBusyMessage.clear();
  if (!aProject.IsMap()) return nullptr;
  const TProjectManager& projects = aEnv.Projects();
  const std::vector<std::string> folders = {projects.GetProjectDir(aProject, "ods"),
                                            projects.GetProjectDir(aProject, "tds"),
                                            projects.GetProjectDir(aProject, "fds")};
  for (const std::string& folder : folders)
    if (folder.empty()) return nullptr;
  if (FilesInUse(folders, aBusyMessage)) return nullptr;
  std::shared_ptr<TFdBuild> build(new TFdBuild(aProject, std::move(aEnv)));
  build->SendUsage(aTargetModel);
  return build;
}

TFdBuild::TFdBuild(const CVariant& project, TBuildEnv env)
    : env_(std::move(env)), project_(project), snapshot_(project.Clone()) {
  const TProjectManager& projects = env_.Projects();
  mOdDir = projects.GetProjectDir(snapshot_, "ods");
  mOdJsonFiles = DraftPathsJson(mOdDir, projects.GetProjectFiles(snapshot_, "ods"));
  mOdLang = BuildSourceLang(snapshot_);
  mTdJsonFiles = TranslationPathsJson(snapshot_, projects);
  mJsonOption = FdBuildOptions(snapshot_, projects);
  mStartTime = env_.clock.now_ms();
}

void TFdBuild::SendUsage(const std::string& target_model) {
  const TProjectManager& projects = env_.Projects();
  projects.VisitProjectReport(snapshot_, [&](int kind, const std::string&, const std::string& total,
                                             const std::string& repeated, const std::string&,
                                             const std::string&, const std::string&) {
    if (kind != 2) return;
    const TFdUsageFigures f = FdUsageFigures(total, repeated);
    env_.Usage().LogBuildFd(true, VarAsText(VarItem(snapshot_, "name")),
                            static_cast<int64_t>(projects.GetProjectFiles(snapshot_, "ods").size()),
                            f.all_words, f.repeated_words, f.unrepeated_words, target_model,
                            VarAsText(VarItem(snapshot_, "tdSpaceTransMode")));
    rep_count_text_ = " " + repeated + " ";
  });
}

void TFdBuild::Executing(const TBuildPoster& aPoster) {
  mAnalyzeData.reset();
  mBuildErrorMessage.clear();
  try {
    Build(aPoster);
    WriteCorpus();
  } catch (const std::exception& e) {
    mAnalyzeData.reset();
    mBuildErrorMessage = BuildFailureText(e);
  }
  KeepOverlay();
}

void TFdBuild::Build(const TBuildPoster& poster) {
  const TSentenceProgress sentences(poster, kSentenceFormat);
  IFdBuilder* builder = env_.Lib().GetFdBuilder();
  const auto progress = TBuilderProgress::Create(
      [sentences](int32_t p1, int32_t, int32_t p3, int32_t p4) { sentences.Post(p1, p3, p4); },
      [this](const std::string& analysis, const std::string&) {
        TakeAnalysis(TBuildKind::kFd, analysis, mAnalyzeData, mBuildErrorMessage);
      });
  TWyvrelLib::Build(builder, mOdJsonFiles, mTdJsonFiles, mJsonOption, progress.get());
}

void TFdBuild::WriteCorpus() {
  if (!mAnalyzeData || !mBuildErrorMessage.empty()) return;
  const rapidjson::Value* total = ObjectMember(*mAnalyzeData, "TotalOrginDraftTransAnalyzeData");
  if (!total) return;
  WriteCorpusFiles(*total, mOdLang, VarAsInt32(VarItem(snapshot_, "transLang")),
                   env_.Projects().GetProjectDir(snapshot_, "analyze"), env_.UtcNow());
}

void TFdBuild::KeepOverlay() {
  const uint64_t elapsed = env_.clock.now_ms() - mStartTime;
  if (elapsed < kFdOverlayLeastMs)
    env_.clock.sleep_ms(static_cast<int>(kFdOverlayLeastMs - elapsed));
}

void TFdBuild::Completion(const CVariant& aProjectList, const std::function<void()>& aSucceed,
                          const TShowErrorProc& aShowError) {
  FinishBuild([&] { StoreResults(aProjectList); }, aSucceed, aShowError, mBuildErrorMessage);
}

void TFdBuild::StoreResults(const CVariant& project_list) {
  std::vector<std::string> drafts;
  bool all_good = true;
  if (!mAnalyzeData || !FdDraftNames(*mAnalyzeData, drafts, all_good)) return;
  TProjectManager& projects = env_.Projects();
  projects.SetProjectFiles(project_, "fds", drafts);
  if (all_good) VarSetItem(project_, "state", "complate");
  MoveProjectToEnd(project_list, project_);
  projects.SaveList(project_list);
}

bool MoveProjectToEnd(const CVariant& aList, const CVariant& aProject) {
  CVariant::List* list = aList.list();
  if (!list) return false;
  const size_t place = PlaceOf(*list, aProject);
  list->push_back(aProject);
  if (place == list->size() - 1) return false;
  list->erase(list->begin() + static_cast<std::ptrdiff_t>(place));
  return true;
}

}  // namespace quillon

// TFdBuild: one final build of a project, the logic of the main window's
// Ctrl_CurrProjectBuildFd without its windows.
//
// Start, on the UI thread, checks the project's folders, makes the build's
// closure (the source drafts, the translations, taken from 译稿质检 for
// those checked there, the options, the start time) and sends the usage
// event in the background from the report's total row. Executing, on the
// worker, runs the library's final builder and, when the build succeeded,
// writes Project.tmx and Project.json (client/quillon/biz/corpus_files.h);
// it returns no sooner than 3 s after Start, so that the progress window
// does not flash. Completion, on the UI thread, stores the final drafts,
// makes the project "complate", moves it to the end of the project list
// (where the completed list starts) and saves the list; then runs the
// caller's procedure and shows the error text, if any. A failed build
// changes nothing, neither the project nor the corpus files.
//
// The window runs it as TWtdBuild (wtd_build.h), under the overlay message
// kFdBuildingText; it gives Start the final drafts' mode of its radio
// buttons, shows RepCountText() in TextRepCount, and after the completion
// finds its current project in the list by id, since its place changed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "client/framework/arc.h"
#include "client/framework/cvariant.h"
#include "client/quillon/biz/build_env.h"
#include "client/quillon/biz/build_steps.h"
#include "client/quillon/biz/build_view.h"

namespace quillon {

inline constexpr char kFdBuildingText[] = "生成终稿...";
inline constexpr int kFdOverlayLeastMs = 3000;

class TFdBuild {
 public:
  // Null when there is nothing to build: the project's folders cannot be
  // named, or files of its source, translation or final drafts' folders
  // are held open by another program (then `aBusyMessage` is
  // kFilesInUseText and their list, else empty). `aTargetModel` is the
  // usage event's "OnlyTarget" (纯译文), "SourceAndTarget" (段段对照) or
  // empty.
  static std::shared_ptr<TFdBuild> Start(const CVariant& aProject, const std::string& aTargetModel,
                                         std::string& aBusyMessage, TBuildEnv aEnv = TBuildEnv());

  void Executing(const TBuildPoster& aPoster);

  // As TWtdBuild::Completion.
  void Completion(const CVariant& aProjectList, const std::function<void()>& aSucceed,
                  const TShowErrorProc& aShowError);

  // A blank, the report total's repeated words and a blank.
  const std::string& RepCountText() const { return rep_count_text_; }
  const std::string& OdJsonFiles() const { return mOdJsonFiles; }
  const std::string& TdJsonFiles() const { return mTdJsonFiles; }
  const std::string& JsonOption() const { return mJsonOption; }
  const std::string& BuildErrorMessage() const { return mBuildErrorMessage; }

 private:
  TFdBuild(const CVariant& project, TBuildEnv env);

  void SendUsage(const std::string& target_model);
  void Build(const TBuildPoster& poster);
  void WriteCorpus();
  void KeepOverlay();
  void StoreResults(const CVariant& project_list);

  TBuildEnv env_;
  CVariant project_;   // the caller's map, changed by Completion only
  CVariant snapshot_;  // a copy for the worker
  std::string mOdDir;
  std::string mOdJsonFiles;
  std::string mTdJsonFiles;
  int32_t mOdLang = 0;
  std::string mJsonOption;
  uint64_t mStartTime = 0;  // on env_.clock
  IArcWarpper<TJSONObject> mAnalyzeData;
  std::string mBuildErrorMessage;
  std::string rep_count_text_;
};

// Moves `aProject` to the end of `aList`: appended, then taken from its
// old place (found as the same map, else by its id). True when it was in
// the list.
bool MoveProjectToEnd(const CVariant& aList, const CVariant& aProject);

}  // namespace quillon

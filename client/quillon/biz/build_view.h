// How a build's executing step, on a worker thread, shows its progress:
// each change goes to the UI thread through a post function (in the
// client, the job's IUiQueue), in the order made, and is done there on a
// view of the progress window.
//
//   TBuildPoster poster([ui](std::function<void()> p) { ui->Queue(std::move(p)); }, view);
//   build->Executing(poster);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quillon {

// The progress window of a build. Called on the UI thread only.
class IBuildView {
 public:
  virtual ~IBuildView() = default;
  // The window's message, its title.
  virtual void SetText(const std::string& aText) = 0;
  virtual void UpdateProcess(int32_t aCurrent, int32_t aMax) = 0;
  virtual void UpdateSubTitle(const std::string& aText) = 0;
};

class TBuildPoster {
 public:
  using Post = std::function<void(std::function<void()>)>;

  TBuildPoster(Post aPost, std::shared_ptr<IBuildView> aView)
      : post_(std::move(aPost)), view_(std::move(aView)) {}

  // Each posts one change; any thread.
  void SetText(const std::string& aText) const;
  void UpdateProcess(int32_t aCurrent, int32_t aMax) const;
  void UpdateSubTitle(const std::string& aText) const;
  // Posts `aChange` to run on the view.
  void Change(std::function<void(IBuildView&)> aChange) const;

 private:
  Post post_;
  std::shared_ptr<IBuildView> view_;
};

// The builder's progress calls (total, file, done, sentence) as the window
// shows them: the progress done out of total and, for a sentence above 0,
// the sub-title `aSubTitleFormat` (one %d) with it. A call whose sentence
// number is below the highest one shown already changes nothing, since the
// builder's threads may post out of order. The highest number is kept on
// the UI thread alone.
class TSentenceProgress {
 public:
  TSentenceProgress(TBuildPoster aPoster, const char* aSubTitleFormat);

  // Any thread: posts the call.
  void Post(int32_t aMaxCount, int32_t aComplateCount, int32_t aSentenceCount) const;

 private:
  TBuildPoster poster_;
  const char* format_;
  std::shared_ptr<int32_t> highest_;  // touched on the UI thread only
};

// `aFormat` with one %d filled in.
std::string FormatCount(const char* aFormat, int32_t aCount);

}  // namespace quillon

/*
 * Carries progress from worker threads to the window: TBuildPoster::Change packs each call into a
 * closure and posts it, and the view is touched only when that closure runs. TSentenceProgress
 * uses the same path and filters out late calls.
 */
#include "client/quillon/biz/build_view.h"

#include <cstdio>

namespace quillon {

void TBuildPoster::Change(std::function<void(IBuildView&)> aChange) const {
  if (!post_ || !view_) return;
  // The closure holds its own shared_ptr, so the view outlives the poster while changes are still
  // queued.
  post_([view = view_, change = std::move(aChange)] { change(*view); });
}

void TBuildPoster::SetText(const std::string& aText) const {
  Change([aText](IBuildView& v) { v.SetText(aText); });
}

void TBuildPoster::UpdateProcess(int32_t aCurrent, int32_t aMax) const {
  Change([aCurrent, aMax](IBuildView& v) { v.UpdateProcess(aCurrent, aMax); });
}

void TBuildPoster::UpdateSubTitle(const std::string& aText) const {
  Change([aText](IBuildView& v) { v.UpdateSubTitle(aText); });
}

TSentenceProgress::TSentenceProgress(TBuildPoster aPoster, const char* aSubTitleFormat)
    : poster_(std::move(aPoster)),
      format_(aSubTitleFormat),
      highest_(std::make_shared<int32_t>(-1)) {}

void TSentenceProgress::Post(int32_t aMaxCount, int32_t aComplateCount,
                             int32_t aSentenceCount) const {
  poster_.Change([highest = highest_, format = format_, aMaxCount, aComplateCount,
                  aSentenceCount](IBuildView& v) {
    // After 5 was shown, a late 3 is dropped whole, but another 5 passes. The starting -1 lets a
    // first 0 through.
    if (aSentenceCount < *highest) return;
    *highest = aSentenceCount;
    v.UpdateProcess(aComplateCount, aMaxCount);
    if (aSentenceCount > 0) v.UpdateSubTitle(FormatCount(format, aSentenceCount));
  });
}

std::string FormatCount(const char* aFormat, int32_t aCount) {
  char text[256];
  std::snprintf(text, sizeof(text), aFormat, aCount);
  return text;
}

}  // namespace quillon

// A build's progress window for tests: the posts are kept in order and
// run when the test says, as the UI thread would run them later, and
// the view writes each change as a line ("text 正在准备语料...",
// "process 3/10", "sub 已用时 0 秒；").
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/quillon/biz/build_view.h"

namespace quillon_test {

class RecordingView : public quillon::IBuildView {
 public:
  void SetText(const std::string& text) override { lines.push_back("text " + text); }
  void UpdateProcess(int32_t current, int32_t max) override {
    lines.push_back("process " + std::to_string(current) + "/" + std::to_string(max));
  }
  void UpdateSubTitle(const std::string& text) override { lines.push_back("sub " + text); }

  std::vector<std::string> lines;
};

// The posts of any thread, run on the test's thread by RunPosted.
class PostedSteps {
 public:
  PostedSteps() : view_(std::make_shared<RecordingView>()) {}

  quillon::TBuildPoster Poster() {
    return quillon::TBuildPoster(
        [this](std::function<void()> step) {
          std::lock_guard<std::mutex> lock(mutex_);
          steps_.push_back(std::move(step));
        },
        view_);
  }

  // Runs what was posted so far, in order; gives the view's lines.
  const std::vector<std::string>& RunPosted() {
    std::vector<std::function<void()>> steps;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      steps.swap(steps_);
    }
    for (auto& step : steps) step();
    return view_->lines;
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> steps_;
  std::shared_ptr<RecordingView> view_;
};

}  // namespace quillon_test

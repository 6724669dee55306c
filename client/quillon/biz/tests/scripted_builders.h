// The scripted document library with builders, for the build tests: each
// builder records what it was given, makes the progress calls of its
// script, then hands the script's analysis to complateFunc, or fails with
// the script's status without calling it, as the library does. A poll
// hook lets a test change the libraries' states while the library stage
// polls them.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "client/framework/server_access.h"
#include "client/quillon/biz/tests/scripted_library.h"

namespace quillon_test {

struct BuildScript {
  std::vector<std::array<int32_t, 4>> progress;  // (total, file, done, sentence)
  std::string analysis;
  WyvrelStatus status;                // not 0: Build fails with it
  std::function<void()> during;       // runs inside Build, before complateFunc
  std::vector<std::string> args;      // what Build was given, in order
  std::vector<WyvrelStatus> answers;  // what the client's callbacks answered
};

class BuildingLibrary : public ScriptedLibrary {
 public:
  BuildScript wtd, fd;
  WyvrelStatus get_builder_status;  // not 0: GetWtdBuilder and GetFdBuilder fail
  // Called with the number of the local state call (from 1), before it is
  // answered.
  std::function<void(int)> on_local_poll;
  int local_polls = 0;

  WyvrelStatus GetWtdBuilder(IWtdBuilder** builder) override {
    if (!get_builder_status.ok()) return get_builder_status;
    *builder = &wtd_builder_;
    return {};
  }
  WyvrelStatus GetFdBuilder(IFdBuilder** builder) override {
    if (!get_builder_status.ok()) return get_builder_status;
    *builder = &fd_builder_;
    return {};
  }
  WyvrelStatus GetLibLocalSyncInfo(const std::string& id, bool is_term, int32_t* local,
                                   bool* complete) override {
    ++local_polls;
    if (on_local_poll) on_local_poll(local_polls);
    return ScriptedLibrary::GetLibLocalSyncInfo(id, is_term, local, complete);
  }

 private:
  static WyvrelStatus Run(BuildScript& script, IBuilderProgress* progress) {
    for (const auto& p : script.progress)
      script.answers.push_back(progress->progressFunc(p[0], p[1], p[2], p[3]));
    if (script.during) script.during();
    if (!script.status.ok()) return script.status;
    script.answers.push_back(progress->complateFunc(script.analysis, ""));
    return {};
  }

  class Wtd : public IWtdBuilder {
   public:
    explicit Wtd(BuildScript& s) : s_(s) {}
    WyvrelStatus Build(const std::string& files, const std::string& options,
                       IBuilderProgress* progress) override {
      s_.args = {files, options};
      return Run(s_, progress);
    }

   private:
    BuildScript& s_;
  };

  class Fd : public IFdBuilder {
   public:
    explicit Fd(BuildScript& s) : s_(s) {}
    WyvrelStatus Build(const std::string& files, const std::string& translated,
                       const std::string& options, IBuilderProgress* progress) override {
      s_.args = {files, translated, options};
      return Run(s_, progress);
    }

   private:
    BuildScript& s_;
  };

  Wtd wtd_builder_{wtd};
  Fd fd_builder_{fd};
};

// A clock that stands still but for the sleeps, which it counts and adds.
struct SteppedClock {
  uint64_t now = 1000000;
  std::vector<int> sleeps;

  TServerAccess::Clock Clock() {
    return {[this] { return now; },
            [this](int ms) {
              sleeps.push_back(ms);
              now += static_cast<uint64_t>(ms);
            }};
  }
};

}  // namespace quillon_test

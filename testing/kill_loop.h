// Crash tests by SIGKILL. A forked child repeats numbered steps, each of
// which ends once its files are flushed, and reports every finished step
// through a pipe. The parent kills it at a random moment, then asks the
// test's check which step the files on disk hold. That must be the last
// reported step or the one after it (finished on disk, killed before the
// report). The next child goes on from what the check found.
//
// On a loaded machine a step can take longer than a child's random life;
// each child killed before it finished a step lives longer by up to
// max_delay_us, so that the loop always gets somewhere. The time budget
// ends the loop only once it has something to judge (min_kills kills and a
// step held): a loaded machine makes fewer rounds in the same time, and the
// verdict must not depend on that. max_kills bounds it all the same.
//
// Header-only, so that the libraries' tests can use it without linking the
// rest of the test support.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>

namespace ts_testing {

struct KillLoopOptions {
  uint32_t seed = 1;
  int max_kills = 40;          // children started and killed, at most
  int min_kills = 6;           // and at least, whatever the budget
  int max_delay_us = 30000;    // each lives a random time up to this
  int max_child_steps = 5000;  // a child that gets this far exits
  // No new child after this, once min_kills and a step held are reached.
  std::chrono::milliseconds budget{3000};
};

struct KillLoopResult {
  std::string error;  // empty when every check passed
  int kills = 0;
  int64_t held = 0;   // the step the files hold at the end
};

// Runs in the child: brings the files to state `step` (the state before is
// step - 1). False ends the child with a failure.
using KillStep = std::function<bool(int64_t step)>;
// Runs in the parent: the step the files hold, or -1 when they cannot be
// read. It must not change them.
using KillCheck = std::function<int64_t()>;

namespace kill_loop_detail {

[[noreturn]] inline void RunChild(int out, int64_t first, int max_steps, const KillStep& step) {
  for (int64_t k = first; k < first + max_steps; ++k) {
    if (!step(k)) ::_exit(3);
    if (::write(out, &k, sizeof k) != static_cast<ssize_t>(sizeof k)) ::_exit(4);
  }
  ::_exit(0);
}

// The highest step the child reported, or `none`.
inline int64_t LastReported(int in, int64_t none) {
  int64_t last = none, k;
  while (::read(in, &k, sizeof k) == static_cast<ssize_t>(sizeof k)) last = k;
  return last;
}

}  // namespace kill_loop_detail

inline KillLoopResult RunKillLoop(const KillLoopOptions& options, const KillStep& step,
                                  const KillCheck& check) {
  KillLoopResult result;
  std::mt19937 random(options.seed);
  std::uniform_int_distribution<int> delay(0, options.max_delay_us);
  const auto start = std::chrono::steady_clock::now();
  int extra_us = 0;  // added to each child's life while children get nowhere
  result.held = check();
  if (result.held < 0) {
    result.error = "the files cannot be read before the first child";
    return result;
  }
  auto judged = [&] { return result.kills >= options.min_kills && result.held > 0; };
  while (result.kills < options.max_kills &&
         (!judged() || std::chrono::steady_clock::now() - start < options.budget)) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
      result.error = "pipe failed";
      return result;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_fds[0]);
      kill_loop_detail::RunChild(pipe_fds[1], result.held + 1, options.max_child_steps, step);
    }
    ::close(pipe_fds[1]);
    if (pid < 0) {
      ::close(pipe_fds[0]);
      result.error = "fork failed";
      return result;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(extra_us + delay(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const int64_t last = kill_loop_detail::LastReported(pipe_fds[0], result.held);
    ::close(pipe_fds[0]);
    ++result.kills;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      result.error = "a step failed in the child, exit " + std::to_string(WEXITSTATUS(status));
      return result;
    }
    const int64_t found = check();
    if (found != last && found != last + 1) {
      result.error = "after kill " + std::to_string(result.kills) + " the files hold step " +
                     std::to_string(found) + ", but the child had finished step " +
                     std::to_string(last);
      return result;
    }
    extra_us = found > result.held ? extra_us / 2 : extra_us + options.max_delay_us;
    result.held = found;
  }
  return result;
}

// The loop as a test: every check passes, some children were killed, and
// the steps got somewhere.
inline void ExpectWholeAfterKills(const KillLoopOptions& options, const KillStep& step,
                                  const KillCheck& check) {
  const KillLoopResult result = RunKillLoop(options, step, check);
  EXPECT_EQ(result.error, "") << "seed " << options.seed;
  EXPECT_GE(result.kills, options.min_kills);
  EXPECT_GT(result.held, 0) << "no child finished a step";
}

}  // namespace ts_testing

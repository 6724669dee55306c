// A child process made with fork for tests of what other processes see: it
// runs a body, reports the body's result byte to the parent, then stays
// until the parent lets it go or kills it. Waits are bounded.
//
//   ts_testing::ForkedChild child;
//   ASSERT_TRUE(child.Start([] { return HoldSomething() ? 0 : 1; }));
//   EXPECT_EQ(child.result(), 0);
//   child.Kill();
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace ts_testing {

class ForkedChild {
 public:
  ForkedChild() = default;
  ~ForkedChild() { Kill(); }
  ForkedChild(const ForkedChild&) = delete;
  ForkedChild& operator=(const ForkedChild&) = delete;

  // False when the child could not be made or did not report within
  // `wait_ms`.
  bool Start(const std::function<int()>& body, int wait_ms = 10000) {
    int ready[2], release[2];
    if (::pipe(ready) != 0) return false;
    if (::pipe(release) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return false;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const unsigned char result = static_cast<unsigned char>(body());
      if (::write(ready[1], &result, 1) != 1) ::_exit(99);
      // A byte, not the pipe's end, lets it go: later children inherit the
      // write end too.
      char byte;
      while (::read(release[0], &byte, 1) < 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    bool reported = false;
    if (pid_ > 0) {
      struct pollfd pfd = {ready[0], POLLIN, 0};
      unsigned char result = 0;
      reported = ::poll(&pfd, 1, wait_ms) == 1 && ::read(ready[0], &result, 1) == 1;
      result_ = result;
    }
    ::close(ready[0]);
    return reported;
  }

  pid_t pid() const { return pid_; }
  int result() const { return result_; }

  // Lets the child end normally and reaps it.
  void Finish() {
    if (pid_ <= 0) return;
    const char byte = 0;
    if (::write(release_, &byte, 1) != 1) ::kill(pid_, SIGKILL);
    Reap();
  }

  // Ends the child with SIGKILL and reaps it.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    Reap();
  }

 private:
  void Reap() {
    int status;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    if (release_ >= 0) ::close(release_);
    release_ = -1;
  }

  pid_t pid_ = -1;
  int release_ = -1;
  int result_ = -1;
};

}  // namespace ts_testing

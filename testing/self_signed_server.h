// An https server on loopback with a self-signed certificate, for the
// tests that a client refuses it: `openssl s_server` in a child process,
// which writes whatever it receives to a file. It answers no HTTP.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "testing/file_bytes.h"
#include "testing/loopback_port.h"
#include "testing/temp_dir.h"

namespace ts_testing {

class SelfSignedServer {
 public:
  // `path` is what Url() asks for.
  SelfSignedServer(const TempDir& dir, std::string path)
      : out_(dir.Sub("received")), path_(std::move(path)) {
    const std::string make_cert =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
        "-subj /CN=127.0.0.1 -keyout '" +
        dir.Sub("key.pem") + "' -out '" + dir.Sub("cert.pem") + "' >/dev/null 2>&1";
    if (std::system(make_cert.c_str()) != 0) return;
    port_ = ClosedLoopbackPort();
    int input[2];
    if (::pipe(input) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // s_server ends a connection when its input ends: an open pipe that
      // never gets a byte keeps it waiting.
      ::dup2(input[0], 0);
      ::close(input[1]);
      const int fd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      const std::string accept = "127.0.0.1:" + std::to_string(port_);
      ::execlp("openssl", "openssl", "s_server", "-accept", accept.c_str(), "-cert",
               dir.Sub("cert.pem").c_str(), "-key", dir.Sub("key.pem").c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(input[0]);
    input_ = input[1];
    for (int i = 0; i < 100 && !Listening(); ++i) ::usleep(50000);
  }
  ~SelfSignedServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) ::close(input_);
  }

  bool ok() const { return pid_ > 0 && Listening(); }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + path_; }
  std::string Received() const { return ReadBytes(out_); }

 private:
  bool Listening() const { return ReadBytes(out_).find("ACCEPT") != std::string::npos; }

  std::string out_;
  std::string path_;
  int port_ = 0;
  int input_ = -1;
  pid_t pid_ = -1;
};

}  // namespace ts_testing

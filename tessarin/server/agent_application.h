// The agent's RPC application: the object adapter "Tessarin" with the
// servant as "qvAgent", config.check for clients and the watcher, and the
// wait for shutdown (the operation shutdown, or SIGINT / SIGTERM / SIGHUP,
// which the runtime turns into a shutdown).
//
// When setting up the adapter or the servant raises an error (the port is
// taken, say), the port of config.server moves one up and config.check
// follows; every other setting of config.server stays as it was, and run
// gives 0: the next start listens there. An endpoint text that the runtime
// cannot parse moves nothing and gives 1. Each failure leaves one line on
// standard error; a start that serves prints "listening on 127.0.0.1:PORT".
#pragma once

#include <string>

#include <Ice/Ice.h>

namespace QVCLI_AGENT {

class QVTessarin : public Ice::Application {
 public:
  // `exe_dir` is the program folder, whose conf folder holds config.server.
  explicit QVTessarin(std::string exe_dir);
  // Gives up the single-instance record, if this process holds it.
  ~QVTessarin() override;

  // 0 after a shutdown or a port change, 1 on the failures that end the
  // agent without a port change.
  int run(int argc, char* argv[]) override;

 private:
  // Adapter, servant, config.check, then the wait for shutdown: run's
  // result. Errors are thrown.
  int Serve();
  std::string ServerConfPath() const;
  // config.check from the port of config.server: the port, or -1 (the file
  // is left empty) when it cannot be read.
  int WriteCheckFile();
  // The port change after `error`.
  int ChangePort(const std::exception& error);

  std::string exe_dir_;
};

}  // namespace QVCLI_AGENT

namespace tessarin {

// The first port for an agent without config.server.
constexpr int kFirstServerPort = 11000;

// The port the next start listens on after a failed one: kFirstServerPort
// when config.server is missing, else its port plus one, back to
// kFirstServerPort past the last TCP port. -1 when `exists` and `current`
// is negative (the port could not be read).
int NextServerPort(bool exists, int current);

}  // namespace tessarin

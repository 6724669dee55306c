// The way to a live log viewer: datagrams to a Unix socket of the user's
// own, "$XDG_RUNTIME_DIR/<name>". The viewer binds the socket; the logs
// only send to it, without blocking: when no viewer listens, its queue is
// full, $XDG_RUNTIME_DIR is not set, or that folder is not the user's alone
// (owned by the user, no access for others), nothing is sent.
#pragma once

#include <string>
#include <string_view>

namespace ts_client {

// Datagrams longer than this are cut.
constexpr size_t kMaxViewerDatagram = 60000;

class ViewerSocket {
 public:
  // Finds the viewer's address once; `name` is the socket's file name.
  explicit ViewerSocket(const std::string& name);
  ~ViewerSocket();
  ViewerSocket(const ViewerSocket&) = delete;
  ViewerSocket& operator=(const ViewerSocket&) = delete;

  // The socket's path; empty when nothing will ever be sent.
  const std::string& path() const { return path_; }

  // True when the datagram went out.
  bool Send(std::string_view bytes);

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace ts_client

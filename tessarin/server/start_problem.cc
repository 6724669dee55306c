#include "tessarin/server/start_problem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <Ice/Ice.h>

#include "platform/paths.h"
#include "tessarin/common/common_utils.h"
#include "tessarin/common/log_guard.h"

namespace tessarin {

namespace {

constexpr char kEndpointKey[] = "Tessarin.Endpoints";
constexpr int kLastPort = 65535;
// ReadServerPort reads no further into the first line.
constexpr size_t kFirstLineBytes = 1022;

// `text` on one line: runs of white space, line ends included, become one blank.
std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (!blank) {
      line += c;
    } else if (!line.empty() && line.back() != ' ') {
      line += ' ';
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// The word after "-h" in an endpoint text, or empty.
std::string EndpointHost(const std::string& endpoints) {
  const size_t flag = endpoints.find("-h ");
  if (flag == std::string::npos) return std::string();
  const size_t begin = endpoints.find_first_not_of(' ', flag + 3);
  if (begin == std::string::npos) return std::string();
  return endpoints.substr(begin, endpoints.find_first_of(" :", begin) - begin);
}

// The first bytes of `path`, or why they cannot be read.
bool ReadHead(const std::string& path, std::string* head, std::string* problem) {
  // Not blocked by a pipe put in its place.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    *problem = "cannot read " + path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *problem = "cannot read " + path + ": it is not a plain file";
    ::close(fd);
    return false;
  }
  char buffer[kFirstLineBytes];
  const ssize_t got = ::read(fd, buffer, sizeof(buffer));
  const int read_errno = errno;
  ::close(fd);
  if (got < 0) {
    *problem = "cannot read " + path + ": " + std::strerror(read_errno);
    return false;
  }
  head->assign(buffer, static_cast<size_t>(got));
  return true;
}

// The port at the end of the endpoint line: "-p", one blank and digits
// only, so that the number ReadServerPort takes is the one the runtime
// listens on. 0 when the line does not end so.
int EndingPort(const std::string& head) {
  const std::string line = head.substr(0, head.find_first_of("\r\n"));
  const size_t blank = line.rfind(' ');
  if (blank == std::string::npos || blank + 1 == line.size() || blank < 3) return 0;
  const std::string flag = line.substr(blank - 3, 3);
  if (flag != " -p" && flag != "\t-p") return 0;
  long port = 0;
  for (size_t i = blank + 1; i < line.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(line[i])) || port > kLastPort) return 0;
    port = port * 10 + (line[i] - '0');
  }
  return port <= kLastPort ? static_cast<int>(port) : 0;
}

bool IsEndpointLine(const std::string& head) {
  const size_t begin = head.find_first_not_of(" \t");
  if (begin == std::string::npos ||
      head.compare(begin, sizeof(kEndpointKey) - 1, kEndpointKey) != 0)
    return false;
  const size_t after = begin + sizeof(kEndpointKey) - 1;
  return after < head.size() && (head[after] == ' ' || head[after] == '\t' || head[after] == '=');
}

}  // namespace

void ReportStartProblem(const std::string& what) {
  // Into the log file too, for a detached agent, whose standard error goes
  // nowhere; below WARNING, so that the console does not show it twice.
  if (google::IsGoogleLoggingInitialized()) QV_LOG_INFO << "start failed: " << what;
  std::fprintf(stderr, "%s: %s\n", ts_platform::ExecutableName().c_str(), what.c_str());
  std::fflush(stderr);
}

std::string AdapterErrorInWords(const std::exception& error, const std::string& endpoints,
                                int port) {
  const std::string host = EndpointHost(endpoints);
  const std::string where = (host.empty() ? "port " : host + ":") + std::to_string(port);
  if (const auto* socket = dynamic_cast<const Ice::SocketException*>(&error)) {
    if (socket->error == EADDRINUSE) return "port " + std::to_string(port) + " is in use";
  }
  if (const auto* syscall = dynamic_cast<const Ice::SyscallException*>(&error))
    return "cannot listen on " + where + ": " + std::strerror(syscall->error);
  if (const auto* dns = dynamic_cast<const Ice::DNSException*>(&error))
    return "cannot listen on " + where + ": the host " + dns->host + " cannot be resolved";
  return "the agent cannot start: " + OneLine(error.what());
}

std::string ServerConfProblem(const std::string& folder) {
  const std::string path = folder + "/conf/config.server";
  std::string head, problem;
  if (!ReadHead(path, &head, &problem)) return problem;
  const std::string expected = std::string("; it should read \"") + kEndpointKey + " = tcp -h " +
                               GetServerIP() + " -p 11000\"";
  if (!IsEndpointLine(head))
    return path + ": its first line is not the " + kEndpointKey + " line" + expected;
  if (EndingPort(head) < 1)
    return path + ": its first line does not end in \"-p PORT\" with a TCP port (1 to 65535)" +
           expected;
  return std::string();
}

}  // namespace tessarin

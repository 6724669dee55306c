/*
 * Reads the agent's host and port from a text file line by line and accepts them only after both
 * pass a check. The outputs are cleared first, and failures return kAddressMissing with an empty
 * ip, so callers should test the code before using either value.
 */
#include "tessarin/server/agent_address.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"
#include "tessarin/server/server_codes.h"

namespace {

constexpr int kLinePiece = 127;  // fgets buffer: 126 bytes and the NUL

// The line without carriage returns and line feeds at either end.
std::string TrimLineEnds(const char* text) {
  std::string line(text);
  const size_t first = line.find_first_not_of("\r\n");
  if (first == std::string::npos) return std::string();
  const size_t last = line.find_last_not_of("\r\n");
  return line.substr(first, last - first + 1);
}

// Leaves the port untouched on failure. Reading stops at the first non-digit, so "8080 x" gives
// 8080.
bool ParsePort(const char* text, int* port) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || value < 1 || value > 65535) return false;
  *port = static_cast<int>(value);
  return true;
}

// The address goes into a proxy text, where blanks, quotes or ':' would
// add options or endpoints; only host-name and IPv4 characters pass.
bool IsPlainHost(const std::string& ip) {
  if (ip.empty() || ip.size() > 253) return false;
  for (const char c : ip) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

int GetIpPortFromConf(std::string& ip, int& port) {
  return tessarin::ReadIpPort(ts_platform::ExecutableDir() + "/conf/config.check", ip, port);
}

namespace tessarin {

int ReadIpPort(const std::string& path, std::string& ip, int& port) {
  ip.clear();
  port = 0;
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return kAddressMissing;
  bool have_port = false;
  char piece[kLinePiece];
  // A longer line arrives in pieces of 126 bytes, and each piece is treated as a line of its own.
  while (std::fgets(piece, sizeof(piece), file)) {
    // A carriage return left at the end would make IsPlainHost refuse the address.
    const std::string line = TrimLineEnds(piece);
    const size_t ip_at = line.find("ip=");
    const size_t port_at = line.find("port=");
    // The last matching line wins, and a line holding both marks counts as an ip line.
    if (ip_at != std::string::npos) {
      ip = line.substr(ip_at + 3);
    } else if (port_at != std::string::npos) {
      if (!ParsePort(line.c_str() + port_at + 5, &port)) {
        std::fclose(file);
        ip.clear();
        return kAddressMissing;
      }
      have_port = true;
    }
  }
  std::fclose(file);
  if (!IsPlainHost(ip) || !have_port) {
    ip.clear();
    return kAddressMissing;
  }
  return kAddressRead;
}

}  // namespace tessarin

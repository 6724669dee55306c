/*
 * Finds the program's folders, writes and reads back the agent's small configuration files, and
 * measures and cuts UTF-8 text. GenServerConf and ReadServerPort are two ends of one format: the
 * port must stay the last blank-separated word of the first line. Utf8Length and Utf8Substr both
 * step with NextChar, so their character counts agree. g_work_path has no lock, so SetWorkPath
 * must run before other threads start.
 */
#include "tessarin/common/common_utils.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "corvasse/textrules/utf_convert.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "tessarin/common/log_guard.h"

using tessarin::Utf8ToUtf16;

namespace {

std::string g_work_path;

// The first line of config.server is read through a buffer of this many bytes.
constexpr size_t kMaxConfigLine = 1022;

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Stray continuation bytes, 0x80 to 0xBF, step by 1, as do 0xFE and 0xFF, so a scan always moves
// on. 0xE4 is below 0xF0 and steps by 3.
size_t LeadStep(unsigned char c) {
  if (c < 0xC0) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  if (c < 0xF8) return 4;
  if (c < 0xFC) return 5;
  if (c < 0xFE) return 6;
  return 1;
}

// Steps over one character at `pos`, stopping at the terminating zero.
size_t NextChar(const char* text, size_t pos) {
  const size_t step = LeadStep(static_cast<unsigned char>(text[pos]));
  // Starting at 1 means `pos` must not be at the terminating zero, or the scan would step past it;
  // Utf8Length tests for that and Utf8Substr stays within the count.
  size_t j = 1;
  while (j < step && text[pos + j] != '\0') ++j;
  return pos + j;
}

void WriteConfFile(const std::string& path, const std::string& text) {
  if (!ts_platform::WriteTextFile(path, text, 0644))
    QV_LOG_ERROR << "write " << path << " failed!";
}

}  // namespace

std::u16string GetExeName() { return Utf8ToUtf16(ts_platform::ExecutableName()); }

std::string GetExeDir() { return ts_platform::ExecutableDir(); }

void SetWorkPath(const std::string& path) { g_work_path = path; }

std::string GetWorkPath() {
  if (!g_work_path.empty()) return g_work_path;
  return GetExeDir();
}

std::u16string GetWorkPathW() { return Utf8ToUtf16(GetWorkPath()); }

std::string GetServerIP() { return "127.0.0.1"; }

int GenServerConf(const std::string& folder, int port) {
  QV_LOG_INFO << "work_path:" << folder;
  const std::string conf = folder + "/conf";
  // Only the last level is made: when `folder` itself does not exist, mkdir fails and the result
  // is -1.
  if (IsFolder(conf)) {
    QV_LOG_INFO << conf << " exist!";
  } else if (::mkdir(conf.c_str(), 0700) != 0) {
    QV_LOG_ERROR << "create config dir failed!";
    return -1;
  }
  const std::string ip = GetServerIP();
  const std::string port_text = std::to_string(port);
  WriteConfFile(conf + "/config.server", "Tessarin.Endpoints = tcp -h " + ip + " -p " + port_text +
                                             "\nIce.Default.Timeout=10000\nIce.Warn.Connections=1\n");
  WriteConfFile(conf + "/config.check",
                "ip=" + ip + "\nport=" + port_text + "\nfinish=true");
  return 0;
}

int ReadServerPort(const std::string& folder) {
  std::vector<std::string> lines;
  ts_platform::ReadTextLines(folder + "/conf/config.server", &lines);
  std::string line = lines.empty() ? std::string() : lines[0];
  if (line.size() > kMaxConfigLine) line.resize(kMaxConfigLine);
  const size_t blank = line.rfind(' ');
  if (blank == std::string::npos) {
    QV_LOG_ERROR << "bad config.server!";
    return -1;
  }
  // strtol skips the blank that `start` points at. A line ending in "-p 4061" gives 4061; one
  // ending in a blank leaves `end` at `start` and gives -1.
  const char* start = line.c_str() + blank;
  char* end = nullptr;
  // strtol does not clear errno on success, so an ERANGE left from earlier would reject a good
  // number.
  errno = 0;
  const long value = std::strtol(start, &end, 10);
  if (end == start || errno == ERANGE || value < INT_MIN || value > INT_MAX) return -1;
  return static_cast<int>(value);
}

std::string JsonToString(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer(nullptr, 256);
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

int Utf8Length(const char* text) {
  if (!text) return 0;
  int count = 0;
  for (size_t pos = 0; text[pos] != '\0'; pos = NextChar(text, pos)) ++count;
  return count;
}

char* Utf8Substr(const char* text, int start, int end) {
  if (!text) return nullptr;
  const int count = Utf8Length(text);
  if (start >= count) return nullptr;
  size_t from = 0;
  int index = 0;
  for (; index < start; ++index) from = NextChar(text, from);
  size_t to = from;
  // An `end` at or below `start` runs the loop zero times and yields an empty copy, not null. With
  // characters of 1, 2 and 1 bytes, [1, 2) gives from 1 and to 3, so two bytes are copied.
  const int stop = end < count ? end : count;
  for (; index < stop; ++index) to = NextChar(text, to);
  const size_t size = to - from;
  char* out = static_cast<char*>(std::malloc(size + 1));
  if (!out) return nullptr;
  std::memcpy(out, text + from, size);
  out[size] = '\0';
  return out;
}

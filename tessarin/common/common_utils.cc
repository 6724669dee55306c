/*
 * Finds the program and work folders, writes and edits the agent's two configuration files, and
 * counts and cuts UTF-8 text. GenServerConf puts the port last on the first line of config.server;
 * ReadServerPort and MoveServerPort both find it through FirstLine and FindPort, so they agree on
 * which digits are the port. Both writers take the text of config.check from ServerCheckText. The
 * text helpers share NextChar, so counting and cutting see the same character borders.
 */
#include "tessarin/common/common_utils.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "corvasse/textrules/utf_convert.h"
#include "platform/durable_file.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "tessarin/common/log_guard.h"

using tessarin::Utf8ToUtf16;

namespace {

// Empty means no override, so setting an empty path brings the program folder back. It has no
// lock, so it must not be set while other threads read it.
std::string g_work_path;

// The first line of config.server is read through a buffer of this many bytes.
constexpr size_t kMaxConfigLine = 1022;

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The length that a lead byte announces, including the old five and six byte forms. Continuation
// bytes (0x80 to 0xBF), 0xFE and 0xFF give 1, so a scan over malformed text still moves on.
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
  size_t j = 1;
  while (j < step && text[pos + j] != '\0') ++j;
  return pos + j;
}

std::string ServerConfPath(const std::string& folder) { return folder + "/conf/config.server"; }

// The first line of a file's bytes, without its line end, cut where
// ReadServerPort's line buffer ends.
std::string_view FirstLine(std::string_view bytes) {
  // Without a line end the search gives npos, which the two limits bring down: for 30 bytes, first
  // to 1022, then to 30.
  const size_t end = std::min(bytes.find_first_of("\r\n"), kMaxConfigLine);
  return bytes.substr(0, std::min(end, bytes.size()));
}

// The two failures are kept apart because ReadServerPort logs only the missing blank.
enum class PortRead { kOk, kNoBlank, kNoNumber };

// The port of a first line: the number after its last blank, read as the C
// library's strtol reads a decimal int (leading white space and a sign
// skipped, up to the first other character). [begin, end) are its digits.
struct PortField {
  // Offsets into the line, which are also offsets into the whole file because the line starts at
  // byte 0. They leave out a sign, and they count only after kOk.
  size_t begin = 0, end = 0;
  int value = 0;
};

PortRead FindPort(std::string_view line, PortField* field) {
  const size_t blank = line.rfind(' ');
  if (blank == std::string_view::npos) return PortRead::kNoBlank;
  size_t at = blank;
  while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
  const bool negative = at < line.size() && line[at] == '-';
  if (at < line.size() && (line[at] == '-' || line[at] == '+')) ++at;
  field->begin = at;
  long long value = 0;
  for (; at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])); ++at) {
    value = value * 10 + (line[at] - '0');
    // Checked at each digit, so the sum cannot overflow however long the number is. 2147483648 may
    // pass here because with a minus sign it is INT_MIN; without one the range check below refuses
    // it.
    if (value > static_cast<long long>(INT_MAX) + 1) return PortRead::kNoNumber;
  }
  field->end = at;
  if (field->end == field->begin) return PortRead::kNoNumber;
  value = negative ? -value : value;
  if (value < INT_MIN || value > INT_MAX) return PortRead::kNoNumber;
  field->value = static_cast<int>(value);
  return PortRead::kOk;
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

// An existing conf folder is kept with its mode; a new one is open to its owner only.
int GenServerConf(const std::string& folder, int port) {
  QV_LOG_INFO << "work_path:" << folder;
  const std::string conf = folder + "/conf";
  if (IsFolder(conf)) {
    QV_LOG_INFO << conf << " exist!";
  } else if (::mkdir(conf.c_str(), 0700) != 0) {
    QV_LOG_ERROR << "create config dir failed!";
    return -1;
  }
  const std::string ip = GetServerIP();
  const std::string port_text = std::to_string(port);
  // The port must stay the last word of the first line, since FindPort takes whatever follows the
  // last blank there.
  WriteConfFile(conf + "/config.server", "Tessarin.Endpoints = tcp -h " + ip + " -p " + port_text +
                                             "\nIce.Default.Timeout=10000\nIce.Warn.Connections=1\n");
  WriteConfFile(conf + "/config.check", ServerCheckText(port));
  return 0;
}

int ReadServerPort(const std::string& folder) {
  std::string bytes;
  // A failed read is treated as an empty file, which has no blank and so ends in the logged
  // kNoBlank case.
  if (!ts_platform::ReadFileBytes(ServerConfPath(folder), &bytes)) bytes.clear();
  PortField field;
  switch (FindPort(FirstLine(bytes), &field)) {
    case PortRead::kNoBlank: QV_LOG_ERROR << "bad config.server!"; return -1;
    case PortRead::kNoNumber: return -1;
    case PortRead::kOk: break;
  }
  return field.value;
}

bool MoveServerPort(const std::string& folder, int port, std::string* error) {
  const std::string path = ServerConfPath(folder);
  std::string bytes;
  struct stat st;
  // The stat supplies the mode that the replacement file is given below.
  if (::stat(path.c_str(), &st) != 0 || !ts_platform::ReadFileBytes(path, &bytes)) {
    *error = "cannot read " + path;
    return false;
  }
  PortField field;
  if (FindPort(FirstLine(bytes), &field) != PortRead::kOk) {
    *error = path + " has no port on its first line";
    return false;
  }
  // Lengths may differ: putting 50063 in place of 7000 makes the file one byte longer, and the
  // bytes after it move along unchanged.
  bytes.replace(field.begin, field.end - field.begin, std::to_string(port));
  // Only kFailed stops here; any other status counts as replaced.
  if (ts_platform::ReplaceFile(path, bytes, st.st_mode & 07777, error) ==
      ts_platform::ReplaceStatus::kFailed)
    return false;
  const std::string check = folder + "/conf/config.check";
  if (!ts_platform::WriteTextFile(check, ServerCheckText(port))) {
    *error = "cannot write " + check;
    return false;
  }
  return true;
}

std::string ServerCheckText(int port) {
  return "ip=" + GetServerIP() + "\nport=" + std::to_string(port) + "\nfinish=true";
}

std::string JsonToString(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer(nullptr, 256);
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// For the bytes 61 C3 A9 the position goes 0, 1, 3 and the count is 2. A null text counts as
// empty.
int Utf8Length(const char* text) {
  if (!text) return 0;
  int count = 0;
  for (size_t pos = 0; text[pos] != '\0'; pos = NextChar(text, pos)) ++count;
  return count;
}

// For "aéb" with start 1 and end 2, from is 1 and to is 3, so two bytes are copied. A negative
// start acts as 0, and an end at or below a valid start gives an empty string, not null. Null also
// comes back for a null text or when memory runs out.
char* Utf8Substr(const char* text, int start, int end) {
  if (!text) return nullptr;
  const int count = Utf8Length(text);
  if (start >= count) return nullptr;
  size_t from = 0;
  int index = 0;
  for (; index < start; ++index) from = NextChar(text, from);
  size_t to = from;
  const int stop = end < count ? end : count;
  for (; index < stop; ++index) to = NextChar(text, to);
  const size_t size = to - from;
  char* out = static_cast<char*>(std::malloc(size + 1));
  if (!out) return nullptr;
  std::memcpy(out, text + from, size);
  out[size] = '\0';
  return out;
}

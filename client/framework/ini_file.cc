#include "client/framework/ini_file.h"

#include "client/framework/bounded_read.h"
#include "utf_convert.h"

namespace ts_ini {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view Trim(std::string_view text) {
  const char* blanks = " \t\v\f";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return std::string_view();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// The file's text as UTF-8, by its byte-order mark.
std::string Decode(std::string_view bytes) {
  auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  if (starts("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
  const bool little = starts("\xFF\xFE");
  if (!little && !starts("\xFE\xFF")) return std::string(bytes);
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
    units.push_back(static_cast<char16_t>(hi << 8 | lo));
  }
  return Utf16ToUtf8(units);
}

}  // namespace

bool IniFile::Load(const std::string& path, std::string* error) {
  values_.clear();
  std::string bytes;
  if (ReadBoundedFile(path, kMaxBytes, &bytes, error) != ReadResult::kOk) return false;
  Parse(bytes);
  return true;
}

void IniFile::Parse(std::string_view bytes) {
  values_.clear();
  const std::string text = Decode(bytes);
  std::string section;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    ParseLine(std::string_view(text).substr(start, end - start), &section);
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

void IniFile::ParseLine(std::string_view line, std::string* section) {
  line = Trim(line);
  if (line.empty() || line.front() == ';' || line.front() == '#') return;
  if (line.front() == '[') {
    const size_t close = line.find(']');
    *section = Lower(Trim(line.substr(1, close == std::string_view::npos ? close : close - 1)));
    return;
  }
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  values_.try_emplace(Name(*section, Trim(line.substr(0, eq))), Unquote(Trim(line.substr(eq + 1))));
}

std::string IniFile::Name(std::string_view section, std::string_view key) {
  std::string name = Lower(section);
  name += '\n';
  name += Lower(key);
  return name;
}

const std::string* IniFile::Find(std::string_view section, std::string_view key) const {
  auto it = values_.find(Name(section, key));
  return it == values_.end() ? nullptr : &it->second;
}

bool IniFile::Has(std::string_view section, std::string_view key) const {
  return Find(section, key) != nullptr;
}

std::string IniFile::Get(std::string_view section, std::string_view key,
                         std::string_view fallback) const {
  const std::string* value = Find(section, key);
  return value ? *value : std::string(fallback);
}

}  // namespace ts_ini

/*
 * Reads INI text into a flat map from section and key to value and answers lookups without regard
 * to ASCII case. Load reads a bounded file and passes its bytes to Parse, which decodes them and
 * feeds ParseLine line by line, carrying the current section along. Lookups build their key with
 * the same Name function as the parser.
 */
#include "client/framework/ini_file.h"

#include "client/framework/bounded_read.h"

namespace ts_ini {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  // Changes A to Z alone, whatever the locale, so the bytes of multibyte UTF-8 characters stay
  // intact.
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
  // Removes one matching pair; the size check keeps a lone quote from counting as both ends.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

bool IniFile::Load(const std::string& path, std::string* error) {
  // Cleared before the read, so a failed Load leaves no old values.
  values_.clear();
  std::string bytes;
  if (ReadBoundedFile(path, kMaxBytes, &bytes, error) != ReadResult::kOk) return false;
  Parse(bytes);
  return true;
}

void IniFile::Parse(std::string_view bytes) {
  values_.clear();
  const std::string text = TextByByteOrderMark(bytes);
  std::string section;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    ParseLine(std::string_view(text).substr(start, end - start), &section);
    // Steps over "\r\n" as one break. At the end of the text, start becomes size + 1 and the loop
    // ends.
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

void IniFile::ParseLine(std::string_view line, std::string* section) {
  line = Trim(line);
  if (line.empty() || line.front() == ';' || line.front() == '#') return;
  if (line.front() == '[') {
    // "[ Main ] x" has its bracket at 7, so the six characters between give "main". Without a
    // closing bracket the rest of the line is the name.
    const size_t close = line.find(']');
    *section = Lower(Trim(line.substr(1, close == std::string_view::npos ? close : close - 1)));
    return;
  }
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  // The first '=' splits the line, so "a = b=c" gives "b=c". try_emplace keeps the first value of
  // a repeated key.
  values_.try_emplace(Name(*section, Trim(line.substr(0, eq))), Unquote(Trim(line.substr(eq + 1))));
}

std::string IniFile::Name(std::string_view section, std::string_view key) {
  std::string name = Lower(section);
  // A parsed line holds no line feed, so section "a" with key "bc" cannot collide with "ab" and
  // "c".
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
  // A key that is present with an empty value returns that empty value, not the fallback.
  const std::string* value = Find(section, key);
  return value ? *value : std::string(fallback);
}

}  // namespace ts_ini

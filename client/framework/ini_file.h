// INI files as the Windows programs of the system wrote them: "[section]"
// lines, "key=value" lines and comment lines starting with ';' or '#'.
//
// Section and key names match without regard to ASCII case. A value is the
// text after the first '=', trimmed of blanks and of one pair of enclosing
// quotes; nothing in it is split or unescaped (a comma is just a comma).
// Where a section or a key is written twice, the first one counts.
// Files in UTF-8 (with or without its byte-order mark) and UTF-16 with a
// byte-order mark are read; lines may end in "\r\n", "\n" or "\r".
//
//   ts_ini::IniFile ini;
//   std::string error;
//   if (ini.Load(dir + "/debug.ini", &error))
//     type = ini.Get("debug", "type", "file");
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ts_ini {

class IniFile {
 public:
  // Larger files are refused: no settings file comes near it.
  static constexpr size_t kMaxBytes = size_t{16} << 20;

  // Replaces the contents with those of the file. False, with the contents
  // empty and *error (when given) saying why, when the file cannot be read
  // or is larger than kMaxBytes.
  bool Load(const std::string& path, std::string* error);
  // Replaces the contents with those of `bytes`, the whole file.
  void Parse(std::string_view bytes);

  bool Has(std::string_view section, std::string_view key) const;
  // The value, or `fallback` when the key is missing (a key present with an
  // empty value gives "").
  std::string Get(std::string_view section, std::string_view key,
                  std::string_view fallback = std::string_view()) const;

 private:
  // The section and the key in lower case, joined by a line break, which
  // neither can hold.
  static std::string Name(std::string_view section, std::string_view key);
  const std::string* Find(std::string_view section, std::string_view key) const;
  void ParseLine(std::string_view line, std::string* section);

  std::unordered_map<std::string, std::string> values_;
};

}  // namespace ts_ini

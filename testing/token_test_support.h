// Shared by the token tests: a private key folder for the protection, and
// the older scrambled field form, built the way earlier releases wrote it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/temp_dir.h"

// Points the per-user protection at a temporary key folder while it lives.
class ScopedKeyFolder {
 public:
  ScopedKeyFolder() { ::setenv("TS_PROTECT_KEY_DIR", dir_.Sub("keys").c_str(), 1); }
  ~ScopedKeyFolder() { ::unsetenv("TS_PROTECT_KEY_DIR"); }
  std::string path() const { return dir_.Sub("keys"); }

 private:
  ts_testing::TempDir dir_;
};

// The older form of `text`, each unit scrambled with the byte r + i.
inline std::string Scramble(const std::u16string& text, unsigned r) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned byte = (r + static_cast<unsigned>(i) * 37) % 256;
    char group[8];
    std::snprintf(group, sizeof(group), "%02x%04x", byte, (text[i] + byte % 128) % 65536);
    out += group;
  }
  return out;
}

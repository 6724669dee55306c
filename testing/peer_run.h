// Runs an independent reader (a Python script under Debian's
// /usr/bin/python3, which has the readers' modules) on files a test wrote,
// and gives what it printed.
//
//   std::string out;
//   EXPECT_TRUE(ts_testing::RunPeer(peer, {dtd, path}, &out)) << out;
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace ts_testing {

// `s` quoted for /bin/sh.
inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// True when the script ended with 0; `out` gets its standard output and
// standard error.
inline bool RunPeer(const std::string& script, const std::vector<std::string>& args,
                    std::string* out) {
  std::string command = "/usr/bin/python3 " + ShellQuote(script);
  for (const std::string& a : args) command += " " + ShellQuote(a);
  command += " 2>&1";
  out->clear();
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return false;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), p)) > 0;) out->append(buffer, n);
  return ::pclose(p) == 0;
}

}  // namespace ts_testing

/*
 * Helpers that run a shell command for its output, quote text for that shell, test for a file, and
 * turn a library record into one line of text that tests compare with a single string check.
 */
#include "tessarin/model/tests/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <type_traits>

namespace model_test {

// Standard error is not captured. The status is -1 when the pipe cannot be opened or the command
// did not exit normally, for example when killed by a signal.
std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // Comes after reading to the end, since a command with much output would otherwise block or be
  // cut off.
  int rc = pclose(pipe);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// A single quote cannot be escaped inside single quotes, so it closes, adds an escaped quote and
// reopens: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // With the error code given, a failing lookup yields false instead of throwing.
  return std::filesystem::exists(path, ec);
}

}  // namespace model_test

#include "tessarin/model/tests/library_fixture.h"

namespace model_test {

// A new record field has to be added here, or the comparisons will not notice it.
std::string Describe(const LibraryRecord& r, bool with_memory_fields) {
  std::string s;
  auto add = [&](const char* name, const auto& value) {
    s += name;
    s += "=";
    // Decided at compile time, because std::to_string does not accept a string.
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
      s += value;
    else
      s += std::to_string(value);
    s += " ";
  };
  add("LocalID", r.LocalID);
  add("LibraryID", r.LibraryID);
  add("LibraryName", r.LibraryName);
  add("SrcLangID", r.SrcLangID);
  add("TarLangID", r.TarLangID);
  add("Labels", r.Labels);
  add("Explain", r.Explain);
  add("OwnerType", r.OwnerType);
  add("OwnerID", r.OwnerID);
  add("CreatorID", r.CreatorID);
  add("CreateTime", r.CreateTime);
  add("LastModifyUserID", r.LastModifyUserID);
  add("LastModifyTime", r.LastModifyTime);
  add("Shared", r.Shared);
  add("SharedTime", r.SharedTime);
  add("SharedHot", r.SharedHot);
  add("SharedScore", r.SharedScore);
  add("DeleteTime", r.DeleteTime);
  add("RecoverTime", r.RecoverTime);
  add("CollectTime", r.CollectTime);
  add("LibraryType", r.LibraryType);
  add("LibraryClass", r.LibraryClass);
  add("Version", r.Version);
  add("SyncStatus", r.SyncStatus);
  add("Status", r.Status);
  add("LastUpdateVersion", r.LastUpdateVersion);
  add("FailReason", r.FailReason);
  add("FilePath", r.FilePath);
  add("ManagerUserID", r.ManagerUserID);
  add("Count", r.Count.load());
  add("CateName", r.CateName);
  add("PrivateMemo", r.PrivateMemo);
  add("IndexTime", r.IndexTime);
  if (with_memory_fields) {
    add("ServerCount", r.ServerCount);
    add("LastSyncTime", r.LastSyncTime);
    add("GroupLibType", r.GroupLibType);
  }
  return s;
}

}  // namespace model_test

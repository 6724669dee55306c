// The agent and its watcher are one program installed twice in one folder:
// "<name>" and "<name>Watcher" (an extension such as ".exe" follows either).
// "Watcher" is looked for in the file name only, never in the folders
// above it.
#pragma once

#include <string>

namespace tessarin {

// The agent's file name for `file_name`: "TessarinWatcher" gives "Tessarin",
// "TessarinWatcher.exe" gives "Tessarin.exe"; a name without "Watcher"
// stays as it is.
std::string AgentFileName(const std::string& file_name);

// The watcher's file name: "Tessarin" gives "TessarinWatcher"; the name is
// cut at its first ".exe", which then follows "Watcher".
std::string WatcherFileName(const std::string& file_name);

// `path` with its file name replaced by the result of `rename`.
std::string WithFileName(const std::string& path, std::string (*rename)(const std::string&));

// The file name of `path`: what follows its last '/'.
std::string FileNameOf(const std::string& path);

}  // namespace tessarin

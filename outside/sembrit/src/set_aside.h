// Keeping what an open must not destroy: a damaged file moves out of the way
// under a name of its own, bytes about to be cut off are copied first, and
// a marker tells the caller that the index must be fed again.
//
// A kept file is "<file>.kept-<n>" in the folder of <file>, n the first free
// number from 1; it is never replaced. The marker lists the names of the
// files kept for it, one per line ending in "\n".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sembrit {

// Gives dir/file a second name "<file>.kept-<n>" (a hard link, so the bytes
// stay exactly as they are) and syncs the folder. The original name stays
// until the caller removes it. False when no such name could be made.
bool LinkAside(const std::string& dir, const std::string& file, std::string* kept);

// Writes data[0, n) durably to a new file "<file>.kept-<n>" in dir.
bool KeepBytes(const std::string& dir, const std::string& file, const char* data, size_t n,
               std::string* kept);

// Appends the names to the marker file at path, made when absent, and makes
// it durable.
bool NoteRebuild(const std::string& dir, const std::string& path,
                 const std::vector<std::string>& kept);

}  // namespace sembrit

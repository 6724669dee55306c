// The trie file: an 8192-byte header followed by the node array.
//
// Header: "v1.0" at 0, the completion flag at 8 ("FILISH" once the nodes
// are in place, "START" while they are written), the text "000000" at 24,
// zeros elsewhere. Integers are little-endian.
#pragma once

#include <string>

#include "dorvane/src/cedar_da.h"

namespace dorvane {

constexpr size_t kTrieHeaderSize = 8192;

// Writes the trie's node array to path. The file is built under a temporary
// name in the same folder, synced and renamed over path, so a reader or a
// restart after a crash sees either the old complete file or the new one.
// 0, or -1 after printing "error:<text>". *durable (when given) says
// whether the new name reached the disk too: a folder that could not be
// synced holds the new file, but a power loss may bring the old one back.
int SaveTrie(const cedar::da& trie, const std::string& path, bool* durable = nullptr);

// Replaces the trie's contents with the node array of the file at path.
// Refuses (-1) a missing, short, unfinished or unsound file; the trie is
// then left empty.
int OpenTrie(cedar::da& trie, const std::string& path);

}  // namespace dorvane

// The snapshot file: every live document of the index, sorted by token
// count, with its token ids and text, and the tokens they use.
//
// Layout (native little-endian): a header of magic "SBRTSNP1", version,
// generation and the section sizes; token offsets and units; per document
// library ids, entry ids, token offsets, token ids and text offsets; the
// texts as UTF-16; in version 2, a CRC-32 of each kTextBlockBytes of the
// texts (the last block may be shorter); a CRC-32 of everything else before
// it. Version 1 ends the texts with a CRC-32 of everything before it; it is
// still read. An open reads and checks all but the texts, which stay in
// the file, mapped, until a match or a rewrite reads one and checks its
// block.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "outside/sembrit/src/file_util.h"
#include "outside/sembrit/src/index.h"
#include "outside/sembrit/src/worker_pool.h"

namespace sembrit {

// Replaces path, whole and durably, with the live documents of index,
// written over the bytes of path + ".tmp" when that file is there.
// Returns the file size once the new file is in place, or 0 when the old
// one stays (also when *stop, if given, turns true while it writes).
uint64_t WriteSnapshot(const Index& index, uint64_t generation, const std::string& path,
                       const std::atomic<bool>* stop = nullptr);

struct LoadedSnapshot {
  BaseData base;
  uint64_t generation = 0;
  FileId id;
  std::unique_ptr<Mapping> map;  // holds the texts that base points to
};

// kDamaged: the file's bytes are not a sound snapshot. kUnreadable: no file
// could be read under the name (a folder, a symlink loop, no permission, a
// read error); nothing is known of its bytes then.
enum class LoadStatus { kOk, kAbsent, kDamaged, kUnreadable };

// Reads and checks a snapshot. The texts are not copied: they are read
// through the mapping when needed. A snapshot whose sections hold at least
// parallelFrom bytes is read, and later taken in by Index::LoadBase, on the
// pool's threads.
LoadStatus ReadSnapshot(const std::string& path, LoadedSnapshot* out,
                        size_t parallelFrom = kParallelLoadBytes);

}  // namespace sembrit

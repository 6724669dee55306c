// One index on disk and in memory: its files, its writer lock, and the
// reloading that lets readers see what a writer flushed.
//
// Files in the folder: "<name>.sbs" snapshot, "<name>.sbj" journal of the
// same generation, "<name>.lock" (flock'd by the writer). A journal of an
// older generation is left over from a compaction and counts as empty. A
// rewrite in the background keeps the generation (compactor.h says why that
// is safe); it leaves the snapshot before as "<name>.sbs.tmp", for the next
// rewrite to write over ("<name>.sbs.prev" while it is being replaced).
// Damaged files are never rewritten: the writer moves them aside and starts
// empty, noting it in "<name>.rebuild" (sembrit.h says how).
//
// Not thread-safe: callers hold mu() around every call.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "outside/sembrit/src/compactor.h"
#include "outside/sembrit/src/file_util.h"
#include "outside/sembrit/src/index.h"
#include "outside/sembrit/src/search.h"
#include "outside/sembrit/src/worker_pool.h"

namespace sembrit {

struct StoreOptions {
  // The journal is compacted into a new snapshot once it holds more than
  // max(minCompactBytes, snapshot size / compactDivisor) bytes.
  uint64_t minCompactBytes = 4u << 20;
  uint64_t compactDivisor = 8;
  // Whether the snapshot is rewritten on a thread of its own while the
  // journal keeps taking changes (compactor.h), as the library's stores do,
  // or inside the flush that finds the journal too large, under a new
  // generation.
  bool background = false;
  // Snapshots of this many bytes besides the texts are loaded on several
  // threads (tests load small ones so).
  size_t parallelLoadFrom = kParallelLoadBytes;
  // How long a writer that closes waits for a rewrite under way to put its
  // snapshot in place; after that the rewrite is abandoned, and the next
  // writer's open starts one again.
  std::chrono::milliseconds closeWait{15000};
  // Called by a load between reading the snapshot and reading the journal
  // (tests widen a race with it).
  std::function<void()> beforeJournalRead;
};

class Store {
 public:
  Store(std::string dir, std::string name, StoreOptions options);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  std::mutex& mu() { return mu_; }

  // Brings memory up to the files: a full load the first time or when the
  // snapshot changed, else the journal records added since. False when the
  // files are damaged or unreadable (memory then stays as it was), also
  // when a search found the snapshot damaged and no writer has set it aside
  // since; the files are never changed.
  bool Refresh();

  // Takes the writer lock, loads and opens the journal for appending. A torn
  // journal tail is kept aside and cut; a stale journal is kept aside and
  // replaced; damaged files are moved aside, the rebuild marker written and
  // the index started empty. False when another writer holds the lock or a
  // file cannot be read.
  bool AttachWriter();
  // Flushes and releases the lock.
  void DetachWriter();
  bool writing() const { return lockFd_ >= 0; }

  // Writer only. Add: 1 stored, 2 nothing to store, 0 failure.
  int Add(int32_t lib, int32_t entry, const char16_t* text, size_t len);
  void Delete(int32_t lib, int32_t entry);
  // 0, or -1 when the journal could not be made durable.
  int Flush();

  // The best k pairs (Searcher::Search). False when a text that the search
  // read turned out damaged: nothing is given then, and a writer sets the
  // files aside at once, as an open would have.
  bool Search(const char16_t* query, size_t len, const std::vector<int32_t>& libs, int floor,
              size_t k, std::vector<Hit>* hits);
  // The same, empty when damaged.
  std::vector<Hit> Search(const char16_t* query, size_t len, const std::vector<int32_t>& libs,
                          int floor, size_t k) {
    std::vector<Hit> hits;
    Search(query, len, libs, floor, k, &hits);
    return hits;
  }

  void SetSearchLimits(const SearchLimits& limits) { searcher_.SetLimits(limits); }
  const Index& index() const { return index_; }
  uint64_t lastVerified() const { return searcher_.lastVerified(); }
  uint64_t generation() const { return generation_; }
  uint64_t journalBytes() const { return journalSize_; }
  // Whether a rewrite in the background is under way or not yet let go.
  bool rewriting() const { return compactor_ != nullptr; }

 private:
  // What a load found in the files.
  enum class Found { kSound, kStaleJournal, kTornTail, kDamaged, kUnreadable };

  bool Load();
  bool Load(Found* found);
  bool ReadJournal(std::string* data, FileId* id) const;
  bool OpenForWriting();
  bool OpenJournal();
  bool CutTornTail();
  bool StartOver();
  bool OnDamage();
  bool CatchUp(const FileId& jid);
  uint64_t CompactLimit() const;
  bool Compact();
  void CompactInBackground();
  void FinishRewrite();
  void InstallCompaction();
  bool NewJournal(uint64_t generation);
  void CloseJournal();

  std::mutex mu_;
  std::string dir_, name_, snapPath_, journalPath_, lockPath_, rebuildPath_;
  StoreOptions options_;

  std::unique_ptr<Mapping> map_;
  Index index_;
  Searcher searcher_;
  bool loaded_ = false;
  uint64_t generation_ = 0;
  uint64_t snapBytes_ = 0;
  FileId snapId_;
  FileId journalId_;
  bool journalValid_ = false;   // header read and of our generation
  uint64_t journalEnd_ = 0;     // end of the records applied

  int lockFd_ = -1;
  int journalFd_ = -1;
  uint64_t journalSize_ = 0;  // bytes durable in the journal
  std::string pending_;
  bool needJournal_ = false;  // the journal must be recreated before appending
  bool folderDirty_ = false;  // the journal's name is not yet durable

  std::unique_ptr<Compactor> compactor_;  // a rewrite in the background
  uint64_t retryAt_ = 0;  // no new rewrite before the journal reaches this size
};

// The process-wide store of dir/name, shared by every handle on it. dir must
// be an existing folder. Null when it is not.
std::shared_ptr<Store> OpenStore(const std::string& dir, const std::string& name);
// Keeps the most recently released store alive, so that a matcher made after
// the last handle is gone does not load from scratch.
void ReleaseStore(std::shared_ptr<Store> store);
// Options for stores opened from now on; at first those of StoreOptions with
// the rewrite in the background (tests use small thresholds).
void SetDefaultStoreOptions(const StoreOptions& options);

}  // namespace sembrit

// Rewrites the snapshot of an index on a thread of its own while the writer
// goes on appending to the journal, so that no flush waits for the rewrite.
//
// The new snapshot is the old one with the journal's records up to `from`
// replayed, under the same generation. The journal stays valid against it,
// because replaying records whose effect a snapshot already holds changes
// nothing: a pair ends as its last delete and the adds after it leave it,
// whatever it held before. So every step is safe wherever a crash cuts it:
// the snapshot is replaced whole, and the old journal still applies to the
// new one; then the journal is replaced whole by one that holds only the
// records from `from` on. A reader that took the old snapshot and the new
// journal sees the snapshot changed under it and reads both again.
//
// The thread builds the new snapshot, reads it back as the index the writer
// will use and copies the journal's later records into the new journal, all
// outside the writer's lock. Install, on the writer's thread under that
// lock, adds the few records that came since, puts the new journal in place
// and swaps the new memory in; the old memory goes back to the thread to be
// freed there, and so does the last descriptor of the old journal (closing
// that of a large removed file frees its blocks, which takes long). The old
// files are not freed at once (Recycle in compactor.cc says why): the old
// journal is cut down in steps, and the old snapshot, under the name
// "<snapshot>.prev" from before its replacement, becomes "<snapshot>.tmp",
// the file that the next rewrite writes over.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "outside/sembrit/src/file_util.h"
#include "outside/sembrit/src/index.h"

namespace sembrit {

namespace durable {
class FileReplacer;
}

class Compactor {
 public:
  struct Files {
    std::string dir, snapshot, journal;
  };
  // The writer's memory that Install swaps.
  struct Memory {
    Index* index;
    std::unique_ptr<Mapping>* map;
    FileId* snapId;
    uint64_t* snapBytes;
  };

  // Starts the thread. `from` is the end of the journal's records that the
  // snapshot is to take, all written.
  Compactor(Files files, uint64_t generation, uint64_t from);
  // Stops the thread, abandoning what is not installed, and waits for it.
  ~Compactor();
  Compactor(const Compactor&) = delete;
  Compactor& operator=(const Compactor&) = delete;

  // The journal holds whole records up to end that no writer changes.
  void Written(uint64_t end) { written_.store(end, std::memory_order_release); }

  // The writer closes with the journal ending at end: the thread copies all
  // of it and skips reading the new snapshot back, if not under way yet.
  void Close(uint64_t end);
  // Waits at most limit for the thread to end its build; whether the
  // rewrite is ready to be put in place.
  bool AwaitBuilt(std::chrono::milliseconds limit);

  // kReady: Install may run. kFreeing: the thread frees the old memory.
  // kDone, kFailed and kDamaged (a text of the old snapshot did not check
  // out): the thread has ended or is about to; the object can go at no
  // cost.
  enum class State { kBuilding, kReady, kFreeing, kDone, kFailed, kDamaged };
  State state() const { return state_.load(std::memory_order_acquire); }

  // When ready: copies the journal's records from where the thread stopped
  // up to end into the new journal and index, puts the new journal in
  // place and swaps the memory. *journalFd, the writer's descriptor of the
  // old journal, is closed and replaced by one on the new journal, to append
  // to from now on; *folderSynced false when the folder's sync failed after the
  // journal was renamed into place. False when it could not be put in
  // place: the writer's files and memory are then as they were (the new
  // snapshot, when in place, holds the same state with the old journal).
  bool Install(uint64_t end, const Memory& memory, int* journalFd, bool* folderSynced);
  // At a close: the same without the memory, which the writer no longer
  // needs (also when the thread did not read the snapshot back).
  bool InstallFiles(uint64_t end);

 private:
  void Run();
  bool Build();
  bool WriteNewSnapshot();
  bool ReplayJournal(Index* state);
  void KeepOldSnapshot(const FileId& id);
  bool TakeAsSpare(const std::string& path, const FileId& live) const;
  void Recycle();
  bool CopyJournal(uint64_t end, bool paced);
  bool PutJournalInPlace(uint64_t end, int* journalFd, bool* folderSynced);
  void HandBack(State next);

  const Files files_;
  const uint64_t generation_;
  const uint64_t from_;
  std::atomic<uint64_t> written_;
  std::atomic<State> state_{State::kBuilding};
  std::atomic<bool> stop_{false};
  std::atomic<bool> closing_{false};
  bool readBack_ = true;  // the thread's own, until kReady
  bool damaged_ = false;  // the thread's own
  bool prevLinked_ = false;    // the old snapshot has its second name
  bool snapReplaced_ = false;  // the new snapshot is in place

  // Built by the thread; the writer takes them in Install.
  int journalFd_ = -1;  // the thread's own view of the live journal
  Index index_;
  std::unique_ptr<Mapping> map_;
  FileId snapId_;
  uint64_t snapBytes_ = 0;
  std::unique_ptr<durable::FileReplacer> journal_;  // header + [from_, copied_)
  std::unique_ptr<WritebackPacer> pacer_;            // of journal_
  uint64_t copied_ = 0;

  // The writer's old memory, freed by the thread.
  std::mutex mu_;
  std::condition_variable cv_;
  bool handedBack_ = false;
  bool journalReplaced_ = false;  // set before the hand-back
  std::thread thread_;
};

}  // namespace sembrit

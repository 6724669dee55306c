#include "outside/sembrit/src/compactor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "outside/sembrit/src/journal.h"
#include "outside/sembrit/src/snapshot.h"
#include "platform/durable_file.h"

namespace sembrit {

namespace {
// The thread copies the journal in reads of this size; a record is never
// longer.
constexpr size_t kCopyChunk = 8u << 20;
// The thread reads the snapshots on its own, at its own disk priority: a
// burst of reads on the pool's threads would queue ahead of a flush.
constexpr size_t kSerialLoad = SIZE_MAX;
// Install should find no more than about this much left to copy.
constexpr uint64_t kCatchUp = 256u << 10;
}  // namespace

Compactor::Compactor(Files files, uint64_t generation, uint64_t from)
    : files_(std::move(files)), generation_(generation), from_(from), written_(from) {
  thread_ = std::thread([this] { Run(); });
}

Compactor::~Compactor() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void Compactor::Run() {
  const bool built = Build();
  if (built) {
    std::unique_lock<std::mutex> lock(mu_);
    state_.store(State::kReady, std::memory_order_release);
    cv_.notify_all();
    cv_.wait(lock, [this] { return handedBack_ || stop_; });
  }
  // The writer's old memory, or what it never took, and the old files:
  // freed here, off the writer's path.
  index_ = Index();
  map_.reset();
  Recycle();
  std::lock_guard<std::mutex> lock(mu_);
  state_.store(built ? State::kDone : damaged_ ? State::kDamaged : State::kFailed,
               std::memory_order_release);
  cv_.notify_all();
}

void Compactor::Close(uint64_t end) {
  Written(end);
  closing_.store(true, std::memory_order_release);
}

bool Compactor::AwaitBuilt(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait_for(lock, limit, [this] { return state() != State::kBuilding; });
  return state() == State::kReady;
}

bool Compactor::Build() {
  // Open for writing only to be cut down once replaced (Recycle).
  journalFd_ = open(files_.journal.c_str(), O_RDWR | O_CLOEXEC);
  if (journalFd_ < 0 || !WriteNewSnapshot() || stop_) return false;

  // The new snapshot read back, as the writer's memory will be, unless the
  // writer is closing and wants only the files.
  readBack_ = !closing_.load(std::memory_order_acquire);
  if (readBack_) {
    LoadedSnapshot snap;
    if (ReadSnapshot(files_.snapshot, &snap, kSerialLoad) != LoadStatus::kOk ||
        snap.generation != generation_) {
      return false;
    }
    index_.LoadBase(std::move(snap.base));
    map_ = std::move(snap.map);
    snapId_ = snap.id;
    snapBytes_ = snap.id.size;
  }

  journal_ = std::make_unique<durable::FileReplacer>();
  if (!journal_->Begin(files_.journal, 0600, nullptr) ||
      !journal_->Write(JournalHeader(generation_), nullptr)) {
    return false;
  }
  pacer_ = std::make_unique<WritebackPacer>(journal_->fd());
  copied_ = from_;
  // The writer keeps appending meanwhile: catch up until little is left,
  // or all of it once the writer is closing.
  for (int round = 0; round < 8 && !stop_; ++round) {
    const uint64_t end = written_.load(std::memory_order_acquire);
    if (end - copied_ <= (closing_.load(std::memory_order_acquire) ? 0 : kCatchUp)) break;
    if (!CopyJournal(end, true)) return false;
  }
  return journal_->Sync(nullptr) && !stop_;
}

// The old snapshot with the journal's records up to from_, written under
// the same generation.
bool Compactor::WriteNewSnapshot() {
  Index state;
  state.KeepNoPostings();
  LoadedSnapshot snap;  // its mapping holds the texts until they are written
  const LoadStatus st = ReadSnapshot(files_.snapshot, &snap, kSerialLoad);
  if (st == LoadStatus::kDamaged || st == LoadStatus::kUnreadable) return false;
  if (st == LoadStatus::kOk) {
    if (snap.generation != generation_) return false;
    KeepOldSnapshot(snap.id);
    state.LoadBase(std::move(snap.base), false);
  }
  if (!ReplayJournal(&state)) return false;
  if (stop_ || WriteSnapshot(state, generation_, files_.snapshot, &stop_) == 0) {
    damaged_ = state.damaged();
    return false;
  }
  snapReplaced_ = true;
  // The journal is cut only once the new snapshot's name is durable.
  return durable::SyncFolder(files_.dir);
}

// The journal's records up to from_ replayed into state, a chunk at a time:
// after a bulk load the journal is as large as the texts.
bool Compactor::ReplayJournal(Index* state) {
  std::string chunk(kJournalHeaderSize, '\0');
  uint64_t gen;
  if (from_ < kJournalHeaderSize || !ReadAll(journalFd_, chunk.data(), chunk.size(), 0) ||
      !ParseJournalHeader(chunk.data(), chunk.size(), &gen) || gen != generation_) {
    return false;
  }
  // The records' texts are most of their bytes.
  state->ReserveTexts(static_cast<size_t>((from_ - kJournalHeaderSize) / sizeof(char16_t)));
  for (uint64_t at = kJournalHeaderSize; at < from_;) {
    chunk.resize(static_cast<size_t>(std::min<uint64_t>(from_ - at, kCopyChunk)));
    if (!ReadAll(journalFd_, chunk.data(), chunk.size(), static_cast<off_t>(at))) return false;
    const size_t whole = ReplayInto(state, chunk.data(), chunk.size());
    if (whole == 0) return false;
    at += whole;
  }
  return true;
}

// The snapshot about to be replaced gets a second name, so that once no one
// reads it, it can become the next rewrite's temporary file (Recycle). A
// second name left by a crash goes first, kept as that file too when it is
// not the snapshot itself.
void Compactor::KeepOldSnapshot(const FileId& id) {
  const std::string prev = files_.snapshot + ".prev";
  if (StatFile(prev).present && !TakeAsSpare(prev, id)) unlink(prev.c_str());
  if (link(files_.snapshot.c_str(), prev.c_str()) != 0) return;
  const FileId linked = StatFile(prev);
  if (linked.ino != id.ino || linked.dev != id.dev) {
    unlink(prev.c_str());
    return;
  }
  prevLinked_ = true;
}

// Renames path to the snapshot's temporary file, for the next rewrite to
// write over, when it is not the live snapshot and no one else has it open
// or mapped: no reader can open it by name any more.
bool Compactor::TakeAsSpare(const std::string& path, const FileId& live) const {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const FileId id = StatFd(fd);
  const bool ok = id.present && !(id.ino == live.ino && id.dev == live.dev) && SoleHolder(fd) &&
                  rename(path.c_str(), (files_.snapshot + ".tmp").c_str()) == 0;
  close(fd);
  return ok;
}

// Once the old files are no one else's: the replaced journal is cut down
// gradually before its last descriptor goes, and the replaced snapshot is
// kept to be written over, so that neither sends the disk a burst of
// discards while the writer syncs. Files someone else still reads go as
// before, when the last of them lets go.
void Compactor::Recycle() {
  if (journalFd_ >= 0) {
    struct stat st;
    if (journalReplaced_ && fstat(journalFd_, &st) == 0 && st.st_nlink == 0 &&
        SoleHolder(journalFd_)) {
      CutGradually(journalFd_, 0);
    }
    close(journalFd_);
    journalFd_ = -1;
  }
  if (!prevLinked_) return;
  const std::string prev = files_.snapshot + ".prev";
  if (!snapReplaced_ || !TakeAsSpare(prev, StatFile(files_.snapshot))) unlink(prev.c_str());
}

// Appends the journal's records [copied_, end) to the new journal and
// replays them into the new index. Paced, it waits for the disk now and
// then (WritebackPacer), which only the thread may do.
bool Compactor::CopyJournal(uint64_t end, bool paced) {
  std::string chunk;
  while (copied_ < end) {
    chunk.resize(static_cast<size_t>(std::min<uint64_t>(end - copied_, kCopyChunk)));
    if (!ReadAll(journalFd_, chunk.data(), chunk.size(), static_cast<off_t>(copied_))) {
      return false;
    }
    const size_t whole =
        readBack_ ? ReplayInto(&index_, chunk.data(), chunk.size())
                  : ReplayRecords(chunk.data(), chunk.size(), [](const JournalOp&) {});
    if (whole == 0 || !journal_->Write(std::string_view(chunk.data(), whole), nullptr)) {
      return false;
    }
    copied_ += whole;
    if (paced) pacer_->Wrote(kJournalHeaderSize + copied_ - from_);
  }
  return true;
}

bool Compactor::InstallFiles(uint64_t end) {
  if (state() != State::kReady) return false;
  bool synced;
  return PutJournalInPlace(end, nullptr, &synced);
}

// Copies the journal's records up to end and puts the new journal in place,
// with *journalFd (when asked for) open on it. False, the rewrite handed
// back, when it could not.
bool Compactor::PutJournalInPlace(uint64_t end, int* journalFd, bool* folderSynced) {
  int fd = -1;
  if (!CopyJournal(end, false) ||
      (journalFd && (fd = open(journal_->temp_path().c_str(), O_RDWR | O_CLOEXEC)) < 0)) {
    HandBack(State::kFreeing);
    return false;
  }
  const durable::ReplaceStatus st = journal_->Commit(nullptr);
  if (st == durable::ReplaceStatus::kFailed) {
    if (fd >= 0) close(fd);
    HandBack(State::kFreeing);
    return false;
  }
  if (journalFd) *journalFd = fd;
  *folderSynced = st == durable::ReplaceStatus::kDone;
  journalReplaced_ = true;
  if (!journalFd) HandBack(State::kFreeing);
  return true;
}

void Compactor::HandBack(State next) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    state_.store(next, std::memory_order_release);
    handedBack_ = true;
  }
  cv_.notify_all();
}

bool Compactor::Install(uint64_t end, const Memory& memory, int* journalFd, bool* folderSynced) {
  if (state() != State::kReady || !readBack_) return false;
  // The descriptor is opened on the new journal before it takes the name.
  int fd = -1;
  if (!PutJournalInPlace(end, &fd, folderSynced)) return false;
  std::swap(*memory.index, index_);
  std::swap(*memory.map, map_);
  *memory.snapId = snapId_;
  *memory.snapBytes = snapBytes_;
  // The writer's descriptor of the old journal goes before the hand-back,
  // so that the thread's own is the last one (Recycle).
  close(*journalFd);
  *journalFd = fd;
  HandBack(State::kFreeing);
  return true;
}

}  // namespace sembrit

#include "outside/sembrit/src/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>

#include "outside/sembrit/src/journal.h"
#include "outside/sembrit/src/set_aside.h"
#include "outside/sembrit/src/snapshot.h"
#include "platform/durable_file.h"

namespace sembrit {

namespace {
// Pending journal bytes are written out (not yet synced) beyond this size,
// so that a long batch does not hold them all in memory.
constexpr size_t kPendingLimit = 8u << 20;
}  // namespace

Store::Store(std::string dir, std::string name, StoreOptions options)
    : dir_(std::move(dir)), name_(std::move(name)), options_(options) {
  snapPath_ = dir_ + "/" + name_ + ".sbs";
  journalPath_ = dir_ + "/" + name_ + ".sbj";
  lockPath_ = dir_ + "/" + name_ + ".lock";
  rebuildPath_ = dir_ + "/" + name_ + ".rebuild";
}

Store::~Store() {
  if (writing()) DetachWriter();
}

bool Store::Load() {
  Found found;
  return Load(&found);
}

bool Store::Load(Found* found) {
  *found = Found::kSound;
  // A compaction between reading the snapshot and the journal shows as a
  // journal newer than the snapshot; then both are read again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    LoadedSnapshot snap;
    const LoadStatus st = ReadSnapshot(snapPath_, &snap, options_.parallelLoadFrom);
    if (st == LoadStatus::kDamaged || st == LoadStatus::kUnreadable) {
      *found = st == LoadStatus::kDamaged ? Found::kDamaged : Found::kUnreadable;
      return false;
    }
    const uint64_t gen = st == LoadStatus::kOk ? snap.generation : 0;
    if (options_.beforeJournalRead) options_.beforeJournalRead();

    std::string data;
    FileId jid;
    if (!ReadJournal(&data, &jid)) {
      *found = Found::kUnreadable;
      return false;
    }
    // A rewrite in the background keeps the generation, and after it the
    // journal starts later: a snapshot replaced since it was read means
    // that this journal may not belong to it. Both are read again.
    if (!(StatFile(snapPath_) == (st == LoadStatus::kOk ? snap.id : FileId{}))) continue;
    bool jvalid = false;
    if (jid.present) {
      // Every journal is written whole under another name and renamed into
      // place, so a bad header is damage, never a crash's leftover.
      uint64_t jgen;
      if (!ParseJournalHeader(data.data(), data.size(), &jgen)) {
        *found = Found::kDamaged;
        return false;
      }
      if (jgen > gen) continue;
      jvalid = jgen == gen;
      if (!jvalid) *found = Found::kStaleJournal;
    }

    Index fresh;
    if (st == LoadStatus::kOk) fresh.LoadBase(std::move(snap.base));
    uint64_t end = 0;
    if (jvalid) {
      ReplayEnd how;
      end = kJournalHeaderSize + ReplayInto(&fresh, data.data() + kJournalHeaderSize,
                                            data.size() - kJournalHeaderSize, &how);
      if (how == ReplayEnd::kDamaged) {
        *found = Found::kDamaged;
        return false;
      }
      if (how == ReplayEnd::kTornTail) *found = Found::kTornTail;
    }
    index_ = std::move(fresh);
    map_ = std::move(snap.map);
    generation_ = gen;
    snapId_ = st == LoadStatus::kOk ? snap.id : FileId{};
    snapBytes_ = snapId_.size;
    journalId_ = jid;
    journalValid_ = jvalid;
    journalEnd_ = end;
    loaded_ = true;
    return true;
  }
  *found = Found::kDamaged;  // the journal stays newer than its snapshot
  return false;
}

// The whole journal; *id stays absent when there is none. False when a
// journal is there but cannot be read as a file.
bool Store::ReadJournal(std::string* data, FileId* id) const {
  const int fd = open(journalPath_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    *id = StatFd(fd);
    data->resize(id->size);
    ok = id->present && (data->empty() || ReadAll(fd, data->data(), data->size(), 0));
  }
  close(fd);
  return ok;
}

bool Store::CatchUp(const FileId& jid) {
  const int fd = open(journalPath_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Load();
  const FileId now = StatFd(fd);
  if (now.ino != jid.ino || now.size < journalEnd_) {
    close(fd);
    return Load();
  }
  std::string data(now.size - journalEnd_, '\0');
  const bool ok = ReadAll(fd, data.data(), data.size(), static_cast<off_t>(journalEnd_));
  close(fd);
  if (!ok) return false;
  journalEnd_ += ReplayInto(&index_, data.data(), data.size());
  journalId_ = now;
  return true;
}

bool Store::Refresh() {
  if (!loaded_) return Load();
  if (writing()) return !index_.damaged();  // the writer's memory is the newest state
  if (!(StatFile(snapPath_) == snapId_)) return Load();
  if (index_.damaged()) return false;  // until a writer sets the snapshot aside
  const FileId jid = StatFile(journalPath_);
  if (!jid.present) return journalId_.present ? Load() : true;
  if (!journalId_.present || jid.ino != journalId_.ino || jid.dev != journalId_.dev) return Load();
  if (!journalValid_) return true;
  if (jid.size < journalEnd_) return Load();
  if (jid.size > journalEnd_) return CatchUp(jid);
  return true;
}

bool Store::NewJournal(uint64_t generation) {
  compactor_.reset();  // it copies the journal that is about to go
  CloseJournal();
  needJournal_ = true;
  const std::string header = JournalHeader(generation);
  if (durable::ReplaceFile(journalPath_, header, 0600, nullptr) != durable::ReplaceStatus::kDone) {
    return false;
  }
  journalFd_ = open(journalPath_.c_str(), O_RDWR | O_CLOEXEC);
  if (journalFd_ < 0) return false;
  journalId_ = StatFd(journalFd_);
  journalValid_ = true;
  journalSize_ = journalEnd_ = header.size();
  needJournal_ = false;
  return true;
}

void Store::CloseJournal() {
  if (journalFd_ >= 0) close(journalFd_);
  journalFd_ = -1;
}

bool Store::AttachWriter() {
  if (writing()) return false;
  const int fd = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  lockFd_ = fd;
  if (!OpenForWriting()) {
    CloseJournal();
    close(lockFd_);
    lockFd_ = -1;
    return false;
  }
  // A journal left past the size that asks for a rewrite (a writer closed
  // before its rewrite was done) gets one now, on its thread.
  if (options_.background) CompactInBackground();
  return true;
}

// Loads under the lock and readies the journal for appending. Whatever of
// the files this changes is kept aside first.
bool Store::OpenForWriting() {
  Found found;
  if (!Load(&found)) return found == Found::kDamaged && StartOver();
  std::string kept;
  switch (found) {
    case Found::kStaleJournal:
      return LinkAside(dir_, name_ + ".sbj", &kept) && NewJournal(generation_);
    case Found::kTornTail:
      return CutTornTail();
    default:
      return journalValid_ ? OpenJournal() : NewJournal(generation_);
  }
}

bool Store::OpenJournal() {
  journalFd_ = open(journalPath_.c_str(), O_RDWR | O_CLOEXEC);
  if (journalFd_ < 0) return false;
  journalSize_ = journalEnd_;
  journalId_ = StatFd(journalFd_);
  return true;
}

// Cuts the journal back to its last whole record, so that new records
// follow it. A corrupted length can make damage look like a torn tail, so
// the bytes cut off are kept first.
bool Store::CutTornTail() {
  if (!OpenJournal()) return false;
  if (journalId_.size <= journalEnd_) return true;
  std::string tail(journalId_.size - journalEnd_, '\0');
  std::string kept;
  if (!ReadAll(journalFd_, tail.data(), tail.size(), static_cast<off_t>(journalEnd_)) ||
      !KeepBytes(dir_, name_ + ".sbj", tail.data(), tail.size(), &kept)) {
    return false;
  }
  if (ftruncate(journalFd_, static_cast<off_t>(journalEnd_)) != 0 || fdatasync(journalFd_) != 0) {
    return false;
  }
  journalId_ = StatFd(journalFd_);
  return true;
}

bool Store::Search(const char16_t* query, size_t len, const std::vector<int32_t>& libs, int floor,
                   size_t k, std::vector<Hit>* hits) {
  // A writer's searches go on with the rewrites where its flushes left
  // them: one that became ready is put in place, and a journal still too
  // large gets the next, so that an idle writer's searches do not keep
  // going through a long journal. With nothing pending, the journal is
  // durable as it is.
  if (writing() && options_.background && pending_.empty() && !needJournal_) {
    CompactInBackground();
  }
  *hits = searcher_.Search(index_, query, len, libs, floor, k);
  if (!index_.damaged()) return true;
  hits->clear();
  OnDamage();
  return false;
}

// A text of the snapshot did not check out when it was first read. The
// writer handles it as an open handles damage; a reader only stops using
// the index until the files change.
bool Store::OnDamage() { return writing() && StartOver(); }

// Damaged files are never rewritten: the snapshot and the journal get kept
// names, the marker lists them before they leave their own names, and the
// index starts empty, to be fed again by the caller.
bool Store::StartOver() {
  std::vector<std::string> kept;
  bool ok = true;
  for (const char* ext : {".sbs", ".sbj"}) {
    struct stat st;
    if (lstat((dir_ + "/" + name_ + ext).c_str(), &st) != 0) {
      ok = errno == ENOENT;
      if (!ok) break;
      continue;
    }
    std::string name;
    ok = LinkAside(dir_, name_ + ext, &name);
    if (!ok) break;
    kept.push_back(name);
  }
  ok = ok && NoteRebuild(dir_, rebuildPath_, kept);
  if (!ok) {
    for (const std::string& name : kept) unlink((dir_ + "/" + name).c_str());  // the originals stay
    return false;
  }
  for (const std::string* path : {&snapPath_, &journalPath_}) {
    if (unlink(path->c_str()) != 0 && errno != ENOENT) return false;
  }
  if (!durable::SyncFolder(dir_)) return false;
  index_ = Index();
  map_.reset();
  pending_.clear();  // changes to what was lost, given again with the rest
  generation_ = 0;
  snapId_ = FileId{};
  snapBytes_ = 0;
  journalId_ = FileId{};
  journalValid_ = false;
  journalEnd_ = 0;
  loaded_ = true;
  return NewJournal(0);
}

void Store::DetachWriter() {
  if (!writing()) return;
  Flush();
  FinishRewrite();
  // Before the rewrite's thread ends: its descriptor of a replaced journal
  // is then the last one, which it lets go gradually.
  CloseJournal();
  compactor_.reset();
  close(lockFd_);
  lockFd_ = -1;
  pending_.clear();
}

int Store::Add(int32_t lib, int32_t entry, const char16_t* text, size_t len) {
  if (!writing() || len > kMaxTextUnits || index_.docs() >= Index::kMaxDocs) return 0;
  if (len == 0) return 2;
  const Index::AddResult added = index_.Add(lib, entry, text, len);
  // The texts of the pair are compared: one of them may turn out damaged.
  if (index_.damaged()) return OnDamage() ? Add(lib, entry, text, len) : 0;
  if (added == Index::kUnchanged) return 2;
  AppendIndexRecord(&pending_, lib, entry, text, static_cast<uint32_t>(len));
  if (pending_.size() > kPendingLimit && !needJournal_ &&
      WriteAll(journalFd_, pending_.data(), pending_.size(), static_cast<off_t>(journalSize_))) {
    journalSize_ += pending_.size();
    pending_.clear();
  }
  return 1;
}

void Store::Delete(int32_t lib, int32_t entry) {
  if (!writing()) return;
  if (index_.Delete(lib, entry)) AppendDeleteRecord(&pending_, lib, entry);
}

int Store::Flush() {
  if (!writing()) return -1;
  if (needJournal_ && !NewJournal(generation_)) return -1;
  if (!pending_.empty() &&
      !WriteAll(journalFd_, pending_.data(), pending_.size(), static_cast<off_t>(journalSize_))) {
    // A partial record would hide every later one: cut it off, keep pending.
    if (ftruncate(journalFd_, static_cast<off_t>(journalSize_)) != 0) needJournal_ = true;
    return -1;
  }
  if (fdatasync(journalFd_) != 0) {
    if (ftruncate(journalFd_, static_cast<off_t>(journalSize_)) != 0) needJournal_ = true;
    return -1;
  }
  journalSize_ += pending_.size();
  journalEnd_ = journalSize_;
  pending_.clear();
  journalId_ = StatFd(journalFd_);
  // Records in a journal whose name may not survive a power loss are not
  // durable yet.
  if (folderDirty_) {
    if (!durable::SyncFolder(dir_)) return -1;
    folderDirty_ = false;
  }
  if (options_.background) {
    CompactInBackground();
  } else if (journalSize_ - kJournalHeaderSize > CompactLimit()) {
    Compact();  // retried at the next flush
  }
  return 0;
}

uint64_t Store::CompactLimit() const {
  return std::max(options_.minCompactBytes, snapBytes_ / options_.compactDivisor);
}

// Starts a rewrite once the journal is too large, installs one that is
// ready, and lets a finished one go. The flush itself never waits for it.
void Store::CompactInBackground() {
  if (compactor_) {
    compactor_->Written(journalSize_);
    switch (compactor_->state()) {
      case Compactor::State::kBuilding:
      case Compactor::State::kFreeing:
        return;
      case Compactor::State::kReady:
        InstallCompaction();
        return;
      case Compactor::State::kFailed:
        retryAt_ = journalSize_ + CompactLimit() / 4;
        break;
      case Compactor::State::kDamaged:
        OnDamage();  // the rewrite read a text of the snapshot that did not check out
        return;
      case Compactor::State::kDone:
        break;
    }
    compactor_.reset();
  }
  if (journalSize_ - kJournalHeaderSize > CompactLimit() && journalSize_ >= retryAt_) {
    compactor_ = std::make_unique<Compactor>(Compactor::Files{dir_, snapPath_, journalPath_},
                                             generation_, journalSize_);
  }
}

// A writer that closes lets a rewrite under way put its snapshot and the
// journal after it in place, waiting a bounded time for it, so that the
// next open does not replay a journal that was about to be cut.
void Store::FinishRewrite() {
  if (!compactor_) return;
  const Compactor::State st = compactor_->state();
  if (st != Compactor::State::kBuilding && st != Compactor::State::kReady) return;
  compactor_->Close(journalSize_);
  if (compactor_->AwaitBuilt(options_.closeWait)) {
    compactor_->InstallFiles(journalSize_);
  } else if (compactor_->state() == Compactor::State::kDamaged) {
    OnDamage();  // the rewrite read a text of the snapshot that did not check out
  }
}

void Store::InstallCompaction() {
  bool synced = true;
  if (!compactor_->Install(journalSize_, Compactor::Memory{&index_, &map_, &snapId_, &snapBytes_},
                           &journalFd_, &synced)) {
    retryAt_ = journalSize_ + CompactLimit() / 4;
    return;
  }
  journalId_ = StatFd(journalFd_);
  journalSize_ = journalEnd_ = journalId_.size;
  journalValid_ = true;
  folderDirty_ = !synced;
}

bool Store::Compact() {
  const uint64_t size = WriteSnapshot(index_, generation_ + 1, snapPath_);
  if (size == 0) {
    if (index_.damaged()) OnDamage();
    return false;
  }
  // From here on the old journal is stale: nothing more may go into it.
  ++generation_;
  snapBytes_ = size;
  if (!NewJournal(generation_)) return false;
  // Reading the new snapshot back moves the texts out of memory and
  // renumbers the documents by length; memory holds the same state either way.
  const bool ok = Load();
  journalSize_ = kJournalHeaderSize;
  return ok;
}

namespace {

std::mutex g_mu;
std::map<std::string, std::weak_ptr<Store>> g_stores;
std::shared_ptr<Store> g_last;
StoreOptions g_options = [] {
  StoreOptions o;
  o.background = true;
  return o;
}();

}  // namespace

std::shared_ptr<Store> OpenStore(const std::string& dir, const std::string& name) {
  char real[PATH_MAX];
  if (realpath(dir.c_str(), real) == nullptr) return nullptr;
  struct stat st;
  if (stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  const std::string key = std::string(real) + "/" + name;
  std::lock_guard<std::mutex> lock(g_mu);
  for (auto it = g_stores.begin(); it != g_stores.end();) {
    it = it->second.expired() ? g_stores.erase(it) : std::next(it);
  }
  if (auto s = g_stores[key].lock()) return s;
  auto s = std::make_shared<Store>(real, name, g_options);
  g_stores[key] = s;
  return s;
}

void ReleaseStore(std::shared_ptr<Store> store) {
  std::shared_ptr<Store> old;
  std::lock_guard<std::mutex> lock(g_mu);
  old = std::move(g_last);
  g_last = std::move(store);
}

void SetDefaultStoreOptions(const StoreOptions& options) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_options = options;
}

}  // namespace sembrit

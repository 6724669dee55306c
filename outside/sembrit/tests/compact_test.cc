// The snapshot rewritten in the background while the journal keeps taking
// changes: the state and the results stay those of an index that never
// compacts, readers (also concurrent ones) see only written states, and
// every moment of a rewrite leaves files that open to the same state
// (flush_kill_test.cc kills it at random moments).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <thread>

#include "outside/sembrit/src/journal.h"
#include "outside/sembrit/src/store.h"
#include "outside/sembrit/tests/test_util.h"

namespace {

using sembrit::Store;
using sembrit::StoreOptions;
using sembrit_test::Dump;
using sembrit_test::NeverCompact;
using sembrit_test::State;
using sembrit_test::TempDir;
using sembrit_test::U16;

// Every flush that finds records in the journal starts a rewrite when none
// is under way.
StoreOptions Background() {
  StoreOptions o;
  o.minCompactBytes = 0;
  o.compactDivisor = uint64_t{1} << 40;
  o.background = true;
  return o;
}

std::u16string Text(int i) {
  return U16("entry " + std::to_string(i % 37) + " of the " + std::to_string(i % 11) + " list " +
             std::to_string(i % 5));
}

// One change of a mixed run: adds, second texts under a pair, deletes.
void Change(Store* s, int i) {
  const std::u16string t = Text(i);
  s->Add(1 + i % 2, i % 150, t.c_str(), t.size());
  if (i % 7 == 0) s->Delete(1 + (i / 2) % 2, (i / 2) % 150);
}

// Flushes until no rewrite is under way and the journal holds nothing.
bool Settle(Store* s) {
  for (int i = 0; i < 2000; ++i) {
    if (s->Flush() != 0) return false;
    if (!s->rewriting() && s->journalBytes() == sembrit::kJournalHeaderSize) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST(BackgroundRewriteTest, KeepsStateAndResults) {
  TempDir plainDir, bgDir;
  Store plain(plainDir.path(), "01", NeverCompact());
  Store bg(bgDir.path(), "01", Background());
  ASSERT_TRUE(plain.AttachWriter());
  ASSERT_TRUE(bg.AttachWriter());
  bool rewrote = false;
  for (int i = 0; i < 1200; ++i) {
    for (Store* s : {&plain, &bg}) Change(s, i);
    if (i % 10 == 0) {
      ASSERT_EQ(plain.Flush(), 0);
      ASSERT_EQ(bg.Flush(), 0);
      ASSERT_EQ(Dump(bg.index()), Dump(plain.index())) << i;
      rewrote = rewrote || sembrit::StatFile(bgDir.path() + "/01.sbs").present;
    }
  }
  ASSERT_TRUE(Settle(&bg));
  EXPECT_TRUE(rewrote);
  EXPECT_EQ(bg.generation(), 0u);  // a rewrite in the background keeps it
  EXPECT_EQ(Dump(bg.index()), Dump(plain.index()));
  EXPECT_EQ(bg.index().baseDocs(), bg.index().docs());  // all in the snapshot now
  const std::u16string q = u"entry 5 of the 3 list 0";
  const auto a = plain.Search(q.c_str(), q.size(), {1, 2}, 30, 50);
  const auto b = bg.Search(q.c_str(), q.size(), {1, 2}, 30, 50);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].rate, b[i].rate);

  bg.DetachWriter();
  Store reader(bgDir.path(), "01", NeverCompact());
  ASSERT_TRUE(reader.Refresh());
  EXPECT_EQ(Dump(reader.index()), Dump(plain.index()));
}

// Rewrites that become ready, or are due, while the writer has nothing to
// flush are carried on by its searches: the rewrite under way is put in
// place and the journal that came during it gets one of its own, so that
// searches do not go on through a long journal.
TEST(BackgroundRewriteTest, IdleWriterSearchesCarryTheRewritesOn) {
  TempDir plainDir, bgDir;
  Store plain(plainDir.path(), "01", NeverCompact());
  Store bg(bgDir.path(), "01", Background());
  ASSERT_TRUE(plain.AttachWriter());
  ASSERT_TRUE(bg.AttachWriter());
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 600; ++i) {
      for (Store* s : {&plain, &bg}) Change(s, round * 600 + i);
    }
    ASSERT_EQ(plain.Flush(), 0);
    ASSERT_EQ(bg.Flush(), 0);  // the first starts a rewrite; none comes after the second
  }
  const std::u16string q = u"entry 5 of the 3 list 0";
  const auto want = plain.Search(q.c_str(), q.size(), {1, 2}, 30, 50);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((bg.index().baseDocs() < bg.index().docs() || bg.rewriting()) &&
         std::chrono::steady_clock::now() < deadline) {
    const auto got = bg.Search(q.c_str(), q.size(), {1, 2}, 30, 50);
    ASSERT_EQ(got.size(), want.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(bg.index().baseDocs(), bg.index().docs());
  EXPECT_EQ(bg.journalBytes(), sembrit::kJournalHeaderSize);
  EXPECT_EQ(Dump(bg.index()), Dump(plain.index()));
  ASSERT_EQ(bg.Flush(), 0);
  bg.DetachWriter();
  Store reader(bgDir.path(), "01", NeverCompact());
  ASSERT_TRUE(reader.Refresh());
  EXPECT_EQ(Dump(reader.index()), Dump(plain.index()));
}

// The changing part of an index, libraries 1 and 2, and how many documents
// of the base in library 3 it holds.
std::pair<State, size_t> Changing(const sembrit::Index& index) {
  std::pair<State, size_t> out{State{}, 0};
  for (uint32_t d = 0; d < index.docs(); ++d) {
    if (index.dead(d)) continue;
    if (index.lib(d) == 3) {
      ++out.second;
    } else {
      out.first.insert({index.lib(d), index.entry(d), std::u16string(index.text(d))});
    }
  }
  return out;
}

// A reader in another thread loads while the snapshot and the journal are
// replaced under it: each state it sees is one that the writer's records
// left (it may read a flush's records before the last of them is written).
// The base makes a snapshot slow enough to read that a rewrite's end often
// falls between the reader's snapshot and its journal.
TEST(BackgroundRewriteTest, ConcurrentReaderSeesOnlyWrittenStates) {
  TempDir dir;
  Store w(dir.path(), "01", Background());
  ASSERT_TRUE(w.AttachWriter());
  constexpr size_t kBaseDocs = 5000;
  for (size_t i = 0; i < kBaseDocs; ++i) {
    const std::u16string t = U16("base sentence " + std::to_string(i) + " to fill the snapshot");
    ASSERT_EQ(w.Add(3, static_cast<int32_t>(i), t.c_str(), t.size()), 1);
  }
  ASSERT_TRUE(Settle(&w));
  std::vector<State> written{State{}};
  std::atomic<bool> done{false};
  std::vector<std::pair<State, size_t>> seen;
  std::thread reader([&] {
    Store r(dir.path(), "01", NeverCompact());
    const auto t0 = std::chrono::steady_clock::now();
    while (!done && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(30)) {
      // A refresh may fail while files change; it must never show a mix.
      if (r.Refresh()) seen.push_back(Changing(r.index()));
    }
  });
  bool flushed = true;
  for (int i = 0; i < 1500 && flushed; ++i) {
    const std::u16string t = Text(i);
    w.Add(1 + i % 2, i % 150, t.c_str(), t.size());
    written.push_back(Changing(w.index()).first);
    if (i % 7 == 0) {
      w.Delete(1 + (i / 2) % 2, (i / 2) % 150);
      written.push_back(Changing(w.index()).first);
    }
    if (i % 3 == 0) flushed = w.Flush() == 0;
  }
  done = true;
  reader.join();
  EXPECT_TRUE(flushed);
  EXPECT_GT(seen.size(), 10u);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].second, kBaseDocs) << "view " << i;
    EXPECT_NE(std::find(written.begin(), written.end(), seen[i].first), written.end())
        << "view " << i;
  }
}

// A reader that took the old snapshot (here: none yet) and then finds the
// new journal, which lacks the records the new snapshot took, reads both
// again.
TEST(BackgroundRewriteTest, ReaderBetweenSnapshotAndJournalReadsAgain) {
  TempDir dir;
  Store w(dir.path(), "01", Background());
  ASSERT_TRUE(w.AttachWriter());
  for (int i = 0; i < 300; ++i) Change(&w, i);  // not flushed yet

  std::mutex mu;
  std::condition_variable cv;
  int phase = 0;  // 1: the reader holds the old snapshot; 2: the rewrite is in place
  StoreOptions ro = NeverCompact();
  ro.beforeJournalRead = [&] {
    std::unique_lock<std::mutex> lock(mu);
    if (phase != 0) return;
    phase = 1;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(20), [&] { return phase == 2; });
  };
  State seen;
  bool loaded = false;
  std::thread reader([&] {
    Store r(dir.path(), "01", ro);
    loaded = r.Refresh();
    seen = Dump(r.index());
  });
  bool ready;
  {
    std::unique_lock<std::mutex> lock(mu);
    ready = cv.wait_for(lock, std::chrono::seconds(20), [&] { return phase == 1; });
  }
  // The flush starts a rewrite of all records so far; more come while it
  // runs; a later flush puts it in place, and the journal then starts after
  // the first records.
  const uint64_t journal = sembrit::StatFile(dir.path() + "/01.sbj").ino;
  bool flushed = ready && w.Flush() == 0;
  for (int i = 300; flushed && i < 2000 && sembrit::StatFile(dir.path() + "/01.sbj").ino == journal;
       ++i) {
    Change(&w, i);
    flushed = w.Flush() == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool replaced = sembrit::StatFile(dir.path() + "/01.sbj").ino != journal;
  const State want = Dump(w.index());
  {
    std::lock_guard<std::mutex> lock(mu);
    phase = 2;
  }
  cv.notify_all();
  reader.join();
  ASSERT_TRUE(ready);
  EXPECT_TRUE(flushed);
  ASSERT_TRUE(replaced);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(seen, want);
}

// The moment between the new snapshot's rename and the journal's: the old
// journal, replayed over the snapshot that already holds its first records,
// gives the same state.
TEST(BackgroundRewriteTest, NewSnapshotWithOldJournalOpensToTheSameState) {
  TempDir dir;
  StoreOptions o = Background();
  o.minCompactBytes = 2000;
  Store w(dir.path(), "01", o);
  ASSERT_TRUE(w.AttachWriter());
  const std::string snap = dir.path() + "/01.sbs", journal = dir.path() + "/01.sbj";
  int caught = 0;
  for (int i = 0; i < 3000 && caught < 3; ++i) {
    Change(&w, i);
    const uint64_t before = sembrit::StatFile(snap).ino;
    ASSERT_EQ(w.Flush(), 0);
    if (!w.rewriting()) continue;
    // Wait for the new snapshot's name; the journal keeps its own until the
    // next flush.
    for (int k = 0; k < 1000 && sembrit::StatFile(snap).ino == before; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (sembrit::StatFile(snap).ino == before) continue;
    TempDir copy;
    std::filesystem::copy_file(snap, copy.path() + "/01.sbs");
    std::filesystem::copy_file(journal, copy.path() + "/01.sbj");
    Store r(copy.path(), "01", NeverCompact());
    ASSERT_TRUE(r.Refresh());
    EXPECT_EQ(Dump(r.index()), Dump(w.index())) << i;
    ++caught;
  }
  EXPECT_EQ(caught, 3);
}

// A writer that closes during a rewrite lets it put its snapshot and the
// journal after it in place. A journal left long (by a writer that closed
// before its rewrite was done, here one that never started it) gets its
// rewrite from the next writer's open, on the rewrite's thread.
TEST(BackgroundRewriteTest, CloseFinishesTheRewriteOrTheNextOpenResumesIt) {
  for (const bool underWay : {true, false}) {
    TempDir dir;
    State want;
    {
      Store w(dir.path(), "01", underWay ? Background() : NeverCompact());
      ASSERT_TRUE(w.AttachWriter());
      for (int i = 0; i < 4000; ++i) Change(&w, i);
      ASSERT_EQ(w.Flush(), 0);
      ASSERT_EQ(w.rewriting(), underWay);
      want = Dump(w.index());
      w.DetachWriter();
    }
    const uint64_t journal = std::filesystem::file_size(dir.path() + "/01.sbj");
    EXPECT_EQ(journal == sembrit::kJournalHeaderSize, underWay)
        << "journal of " << journal << " bytes";
    Store w(dir.path(), "01", Background());
    ASSERT_TRUE(w.AttachWriter());
    EXPECT_EQ(w.rewriting(), !underWay);
    EXPECT_EQ(Dump(w.index()), want);
    ASSERT_TRUE(Settle(&w));
    EXPECT_EQ(Dump(w.index()), want);
  }
}

// A writer that goes while a rewrite is under way leaves whole files.
TEST(BackgroundRewriteTest, DetachDuringRewrite) {
  TempDir dir;
  State want;
  {
    Store w(dir.path(), "01", Background());
    ASSERT_TRUE(w.AttachWriter());
    for (int i = 0; i < 4000; ++i) Change(&w, i);
    ASSERT_EQ(w.Flush(), 0);
    EXPECT_TRUE(w.rewriting());
    want = Dump(w.index());
    w.DetachWriter();
  }
  Store r(dir.path(), "01", NeverCompact());
  ASSERT_TRUE(r.Refresh());
  EXPECT_EQ(Dump(r.index()), want);
}

// A rewrite keeps the snapshot that it replaced, once no one else reads it,
// as the file that the next rewrite writes over, whether the next snapshot
// is larger or smaller: a file system that discards freed blocks then has
// none to discard while the writer syncs.
TEST(BackgroundRewriteTest, ReplacedSnapshotIsWrittenOverByTheNext) {
  TempDir plainDir, dir;
  const std::string snap = dir.path() + "/01.sbs", spare = snap + ".tmp";
  Store plain(plainDir.path(), "01", NeverCompact());
  Store w(dir.path(), "01", Background());
  ASSERT_TRUE(plain.AttachWriter());
  ASSERT_TRUE(w.AttachWriter());
  auto round = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      for (Store* s : {&plain, &w}) Change(s, i);
    }
    ASSERT_EQ(plain.Flush(), 0);
    ASSERT_TRUE(Settle(&w));
  };
  round(0, 300);
  const sembrit::FileId first = sembrit::StatFile(snap);
  ASSERT_TRUE(first.present);
  EXPECT_FALSE(sembrit::StatFile(spare).present);
  round(300, 600);
  const sembrit::FileId second = sembrit::StatFile(snap);
  EXPECT_EQ(sembrit::StatFile(spare).ino, first.ino);
  EXPECT_FALSE(sembrit::StatFile(snap + ".prev").present);
  for (int e = 0; e < 120; ++e) {
    for (Store* s : {&plain, &w}) s->Delete(1 + e % 2, e);
  }
  round(600, 601);
  EXPECT_EQ(sembrit::StatFile(snap).ino, first.ino);
  EXPECT_LT(sembrit::StatFile(snap).size, second.size);
  EXPECT_EQ(sembrit::StatFile(spare).ino, second.ino);
  EXPECT_EQ(Dump(w.index()), Dump(plain.index()));
  w.DetachWriter();
  Store r(dir.path(), "01", NeverCompact());
  ASSERT_TRUE(r.Refresh());
  EXPECT_EQ(Dump(r.index()), Dump(plain.index()));
}

// A replaced snapshot that someone still has open (here a descriptor, as
// another process's mapping would be) is never written over, nor a replaced
// journal cut: they only lose their names. A second name of the live snapshot, which a crash between
// naming and replacing leaves, is dropped, never taken to write over.
TEST(BackgroundRewriteTest, SnapshotStillReadOrLiveIsNeverWrittenOver) {
  for (const bool held : {true, false}) {
    TempDir dir;
    const std::string snap = dir.path() + "/01.sbs", spare = snap + ".tmp";
    Store w(dir.path(), "01", Background());
    ASSERT_TRUE(w.AttachWriter());
    for (int i = 0; i < 300; ++i) Change(&w, i);
    ASSERT_TRUE(Settle(&w));
    const sembrit::FileId first = sembrit::StatFile(snap);
    const std::string bytes = sembrit_test::ReadFile(snap);
    const int fd = held ? open(snap.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    const int journal = held ? open((dir.path() + "/01.sbj").c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (!held) {
      ASSERT_EQ(link(snap.c_str(), (snap + ".prev").c_str()), 0);
    }
    for (int i = 300; i < 600; ++i) Change(&w, i);
    ASSERT_TRUE(Settle(&w));
    EXPECT_NE(sembrit::StatFile(snap).ino, first.ino);
    EXPECT_FALSE(sembrit::StatFile(snap + ".prev").present);
    if (held) {
      EXPECT_FALSE(sembrit::StatFile(spare).present);
      std::string read(bytes.size(), '\0');
      ASSERT_TRUE(sembrit::ReadAll(fd, read.data(), read.size(), 0));
      EXPECT_EQ(read, bytes);
      close(fd);
      std::string records(sembrit::StatFd(journal).size, '\0');
      ASSERT_GT(records.size(), sembrit::kJournalHeaderSize);
      ASSERT_TRUE(sembrit::ReadAll(journal, records.data(), records.size(), 0));
      sembrit::ReplayEnd end;
      sembrit::ReplayRecords(records.data() + sembrit::kJournalHeaderSize,
                             records.size() - sembrit::kJournalHeaderSize,
                             [](const sembrit::JournalOp&) {}, &end);
      EXPECT_EQ(end, sembrit::ReplayEnd::kClean);
      close(journal);
    } else {
      EXPECT_EQ(sembrit::StatFile(spare).ino, first.ino);
    }
    const State want = Dump(w.index());
    w.DetachWriter();
    Store r(dir.path(), "01", NeverCompact());
    ASSERT_TRUE(r.Refresh());
    EXPECT_EQ(Dump(r.index()), want);
  }
}

// A text of the snapshot that does not check out, found by the rewrite on
// its thread: the writer keeps both files aside at its next flush, writes
// the marker and goes on empty.
TEST(BackgroundRewriteTest, DamagedTextOfTheSnapshotIsSetAside) {
  TempDir dir;
  {
    Store w(dir.path(), "01", Background());
    ASSERT_TRUE(w.AttachWriter());
    for (int i = 0; i < 40; ++i) Change(&w, i);
    ASSERT_TRUE(Settle(&w));
    w.DetachWriter();
  }
  const std::string snapPath = dir.path() + "/01.sbs";
  std::string snap = sembrit_test::ReadFile(snapPath);
  const size_t textEnd = snap.size() - 4 - 4;  // one block's checksum, then the file's
  snap[textEnd - 2] ^= 0x20;                    // in the last text
  sembrit_test::WriteFile(snapPath, snap);
  Store w(dir.path(), "01", Background());
  ASSERT_TRUE(w.AttachWriter());
  Change(&w, 41);  // a record for the rewrite to take
  for (int i = 0; i < 2000 && !std::filesystem::exists(dir.path() + "/01.rebuild"); ++i) {
    ASSERT_EQ(w.Flush(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(sembrit_test::ReadFile(dir.path() + "/01.rebuild"), "01.sbs.kept-1\n01.sbj.kept-1\n");
  EXPECT_EQ(sembrit_test::ReadFile(dir.path() + "/01.sbs.kept-1"), snap);
  EXPECT_TRUE(Dump(w.index()).empty());
}

}  // namespace

// Persistence of the index: torn journals, compaction, and readers that
// follow a writer.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>


#include "outside/sembrit/src/journal.h"
#include "outside/sembrit/src/store.h"
#include "outside/sembrit/tests/test_util.h"

namespace {

using sembrit::Store;
using sembrit::StoreOptions;
using sembrit_test::TempDir;
using sembrit_test::Dump;
using sembrit_test::NeverCompact;
using sembrit_test::ReadFile;
using sembrit_test::State;
using sembrit_test::WriteFile;

// One journal operation; a deletion names only the pair and leaves the text unused.
struct Op {
  bool del;
  int32_t lib, entry;
  std::u16string text;
};

// The order matters: pair (1, 10) gets two texts, loses both to one deletion and is then filled
// again, so a prefix ending at each step has a different state. The deletion of (9, 9) meets a
// pair that was never added, and the last text is punctuation only.
const std::vector<Op> kOps = {
    {false, 1, 10, u"open the file"}, {false, 1, 10, u"die Datei öffnen"},
    {false, 2, 11, u"中文 text"},     {true, 1, 10, u""},
    {false, 1, 10, u"save the file"}, {true, 9, 9, u""},
    {false, 2, 12, u"..."},
};

// The reference for what a replay must give: a deletion removes every text of the pair, not just
// one. The iterator continues from what erase returns, because the erased one is no longer valid.
void Apply(State* s, const Op& op) {
  if (op.del) {
    for (auto it = s->begin(); it != s->end();) {
      it = (std::get<0>(*it) == op.lib && std::get<1>(*it) == op.entry) ? s->erase(it)
                                                                          : std::next(it);
    }
  } else {
    s->insert({op.lib, op.entry, op.text});
  }
}

// Cutting the journal anywhere after its header gives a prefix of the
// operations, and a writer opened on the cut journal carries on after the
// last whole record. (A cut inside the header is damage: damage_test.cc.)
TEST(StoreTest, TruncatedJournalGivesPrefix) {
  TempDir dir;
  std::vector<uint64_t> ends;  // journal size after each operation
  {
    Store w(dir.path(), "01", NeverCompact());
    ASSERT_TRUE(w.AttachWriter());
    for (const Op& op : kOps) {
      if (op.del) {
        w.Delete(op.lib, op.entry);
      } else {
        ASSERT_EQ(w.Add(op.lib, op.entry, op.text.c_str(), op.text.size()), 1);
      }
      // Flushing after each operation makes the journal size a boundary between operations; a
      // single flush at the end would not show where each one stops.
      ASSERT_EQ(w.Flush(), 0);
      ends.push_back(w.journalBytes());
    }
  }
  const std::string journal = ReadFile(dir.path() + "/01.sbj");
  ASSERT_EQ(journal.size(), ends.back());

  for (size_t cut = sembrit::kJournalHeaderSize; cut <= journal.size(); ++cut) {
    // A new directory for each cut keeps what the writer below does to the files away from the
    // next round.
    TempDir copy;
    WriteFile(copy.path() + "/01.sbj", journal.substr(0, cut));
    State want;
    // An operation counts only if its last byte survived the cut. With ends at 60 and 90, a cut at
    // 89 keeps the first operation and a cut at 90 keeps both.
    for (size_t i = 0; i < kOps.size() && ends[i] <= cut; ++i) Apply(&want, kOps[i]);
    Store r(copy.path(), "01", NeverCompact());
    ASSERT_TRUE(r.Refresh()) << "cut " << cut;
    ASSERT_EQ(Dump(r.index()), want) << "cut " << cut;

    Store w(copy.path(), "01", NeverCompact());
    ASSERT_TRUE(w.AttachWriter()) << "cut " << cut;
    SCOPED_TRACE("cut " + std::to_string(cut));
    sembrit_test::ExpectNextOpenSees(&w, copy.path(), want);
  }
}

// Gives two stores the same operations, one that never rewrites its files and one that does so
// often, and expects equal contents and rates.
TEST(StoreTest, CompactionKeepsStateAndResults) {
  TempDir plainDir, compactDir;
  StoreOptions always;
  always.minCompactBytes = 0;
  always.compactDivisor = 1u << 30;
  Store plain(plainDir.path(), "01", NeverCompact());
  Store compact(compactDir.path(), "01", always);
  ASSERT_TRUE(plain.AttachWriter());
  ASSERT_TRUE(compact.AttachWriter());
  for (int i = 0; i < 300; ++i) {
    // The two remainders repeat together only after 37 * 11 = 407 steps, so all 300 texts differ.
    const std::u16string t = sembrit_test::U16("entry " + std::to_string(i % 37) + " of the " +
                                               std::to_string(i % 11) + " list");
    for (Store* s : {&plain, &compact}) {
      s->Add(1 + i % 2, i, t.c_str(), t.size());
      // The library is worked out from i / 2 just as Add did for that entry, so the deletion hits
      // an existing pair: i = 56 deletes entry 28 of library 1. That entry was flushed at i = 50,
      // so the compacting store must also drop texts flushed earlier.
      if (i % 7 == 0) s->Delete(1 + (i / 2) % 2, i / 2);
      if (i % 50 == 0) {
        ASSERT_EQ(s->Flush(), 0);
      }
    }
  }
  ASSERT_EQ(plain.Flush(), 0);
  ASSERT_EQ(compact.Flush(), 0);
  // Six flushes in the loop and one after it leave room for more than three generations; together
  // with the next check this proves that only one store compacted.
  EXPECT_GT(compact.generation(), 3u);
  EXPECT_EQ(plain.generation(), 0u);
  EXPECT_EQ(Dump(plain.index()), Dump(compact.index()));
  const std::u16string q = u"entry 5 of the 3 list";
  const auto a = plain.Search(q.c_str(), q.size(), {1, 2}, 30, 50);
  const auto b = compact.Search(q.c_str(), q.size(), {1, 2}, 30, 50);
  ASSERT_EQ(a.size(), b.size());
  // Only the rates are compared, so pairs with equal rates may come in a different order.
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].rate, b[i].rate);

  // A reader of the compacted files sees the same state.
  compact.DetachWriter();
  Store reader(compactDir.path(), "01", NeverCompact());
  ASSERT_TRUE(reader.Refresh());
  EXPECT_EQ(Dump(reader.index()), Dump(plain.index()));
}

// Refreshes the reader after every flush, so it must cope both with a journal that has grown and
// with files replaced by a compaction.
TEST(StoreTest, ReaderFollowsWriterAcrossCompaction) {
  TempDir dir;
  StoreOptions small;
  small.minCompactBytes = 200;
  small.compactDivisor = 1;
  Store w(dir.path(), "01", small);
  Store r(dir.path(), "01", small);
  ASSERT_TRUE(w.AttachWriter());
  ASSERT_TRUE(r.Refresh());
  EXPECT_TRUE(Dump(r.index()).empty());
  for (int i = 0; i < 40; ++i) {
    const std::u16string t = sembrit_test::U16("sentence number " + std::to_string(i));
    w.Add(1, i, t.c_str(), t.size());
    ASSERT_EQ(w.Flush(), 0);
    ASSERT_TRUE(r.Refresh());
    ASSERT_EQ(Dump(r.index()), Dump(w.index())) << i;
  }
  // Without at least one compaction the loop would have tested appends only.
  EXPECT_GT(w.generation(), 0u);
}

// A crash between writing the new snapshot and replacing the journal leaves
// an older journal behind: it is ignored, and a writer keeps it aside and
// replaces it before appending.
TEST(StoreTest, StaleJournalAfterCompactionIsIgnored) {
  TempDir dir;
  StoreOptions later = NeverCompact();
  const std::string journal = dir.path() + "/01.sbj";
  State want;
  std::string old;
  {
    Store w(dir.path(), "01", later);
    ASSERT_TRUE(w.AttachWriter());
    w.Add(1, 1, u"first text", 10);
    w.Add(1, 2, u"second text", 11);
    ASSERT_EQ(w.Flush(), 0);
    // Copied after the flush and before the next writer compacts, so these bytes belong to
    // generation 0.
    old = ReadFile(journal);
    want = Dump(w.index());
  }
  {
    StoreOptions now;
    now.minCompactBytes = 0;
    Store w(dir.path(), "01", now);
    ASSERT_TRUE(w.AttachWriter());
    w.Delete(1, 1);
    ASSERT_EQ(w.Flush(), 0);  // compacts: snapshot of generation 1
    ASSERT_EQ(w.generation(), 1u);
    want = Dump(w.index());
  }
  WriteFile(journal, old);  // generation 0 again, holding (1, 1)
  Store r(dir.path(), "01", later);
  ASSERT_TRUE(r.Refresh());
  // The snapshot holds only (1, 2); if the old journal were replayed on top of it, the deleted (1,
  // 1) would come back.
  EXPECT_EQ(Dump(r.index()), want);

  Store w(dir.path(), "01", later);
  ASSERT_TRUE(w.AttachWriter());
  EXPECT_EQ(ReadFile(dir.path() + "/01.sbj.kept-1"), old);  // kept before the replacement
  w.Add(2, 5, u"third text", 10);
  ASSERT_EQ(w.Flush(), 0);
  w.DetachWriter();
  want.insert({2, 5, u"third text"});
  // A new store reads the files alone, so it finds the third text only if it was written to a
  // journal that goes with the snapshot.
  Store again(dir.path(), "01", later);
  ASSERT_TRUE(again.Refresh());
  EXPECT_EQ(Dump(again.index()), want);
}

// The claim holds even between two stores of one process, and a store that was refused can attach
// later, once the holder has detached.
TEST(StoreTest, OneWriterPerIndex) {
  TempDir dir;
  Store a(dir.path(), "01", NeverCompact());
  Store b(dir.path(), "01", NeverCompact());
  ASSERT_TRUE(a.AttachWriter());
  EXPECT_FALSE(b.AttachWriter());
  a.DetachWriter();
  EXPECT_TRUE(b.AttachWriter());
}

}  // namespace

// Entry writers on two threads, each on a pooled connection of its own, and
// count writers racing on the library connection.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tessarin/model/tests/corpus_fixture.h"

namespace {

using model_test::CorpusFixture;
using model_test::Entry;
using tessarin::kCorpusSameText;

constexpr int kPerThread = 60;

class CorpusThreads : public CorpusFixture {
 protected:
  void SetUp() override {
    CorpusFixture::SetUp();
    // A short real pause keeps the library connection's retries quick.
    CConnectionPool::SetSleeper(
        [](std::chrono::milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
  }
};

// Distinct pairs from both threads all land, and the count sees every one.
TEST_F(CorpusThreads, TwoWritersAddEverythingAndCountExactly) {
  std::atomic<int> failures{0};
  auto writer = [&](int thread) {
    for (int i = 0; i < kPerThread; ++i) {
      CorpusRecord r = Entry(lib_a_, "t" + std::to_string(thread) + "_" + std::to_string(i), "x");
      int rc = corpus_.AddTermCorpus(r);
      if (rc != 1) {
        ADD_FAILURE() << "add answered " << rc;
        ++failures;
      }
    }
  };
  std::thread a(writer, 0), b(writer, 1);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(RowCount(), 2 * kPerThread);
  EXPECT_EQ(model_.GetLibraryCount(lib_a_), 2 * kPerThread);
  EXPECT_EQ(TableCount(lib_a_), 2 * kPerThread);
}

// Both threads add the same pairs: the same-text test inside the exclusive
// transaction lets exactly one of each pair in.
TEST_F(CorpusThreads, TwoWritersOfTheSamePairsAddEachOnce) {
  std::atomic<int> added{0}, refused{0}, other{0};
  auto writer = [&] {
    for (int i = 0; i < kPerThread; ++i) {
      CorpusRecord r = Entry(lib_a_, "same" + std::to_string(i), "x");
      int rc = corpus_.AddTermCorpus(r);
      if (rc == 1)
        ++added;
      else if (rc == kCorpusSameText)
        ++refused;
      else
        ++other;
    }
  };
  std::thread a(writer), b(writer);
  a.join();
  b.join();
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(added.load(), kPerThread);
  EXPECT_EQ(refused.load(), kPerThread);
  EXPECT_EQ(RowCount(), kPerThread);
  EXPECT_EQ(TableCount(lib_a_), kPerThread);
}

// Raising and lowering the count at once keeps memory and table equal. The
// count in memory changes first, also when the single connection then stays
// busy through all its tries (a slow machine); the table catches up with the
// next write that gets the connection.
TEST_F(CorpusThreads, CountWritersKeepMemoryAndTableEqual) {
  ASSERT_EQ(model_.ModifyLibraryCount(lib_b_, 1000), 1);
  std::atomic<int> failures{0}, busy{0};
  auto changer = [&](bool up) {
    for (int i = 0; i < 150; ++i) {
      int rc = up ? model_.AddLibraryCount(lib_b_, 3) : model_.DelLibraryCount(lib_b_, 1);
      if (rc == StorageError::kLibraryConnBusy)
        ++busy;
      else if (rc != 1)
        ++failures;
      // Give the other thread its turn at the single connection.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
  std::thread up(changer, true), down(changer, false);
  up.join();
  down.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(model_.GetLibraryCount(lib_b_), 1000 + 150 * 3 - 150);
  if (busy.load() > 0) {
    ASSERT_EQ(model_.AddLibraryCount(lib_b_, 0), 1);
  }
  EXPECT_EQ(TableCount(lib_b_), model_.GetLibraryCount(lib_b_));
}

}  // namespace

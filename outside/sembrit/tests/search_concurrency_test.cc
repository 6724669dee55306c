// Searches split over the pool's threads while other threads change the
// index: the writer adds, deletes and flushes, the background rewrite swaps
// snapshots in, a reader of the files catches up, and several callers share
// the pool. Run under ThreadSanitizer too. The results are checked against
// a scan once the changes are over.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "outside/sembrit/src/store.h"
#include "outside/sembrit/src/worker_pool.h"
#include "outside/sembrit/tests/test_util.h"

namespace {

using sembrit::Hit;
using sembrit_test::Model;
using sembrit_test::TempDir;

// Every task of every run runs once, also with several callers at a time
// and tasks of very different lengths.
TEST(WorkerPoolTest, EachTaskOnceWhateverRunsAtTheSameTime) {
  sembrit::WorkerPool pool(4);
  constexpr int kCallers = 4, kRuns = 200;
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      for (int r = 0; r < kRuns; ++r) {
        const size_t n = 1 + static_cast<size_t>((c * 31 + r * 7) % 40);
        std::vector<int> ran(n, 0);
        pool.Run(n, [&](size_t i) {
          ++ran[i];
          if (i % 9 == 0) std::this_thread::yield();
        });
        for (int x : ran) wrong += x != 1;
      }
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(pool.parallelism(), 4u);
}

sembrit::SearchLimits Split() {
  sembrit::SearchLimits l;
  l.parallelFrom = 0;
  l.splitVerifyFrom = 1;
  l.heedPool = false;
  l.sampleFrom = 0;
  l.cutCandidates = 16;
  return l;
}

std::u16string Text(std::mt19937& rng) {
  static const char16_t* const kWords[] = {u"the", u"of",    u"file",  u"open", u"save",
                                           u"a",   u"close", u"print", u"new",  u"window"};
  std::u16string s;
  for (int i = 0, n = 2 + static_cast<int>(rng() % 12); i < n; ++i) {
    s += kWords[std::min<size_t>(9, (rng() % 5) * (rng() % 3))];
    s += u" ";
    if (rng() % 4 == 0) s += u"w" + sembrit_test::U16(std::to_string(rng() % 500)) + u" ";
  }
  return s;
}

// Hits best first, each within the minimum, no pair twice.
bool WellFormed(const std::vector<Hit>& hits, int floor) {
  for (size_t i = 0; i < hits.size(); ++i) {
    if (hits[i].rate < floor || hits[i].rate > 100) return false;
    if (i > 0 && hits[i].rate > hits[i - 1].rate) return false;
    for (size_t j = 0; j < i; ++j) {
      if (hits[j].lib == hits[i].lib && hits[j].entry == hits[i].entry) return false;
    }
  }
  return true;
}

TEST(SearchConcurrencyTest, SplitSearchesWhileTheIndexChanges) {
  TempDir dir;
  sembrit::StoreOptions opt;
  opt.background = true;
  opt.minCompactBytes = 32 << 10;  // rewrites come often
  opt.compactDivisor = 2;
  sembrit::Store writer(dir.path(), "01", opt);
  sembrit::Store reader(dir.path(), "01", sembrit_test::NeverCompact());
  ASSERT_TRUE(writer.AttachWriter());
  writer.SetSearchLimits(Split());
  reader.SetSearchLimits(Split());

  std::mt19937 rng(99);
  Model model;
  for (int i = 0; i < 3000; ++i) {
    const std::u16string t = Text(rng);
    writer.Add(1 + i % 3, i, t.c_str(), t.size());
    sembrit_test::ModelAdd(&model, 1 + i % 3, i, t);
  }
  ASSERT_EQ(writer.Flush(), 0);

  std::atomic<bool> done{false};
  std::atomic<int> bad{0}, searches{0};
  const std::vector<int32_t> libs = {1, 2, 3};
  // Matchers of this process search the writer's memory, under its lock.
  auto searchWriter = [&](uint32_t seed) {
    std::mt19937 r(seed);
    while (!done) {
      const std::u16string q = Text(r);
      std::lock_guard<std::mutex> lock(writer.mu());
      bad += !WellFormed(writer.Search(q.c_str(), q.size(), libs, 30, 50), 30);
      ++searches;
    }
  };
  // Another process's matcher follows the files.
  auto searchFiles = [&] {
    std::mt19937 r(7);
    while (!done) {
      const std::u16string q = Text(r);
      std::lock_guard<std::mutex> lock(reader.mu());
      if (!reader.Refresh()) {
        ++bad;
        continue;
      }
      bad += !WellFormed(reader.Search(q.c_str(), q.size(), libs, 30, 50), 30);
      ++searches;
    }
  };
  std::vector<std::thread> threads;
  threads.emplace_back(searchWriter, 1);
  threads.emplace_back(searchWriter, 2);
  threads.emplace_back(searchFiles);

  std::mt19937 w(5);
  for (int round = 0; round < 60; ++round) {
    std::lock_guard<std::mutex> lock(writer.mu());
    for (int k = 0; k < 40; ++k) {
      const int32_t lib = 1 + static_cast<int32_t>(w() % 3);
      const int32_t entry = static_cast<int32_t>(w() % 4000);
      if (w() % 4 == 0) {
        writer.Delete(lib, entry);
        model.erase({lib, entry});
      } else {
        const std::u16string t = Text(w);
        writer.Add(lib, entry, t.c_str(), t.size());
        sembrit_test::ModelAdd(&model, lib, entry, t);
      }
    }
    if (writer.Flush() != 0) {
      ADD_FAILURE() << "flush " << round;
      break;
    }
  }
  // Bounded: each search takes milliseconds at most.
  for (int i = 0; i < 500 && searches < 30; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  done = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GE(searches.load(), 30);

  std::lock_guard<std::mutex> lock(writer.mu());
  for (int q = 0; q < 20; ++q) {
    const std::u16string query = Text(rng);
    const auto all = sembrit_test::BruteForce(model, query, libs, 30);
    sembrit_test::ExpectSameTop(writer.Search(query.c_str(), query.size(), libs, 30, 50), all, 50,
                                "query " + std::to_string(q));
  }
}

}  // namespace

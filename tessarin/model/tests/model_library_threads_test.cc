// The library model under several threads: a held library connection, and
// walks over the maps while another thread adds and deletes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tessarin/model/tests/library_fixture.h"
#include "testing/log_capture.h"

namespace {

using model_test::Lib;
using model_test::LibraryFixture;

// Holds the library connection on its own thread until told to let go.
class ConnectionHolder {
 public:
  ConnectionHolder() {
    thread_ = std::thread([this] {
      CppSQLite3DB* db = CConnectionPool::GetLibraryConn();
      std::unique_lock lock(mutex_);
      held_ = db != nullptr;
      changed_.notify_all();
      changed_.wait_for(lock, std::chrono::seconds(30), [this] { return release_; });
      if (db) CConnectionPool::ReleaseLibraryConn();
    });
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return held_; });
  }
  ~ConnectionHolder() {
    {
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  bool held() {
    std::lock_guard lock(mutex_);
    return held_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool release_ = false;
  std::thread thread_;
};

struct BusyCase {
  const char* caller;
  std::function<int(CModelLibrary&, int)> call;
};

TEST_F(LibraryFixture, EveryOwnFormAnswersBusyWhileAnotherThreadHoldsTheConnection) {
  LibraryRecord kept = Lib("kept", 1, 2, 0, "PK");
  ASSERT_EQ(model_.AddLibrary(kept, true, false), 1);
  int pauses = 0;
  CConnectionPool::SetSleeper([&](std::chrono::milliseconds) { ++pauses; });

  const BusyCase cases[] = {
      {"AddLibrary",
       [](CModelLibrary& m, int) {
         LibraryRecord r = Lib("new");
         return m.AddLibrary(r, false, true);
       }},
      {"ModifyLibrary",
       [](CModelLibrary& m, int id) {
         LibraryRecord r = Lib("renamed");
         r.LocalID = id;
         return m.ModifyLibrary(r, false, true);
       }},
      {"UpdateLibraryID", [](CModelLibrary& m, int id) { return m.UpdateLibraryID(id, "PX"); }},
      {"UpdateLibraryStatus",
       [](CModelLibrary& m, int id) { return m.UpdateLibraryStatus(id, 2, 4); }},
      {"ModifyLibraryClass",
       [](CModelLibrary& m, int id) { return m.ModifyLibraryClass(id, 4); }},
      {"DelLibrary", [](CModelLibrary& m, int id) { return m.DelLibrary(id); }},
      {"DelLibrary", [](CModelLibrary& m, int) { return m.DelLibrary(std::string("PK")); }},
      {"LoadLibraryList", [](CModelLibrary& m, int) { return m.LoadLibraryList(); }},
  };
  {
    ConnectionHolder holder;
    ASSERT_TRUE(holder.held());
    for (const BusyCase& c : cases) {
      ts_testing::LogCapture log;
      pauses = 0;
      EXPECT_EQ(c.call(model_, kept.LocalID), StorageError::kLibraryConnBusy) << c.caller;
      EXPECT_EQ(pauses, 10) << c.caller;
      EXPECT_TRUE(log.Contains(std::string(c.caller) + " GetLibraryConn failed!")) << c.caller;
    }
  }
  // The table is unchanged (the load emptied the maps before it asked for
  // the connection), and the connection is free again.
  std::vector<LibraryRecord> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(model_test::Describe(rows[0]), model_test::Describe(kept));
  EXPECT_EQ(model_.LoadLibraryList(), 0);
  EXPECT_EQ(Mapped().size(), 1u);
}

// The real pause: a busy connection costs about a second, then -100.
TEST_F(LibraryFixture, BusyConnectionCostsAboutASecond) {
  ConnectionHolder holder;
  ASSERT_TRUE(holder.held());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(model_.UpdateLibraryStatus(1, 2, 0), StorageError::kLibraryConnBusy);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_LT(waited, std::chrono::seconds(5));
}

// Walkers copy records out while a writer adds, changes and deletes. Under
// AddressSanitizer and ThreadSanitizer this must stay silent.
TEST_F(LibraryFixture, WalksWhileAnotherThreadAddsAndDeletes) {
  for (int i = 0; i < 20; ++i) {
    LibraryRecord r = Lib("seed" + std::to_string(i), 1, 2, 0, "PS" + std::to_string(i));
    ASSERT_EQ(model_.AddLibrary(r, true, false), 1);
  }
  std::atomic<bool> done{false};
  std::atomic<int> writer_failures{0};
  std::thread writer([&] {
    for (int i = 0; i < 300; ++i) {
      LibraryRecord r = Lib("w" + std::to_string(i), 1 + i % 2, 2, 0, "PW" + std::to_string(i));
      if (model_.AddLibrary(r, true, false) != 1) ++writer_failures;
      if (i % 3 == 0 && model_.UpdateLibraryStatus(r.LocalID, 2, 4) != 1) ++writer_failures;
      if (i % 2 == 0 && model_.DelLibrary(r.LocalID) != 1) ++writer_failures;
      // Libraries of odd i are kept until one of them goes by its platform id.
      if (i % 10 == 0 && i >= 10 && model_.DelLibrary("PW" + std::to_string(i - 5)) != 1)
        ++writer_failures;
    }
    done = true;
  });
  auto walk = [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int n = 0; n < 100000 && !done && std::chrono::steady_clock::now() < deadline; ++n) {
      std::vector<LibraryRecord> all;
      model_.GetAllLibrary(all);
      for (const LibraryRecord& r : all) {
        ASSERT_NE(r.Status, 4);
        LibraryRecord one;
        model_.GetLibrary(r.LocalID, one);
        model_.IsLibraryExist(r.LocalID);
        model_.GetLocalIDByLibraryID(r.LibraryID);
      }
      std::vector<LibraryRecord> by_lang;
      model_.GetLibraryByLang("", 1, 2, by_lang);
      std::set<std::string> ids;
      model_.GetLibraryIDsByClass(ids, 2, 1);
    }
  };
  std::thread walker1(walk), walker2(walk);
  writer.join();
  walker1.join();
  walker2.join();
  EXPECT_EQ(writer_failures.load(), 0);
  // 20 seeds and the 150 of odd i, less the 29 deleted by platform id.
  EXPECT_EQ(Rows().size(), 141u);
  EXPECT_EQ(Mapped().size(), 141u);
}

}  // namespace

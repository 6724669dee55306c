/*
 * Exercises named shared memory and the named mutex through several handles in one process and
 * through forked children. Each test reaches its objects by short names, and the fixture's scope
 * supplies the matching file paths, so a test can look at modes, owners and leftovers on disk.
 * Children take an object and are then killed, which shows what happens when a holder ends without
 * closing. The later tests cover the guard, lock exclusion and the removal of files once nobody
 * holds them.
 */
#include "platform/shm.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "testing/file_bytes.h"
#include "testing/forked_child.h"
#include "testing/shm_scope.h"
#include "testing/temp_dir.h"

namespace {

using ts_platform::NamedMutex;
using ts_platform::SharedMemory;
using ts_platform::ShmResult;

// Declared in the fixture, the scope outlives every handle that a test body makes, so its paths
// stay usable until those handles are gone.
class ShmTest : public ::testing::Test {
 protected:
  ts_testing::ShmScope scope_;
};

// With user id 1000 and scope "s", the expected name is "/ts-1000-s-watch_time_name". A name that
// cannot be used gives an empty string instead.
TEST_F(ShmTest, NameIsPerUserAndScoped) {
  const std::string uid = std::to_string(::geteuid());
  EXPECT_EQ(ts_platform::SharedObjectName("watch_time_name"),
            "/ts-" + uid + "-" + scope_.scope() + "-watch_time_name");
  // Three refusals: no name at all, a slash inside the name, and a length of 201 characters.
  EXPECT_EQ(ts_platform::SharedObjectName(""), "");
  EXPECT_EQ(ts_platform::SharedObjectName("a/b"), "");
  EXPECT_EQ(ts_platform::SharedObjectName(std::string(201, 'x')), "");
}

// Checks the private mode and owner on the file itself, then that a second handle sees the first
// one's size and bytes.
TEST_F(ShmTest, CreatedMappingIsPrivateZeroedAndSharedWithOpeners) {
  SharedMemory made;
  ASSERT_EQ(made.Create("record", 16), ShmResult::kOk) << made.error();
  ASSERT_EQ(made.size(), 16u);
  EXPECT_EQ(std::memcmp(made.data(), std::string(16, '\0').data(), 16), 0);
  struct stat st;
  ASSERT_EQ(::stat(scope_.FileOf("record").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, ::geteuid());

  // Six bytes take the terminating zero along, so the opener can compare the mapping as a C
  // string.
  std::memcpy(made.data(), "hello", 6);
  SharedMemory opened;
  ASSERT_EQ(opened.Open("record"), ShmResult::kOk) << opened.error();
  EXPECT_EQ(opened.size(), 16u);
  EXPECT_STREQ(static_cast<const char*>(opened.data()), "hello");
}

// The second Create asks for 32 bytes; the reader must still find 8 bytes and the old text, so a
// failed Create neither resizes nor clears.
TEST_F(ShmTest, CreateOverALiveMappingReportsExistsAndKeepsIt) {
  SharedMemory first;
  ASSERT_EQ(first.Create("record", 8), ShmResult::kOk);
  std::memcpy(first.data(), "keep", 5);
  SharedMemory second;
  EXPECT_EQ(second.Create("record", 32), ShmResult::kExists);
  EXPECT_FALSE(second.is_open());
  SharedMemory reader;
  ASSERT_EQ(reader.Open("record"), ShmResult::kOk);
  EXPECT_EQ(reader.size(), 8u);
  EXPECT_STREQ(static_cast<const char*>(reader.data()), "keep");
}

TEST_F(ShmTest, MissingMappingIsAbsent) {
  SharedMemory shm;
  EXPECT_EQ(shm.Open("nothing"), ShmResult::kAbsent);
  EXPECT_FALSE(shm.is_open());
}

// Closing the creator's handle is not enough to remove the file while b holds it; b's destructor
// at the end of the block is the last close.
TEST_F(ShmTest, LastCloseRemovesTheObject) {
  {
    SharedMemory a, b;
    ASSERT_EQ(a.Create("record", 8), ShmResult::kOk);
    ASSERT_EQ(b.Open("record"), ShmResult::kOk);
    a.Close();
    EXPECT_TRUE(std::filesystem::exists(scope_.FileOf("record")));
  }
  EXPECT_FALSE(std::filesystem::exists(scope_.FileOf("record")));
}

// The file outlives a killed holder, so its existence alone must not count as a live mapping. Open
// has to tell the two apart and clear the leftover away.
TEST_F(ShmTest, MappingOfAKilledHolderCountsAsAbsent) {
  ts_testing::ForkedChild child;
  ASSERT_TRUE(child.Start([] {
    // Static, because the lambda returns while the child goes on living; a plain local would be
    // destroyed at the return and give the mapping up before the kill.
    static SharedMemory held;
    if (held.Create("record", 8) != ShmResult::kOk) return 1;
    std::memcpy(held.data(), "child", 6);
    return 0;
  }));
  ASSERT_EQ(child.result(), 0);
  {
    // This handle must be gone before the kill. If it stayed open, the test process would itself
    // be a holder and the mapping would survive, as in the next test.
    SharedMemory seen;
    ASSERT_EQ(seen.Open("record"), ShmResult::kOk);
    EXPECT_STREQ(static_cast<const char*>(seen.data()), "child");
  }
  child.Kill();
  // The dead holder's object is still on file, but nobody holds it.
  EXPECT_TRUE(std::filesystem::exists(scope_.FileOf("record")));
  SharedMemory after;
  EXPECT_EQ(after.Open("record"), ShmResult::kAbsent);
  EXPECT_FALSE(std::filesystem::exists(scope_.FileOf("record")));
  // The name is free again, and the new object takes its own size of 4 rather than the dead one's
  // 8.
  EXPECT_EQ(after.Create("record", 4), ShmResult::kOk);
}

// Counterpart of the test above: here the test process opens the mapping before the kill, so a
// later reader still finds the child's text.
TEST_F(ShmTest, SecondHolderKeepsAKilledCreatorsMapping) {
  SharedMemory second;
  ts_testing::ForkedChild child;
  ASSERT_TRUE(child.Start([] {
    static SharedMemory held;
    if (held.Create("record", 8) != ShmResult::kOk) return 1;
    std::memcpy(held.data(), "last", 5);
    return 0;
  }));
  ASSERT_EQ(second.Open("record"), ShmResult::kOk);
  child.Kill();
  SharedMemory reader;
  ASSERT_EQ(reader.Open("record"), ShmResult::kOk);
  EXPECT_STREQ(static_cast<const char*>(reader.data()), "last");
}

// The second call must attach without clearing: b reads the text that a wrote before it.
TEST_F(ShmTest, OpenOrCreateMakesOnceThenOpens) {
  SharedMemory a, b;
  ASSERT_EQ(a.OpenOrCreate("beat", 8), ShmResult::kOk);
  std::memcpy(a.data(), "1234567", 8);
  ASSERT_EQ(b.OpenOrCreate("beat", 8), ShmResult::kOk);
  EXPECT_STREQ(static_cast<const char*>(b.data()), "1234567");
}

// One way to spoil a private file. The last case keeps mode 0600, so there only the owner can
// cause the refusal.
struct ForeignCase {
  const char* label;
  mode_t mode;
  uid_t uid;  // 0 stands for "ours"
};

class ShmForeignTest : public ShmTest, public ::testing::WithParamInterface<ForeignCase> {};

// A file planted under our name that others may open, or that is not ours,
// is never used.
TEST_P(ShmForeignTest, RefusesObjectsThatAreNotPrivate) {
  // Stays open throughout, so the object has a live holder and the expected result is kError, not
  // kAbsent.
  SharedMemory made;
  ASSERT_EQ(made.Create("record", 8), ShmResult::kOk);
  const std::string file = scope_.FileOf("record");
  ASSERT_EQ(::chmod(file.c_str(), GetParam().mode), 0);
  // Giving a file to another user needs root, so this case is skipped for ordinary users while the
  // mode cases still run.
  if (GetParam().uid != 0) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant a foreign file";
    ASSERT_EQ(::chown(file.c_str(), GetParam().uid, GetParam().uid), 0);
  }
  SharedMemory opener;
  EXPECT_EQ(opener.Open("record"), ShmResult::kError);
  EXPECT_FALSE(opener.error().empty());
  SharedMemory creator;
  EXPECT_EQ(creator.Create("record", 8), ShmResult::kError);
}

// The labels become the test name suffixes, so each must be unique and made of characters that
// GoogleTest allows in names.
INSTANTIATE_TEST_SUITE_P(Cases, ShmForeignTest,
                         ::testing::Values(ForeignCase{"GroupReadable", 0640, 0},
                                           ForeignCase{"WorldWritable", 0606, 0},
                                           ForeignCase{"ForeignOwner", 0600, 65534}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ShmTest, RefusesBadNameAndSize) {
  SharedMemory shm;
  EXPECT_EQ(shm.Create("a/b", 8), ShmResult::kError);
  EXPECT_EQ(shm.Create("ok", 0), ShmResult::kError);
  EXPECT_EQ(shm.Open(""), ShmResult::kError);
}

// A process stopped while it held the guard must not stall others for good.
TEST_F(ShmTest, BusyGuardGivesAnErrorAfterABoundedWait) {
  // Made before the guard is taken, so the record exists and only the guard can stand in the way
  // of the Open below.
  SharedMemory made;
  ASSERT_EQ(made.Create("record", 8), ShmResult::kOk);
  const std::string guard = scope_.FileOf("shm.guard");
  ts_testing::ForkedChild child;
  // The child opens the guard file itself and leaves the descriptor open on purpose: the flock
  // lasts until the child ends.
  ASSERT_TRUE(child.Start([&guard] {
    const int fd = ::open(guard.c_str(), O_RDWR | O_CREAT, 0600);
    return fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 0 : 1;
  }));
  ASSERT_EQ(child.result(), 0);
  SharedMemory blocked;
  EXPECT_EQ(blocked.Open("record"), ShmResult::kError);
  EXPECT_NE(blocked.error().find("busy"), std::string::npos) << blocked.error();
  child.Kill();
  // The same handle works after its failed Open, once the child's end has released the guard.
  EXPECT_EQ(blocked.Open("record"), ShmResult::kOk);
}

// Covers exclusion between processes first, then between two handles of one process, with release
// by kill, by Unlock and by leaving a scope.
TEST_F(ShmTest, NamedMutexExcludesOtherProcessesUntilTheHolderEnds) {
  NamedMutex mutex;
  ASSERT_TRUE(mutex.Open("QVTessarin")) << mutex.error();
  struct stat st;
  ASSERT_EQ(::stat(scope_.FileOf("QVTessarin.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ts_testing::ForkedChild child;
  ASSERT_TRUE(child.Start([] {
    // Static for the same reason as the mappings above: the lock must outlast the lambda.
    static NamedMutex held;
    return held.Open("QVTessarin") && held.Lock() ? 0 : 1;
  }));
  ASSERT_EQ(child.result(), 0);
  EXPECT_FALSE(mutex.TryLock());
  child.Kill();
  EXPECT_TRUE(mutex.TryLock());
  mutex.Unlock();
  {
    ts_platform::NamedMutexLock lock(&mutex);
    EXPECT_TRUE(lock.locked());
    // The lock belongs to the handle and not to the process, so a second handle here is refused as
    // another process would be.
    NamedMutex other;
    ASSERT_TRUE(other.Open("QVTessarin"));
    EXPECT_FALSE(other.TryLock());
  }
  NamedMutex other;
  ASSERT_TRUE(other.Open("QVTessarin"));
  EXPECT_TRUE(other.TryLock());
}

// The scope's files in /dev/shm.
std::vector<std::string> ScopeFiles(const ts_testing::ShmScope& scope) {
  // An empty name leaves just the part that the scope puts before every name.
  const std::string prefix = std::filesystem::path(scope.FileOf("")).filename().string();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
    const std::string name = entry.path().filename().string();
    // A search that may match only at position 0, which makes it a starts-with test.
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

// Locals are destroyed in reverse order, so the lock lets go before the mutex it points to, and
// the mappings close last.
TEST_F(ShmTest, NothingStaysOnceEveryHolderHasLetGo) {
  {
    SharedMemory a, b;
    ASSERT_EQ(a.Create("record", 8), ShmResult::kOk);
    ASSERT_EQ(b.OpenOrCreate("beat", 8), ShmResult::kOk);
    NamedMutex mutex;
    ASSERT_TRUE(mutex.Open("QVTessarin"));
    ts_platform::NamedMutexLock lock(&mutex);
    ASSERT_TRUE(lock.locked());
    EXPECT_EQ(ScopeFiles(scope_).size(), 3u);  // the two mappings and the lock file
  }
  EXPECT_EQ(ScopeFiles(scope_), std::vector<std::string>{});
}

// Holders remove the lock file as they let go while others wait on it; a
// counter that every holder raises in turn shows that no two ever held it
// at once.
TEST_F(ShmTest, NamedMutexExcludesWhileItsFileIsRemovedAndMadeAgain) {
  // The counter lives outside the scope's files, so the final check for leftovers does not count
  // it.
  ts_testing::TempDir dir;
  const std::string counter = dir.Sub("counter");
  ts_testing::WriteBytes(counter, std::string(sizeof(int), '\0'));
  constexpr int kChildren = 4, kRounds = 200;
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    // Children leave through _exit, which skips destructors; a normal exit path could let a child
    // remove the directory that the others still use. Codes 1, 2 and 3 mean set-up, locking and
    // file access failed.
    const pid_t pid = ::fork();
    if (pid == 0) {
      NamedMutex mutex;
      const int fd = ::open(counter.c_str(), O_RDWR);
      if (!mutex.Open("QVTessarin") || fd < 0) ::_exit(1);
      for (int round = 0; round < kRounds; ++round) {
        if (!mutex.Lock()) ::_exit(2);
        int value = 0;
        if (::pread(fd, &value, sizeof(value), 0) != sizeof(value)) ::_exit(3);
        ++value;
        // A second holder would read the old value meanwhile.
        ::usleep(round % 8 == 0 ? 100 : 0);
        // The new value must be written before Unlock, or the next holder would read the old one
        // and a step would be lost.
        if (::pwrite(fd, &value, sizeof(value), 0) != sizeof(value)) ::_exit(3);
        mutex.Unlock();
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    // Stays -1 when the child has not ended within about 60 seconds; WIFEXITED rejects that value,
    // so a hang fails the test.
    int status = -1;
    for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0 && waited < 60000; waited += 10)
      ::usleep(10000);
    ::kill(pid, SIGKILL);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const std::string bytes = ts_testing::ReadBytes(counter);
  ASSERT_EQ(bytes.size(), sizeof(int));
  int value = 0;
  std::memcpy(&value, bytes.data(), sizeof(value));
  // 4 children times 200 rounds make 800. Had two holders both read 41, both would write 42 and
  // the total would fall short.
  EXPECT_EQ(value, kChildren * kRounds);
  EXPECT_EQ(ScopeFiles(scope_), std::vector<std::string>{});
}

}  // namespace

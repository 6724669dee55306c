// The loader with the real library and a stand-in, the bridge's errors and
// its callback adapters, and a build through them on a worker thread.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "client/quillon/bridge/core_manager.h"
#include "platform/paths.h"
#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace quillon {
namespace {

// A program folder of its own, holding the given file as libwyvrel.so.
class ProgramFolder {
 public:
  // A null `library_env` leaves bin empty, which is how a test gets a missing library. Otherwise
  // it names an environment variable holding the path of the file to copy, and an unset variable
  // is recorded as a test failure while construction goes on without the copy.
  explicit ProgramFolder(const char* library_env) {
    std::filesystem::create_directories(dir_.Sub("bin"));
    if (library_env) {
      const char* from = std::getenv(library_env);
      EXPECT_TRUE(from) << library_env;
      if (from) std::filesystem::copy_file(from, dir_.Sub("bin/libwyvrel.so"));
    }
    // The host looks for its library in the program's folder, so this path has to be set before a
    // test calls Start. Only the path matters here: no file called quillon is created.
    ts_platform::SetExecutablePathForTesting(dir_.Sub("bin/quillon"));
  }
  // The body runs before dir_ is destroyed, so the process-wide path stops naming this folder
  // while the folder still exists.
  ~ProgramFolder() { ts_platform::SetExecutablePathForTesting(""); }

  std::string Library() const { return dir_.Sub("bin/libwyvrel.so"); }
  const ts_testing::TempDir& dir() const { return dir_; }

 private:
  ts_testing::TempDir dir_;
};

// Turns the outcome of Start into a string that can be compared: the text of an EGlimmetError, or
// an empty string when Start succeeds. An exception of another type passes through and fails the
// test.
std::string StartError(TGlimmetClr& host) {
  try {
    host.Start();
  } catch (const EGlimmetError& e) {
    return e.what();
  }
  return "";
}

// Both cases set the same process-wide program path, so the first sits in a block of its own and
// its folder is gone before the second is made.
TEST(GlimmetClrTest, NamesWhatIsMissing) {
  {
    ProgramFolder folder(nullptr);
    TGlimmetClr host;
    EXPECT_EQ(StartError(host), "Library not found: " + folder.Library());
    EXPECT_FALSE(host.Started());
    // A host whose Start failed has no factory, and asking it for an object must throw instead of
    // calling through a null pointer.
    EXPECT_THROW(host.CreateObject(kWyvrelAssembly, kWyvrelTypeName), EGlimmetError);
  }
  ProgramFolder folder("WYVREL_STANDIN");
  TGlimmetClr host;
  EXPECT_EQ(StartError(host), "Function not found: " + folder.Library() + ".WyvrelCreateObject");
  EXPECT_FALSE(host.Started());
}

// Walks one host through start, stop and start again while an object made in the first run is
// still held.
TEST(GlimmetClrTest, MakesObjectsThatOutliveItsStop) {
  ProgramFolder folder("WYVREL_LIBRARY");
  TGlimmetClr host;
  host.Start();
  host.Start();
  ASSERT_TRUE(host.Started());
  // With the right assembly but an unknown type name the call must throw, so callers need not test
  // the result for null.
  EXPECT_THROW(host.CreateObject(kWyvrelAssembly, "brenux.wyvrel.com.Other"), EGlimmetError);
  // The caller owns the raw pointer that CreateObject returns, so it goes straight into a
  // unique_ptr.
  std::unique_ptr<IWyvrelLibrary> lib(host.CreateObject(kWyvrelAssembly, kWyvrelTypeName));
  ASSERT_TRUE(lib);
  host.Stop();
  host.Stop();
  EXPECT_FALSE(host.Started());
  // The library stays loaded: the object still runs, and is freed, after the stop.
  std::string filter;
  EXPECT_TRUE(lib->GetOdFileFilter(&filter).ok());
  EXPECT_EQ(filter, "原稿文件(*.docx;*.txt)|*.docx;*.txt");
  lib.reset();
  // Stop only forgot the factory, so a later Start must be able to find it again.
  host.Start();
  EXPECT_TRUE(host.Started());
}

// Records what the bridge does with its object.
class RecordingLibrary : public IWyvrelLibrary {
 public:
  // The log is borrowed and is written to even by the destructor, so it must outlive this object.
  explicit RecordingLibrary(std::vector<std::string>* log) : log_(log) {}
  ~RecordingLibrary() override { log_->push_back("released"); }

  // Methods a test does not rely on return the failure status, so an unexpected call shows up as
  // an exception from the wrapper.
  WyvrelStatus GetWtdBuilder(IWtdBuilder**) override { return Fail(); }
  WyvrelStatus GetFdBuilder(IFdBuilder**) override { return Fail(); }
  WyvrelStatus GetOdFileFilter(std::string*) override { return Fail(); }
  // The comma expression fills the output first and then returns a default status, which the
  // wrapper takes as success.
  WyvrelStatus GetTdFileFilter(std::string* f) override { return *f = "td", WyvrelStatus(); }
  WyvrelStatus IsSupportOdFile(const std::string&, bool*) override { return Fail(); }
  WyvrelStatus IsSupportTdFile(const std::string&, bool*) override { return Fail(); }
  WyvrelStatus GetLibList(int32_t, int32_t, std::string*) override { return Fail(); }
  WyvrelStatus CreateCloudLib(const std::string&, const std::string&, const std::string&, int32_t,
                              int32_t, bool*) override { return Fail(); }
  WyvrelStatus SaveCorpusToCloud(const std::string&, const std::string&, const std::string&,
                                 const std::string&, int32_t, int32_t, const std::string&,
                                 bool*) override { return Fail(); }
  WyvrelStatus SyncLib(const std::string&, bool) override { return Fail(); }
  // The two counts differ so that a wrapper passing its output pointers in the wrong order would
  // be noticed.
  WyvrelStatus GetLibSyncInfo(const std::string&, bool, int32_t* l, int32_t* s, bool* c) override {
    *l = 3, *s = 5, *c = false;
    return {};
  }
  WyvrelStatus GetLibLocalSyncInfo(const std::string&, bool, int32_t*, bool*) override { return Fail(); }
  WyvrelStatus TriggerSync() override { return Fail(); }
  WyvrelStatus HandleAll(const std::string&, const std::string&, bool*) override { return Fail(); }
  // Logs only whether a counter was given. The pointer itself is not kept, so the log shows the
  // order of calls and nothing else.
  WyvrelStatus SetCalcTextWordNumber(std::shared_ptr<ICalcTextWordNumber> c) override {
    log_->push_back(c ? "counter set" : "counter cleared");
    return {};
  }

 private:
  static WyvrelStatus Fail() { return {wyvrel::kInternal, "library says no"}; }
  std::vector<std::string>* log_;
};

// The log is declared outside the block because the manager's end writes its last two entries,
// which are read after the block.
TEST(CoreManagerTest, ThrowsStatusTextsAndClearsTheCounterWhenDestroyed) {
  std::vector<std::string> log;
  {
    TCoreManager manager(std::make_unique<RecordingLibrary>(&log));
    EXPECT_EQ(manager.Lib().GetTdFileFilter(), "td");
    const TLibSyncInfo info = manager.Lib().GetLibSyncInfo("1", true);
    EXPECT_EQ(info.LocalCount, 3);
    EXPECT_EQ(info.ServerCount, 5);
    EXPECT_FALSE(info.Complete);
    try {
      // A try block is used instead of EXPECT_THROW because the code and the text of the exception
      // are both checked. The next line is reached only if nothing was thrown.
      manager.Lib().GetOdFileFilter();
      ADD_FAILURE() << "no exception";
    } catch (const EWyvrelError& e) {
      EXPECT_EQ(e.code(), wyvrel::kInternal);
      EXPECT_STREQ(e.what(), "library says no");
    }
    EXPECT_THROW(manager.Lib().HandleAll("u", "p"), EWyvrelError);
  }
  // No build ever ran; the counter is cleared before the object goes.
  EXPECT_EQ(log, (std::vector<std::string>{"counter cleared", "released"}));
}

// The folder holds no library, so the host's start fails inside the manager's constructor. The
// error must arrive with its own type and not as an EWyvrelError.
TEST(CoreManagerTest, HostFailuresLeaveThroughTheConstructor) {
  ProgramFolder folder(nullptr);
  TGlimmetClr host;
  EXPECT_THROW(TCoreManager manager(host), EGlimmetError);
}

TEST(BuilderProgressTest, PassesArgumentsAndTurnsExceptionsIntoErrors) {
  std::vector<int32_t> got;
  std::string analysis, error;
  TBuilderProgress progress([&](int32_t a, int32_t b, int32_t c, int32_t d) { got = {a, b, c, d}; },
                            [&](const std::string& a, const std::string& e) { analysis = a, error = e; });
  EXPECT_TRUE(progress.progressFunc(10, 1, 4, 7).ok());
  // Four different values prove that the arguments keep their order on the way through.
  EXPECT_EQ(got, (std::vector<int32_t>{10, 1, 4, 7}));
  EXPECT_TRUE(progress.complateFunc("{}", "none").ok());
  EXPECT_EQ(analysis, "{}");
  EXPECT_EQ(error, "none");

  // Both functions may be left out: the adapter then reports success and does nothing.
  TBuilderProgress unset(nullptr, nullptr);
  EXPECT_TRUE(unset.progressFunc(1, 2, 3, 4).ok());
  EXPECT_TRUE(unset.complateFunc("", "").ok());

  // One callback throws a std::exception, whose text must reach the status, and the other throws
  // an int, which has no text, so only its code is checked. Neither may escape into the library
  // that called the adapter.
  TBuilderProgress raising([](int32_t, int32_t, int32_t, int32_t) { throw std::runtime_error("ui gone"); },
                           [](const std::string&, const std::string&) { throw 42; });
  const WyvrelStatus p = raising.progressFunc(1, 2, 3, 4);
  EXPECT_EQ(p.code, wyvrel::kCallbackFailed);
  EXPECT_EQ(p.text, "ui gone");
  EXPECT_EQ(raising.complateFunc("", "").code, wyvrel::kCallbackFailed);
}

// "one two three" gives 3 and "中文" gives 2, so spaced words and Chinese characters each count as
// one. In the mixed text two words and two characters make 4, and punctuation brings the expected
// total to 5.
TEST(CalcTextWordNumberTest, SumsBothCounts) {
  TCalcTextWordNumberImpl calc;
  struct {
    const char* text;
    int32_t count;
  } cases[] = {{"Hello, world 中文！", 5}, {"", 0}, {"one two three", 3}, {"中文", 2}};
  for (const auto& c : cases) {
    // Starting from -1 shows that the count is really written, which matters most for the empty
    // text, where the expected value is 0.
    int32_t count = -1;
    EXPECT_TRUE(calc.calc(c.text, &count).ok());
    EXPECT_EQ(count, c.count) << c.text;
  }
  EXPECT_EQ(calc.calc("x", nullptr).code, wyvrel::kBadArgument);
}

TEST(BridgeBuildTest, CallbacksRunOnTheThreadThatBuilds) {
  ProgramFolder folder("WYVREL_LIBRARY");
  TGlimmetClr host;
  // Declared after the host and the folder, so it is destroyed first and can still release its
  // object in good order.
  TCoreManager manager(host);
  const std::string source = folder.dir().Sub("one.txt");
  ASSERT_TRUE(ts_testing::WriteBytes(source, "First one. Second one.\nThird one."));
  std::thread::id worker, progress_thread, complate_thread;
  // The thread ids and the analysis are plain variables although the worker writes them: they are
  // read only after join, which orders those writes before the checks.
  std::atomic<int> progress_calls{0};
  std::string analysis;
  std::thread job([&] {
    worker = std::this_thread::get_id();
    // The counter is set before the build starts and cleared on the same thread once the build has
    // returned.
    manager.Lib().SetCalcTextWordNumber(std::make_shared<TCalcTextWordNumberImpl>());
    auto progress = TBuilderProgress::Create(
        [&](int32_t, int32_t, int32_t, int32_t) {
          progress_thread = std::this_thread::get_id();
          ++progress_calls;
        },
        [&](const std::string& a, const std::string&) {
          complate_thread = std::this_thread::get_id();
          analysis = a;
        });
    // Files go in as a JSON array and options as a JSON object. The paths are pasted in unescaped,
    // so the temporary folder's name must hold no quote or backslash. Build only borrows the
    // progress adapter, which the local variable keeps alive until the call returns.
    TWyvrelLib::Build(manager.Lib().GetWtdBuilder(), "[\"" + source + "\"]",
                      "{\"wtd_save_dir\": \"" + folder.dir().Sub("wtds") + "\"}", progress.get());
    manager.Lib().SetCalcTextWordNumber(nullptr);
  });
  job.join();
  EXPECT_GT(progress_calls.load(), 0);
  EXPECT_EQ(progress_thread, worker);
  EXPECT_EQ(complate_thread, worker);
  // The source has three sentences of two words each, hence 6.
  EXPECT_NE(analysis.find("\"AccAllSentenceWordNumber\":6"), std::string::npos) << analysis;
  // A build that cannot run throws its status text.
  auto none = TBuilderProgress::Create(nullptr, nullptr);
  EXPECT_THROW(TWyvrelLib::Build(manager.Lib().GetWtdBuilder(), "[]", "{}", none.get()),
               EWyvrelError);
}

}  // namespace
}  // namespace quillon

// The factory, the library side without an agent, the filters
// and the file tests.
#include <memory>

#include "test_support.h"

namespace wyvrel {
namespace {

using testing::RunTool;

// The factory cases. type may be null as well as empty, and made tells whether the factory is to
// return an object or null.
struct FactoryCase {
  const char* type;
  int version;
  bool made;
};

class FactoryTest : public ::testing::TestWithParam<FactoryCase> {};

// The unique_ptr takes ownership of what the factory returns, so a row that wrongly gets an object
// fails without leaking it.
TEST_P(FactoryTest, MakesOnlyItsTypeAndVersion) {
  std::unique_ptr<IWyvrelLibrary> lib(WyvrelCreateObject(GetParam().type, GetParam().version));
  EXPECT_EQ(lib != nullptr, GetParam().made);
}

// The type name has to match in full and in case, so a trailing X or the upper-case form yields
// null, and versions 0 and 2 are refused next to 1.
INSTANTIATE_TEST_SUITE_P(
    Types, FactoryTest,
    ::testing::Values(FactoryCase{"brenux.wyvrel.com.TComWyvrelLibrary", 1, true},
                      FactoryCase{"brenux.wyvrel.com.TComWyvrelLibrary", 2, false},
                      FactoryCase{"brenux.wyvrel.com.TComWyvrelLibrary", 0, false},
                      FactoryCase{"brenux.wyvrel.com.TComWyvrelLibraryX", 1, false},
                      FactoryCase{"BRENUX.WYVREL.COM.TCOMWYVRELLIBRARY", 1, false},
                      FactoryCase{"", 1, false}, FactoryCase{nullptr, 1, false}));

class LibraryTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so each one starts with its own library and no
  // state from another test.
  std::unique_ptr<IWyvrelLibrary> lib_{WyvrelCreateObject(kWyvrelTypeName, kWyvrelVersion)};
  ts_testing::TempDir dir_;
};

// No agent beside this test program: the library side says so, and what
// needs a signed-in user says that first.
TEST_F(LibraryTest, LibrarySideWithoutAnAgent) {
  bool flag = true;
  EXPECT_EQ(lib_->HandleAll("user", "secret", &flag).code, kNoAgent);
  std::string libs;
  EXPECT_EQ(lib_->GetLibList(1, 2, &libs).code, kNotSignedIn);
  EXPECT_EQ(lib_->CreateCloudLib("n", "c", "n", 1, 2, &flag).code, kNotSignedIn);
  int32_t local = -1, server = -1;
  EXPECT_EQ(lib_->GetLibSyncInfo("7", true, &local, &server, &flag).code, kNotSignedIn);
  EXPECT_EQ(lib_->SyncLib("7", true).code, kNoAgent);
  EXPECT_EQ(lib_->TriggerSync().code, kNoAgent);
}

// Argument checks come before the sign-in check: GetLibList with a null place gives kBadArgument
// here, while the same call with a real place gives kNotSignedIn in the test above.
TEST_F(LibraryTest, MissingOutPlacesAreRefused) {
  EXPECT_EQ(lib_->GetWtdBuilder(nullptr).code, kBadArgument);
  EXPECT_EQ(lib_->GetFdBuilder(nullptr).code, kBadArgument);
  EXPECT_EQ(lib_->GetOdFileFilter(nullptr).code, kBadArgument);
  EXPECT_EQ(lib_->IsSupportOdFile("a.txt", nullptr).code, kBadArgument);
  EXPECT_EQ(lib_->GetLibList(1, 2, nullptr).code, kBadArgument);
  int32_t n;
  // One usable place out of three is not enough; the call is refused as a whole.
  EXPECT_EQ(lib_->GetLibSyncInfo("1", true, &n, nullptr, nullptr).code, kBadArgument);
  EXPECT_STREQ(WyvrelCodeName(kBadArgument), "kBadArgument");
}

// A filter is the shown text with its mask in brackets, a bar, then the mask again. Sources may be
// DOCX or TXT, translated drafts only DOCX.
TEST_F(LibraryTest, FiltersUseTextAndMask) {
  std::string od, td;
  ASSERT_TRUE(lib_->GetOdFileFilter(&od).ok());
  ASSERT_TRUE(lib_->GetTdFileFilter(&td).ok());
  EXPECT_EQ(od, "原稿文件(*.docx;*.txt)|*.docx;*.txt");
  EXPECT_EQ(td, "译稿文件(*.docx)|*.docx");
}

TEST_F(LibraryTest, TellsSourcesAndTranslatedDraftsApart) {
  // The upper-case extension checks that file types are recognised regardless of case.
  const std::string docx = dir_.Sub("source.DOCX");
  testing::MakeDocx(dir_, R"({"body": ["One sentence."]})", docx);
  ASSERT_TRUE(ts_testing::WriteBytes(dir_.Sub("notes.txt"), "Plain text."));
  // The extension is right but the content is no archive, so IsSupportOdFile has to look inside
  // the file to answer false.
  ASSERT_TRUE(ts_testing::WriteBytes(dir_.Sub("fake.docx"), "no zip"));
  ASSERT_TRUE(ts_testing::WriteBytes(dir_.Sub("table.xls"), "x"));
  // A to-translate draft, made by the builder itself.
  IWtdBuilder* builder = nullptr;
  ASSERT_TRUE(lib_->GetWtdBuilder(&builder).ok());
  testing::RecordingProgress progress;
  // The raw string stops inside an open JSON quote; the path follows, and the last piece closes
  // quote and object.
  const std::string options = R"({"od_lang": 1033, "wtd_save_dir": ")" + dir_.Sub("wtds") + "\"}";
  ASSERT_TRUE(builder->Build("[\"" + docx + "\"]", options, &progress).ok());
  const std::string draft = dir_.Sub("wtds/source.docx");

  // Expected answers per path. A draft is itself a readable DOCX, so it counts as a source too,
  // while a plain source is never a translated draft. A missing file or a directory is answered
  // with false, not with an error status.
  struct Case {
    std::string path;
    bool od, td;
  } cases[] = {{docx, true, false},
               {dir_.Sub("notes.txt"), true, false},
               {dir_.Sub("fake.docx"), false, false},
               {dir_.Sub("table.xls"), false, false},
               {dir_.Sub("missing.docx"), false, false},
               {dir_.path(), false, false},
               {draft, true, true}};
  for (const Case& c : cases) {
    // Both flags start as the opposite of the expected answer, so a call that leaves its place
    // untouched fails the check.
    bool od = !c.od, td = !c.td;
    ASSERT_TRUE(lib_->IsSupportOdFile(c.path, &od).ok());
    ASSERT_TRUE(lib_->IsSupportTdFile(c.path, &td).ok());
    EXPECT_EQ(od, c.od) << c.path;
    EXPECT_EQ(td, c.td) << c.path;
  }
}

TEST_F(LibraryTest, WordCounterIsKeptPerBuild) {
  struct Counter : ICalcTextWordNumber {
    WyvrelStatus calc(const std::string&, int32_t* count) override {
      *count = 10;
      return {};
    }
  };
  auto counter = std::make_shared<Counter>();
  ASSERT_TRUE(lib_->SetCalcTextWordNumber(counter).ok());
  // One reference is the test's and one the library's, so the client may drop its own and the
  // counter stays alive.
  EXPECT_EQ(counter.use_count(), 2);
  // Null is a valid argument: it removes the counter and releases the library's reference.
  ASSERT_TRUE(lib_->SetCalcTextWordNumber(nullptr).ok());
  EXPECT_EQ(counter.use_count(), 1);
}

}  // namespace
}  // namespace wyvrel

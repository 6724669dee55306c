// The corpus export and the cloud library creation: what they show for
// the sign-in state and the cache, and what they hand the document library
// and the usage service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>

#include "client/framework/background_threads.h"
#include "client/quillon/biz/app_config.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/frm_create_cloud_library.h"
#include "client/quillon/ui/frm_export.h"
#include "client/quillon/ui/lib_check_list.h"
#include "client/quillon/ui/tests/window_test_support.h"
#include "client/quillon/ui/wyvrel_access.h"
#include "testing/file_bytes.h"

namespace quillon {
namespace {

using quillon_test::ModalDriver;
using quillon_test::Pump;
using testing::ElementsAre;
using testing::IsEmpty;
using ts_testing::ScriptedReply;

const char kUsagePath[] = "/api/statistics/common/";
// Only the corpus list of the pair 1 and 2 is cached. The ids include one that is no number, and
// two names contain "patent" in different case, which the upload and search tests rely on.
const char kCache[] =
    "app:\n"
    "  libs:\n"
    "    corpus_1_2:\n"
    "      - {id: '11', name: 合同语料}\n"
    "      - {id: abc, name: Patent Corpus}\n"
    "      - {id: '13', name: 专利 PATENTS}\n";

class CloudLibraryTest : public testing::Test {
 protected:
  CloudLibraryTest() {
    env_.fake().ClearRequests();
    env_.fake().SetPathReply(kUsagePath, ScriptedReply::Json(R"({"result":true})"));
    // The cached three and one more, 16: a list that shows 16 has come from the library and not
    // from the cache.
    env_.library().lib_list =
        R"([{"id":"11","name":"合同语料","isTerm":false},{"id":"abc","name":"Patent Corpus","isTerm":false},)"
        R"({"id":"13","name":"专利 PATENTS","isTerm":false},{"id":"16","name":"新到","isTerm":false}])";
    // The file must be written before Load, which reads it.
    env_.WriteAppConfig(kCache);
    env_.Load();
    project_ = CVariant::NewMap();
    VarSetItem(project_, "id", "p1");
    VarSetItem(project_, "name", "P");
    VarSetItem(project_, "baseDir", env_.DataDir() + "/projects");
    // These two languages have the platform numbers 1 and 2, hence the cache key corpus_1_2 above
    // and the "1|2" in the expected calls.
    VarSetItem(project_, "orginLang", 2052);
    VarSetItem(project_, "transLang", 1033);
    // The project's own library is last in the cache but is expected first and checked, which
    // tells the form's order from the cache's.
    VarSetItem(project_, "corpusLibs", "13");
    VarSetItem(project_, "clientName", "客户");
  }
  // Runs before the members are destroyed, so background calls get up to ten seconds to end while
  // the environment they use still exists.
  ~CloudLibraryTest() override { ts_client::WaitForBackgroundThreads(std::chrono::seconds(10)); }

  // A user name in the configuration is all that signing in takes here. The tests set it before
  // they open the form, which decides there about buttons and refresh.
  static void SignIn(const std::string& user) {
    VarSetItem(VarPath(AppConfig().Config(), {"login"}), "user", user);
  }
  // One word per row in the order shown, "+" for checked and "-" for not: "13+ 11- " is 13
  // checked, then 11 unchecked.
  static std::string Rows(const TFrmExport& form) {
    std::string rows;
    for (const TLibCheckModel::Item& item : form.Model()->Items())
      rows += item.id.toStdString() + (item.checked ? "+ " : "- ");
    return rows;
  }
  void WriteCorpus(const std::string& bytes) {
    const std::string folder = ProjectManager().GetProjectDir(project_, "analyze");
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(ts_testing::WriteBytes(folder + "/Project.json", bytes));
  }
  // Leaves out the other recorded calls, such as the list queries of a refresh, whose presence
  // depends on the sign-in state.
  std::vector<std::string> CloudCalls() {
    std::vector<std::string> calls;
    for (const std::string& call : env_.library().Calls())
      if (call.rfind("SaveCorpusToCloud", 0) == 0 || call.rfind("CreateCloudLib", 0) == 0)
        calls.push_back(call);
    return calls;
  }
  // Waits by pumping, since the event may arrive after the click has returned; false means that no
  // matching request came before Pump gave up.
  bool UsageSent(const std::string& opt, const std::string& field, const std::string& value) {
    return Pump([&] {
      for (const auto& r : env_.fake().Requests())
        if (r.path == kUsagePath && r.Field("Opt") == opt && r.Field(field) == value) return true;
      return false;
    });
  }

  quillon_test::WindowEnvironment env_;
  CVariant project_;
};

TEST_F(CloudLibraryTest, WithoutAUserTheNoticeShowsTheButtonsStayOffAndTheCacheIsListed) {
  TFrmExport form(project_);
  form.Open();
  form.show();
  EXPECT_TRUE(form.TextNotLogin->isVisible());
  EXPECT_FALSE(form.btnSaveToClold->isEnabled());
  EXPECT_FALSE(form.btnNewLib->isEnabled());
  EXPECT_EQ(Rows(form), "13+ 11- abc- ");
  // The search keeps the project's own and matches in any case.
  form.Edit1->setText(QStringLiteral("  patent "));
  EXPECT_EQ(Rows(form), "13+ abc- ");
  // Without a user no refresh is started, so the rows above can only come from the cache.
  EXPECT_THAT(env_.library().Calls(), testing::Not(testing::Contains("GetLibList 1 2")));
}

TEST_F(CloudLibraryTest, ASignedInUserGetsTheButtonsAndARefreshedList) {
  SignIn("alice");
  env_.library().lib_list = R"([{"id":"14","name":"新库","isTerm":false}])";
  TFrmExport form(project_);
  form.Open();
  form.show();
  EXPECT_FALSE(form.TextNotLogin->isVisible());
  EXPECT_TRUE(form.btnSaveToClold->isEnabled());
  EXPECT_TRUE(form.btnNewLib->isEnabled());
  // The new list replaces the cached rows altogether: even 13, which the project has chosen, goes
  // when the library no longer names it.
  EXPECT_TRUE(Pump([&] { return Rows(form) == "14- "; })) << Rows(form);
}

struct UploadCase {
  const char* name;
  const char* corpus;  // Project.json's bytes; null for none
  int row;             // the row highlighted; -1 for none
  bool refused;
  const char* call;  // what the library is handed; null for nothing
  const char* message;
  const char* usage_count;  // null for no usage event
};

class UploadTest : public CloudLibraryTest, public testing::WithParamInterface<UploadCase> {};

TEST_P(UploadTest, HandsTheLibraryThePairsAndSaysHowItWent) {
  const UploadCase& c = GetParam();
  SignIn("alice");
  if (c.corpus) WriteCorpus(c.corpus);
  TFrmExport form(project_);
  form.setModal(false);  // the driver answers the boxes over it
  form.Open();
  form.show();
  // The refresh has filled the list again (with one more library).
  ASSERT_TRUE(Pump([&] { return Rows(form) == "13+ 11- abc- 16- "; })) << Rows(form);
  // Set only once the refresh is through, so the refusal concerns the upload alone.
  env_.library().save_corpus = !c.refused;
  // Rows count in the order just awaited: 0 is 13, 1 is 11 and 2 is abc.
  if (c.row >= 0) form.lst1->setCurrentIndex(form.Model()->index(c.row, 0));
  ModalDriver driver;
  // An answer is queued only where a box is expected; a box in any other case turns up among the
  // unexpected ones and fails the test.
  if (c.message) driver.AnswerMessage();
  QTest::mouseClick(form.btnSaveToClold, Qt::LeftButton);
  EXPECT_TRUE(Pump([&] { return driver.Finished(); }));
  for (const QString& text : driver.Unexpected()) ADD_FAILURE() << text.toStdString();
  if (c.message) {
    EXPECT_THAT(driver.Texts(), ElementsAre(QString::fromUtf8(c.message)));
  } else {
    EXPECT_THAT(driver.Texts(), IsEmpty());
  }
  if (c.call) {
    EXPECT_THAT(CloudCalls(), ElementsAre(c.call));
  } else {
    EXPECT_THAT(CloudCalls(), IsEmpty());
  }
  if (c.usage_count) {
    EXPECT_TRUE(UsageSent("exporttocloud", "count", c.usage_count));
  }
  // The cases give a usage count exactly where the upload succeeds, so it also tells whether the
  // dialog must have closed as accepted; otherwise it stays unaccepted.
  EXPECT_EQ(form.result() == QDialog::Accepted, c.usage_count != nullptr) << c.name;
}

// Has the byte order mark and the closing CR LF of a Project.json; the library must be handed the
// array without either. The usage count for it is 4, the entries of the array and not its two
// pairs.
const char kFourEntries[] = "\xEF\xBB\xBF[\"源一\",\"目标一\",\"源二\",\"目标二\"]\r\n";

// The id "abc" is handed over as 0, with the name still telling which library is meant. A refusal
// shows its message and sends no acceptance. The last three cases, with the file absent, broken or
// no array, end without a box and without a call.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadTest,
    testing::Values(
        UploadCase{"four entries", kFourEntries, 0, false,
                   "SaveCorpusToCloud 13|专利 PATENTS|客户|Quillon回收|1|2|"
                   "[\"源一\",\"目标一\",\"源二\",\"目标二\"]",
                   "语料已成功保存到您的私有云!\r\n语料库名:专利 PATENTS", "4"},
        UploadCase{"an id that is no number", "[]", 2, false,
                   "SaveCorpusToCloud 0|Patent Corpus|客户|Quillon回收|1|2|[]",
                   "语料已成功保存到您的私有云!\r\n语料库名:Patent Corpus", "0"},
        UploadCase{"refused", "[\"a\",\"b\"]", 1, true,
                   "SaveCorpusToCloud 11|合同语料|客户|Quillon回收|1|2|[\"a\",\"b\"]",
                   "提取语料失败或数据已经存在!", nullptr},
        UploadCase{"nothing highlighted", kFourEntries, -1, false, nullptr, "请先选择语料库!",
                   nullptr},
        UploadCase{"no Project.json", nullptr, 0, false, nullptr, nullptr, nullptr},
        UploadCase{"not JSON", "[\"a\",", 0, false, nullptr, nullptr, nullptr},
        UploadCase{"no array", "{\"a\":1}", 0, false, nullptr, nullptr, nullptr}),
    [](const testing::TestParamInfo<UploadCase>& info) {
      // Test names may hold only letters, digits and underscores, so "four entries" becomes
      // "four_entries". The cast keeps isalnum from getting a negative value, which would be
      // undefined.
      std::string name = info.param.name;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST_F(CloudLibraryTest, ANameOfBlanksKeepsOkDisabled) {
  TfrmCreateCloudLibrary form(project_);
  form.show();
  EXPECT_EQ(form.TextLanguage->text(), QStringLiteral("简体中文-英文"));
  EXPECT_FALSE(form.btnOk->isEnabled());
  QTest::keyClicks(form.edtLibraryName, QStringLiteral("   "));
  EXPECT_FALSE(form.btnOk->isEnabled());
  // setText sends no key event, and the button is brought up to date only on a key release, so it
  // stays disabled although the name is now good.
  form.edtLibraryName->setText(QStringLiteral("   新库 "));
  EXPECT_FALSE(form.btnOk->isEnabled()) << "until a key is released";
  // End leaves the text as it is; only its release matters here.
  QTest::keyClick(form.edtLibraryName, Qt::Key_End);
  EXPECT_TRUE(form.btnOk->isEnabled());
  QTest::mouseClick(form.btnOk, Qt::LeftButton);
  // Blanks count only for enabling the button: the name goes to the library and to the usage event
  // as typed, not trimmed.
  EXPECT_THAT(CloudCalls(), ElementsAre("CreateCloudLib    新库 |客户|   新库 |1|2"));
  EXPECT_TRUE(UsageSent("createcloudlibrary", "LibraryName", "   新库 "));
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(CloudLibraryTest, AnUnknownLanguageReadsNotChosen) {
  // No language has this number, so the target side falls back to the "not chosen" text while the
  // source side keeps its name.
  VarSetItem(project_, "transLang", 99999);
  TfrmCreateCloudLibrary form(project_);
  EXPECT_EQ(form.TextLanguage->text(), QStringLiteral("简体中文-语种未选择"));
}

TEST_F(CloudLibraryTest, ANewLibraryFetchesTheListAnew) {
  SignIn("alice");
  env_.library().lib_list = R"([{"id":"14","name":"新库","isTerm":false}])";
  TFrmExport form(project_);
  form.Open();
  form.show();
  // The first refresh is done with the library's list before it changes.
  ASSERT_TRUE(Pump([&] { return Rows(form) == "14- "; })) << Rows(form);
  int created = 0;
  // Takes the place of the creation dialog and changes the library's list as a real creation
  // would. Only a second fetch can then turn the row 14 into 15.
  form.SetCreateLibrary([&](const CVariant&, QWidget*) {
    ++created;
    env_.library().lib_list = R"([{"id":"15","name":"刚建的","isTerm":false}])";
  });
  QTest::mouseClick(form.btnNewLib, Qt::LeftButton);
  EXPECT_EQ(created, 1);
  EXPECT_TRUE(Pump([&] { return Rows(form) == "15- "; })) << Rows(form);
}

}  // namespace
}  // namespace quillon

// The sign-in dialog against the fake platform and a scripted library: what
// it opens with, the two halves of a sign-in in their order, what it
// remembers, its refusals, a stalled server, its keys and its web pages.
#include "client/quillon/ui/fra_login.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <mutex>
#include <string>
#include <vector>

#include "client/framework/hud/ui_exception.h"
#include "client/quillon/biz/app_config.h"
#include "client/quillon/biz/client_endpoints.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/tests/window_test_support.h"

namespace quillon {
namespace {

using quillon_test::ModalDriver;
using quillon_test::Pump;
using ts_testing::ScriptedReply;

const char kLibsPath[] = "/V5_0/";
const char kUsagePath[] = "/api/statistics/common/";

class FraLoginTest : public testing::Test {
 protected:
  FraLoginTest() {
    fake().ClearRequests();
    fake().SetReply("UserCenter", "login", ScriptedReply::Json(R"({"result":"true"})"));
    fake().SetPathReply(kLibsPath, ScriptedReply::Json(R"({"data":[]})"));
    fake().SetPathReply(kUsagePath, ScriptedReply::Json(R"({"result":true})"));
    // The library side notes the passwords it gets, and fails when told to.
    env_.library().handle_all = [this](const std::string&, const std::string& password,
                                       bool* ok) -> WyvrelStatus {
      {
        std::lock_guard<std::mutex> lock(passwords_mutex_);
        passwords_.push_back(password);
      }
      if (library_fails_) return {wyvrel::kInternal, "library side down"};
      *ok = library_signs_in_;
      return {};
    };
    previous_handler_ = ts_client::SetUiExceptionHandler(
        [this](std::exception_ptr e) { failures_.push_back(ts_client::ExceptionMessage(e)); });
  }
  ~FraLoginTest() override { ts_client::SetUiExceptionHandler(previous_handler_); }

  ts_testing::FakePlatform& fake() { return env_.fake(); }
  std::vector<ts_testing::RecordedRequest> AccountPosts() {
    return fake().Requests("UserCenter", "login");
  }
  std::string Config(const char* key) const {
    return VarAsText(VarItem(AppConfig().Config(), {"login", key}));
  }

  struct Attempt {
    bool logined = false;
    bool open_after = false;  // the dialog still up once the sign-in ended
    std::vector<QString> messages;
    std::vector<QString> unexpected;
  };
  // Shows the dialog through Logon, types, clicks "登录" and, when the
  // dialog is still up afterwards, closes it; `messages` boxes answered.
  Attempt SignIn(const QString& name, const QString& password, bool automatic, int messages = 0) {
    Attempt attempt;
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
      auto* dialog = dynamic_cast<TFraLogin*>(modal);
      ASSERT_NE(dialog, nullptr);
      dialog->EdtName->setText(name);
      dialog->EdtPsd->setText(password);
      dialog->ChkAutoLogin->setChecked(automatic);
      dialog->BtnLogin->click();
      attempt.open_after = dialog->isVisible();
      if (attempt.open_after) dialog->reject();
    });
    for (int i = 0; i < messages; ++i) driver.AnswerMessage();
    attempt.logined = TFraLogin::Logon();
    EXPECT_TRUE(driver.Finished());
    attempt.messages = driver.Texts();
    attempt.unexpected = driver.Unexpected();
    return attempt;
  }

  std::vector<std::string> Passwords() const {
    std::lock_guard<std::mutex> lock(passwords_mutex_);
    return passwords_;
  }

  quillon_test::WindowEnvironment env_;
  bool library_signs_in_ = true, library_fails_ = false;
  mutable std::mutex passwords_mutex_;
  std::vector<std::string> passwords_;
  ts_client::UiExceptionHandler previous_handler_;
  std::vector<std::string> failures_;
};

TEST_F(FraLoginTest, OpensWithTheRememberedAccount) {
  struct Case {
    const char* settings;
    const char* name;
    const char* password;
    bool automatic;
    bool focus_on_password;
  };
  const Case cases[] = {
      {"", "", "", false, false},
      {"login: {user: alice, password: secret, save: true, autoLogon: true}\n", "alice", "secret",
       true, true},
      // Not saved: the stored password stays out of the field.
      {"login: {user: alice, password: secret, save: false, autoLogon: false}\n", "alice", "",
       false, true},
      {"login: {user: '  ', password: secret, save: true}\n", "  ", "secret", false, false},
      {"login: just a text\n", "", "", false, false},
  };
  for (const Case& c : cases) {
    env_.WriteAppConfig(c.settings);
    env_.Load();
    TFraLogin dialog;
    dialog.show();
    ASSERT_TRUE(Pump([&] { return dialog.isVisible(); }));
    EXPECT_EQ(dialog.EdtName->text(), QString(c.name)) << c.settings;
    EXPECT_EQ(dialog.EdtPsd->text(), QString(c.password)) << c.settings;
    EXPECT_EQ(dialog.EdtPsd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.ChkAutoLogin->isChecked(), c.automatic) << c.settings;
    QWidget* focus = c.focus_on_password ? dialog.EdtPsd : dialog.EdtName;
    EXPECT_EQ(dialog.focusWidget(), focus) << c.settings;
    EXPECT_FALSE(dialog.Logined());
  }
}

TEST_F(FraLoginTest, ASignInRemembersTheAccountAsTypedAndTheAccountGetsThePasswordTrimmed) {
  struct Case {
    bool automatic;
    const char* next_password;  // what the next opening shows
  };
  const Case cases[] = {{true, "pw secret "}, {false, ""}};
  for (const Case& c : cases) {
    fake().ClearRequests();
    const Attempt attempt = SignIn(" bob&co", "pw secret ", c.automatic);
    EXPECT_TRUE(attempt.logined) << c.automatic;
    EXPECT_TRUE(attempt.messages.empty());
    EXPECT_TRUE(attempt.unexpected.empty());
    EXPECT_TRUE(failures_.empty());
    // Signed in for this run.
    EXPECT_EQ(Config("user"), " bob&co");

    // The account first, with the password trimmed; the library side after
    // it, with the password as typed.
    const auto posts = AccountPosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Field("username"), " bob&co");
    EXPECT_EQ(posts[0].Field("password"), "pw secret");
    EXPECT_EQ(Passwords().back(), "pw secret ");
    EXPECT_EQ(env_.library().Calls().back(), "HandleAll  bob&co");

    // The file holds the password protected, also with automatic sign-in
    // off, and both flags as the box was.
    const std::string bytes = env_.AppConfigBytes();
    EXPECT_EQ(bytes.find("pw secret"), std::string::npos);
    env_.Load();
    const CVariant& saved = AppConfig().AppDataConfig();
    EXPECT_EQ(VarAsText(VarItem(saved, {"login", "user"})), " bob&co");
    EXPECT_EQ(AppConfig().LoginPassword(), "pw secret ");
    EXPECT_EQ(VarAsBool(VarItem(saved, {"login", "autoLogon"})), c.automatic);
    EXPECT_EQ(VarAsBool(VarItem(saved, {"login", "save"})), c.automatic);
    TFraLogin next;
    EXPECT_EQ(next.EdtPsd->text(), QString(c.next_password)) << c.automatic;
    EXPECT_EQ(next.ChkAutoLogin->isChecked(), c.automatic);
    // And told to the usage service.
    EXPECT_TRUE(Pump([&] {
      for (const auto& r : fake().Requests())
        if (r.path == kUsagePath && r.Field("Opt") == "login" && r.Field("name") == " bob&co")
          return true;
      return false;
    })) << c.automatic;
  }
}

TEST_F(FraLoginTest, ARefusedAccountIsToldAndTheLibrarySideIsNotAsked) {
  const ScriptedReply replies[] = {
      ScriptedReply::Json(R"({"result":false})"),
      ScriptedReply::Json(R"({"result":"false","msg":"wrong password"})"),
      ScriptedReply::Text("<HTML>maintenance</HTML>"),
      ScriptedReply::Status(500, "{}"),
  };
  for (const ScriptedReply& reply : replies) {
    fake().SetReply("UserCenter", "login", reply);
    const Attempt attempt = SignIn("bob", "pw", true, 1);
    EXPECT_FALSE(attempt.logined) << reply.body;
    EXPECT_TRUE(attempt.open_after) << reply.body;
    ASSERT_EQ(attempt.messages.size(), 1u) << reply.body;
    EXPECT_EQ(attempt.messages[0], QString(TFraLogin::kLoginFailedMessage));
    EXPECT_TRUE(attempt.unexpected.empty());
  }
  EXPECT_TRUE(Passwords().empty());
  EXPECT_EQ(env_.AppConfigBytes(), "");
  EXPECT_EQ(Config("user"), "");
  EXPECT_TRUE(failures_.empty());
}

TEST_F(FraLoginTest, ARefusedOrFailingLibrarySideKeepsTheDialogOpenAndWritesNothing) {
  env_.WriteAppConfig("login: {user: old, autoLogon: false}\n");
  env_.Load();
  const std::string before = env_.AppConfigBytes();
  struct Case {
    bool signed_in, fails;
    size_t failures;
  };
  const Case cases[] = {{false, false, 0}, {true, true, 1}};
  for (const Case& c : cases) {
    library_signs_in_ = c.signed_in;
    library_fails_ = c.fails;
    failures_.clear();
    const Attempt attempt = SignIn("bob", "pw", true);
    EXPECT_FALSE(attempt.logined);
    EXPECT_TRUE(attempt.open_after);
    // Refused: silent. Failing: the program's handler tells.
    EXPECT_TRUE(attempt.messages.empty());
    EXPECT_TRUE(attempt.unexpected.empty());
    ASSERT_EQ(failures_.size(), c.failures);
    if (c.failures) {
      EXPECT_NE(failures_[0].find("library side down"), std::string::npos);
    }
    EXPECT_EQ(env_.AppConfigBytes(), before);
    EXPECT_EQ(VarAsText(VarItem(AppConfig().AppDataConfig(), {"login", "user"})), "old");
    EXPECT_EQ(Config("user"), "");
  }
  EXPECT_EQ(Passwords().size(), 2u);
}

TEST_F(FraLoginTest, AStalledAccountServerLeavesTheDialogsEventLoopRunning) {
  fake().SetReply("UserCenter", "login", ScriptedReply::Json(R"({"result":true})").WithDelay(1500));
  bool signing_in = false, fired_meanwhile = false;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] { fired_meanwhile = signing_in; });
  ModalDriver driver;
  driver.Then([&](QWidget* modal) {
    auto* dialog = dynamic_cast<TFraLogin*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->EdtName->setText("bob");
    dialog->EdtPsd->setText("pw");
    signing_in = true;
    timer.start(200);
    dialog->BtnLogin->click();
    signing_in = false;
  });
  EXPECT_TRUE(TFraLogin::Logon());
  EXPECT_TRUE(driver.Finished());
  EXPECT_TRUE(fired_meanwhile);
}

TEST_F(FraLoginTest, EnterMovesOnFromTheNameAndSignsInFromThePassword) {
  TFraLogin dialog;
  dialog.show();
  ASSERT_TRUE(Pump([&] { return dialog.isVisible(); }));
  dialog.EdtName->setFocus();

  dialog.EdtName->setText("  ");
  QTest::keyClick(dialog.EdtName, Qt::Key_Return);
  EXPECT_EQ(dialog.focusWidget(), dialog.EdtName);
  dialog.EdtName->setText("bob");
  QTest::keyClick(dialog.EdtName, Qt::Key_Return);
  EXPECT_EQ(dialog.focusWidget(), dialog.EdtPsd);

  // A blank password signs nobody in; Enter reaches no default button.
  dialog.EdtPsd->setText(" \t");
  QTest::keyClick(dialog.EdtPsd, Qt::Key_Enter);
  QTest::keyClick(dialog.EdtName, Qt::Key_Return);
  EXPECT_TRUE(AccountPosts().empty());
  EXPECT_TRUE(dialog.isVisible());

  dialog.EdtPsd->setText("pw");
  QTest::keyClick(dialog.EdtPsd, Qt::Key_Return);
  EXPECT_EQ(AccountPosts().size(), 1u);
  EXPECT_TRUE(dialog.Logined());
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(FraLoginTest, TheAccountPagesOpenOnThePlatformsWebAddress) {
  quillon_test::OpenedUrls opened;
  TFraLogin dialog;
  dialog.BtnReg->click();
  dialog.BtnForgetPwd->click();
  const std::string web = ClientEndpoints().web;
  ASSERT_EQ(opened.Urls().size(), 2u);
  EXPECT_EQ(opened.Urls()[0].toString().toStdString(),
            web + "V5_0/index.php?app=qv&mod=Login&act=registerted");
  EXPECT_EQ(opened.Urls()[1].toString().toStdString(),
            web + "V5_0/index.php?app=qv&mod=Login&act=forgetpassword");
  EXPECT_TRUE(AccountPosts().empty());
}

}  // namespace
}  // namespace quillon

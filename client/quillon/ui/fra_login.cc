#include "client/quillon/ui/fra_login.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include "client/framework/hud/progress_hud.h"
#include "client/quillon/biz/app_config.h"
#include "client/quillon/biz/client_endpoints.h"
#include "client/quillon/biz/log_manager.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/form_widgets.h"
#include "client/quillon/ui/quillon_application.h"
#include "client/quillon/ui/ui_utils.h"
#include "client/quillon/ui/wyvrel_access.h"

namespace quillon {

namespace {

void OpenWebPage(const char* path) {
  QDesktopServices::openUrl(
      QUrl(QString::fromStdString(ClientEndpoints().web) + QString::fromUtf8(path)));
}

}  // namespace

bool TFraLogin::Logon(QWidget* aParent) {
  TFraLogin dialog(aParent);
  dialog.exec();
  return dialog.Logined();
}

TFraLogin::TFraLogin(QWidget* parent)
    : TFramelessDialog(QStringLiteral("用户登录"), kClientSize, parent) {
  FTarmekServerOperation = TTarmekServiceOpertion::Create();
  FTarmekServerOperation->SetUrl(ClientEndpoints().api);
  Build();
  Fill();
}

void TFraLogin::Build() {
  QWidget* body = Body();
  EdtName = MakeLineEdit(QStringLiteral("邮箱/手机"), body);
  EdtPsd = MakeLineEdit(QStringLiteral("密码"), body);
  EdtPsd->setEchoMode(QLineEdit::Password);
  ChkAutoLogin = new QCheckBox(QStringLiteral("自动登录"), body);
  ChkAutoLogin->setFont(ClientFont(14));
  BtnForgetPwd = MakeLinkButton(QStringLiteral("忘记密码"), body);
  BtnLogin = MakePrimaryButton(QStringLiteral("登录"), body);
  BtnReg = MakeLinkButton(QStringLiteral("注册新帐号"), body);

  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(48, 0, 48, 0);
  column->setSpacing(0);
  column->addStretch(1);
  column->addWidget(EdtName);
  column->addSpacing(16);
  column->addWidget(EdtPsd);
  column->addSpacing(14);
  auto* options = new QHBoxLayout;
  options->addWidget(ChkAutoLogin);
  options->addStretch(1);
  options->addWidget(BtnForgetPwd);
  column->addLayout(options);
  column->addSpacing(20);
  column->addWidget(BtnLogin);
  column->addSpacing(12);
  column->addWidget(BtnReg, 0, Qt::AlignHCenter);
  column->addStretch(1);

  connect(EdtName, &QLineEdit::returnPressed, this, [this] { EdtNameReturn(); });
  connect(EdtPsd, &QLineEdit::returnPressed, this, [this] { EdtPsdReturn(); });
  connect(BtnLogin, &QPushButton::clicked, this, [this] { BtnLoginClick(); });
  connect(BtnReg, &QPushButton::clicked, this, [] { OpenWebPage(kRegisterPath); });
  connect(BtnForgetPwd, &QPushButton::clicked, this, [] { OpenWebPage(kForgetPasswordPath); });
}

void TFraLogin::Fill() {
  const CVariant& settings = AppConfig().AppDataConfig();
  ChkAutoLogin->setChecked(VarAsBool(VarItem(settings, {"login", "autoLogon"})));
  if (VarAsBool(VarItem(settings, {"login", "save"})))
    EdtPsd->setText(QString::fromStdString(AppConfig().LoginPassword()));
  EdtName->setText(QString::fromStdString(VarAsText(VarItem(settings, {"login", "user"}))));
  QLineEdit* first = TrimBlanks(EdtName->text()).isEmpty() ? EdtName : EdtPsd;
  first->setFocus();
}

void TFraLogin::EdtNameReturn() {
  if (!TrimBlanks(EdtName->text()).isEmpty()) EdtPsd->setFocus();
}

void TFraLogin::EdtPsdReturn() {
  if (!TrimBlanks(EdtPsd->text()).isEmpty()) BtnLogin->click();
}

void TFraLogin::BtnLoginClick() {
  FUserInfo = TAccount();
  auto result = std::make_shared<SignIn>();
  result->name = EdtName->text().toStdString();
  result->password = EdtPsd->text().toStdString();
  const std::string trimmed = TrimBlanks(EdtPsd->text()).toStdString();
  TProgressUtils::ProgressHud(
      this, QStringLiteral("正在登录..."), false, nullptr, nullptr,
      [account = FTarmekServerOperation, result, trimmed](const IProgressHudPtr&, const IUiQueue&) {
        try {
          result->account_ok = account->Login(result->name, trimmed, result->account);
          if (result->account_ok)
            result->library_ok = WyvrelLib().HandleAll(result->name, result->password);
        } catch (...) {
          result->failure = std::current_exception();
        }
      },
      [dialog = QPointer<TFraLogin>(this), result](const IProgressHudPtr& hud, bool) {
        // The overlay goes before anything is said over it.
        hud->Hide();
        if (dialog) dialog->Finish(*result);
      });
}

void TFraLogin::Finish(const SignIn& result) {
  FUserInfo = result.account;
  if (result.failure) std::rethrow_exception(result.failure);
  if (!result.account_ok) {
    TUiUtils::ShowMessage(QString::fromUtf8(kLoginFailedMessage));
    return;
  }
  if (!result.library_ok) return;
  Remember(result.name, result.password);
  FLogined = true;
  LogManager().LogUserLogin(true, result.name);
  accept();
}

void TFraLogin::Remember(const std::string& name, const std::string& password) {
  const bool automatic = ChkAutoLogin->isChecked();
  const CVariant login = VarPath(AppConfig().AppDataConfig(), {"login"});
  VarSetItem(login, "user", name);
  AppConfig().SetLoginPassword(password);
  VarSetItem(login, "autoLogon", automatic);
  VarSetItem(login, "save", automatic);
  AppConfig().SaveAppData();
  VarSetItem(VarPath(AppConfig().Config(), {"login"}), "user", name);
}

}  // namespace quillon

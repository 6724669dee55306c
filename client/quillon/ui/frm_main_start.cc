// The main window's start-up work (the upgrade call, the automatic
// sign-in), the sign-in display and the account pop-up, and the exit
// steps.
#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

#include <atomic>
#include <string>

#include "client/framework/background_threads.h"
#include "client/framework/hud/progress_hud.h"
#include "client/framework/ui_dispatch.h"
#include "client/quillon/biz/app_config.h"
#include "client/quillon/biz/client_endpoints.h"
#include "client/quillon/biz/tarmek_token.h"
#include "client/quillon/biz/usage_log.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/frm_main.h"
#include "client/quillon/ui/main_window_access.h"
#include "client/quillon/ui/wyvrel_access.h"
#include "platform/paths.h"
#include "vantrel.h"

namespace quillon {

namespace {

constexpr char kLibraryManagerPath[] = "V5_0/index.php?app=qv#/corpus?stoken=%1&sid=%2&appid=qv";

std::string ConfigText(std::initializer_list<std::string_view> keys) {
  return VarAsText(VarItem(AppConfig().Config(), keys));
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The first `count` characters (code points, not UTF-16 units).
QString FirstCharacters(const QString& text, int count) {
  const QList<uint> points = text.toUcs4();
  if (points.size() <= count) return text;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), count);
}

}  // namespace

// Vantrel's callback: Terminate closes the main window, which ends the
// program. It may come on any thread; the close runs on the UI thread, and
// only while the window exists.
class TFrmMain::TUpgradeCallback final : public IVantrelCallback {
 public:
  explicit TUpgradeCallback(std::shared_ptr<QPointer<TFrmMain>> window)
      : window_(std::move(window)) {}

  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  void Terminate() override {
    ts_client::PostToUi([window = window_] {
      if (*window) (*window)->close();
    });
  }

 private:
  std::shared_ptr<QPointer<TFrmMain>> window_;
  std::atomic<uint32_t> refs_{1};  // the window's
};

void TFrmMain::CallUpgrade() {
  const std::string version = ConfigText({"setup", "version"});
  if (version.empty() || EndsWith(version, ".debug")) return;
  if (!upgrade_callback_) upgrade_callback_ = new TUpgradeCallback(self_);
  const std::string dir = ts_platform::ExecutableDir();
  const std::u16string cfg =
      QString::fromStdString((dir.empty() ? std::string(".") : dir) + "/Morbith.cfg")
          .toStdU16String();
  Morbith(cfg.c_str(), upgrade_callback_);
}

void TFrmMain::check_auto_login() {
  const CVariant login = VarPath(AppConfig().AppDataConfig(), {"login"});
  if (!VarAsBool(VarItem(login, "autoLogon"))) return;
  // The settings belong to this thread: the sign-in gets copies.
  const std::string user = VarAsText(VarItem(login, "user"));
  const std::string password = AppConfig().LoginPassword();
  TWyvrelLib* lib = &WyvrelLib();
  ts_client::StartBackgroundThread([lib, user, password, window = self_] {
    try {
      if (!lib->HandleAll(user, password)) return;
      ts_client::PostToUi([user, window] {
        if (!*window) return;
        VarSetItem(VarPath(AppConfig().Config(), {"login"}), "user", user);
        (*window)->Ui_UpdateLogonInfo();
      });
    } catch (const std::exception& e) {
      TLogOpertion::DLog("TarmekYorvat HandleAll 失败：%s, %s", DebugTimeText().c_str(), e.what());
    }
  });
}

void TFrmMain::Ui_UpdateLogonInfo() {
  TextUserName->setText(QStringLiteral("未登录"));
  const std::string version = ConfigText({"setup", "version"});
  txt3->setText(version.empty() ? QString()
                                : QStringLiteral("版本：") + QString::fromStdString(version));
  const QString user = QString::fromStdString(ConfigText({"login", "user"}));
  if (!user.isEmpty()) TextUserName->setText(FirstCharacters(user, kUserNameChars) + "...");
  TextUserName->adjustSize();
}

void TFrmMain::lblUserImageClick() {
  if (!ConfigText({"login", "user"}).empty()) {
    PopupUserInfo->popup(TextUserName->mapToGlobal(QPoint(0, TextUserName->height() + 8)));
    return;
  }
  if (forms_.Logon(this)) Ui_UpdateLogonInfo();
  PopupUserInfo->hide();
}

void TFrmMain::btnLogoutClick() {
  PopupUserInfo->hide();
  // Only this run's sign-in: AppConfig.yaml stays, and the library side
  // has no sign-out.
  if (CVariant::Map* config = AppConfig().Config().map()) config->Erase("login");
  Ui_UpdateLogonInfo();
}

void TFrmMain::get_tarmek_token() { quillon::get_tarmek_token(AppConfig()); }

void TFrmMain::btnManageMyLibClick() {
  PopupUserInfo->hide();
  struct Fetch {
    std::string user, password, user_centre;
    TTarmekToken token;
    bool ok = false;
  };
  auto fetch = std::make_shared<Fetch>();
  fetch->user = VarAsText(VarItem(AppConfig().AppDataConfig(), {"login", "user"}));
  fetch->password = AppConfig().LoginPassword();
  fetch->user_centre = ClientEndpoints().user_centre;
  TProgressUtils::ProgressHud(
      this, QString(), false, nullptr, nullptr,
      [fetch](const IProgressHudPtr&, const IUiQueue&) {
        fetch->ok =
            FetchTarmekToken(fetch->user_centre, fetch->user, fetch->password, fetch->token);
      },
      [fetch, window = self_](const IProgressHudPtr&, bool) {
        if (fetch->ok) StoreTarmekToken(AppConfig(), fetch->token);
        if (!*window) return;
        // The values are the platform's, encoded so that they stay values.
        const auto value = [](std::initializer_list<std::string_view> keys) {
          return QString::fromLatin1(
              QUrl::toPercentEncoding(QString::fromStdString(ConfigText(keys))));
        };
        const QString address = QString::fromStdString(ClientEndpoints().web) +
                                QString::fromLatin1(kLibraryManagerPath)
                                    .arg(value({"login", "tarmek_stoken"}),
                                         value({"login", "tarmek_sid"}));
        QDesktopServices::openUrl(QUrl(address));
      });
}

TFrmMain::~TFrmMain() {
  if (MainWindow() == this) SetMainWindow(nullptr, nullptr, nullptr);
  try {
    TLogOpertion::DLog("主窗体销毁开始：(%s)", DebugTimeText().c_str());
    if (!VarAsBool(VarItem(AppConfig().Config(), {"app", "noTriggerSync"})))
      WyvrelLib().TriggerSync();
    TLogOpertion::DLog("主窗体销毁完成：(%s)", DebugTimeText().c_str());
  } catch (...) {
    // The exit steps never raise.
  }
  if (upgrade_callback_) upgrade_callback_->Release();
}

}  // namespace quillon

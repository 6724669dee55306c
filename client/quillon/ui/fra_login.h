// TFraLogin, the sign-in dialog: the platform account and the library
// side, both, before the account is remembered.
//
// A sign-in runs as a job under an overlay of the dialog, since the account
// call may take over a minute against a stalled server: first the account
// (the name as typed, the password trimmed of blanks), then, only when it
// took them, the library side (both as typed). When both succeed, the
// "login" map of AppConfig.yaml gets user, password (stored protected,
// also when automatic sign-in is off), autoLogon and save, both the state
// of ChkAutoLogin; login.user of the in-memory Config marks the user signed
// in for this run; the usage event goes out and the dialog closes. A
// refused account gets a message; a refused library side leaves the dialog
// open and says nothing; what either throws goes to the program's handler,
// and the dialog stays open.
//
//   if (TFraLogin::Logon(this)) Ui_UpdateLogonInfo();
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSize>
#include <QWidget>

#include <exception>
#include <memory>
#include <string>

#include "client/quillon/biz/tarmek_service.h"
#include "client/quillon/ui/frameless_dialog.h"

namespace quillon {

class TFraLogin : public TFramelessDialog {
 public:
  static constexpr QSize kClientSize{418, 330};
  // What the account sign-in says when it fails.
  static constexpr char kLoginFailedMessage[] = "登录失败。请确认用户名与密码是否正确";
  // The platform's two account pages, after the "web" endpoint.
  static constexpr char kRegisterPath[] = "V5_0/index.php?app=qv&mod=Login&act=registerted";
  static constexpr char kForgetPasswordPath[] =
      "V5_0/index.php?app=qv&mod=Login&act=forgetpassword";

  // Makes the dialog, shows it modally over `aParent`'s window (else the
  // main window), frees it; true when the user signed in during this
  // showing.
  static bool Logon(QWidget* aParent = nullptr);

  // Filled from the "login" map of AppConfig.yaml.
  explicit TFraLogin(QWidget* parent = nullptr);

  bool Logined() const { return FLogined; }

  QLineEdit* EdtName = nullptr;
  QLineEdit* EdtPsd = nullptr;
  QCheckBox* ChkAutoLogin = nullptr;
  QPushButton* BtnForgetPwd = nullptr;
  QPushButton* BtnLogin = nullptr;
  QPushButton* BtnReg = nullptr;

 private:
  // What the job of one sign-in brings back.
  struct SignIn {
    std::string name, password;  // as typed
    bool account_ok = false;
    bool library_ok = false;
    TAccount account;
    std::exception_ptr failure;
  };

  void Build();
  void Fill();
  void EdtNameReturn();
  void EdtPsdReturn();
  void BtnLoginClick();
  // The steps after the job, on the UI thread.
  void Finish(const SignIn& result);
  // Writes the account into the settings.
  void Remember(const std::string& name, const std::string& password);

  ITarmekServiceOpertion FTarmekServerOperation;
  TAccount FUserInfo;
  bool FLogined = false;
};

}  // namespace quillon

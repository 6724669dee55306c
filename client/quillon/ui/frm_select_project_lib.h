// TFrmSelectProjectLib, the library choice ("术语语料匹配"): the account,
// and the project's two kinds of cloud libraries, each switched on or off
// as a whole, with the libraries chosen for it.
//
// It edits the project map it is handed (not a copy). The names shown are
// the project's only when the signed-in user made the choice. A pick
// (client/quillon/ui/create_project_popup_form.h) first stores the two
// switches and the user into the project, so they stay there even when the
// window is then closed without saving. Saving stores them too and has the
// document library bring the chosen libraries of each kind that is
// switched on up to date, in the background, without waiting.
//
//   switch (TFrmSelectProjectLib::DoPopup(project)) {
//     case TFrmSelectProjectLib::kSavedAndBuild: ...  // save the list, build
//     case TFrmSelectProjectLib::kSaved: ...          // save the list
//     case TFrmSelectProjectLib::kClosed: break;
//   }
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSize>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/framework/cvariant.h"
#include "client/quillon/ui/frameless_dialog.h"

namespace quillon {

class TFrmSelectProjectLib : public TFramelessDialog {
 public:
  static constexpr QSize kClientSize{530, 291};
  // The close option: how the window ended.
  enum TCloseOption { kClosed = 0, kSaved = 1, kSavedAndBuild = 2 };

  // Shows the window modally over the main window on `aProject` and gives
  // the close option. The caller saves the project list when it is above
  // kClosed, and starts the to-translate build when it is kSavedAndBuild.
  static int DoPopup(const CVariant& aProject, QWidget* aParent = nullptr);

  explicit TFrmSelectProjectLib(const CVariant& aProject, QWidget* aParent = nullptr);

  int CloseOption() const { return FCloseOption; }
  // Whether btnLogin signs in when clicked (it shows the user name when not).
  bool LoginOffered() const { return login_offered_; }

  QLabel* Text1 = nullptr;  // the title
  QToolButton* BtnClose = nullptr;
  QWidget* LayoutMyLibraryManage = nullptr;
  QLabel* Text2 = nullptr;  // "管理术语语料库"
  QLabel* Text3 = nullptr;  // "帐        户："
  QToolButton* btnLogin = nullptr;
  QCheckBox* CheckBox1 = nullptr;  // corpus libraries used
  QLineEdit* Edit3 = nullptr;      // their names
  QPushButton* btnSelectCorpusLib = nullptr;
  QCheckBox* CheckBox2 = nullptr;  // term libraries used
  QLineEdit* Edit4 = nullptr;      // their names
  QPushButton* btnSelectTermLib = nullptr;
  QPushButton* CornerButton1 = nullptr;  // "保存设置", tag 1
  QPushButton* CornerButton5 = nullptr;  // "确定并生成", tag 2

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildAccountRow(QVBoxLayout* column);
  void BuildKindRows(QVBoxLayout* column);
  void BuildButtons(QVBoxLayout* column);
  // btnLogin showing the user, or offering to sign in under `text`.
  void ShowSignedIn(const QString& user);
  void ShowSignedOut(const QString& text);
  void Fill();
  void StoreState();
  void Pick(int mode);
  void Login();
  void Save(int tag);
  void SyncChosenLibs();

  CVariant FMod_Project;
  int FCloseOption = kClosed;
  bool login_offered_ = false;
};

}  // namespace quillon

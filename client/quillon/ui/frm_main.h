// TFrmMain, Quillon's main window: the user's projects in two lists (in
// progress, completed), the current project, creating and modifying
// projects, the sign-in state and the version, and the start-up work that
// belongs to the window: the one call into the upgrade library (Vantrel)
// and the automatic sign-in on the library side.
//
// 910 x 610, centred on the screen, in the client's frame with its own
// title bar: logo, "Quillon", the version, the user name, help, minimise,
// maximise, close. The page of the current project (TabControl1) is
// TProjectPage's (client/quillon/ui/project_page.h), hidden while there is
// no current project.
//
// What runs off the UI thread: the automatic sign-in, on a tracked thread
// with a copy of the stored account, and the user centre's token for the
// library manager page, as a job under an overlay of the window. Results
// come back to the UI thread, to this window only while it exists.
//
// The forms it opens (sign-in, project form, help) are reached through
// TFrmMainForms, so that tests can answer in their place.
#pragma once

#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "client/framework/cvariant.h"
#include "client/quillon/ui/click_label.h"
#include "client/quillon/ui/project_list_model.h"
#include "client/quillon/ui/project_token.h"
#include "client/quillon/ui/window_frame.h"

namespace quillon {

class TProjectPage;

// The other windows the main window shows, each modal over it.
struct TFrmMainForms {
  std::function<bool(QWidget*)> Logon;
  std::function<CVariant(QWidget*)> CreateProject;
  std::function<CVariant(const CVariant&, QWidget*)> ModifyProject;
  std::function<void(const CVariant&, QWidget*)> ViewProject;
  std::function<void(QWidget*)> Help;

  // TFraLogin, TFrmCreateProject and TFrmHelp.
  static TFrmMainForms Windows();
};

class TFrmMain : public QWidget {
 public:
  static constexpr int kWidth = 910;
  static constexpr int kHeight = 610;
  static constexpr int kMargin = 5;              // around Rectangle1 in a normal window
  static constexpr int kCompletedClosed = 34;    // Layout24 with CheckBox3 checked
  static constexpr int kCompletedOpen = 200;
  static constexpr int kUserNameChars = 10;

  explicit TFrmMain(TFrmMainForms forms = TFrmMainForms::Windows());
  // The exit steps: the library's sync trigger between two debug texts.
  ~TFrmMain() override;

  // The version and the sign-in text.
  void Ui_UpdateLogonInfo();
  // The user's library manager in the browser, after the user centre's
  // token (get_tarmek_token) under an overlay of the window.
  void btnManageMyLibClick();
  // The user centre's token pair into the in-memory Config; blocking.
  void get_tarmek_token();

  // The two lists from the project list, the current project selected.
  void Ui_UpdateProjectList();
  // The project page's refresh. Marks the current project in both lists,
  // then refreshes the page through the hook; without one the page stays
  // hidden.
  void Ui_UpdateCurrProject();
  void SetProjectPageRefresh(std::function<void()> refresh) { page_refresh_ = std::move(refresh); }

  void Ctrl_SelectProject(const IProjectToken& aToken);
  // Checks `aToken` against the project list, setting its Index and
  // Project; false when the list holds no such project.
  bool CheckProjectToken(const IProjectToken& aToken);
  bool HasCurrProject();
  // True when it switched the project's wtd_merge off.
  bool Ctrl_CurrProjectCheckMerge();

  void Ctrl_CreateProject();
  void Ctrl_ModifyProject(const IProjectToken& aToken);

  const CVariant& ProjectList() const { return FModel_ProjectList; }
  const IProjectToken& CurrProjectToken() const { return FModel_CurrProjectToken; }

  // The controls, named as in the window's form.
  TWindowFrame* Rectangle1 = nullptr;
  TTitleBar* Layout1 = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* Text1 = nullptr;  // "Quillon"
  QLabel* txt3 = nullptr;   // the version
  TClickLabel* lblUserImage = nullptr;
  TClickLabel* TextUserName = nullptr;
  QToolButton* CornerButton5 = nullptr;  // help
  QToolButton* BtnMin = nullptr;
  QToolButton* CheckBox1 = nullptr;  // maximise
  QToolButton* BtnClose = nullptr;
  QPushButton* CornerButton1 = nullptr;  // "创建项目"
  QLabel* Text2 = nullptr;               // "进行中项目"
  QListView* ListBox1 = nullptr;
  QWidget* Layout24 = nullptr;
  QLabel* Text3 = nullptr;  // "已完成项目"
  QToolButton* CheckBox3 = nullptr;  // collapses the completed list
  QListView* ListBox2 = nullptr;
  QMenu* pm1 = nullptr;
  QAction* MenuItem1 = nullptr;  // "修改"
  QMenu* PopupUserInfo = nullptr;
  QAction* btnManageMyLib = nullptr;  // "管理语料库"
  QAction* btnLogout = nullptr;       // "注销"
  QStackedWidget* TabControl1 = nullptr;
  QWidget* TabItem1 = nullptr;
  QWidget* TabItem2 = nullptr;

  TProjectListModel* Model1() const { return model1_; }
  // The page of the current project (client/quillon/ui/project_page.h).
  TProjectPage* ProjectPage() const { return page_; }
  TProjectListModel* Model2() const { return model2_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  class TUpgradeCallback;

  void BuildTitleBar();
  QWidget* BuildProjectColumn();
  QListView* MakeProjectList(TProjectListModel* model);
  void Bind();

  void CallUpgrade();
  void check_auto_login();
  void lblUserImageClick();
  void btnLogoutClick();
  void SelectListItem(QListView* list, int row);
  void OpenProjectMenu(QListView* list, const QPoint& at);
  void MenuItem1Click();
  void SetMaximized(bool on);
  void SetCompletedCollapsed(bool collapsed);
  // Moves the project's folder when the modified map names another one;
  // false, with the user told why, when it cannot.
  bool MoveProjectFolder(const CVariant& aOld, const CVariant& aNew);
  // The list again from the file. A modified project stays current (the
  // list finds it by its id); after a creation the first one becomes so.
  void ReloadProjects(bool keep_current);

  TFrmMainForms forms_;
  CVariant FModel_ProjectList = CVariant::NewList();
  IProjectToken FModel_CurrProjectToken;
  bool FModel_InCurrProjectUpdateing = false;
  std::function<void()> page_refresh_;
  TProjectPage* page_ = nullptr;

  TProjectListModel* model1_ = nullptr;
  TProjectListModel* model2_ = nullptr;
  QPointer<QListView> menu_list_;  // the list pm1 was opened on
  QRect normal_geometry_;
  TUpgradeCallback* upgrade_callback_ = nullptr;
  // This window, for results of other threads: copied there, read here.
  std::shared_ptr<QPointer<TFrmMain>> self_;
};

}  // namespace quillon

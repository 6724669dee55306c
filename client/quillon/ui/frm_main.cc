// The main window's making, its chrome and its two project lists.
#include "client/quillon/ui/frm_main.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/fra_login.h"
#include "client/quillon/ui/frameless_dialog.h"
#include "client/quillon/ui/frm_create_project.h"
#include "client/quillon/ui/frm_help.h"
#include "client/quillon/ui/main_window_access.h"
#include "client/quillon/ui/project_item_delegate.h"
#include "client/quillon/ui/project_page.h"
#include "client/quillon/ui/quillon_application.h"
#include "client/quillon/ui/window_colors.h"

namespace quillon {

namespace {

constexpr int kColumnWidth = 260;

// Ties the state text stored in a project to the caption its row shows and to the list it goes
// into: `completed` picks the second one.
struct StateCaption {
  const char* state;
  const char* caption;
  bool completed;
};
// Any other state is shown and treated as the first.
constexpr StateCaption kStates[] = {
    {"noStart", "未开始", false},
    {"inTrans", "待译中", false},
    {"complate", "已完成", true},
};

// The match is exact and case-sensitive, so "Complate" or a missing state falls through to the
// first entry. The reference points into the static table and stays valid.
const StateCaption& CaptionOf(const std::string& state) {
  for (const StateCaption& s : kStates)
    if (state == s.state) return s;
  return kStates[0];
}

// The program's logo: a "Q" on a white rounded square.
QPixmap DrawLogo(int size) {
  // The pixmap holds twice the pixels in each direction and the ratio of 2 lets the painter work
  // in logical units: for size 22 it is 44 x 44 pixels drawn as 22 x 22, with a letter of font
  // size 22 * 3 / 4 = 16. A new pixmap's content is undefined, so it is cleared before painting.
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
  p.setPen(kTitleColor);
  p.setFont(ClientFont(size * 3 / 4, true));
  p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("Q"));
  return pixmap;
}

const QPixmap& Logo() {
  // Drawn on the first call and kept. A pixmap needs the running application object, so this must
  // not become a namespace-level constant.
  static const QPixmap logo = DrawLogo(22);
  return logo;
}

// The drawn glyphs of the title bar's own tool buttons.
QIcon DrawGlyph(bool help) {
  const int size = 16;
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 1.4));
  if (help) {
    p.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
    p.setFont(ClientFont(11, true));
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("?"));
  } else {  // a person
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(size * 0.32, 1.5, size * 0.36, size * 0.36));
    // Qt counts angles in sixteenths of a degree, so 180 * 16 is a half turn from the right-hand
    // side over the top: the shoulders. The rectangle reaches below the 16 unit glyph, but only
    // its upper half is drawn.
    p.drawChord(QRectF(2, size * 0.52, size - 4, size * 0.9), 0, 180 * 16);
  }
  return QIcon(pixmap);
}

const QIcon& GlyphIcon(bool help) {
  static const QIcon icons[] = {DrawGlyph(false), DrawGlyph(true)};
  // The bool is the index: false gives the person at 0, true the question mark at 1.
  return icons[help];
}

QLabel* HeaderLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(ClientFont(13, true));
  label->setStyleSheet(QStringLiteral("color: #505860; padding-left: 12px;"));
  // As high as the collapsed Layout24, so that closing the completed list leaves exactly its
  // header in view.
  label->setFixedHeight(TFrmMain::kCompletedClosed);
  return label;
}

}  // namespace

TFrmMainForms TFrmMainForms::Windows() {
  TFrmMainForms forms;
  forms.Logon = [](QWidget* parent) { return TFraLogin::Logon(parent); };
  forms.CreateProject = [](QWidget* parent) { return TFrmCreateProject::DoCreateProject(parent); };
  forms.ModifyProject = [](const CVariant& project, QWidget* parent) {
    return TFrmCreateProject::DoModifyProject(project, parent);
  };
  forms.ViewProject = [](const CVariant& project, QWidget* parent) {
    TFrmCreateProject::DoViewProject(project, parent);
  };
  forms.Help = [](QWidget* parent) { TFrmHelp::DoPopup(parent); };
  return forms;
}

TFrmMain::TFrmMain(TFrmMainForms forms)
    : QWidget(nullptr), forms_(std::move(forms)),
      self_(std::make_shared<QPointer<TFrmMain>>(this)) {
  Rectangle1 = new TWindowFrame(this, QStringLiteral("Quillon"),
                                TTitleBar::kClose | TTitleBar::kMinimize | TTitleBar::kMaximize);
  Rectangle1->SetOuterMargin(kMargin);
  BuildTitleBar();
  auto* body = new QHBoxLayout(Rectangle1->Body());
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(BuildProjectColumn());
  auto* page_area = new QWidget(Rectangle1->Body());
  page_area->setObjectName(QStringLiteral("PageArea"));
  page_area->setStyleSheet(QStringLiteral("#PageArea { background: #f2f5f9; }"));
  auto* page_column = new QVBoxLayout(page_area);
  TabControl1 = new QStackedWidget(page_area);
  TabItem1 = new QWidget(TabControl1);
  TabItem2 = new QWidget(TabControl1);
  TabControl1->addWidget(TabItem1);
  TabControl1->addWidget(TabItem2);
  TabControl1->hide();
  page_column->addWidget(TabControl1);
  page_ = new TProjectPage(this);
  // Set before the first Ui_UpdateCurrProject below, which would otherwise find no hook and only
  // hide the page.
  SetProjectPageRefresh([this] { page_->Refresh(); });
  body->addWidget(page_area, 1);
  pm1 = new QMenu(this);
  MenuItem1 = pm1->addAction(QStringLiteral("修改"));
  // Bind dereferences the controls, menus and list selection models, so it comes after all of them
  // are made and the lists have their models.
  Bind();
  SetMainWindow(this, [this] { Ui_UpdateLogonInfo(); }, [this] { btnManageMyLibClick(); });

  // Start-up, in its order.
  resize(kWidth, kHeight);
  CentreWindow(this, nullptr);
  // Queued, so it runs from the event loop after the constructor has returned. With `this` as
  // context it is dropped if the window is destroyed first.
  QMetaObject::invokeMethod(this, [this] { CallUpgrade(); }, Qt::QueuedConnection);
  check_auto_login();
  FModel_ProjectList = ProjectManager().GetList();
  // Starts from no current project. Ui_UpdateProjectList then selects the first project in
  // progress, if there is one, and that selection sets the current project through the signals
  // made in Bind. With no such row no signal comes, so the last call is what brings the page into
  // its empty state.
  Ctrl_SelectProject(nullptr);
  Ui_UpdateLogonInfo();
  Ui_UpdateProjectList();
  Ui_UpdateCurrProject();
}

void TFrmMain::BuildTitleBar() {
  Layout1 = Rectangle1->TitleBar();
  Image1 = Layout1->SetLogo(Logo());
  Text1 = Layout1->TitleText();
  txt3 = new QLabel(Layout1);
  txt3->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 200);"));
  // Lets presses on the version text reach the title bar below.
  txt3->setAttribute(Qt::WA_TransparentForMouseEvents);
  Layout1->AddLeft(txt3);

  lblUserImage = new TClickLabel(Layout1);
  lblUserImage->setPixmap(GlyphIcon(false).pixmap(16, 16));
  lblUserImage->setCursor(Qt::PointingHandCursor);
  TextUserName = new TClickLabel(Layout1);
  TextUserName->setStyleSheet(QStringLiteral("color: white;"));
  TextUserName->setCursor(Qt::PointingHandCursor);
  Layout1->AddRight(lblUserImage);
  Layout1->AddRight(TextUserName);
  auto* gap = new QWidget(Layout1);
  gap->setFixedWidth(10);
  gap->setAttribute(Qt::WA_TransparentForMouseEvents);
  Layout1->AddRight(gap);
  CornerButton5 = new QToolButton(Layout1);
  CornerButton5->setIcon(GlyphIcon(true));
  CornerButton5->setToolTip(QStringLiteral("帮助"));
  CornerButton5->setFixedSize(TTitleBar::kHeight, TTitleBar::kHeight);
  CornerButton5->setFocusPolicy(Qt::NoFocus);
  // Borrows the close button's style with one colour exchanged for a translucent white. This
  // depends on that exact colour text being in the close button's sheet; without it the style is
  // taken over unchanged.
  CornerButton5->setStyleSheet(Layout1->CloseButton()->styleSheet().replace(
      QStringLiteral("#e04848"), QStringLiteral("rgba(255, 255, 255, 50)")));
  Layout1->AddRight(CornerButton5);
  BtnMin = Layout1->MinButton();
  CheckBox1 = Layout1->MaxButton();
  BtnClose = Layout1->CloseButton();

  PopupUserInfo = new QMenu(this);
  btnManageMyLib = PopupUserInfo->addAction(QStringLiteral("管理语料库"));
  btnLogout = PopupUserInfo->addAction(QStringLiteral("注销"));
}

QWidget* TFrmMain::BuildProjectColumn() {
  auto* column_widget = new QWidget(Rectangle1->Body());
  column_widget->setFixedWidth(kColumnWidth);
  // The style below is tied to this name, so the background and border do not spread to the child
  // widgets.
  column_widget->setObjectName(QStringLiteral("ProjectColumn"));
  column_widget->setStyleSheet(QStringLiteral(
      "#ProjectColumn { background: white; border-right: 1px solid #dde3ea; }"));
  auto* column = new QVBoxLayout(column_widget);
  // The right margin of 1 keeps the children off the one pixel border.
  column->setContentsMargins(0, 14, 1, 0);
  column->setSpacing(0);

  CornerButton1 = new QPushButton(QStringLiteral("创建项目"), column_widget);
  CornerButton1->setFixedHeight(36);
  CornerButton1->setFont(ClientFont(14, true));
  CornerButton1->setCursor(Qt::PointingHandCursor);
  CornerButton1->setStyleSheet(QStringLiteral(
      "QPushButton { color: white; background: #266ec4; border: none; border-radius: 4px; }"
      "QPushButton:hover { background: #2f7fd8; } QPushButton:pressed { background: #1f5ea8; }"));
  auto* button_row = new QHBoxLayout;
  button_row->setContentsMargins(14, 0, 14, 8);
  button_row->addWidget(CornerButton1);
  column->addLayout(button_row);

  Text2 = HeaderLabel(QStringLiteral("进行中项目"), column_widget);
  column->addWidget(Text2);
  model1_ = new TProjectListModel(this);
  ListBox1 = MakeProjectList(model1_);
  // This list has the stretch, so it gives up the 166 pixels by which Layout24 grows from 34 to
  // 200 when opened.
  column->addWidget(ListBox1, 1);

  Layout24 = new QWidget(column_widget);
  auto* completed = new QVBoxLayout(Layout24);
  completed->setContentsMargins(0, 0, 0, 0);
  completed->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 10, 0);
  Text3 = HeaderLabel(QStringLiteral("已完成项目"), Layout24);
  header->addWidget(Text3, 1);
  CheckBox3 = new QToolButton(Layout24);
  CheckBox3->setCheckable(true);
  CheckBox3->setAutoRaise(true);
  CheckBox3->setFocusPolicy(Qt::NoFocus);
  CheckBox3->setStyleSheet(QStringLiteral(
      "QToolButton { border: none; background: transparent; padding: 4px; }"
      "QToolButton:hover { background: #eef2f7; border-radius: 3px; }"));
  header->addWidget(CheckBox3);
  completed->addLayout(header);
  model2_ = new TProjectListModel(this);
  ListBox2 = MakeProjectList(model2_);
  completed->addWidget(ListBox2, 1);
  column->addWidget(Layout24);
  // The toggled signal is connected only later, in Bind, so checking the button changes nothing
  // else here and the collapsed layout has to be set by hand.
  CheckBox3->setChecked(true);
  SetCompletedCollapsed(true);
  return column_widget;
}

QListView* TFrmMain::MakeProjectList(TProjectListModel* model) {
  auto* list = new QListView(Rectangle1->Body());
  list->setModel(model);
  // The list is the delegate's parent because setItemDelegate takes no ownership.
  list->setItemDelegate(new TProjectItemDelegate(list));
  list->setFrameShape(QFrame::NoFrame);
  // The view may measure one row and use its size for the rest, so the delegate has to give every
  // row the same size.
  list->setUniformItemSizes(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Makes a right click emit customContextMenuRequested, which Bind leads to OpenProjectMenu.
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  list->setMouseTracking(true);
  list->setFocusPolicy(Qt::NoFocus);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return list;
}

void TFrmMain::Bind() {
  connect(CornerButton1, &QPushButton::clicked, this, [this] { Ctrl_CreateProject(); });
  connect(CornerButton5, &QToolButton::clicked, this, [this] { forms_.Help(this); });
  connect(CheckBox1, &QToolButton::toggled, this, [this](bool on) { SetMaximized(on); });
  connect(CheckBox3, &QToolButton::toggled, this, [this](bool on) { SetCompletedCollapsed(on); });
  connect(MenuItem1, &QAction::triggered, this, [this] { MenuItem1Click(); });
  connect(btnManageMyLib, &QAction::triggered, this, [this] { btnManageMyLibClick(); });
  connect(btnLogout, &QAction::triggered, this, [this] { btnLogoutClick(); });
  lblUserImage->OnClick = [this] { lblUserImageClick(); };
  TextUserName->OnClick = [this] { lblUserImageClick(); };
  for (QListView* list : {ListBox1, ListBox2}) {
    // Fires when the current row changes by a click or by setCurrentIndex in the code, so both
    // ways select the project. An invalid index, as when a list loses its current row, leaves the
    // current project alone.
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, list](const QModelIndex& current) {
              if (current.isValid()) SelectListItem(list, current.row());
            });
    // A click on an item that is not the current project makes it so.
    connect(list, &QListView::clicked, this, [this, list](const QModelIndex& index) {
      // Each list keeps its own current row. If row 0 of ListBox1 is current there and the user
      // picks a project in ListBox2, a click back on row 0 changes no current row, and only this
      // signal sees it. After an ordinary click the row is already marked, so it is not selected
      // twice.
      if (!index.data(TProjectListModel::kSelectedRole).toBool()) SelectListItem(list, index.row());
    });
    connect(list, &QListView::customContextMenuRequested, this,
            [this, list](const QPoint& at) { OpenProjectMenu(list, at); });
  }
}

void TFrmMain::SetMaximized(bool on) {
  if (on) {
    // Saved before the window is resized, for the way back. The window is only given the screen's
    // available area, without Qt's maximised state, and the margin drops to 0 so that the frame
    // meets the screen's edges.
    normal_geometry_ = geometry();
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) setGeometry(screen->availableGeometry());
    Rectangle1->SetOuterMargin(0);
  } else {
    // The saved rectangle is invalid until the window has been maximised once.
    if (normal_geometry_.isValid()) setGeometry(normal_geometry_);
    Rectangle1->SetOuterMargin(kMargin);
  }
}

// The one place that keeps the height, the list's visibility, the arrow and the tooltip in step;
// `collapsed` is the checked state of CheckBox3.
void TFrmMain::SetCompletedCollapsed(bool collapsed) {
  Layout24->setFixedHeight(collapsed ? kCompletedClosed : kCompletedOpen);
  ListBox2->setVisible(!collapsed);
  CheckBox3->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
  CheckBox3->setToolTip(collapsed ? QStringLiteral("展开") : QStringLiteral("收起"));
}

void TFrmMain::Ui_UpdateProjectList() {
  std::vector<TProjectRow> in_progress, completed;
  // Null when the value is not a list; the loop is then skipped and both lists come out empty.
  const CVariant::List* list = FModel_ProjectList.list();
  for (size_t i = 0; list && i < list->size(); ++i) {
    const CVariant& entry = (*list)[i];
    const std::string id = VarAsText(VarItem(entry, "id"));
    if (id.empty()) continue;
    const StateCaption& state = CaptionOf(VarAsText(VarItem(entry, "state")));
    // The row keeps its position in FModel_ProjectList, counting skipped entries too. With entries
    // A, one without an id, and C, all in progress, the indices are 0 and 2, and after the
    // reversal C is shown above A. Tokens need this index, not the row number.
    TProjectRow row{id, static_cast<int>(i),
                    QString::fromStdString(VarAsText(VarItem(entry, "name"))),
                    QString::fromUtf8(state.caption)};
    (state.completed ? completed : in_progress).push_back(std::move(row));
  }
  // Each new item goes on top: the newest first.
  std::reverse(in_progress.begin(), in_progress.end());
  std::reverse(completed.begin(), completed.end());
  model1_->SetRows(std::move(in_progress));
  model2_->SetRows(std::move(completed));

  const std::string current = FModel_CurrProjectToken ? FModel_CurrProjectToken->Id : "";
  QListView* list_view = ListBox1;
  // The current project is looked up by id, first in progress and then completed, as its state may
  // have moved it to the other list. If it is in neither, the first project in progress is taken;
  // with none there, nothing is selected.
  int row = current.empty() ? -1 : model1_->RowOfId(current);
  if (row < 0 && !current.empty()) {
    row = model2_->RowOfId(current);
    if (row >= 0) list_view = ListBox2;
  }
  if (row < 0 && model1_->rowCount() > 0) row = 0;
  // Goes through currentChanged to SelectListItem, so a changed row also makes its project current
  // and refreshes the page.
  if (row >= 0) list_view->setCurrentIndex(list_view->model()->index(row, 0));
}

void TFrmMain::SelectListItem(QListView* list, int row) {
  const TProjectRow& item = static_cast<TProjectListModel*>(list->model())->Row(row);
  // Built from the row's stored list position: the top row may well carry index 2.
  Ctrl_SelectProject(TProjectToken::CreateByIndex(item.id, item.index));
  Ui_UpdateCurrProject();
}

void TFrmMain::Ui_UpdateCurrProject() {
  // The page's refresh may lead back here; the nested call returns at once instead of recursing.
  if (FModel_InCurrProjectUpdateing) return;
  FModel_InCurrProjectUpdateing = true;
  // Resets the flag on every exit. Were it left set after an exception from the refresh, each
  // later call would return without doing anything.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{FModel_InCurrProjectUpdateing};
  const std::string id = FModel_CurrProjectToken ? FModel_CurrProjectToken->Id : "";
  // Both models get the same id, so that a choice in one list can also take the mark off the row
  // in the other.
  model1_->MarkSelected(id);
  model2_->MarkSelected(id);
  if (page_refresh_)
    page_refresh_();
  else
    TabControl1->hide();
}

void TFrmMain::OpenProjectMenu(QListView* list, const QPoint& at) {
  // popup returns at once and the choice arrives later as a signal, so MenuItem1Click needs to
  // know which list was meant.
  menu_list_ = list;
  const QModelIndex under = list->indexAt(at);
  // A right click on a row also makes its project current, through currentChanged. On empty space
  // the earlier row stays, and the menu then acts on that one.
  if (under.isValid()) list->setCurrentIndex(under);
  // A scroll area reports the position relative to its viewport, so it is mapped from there and
  // not from the list itself.
  pm1->popup(list->viewport()->mapToGlobal(at));
}

void TFrmMain::MenuItem1Click() {
  QListView* list = menu_list_;
  // Null until a menu has been opened, or once the list is destroyed.
  if (!list) return;
  const QModelIndex selected = list->currentIndex();
  // A row can be current without being selected; the project form is opened only for a selected
  // one.
  if (!selected.isValid() || !list->selectionModel()->isSelected(selected)) return;
  const TProjectRow& item = static_cast<TProjectListModel*>(list->model())->Row(selected.row());
  Ctrl_ModifyProject(TProjectToken::CreateByIndex(item.id, item.index));
}

void TFrmMain::closeEvent(QCloseEvent* event) {
  // Takes the window off the screen before the close is accepted. Accepting does not itself run
  // the destructor with its exit steps; that is left to the window's owner.
  hide();
  event->accept();
}

}  // namespace quillon

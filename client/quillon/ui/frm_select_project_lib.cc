#include "client/quillon/ui/frm_select_project_lib.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "client/framework/progress_queue.h"
#include "client/quillon/biz/app_config.h"
#include "client/quillon/biz/usage_log.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/corner_button.h"
#include "client/quillon/ui/create_project_popup_form.h"
#include "client/quillon/ui/fra_login.h"
#include "client/quillon/ui/lib_choice_icons.h"
#include "client/quillon/ui/main_window_access.h"
#include "client/quillon/ui/quillon_application.h"
#include "client/quillon/ui/tarmek_lib_list.h"
#include "client/quillon/ui/wyvrel_access.h"

namespace quillon {

namespace {

constexpr int kRowHeight = 32;
constexpr int kUserTextWidth = 240;  // a longer name is cut with "…"
const char kSyncFailed[] = "创建项目-同步Tarmek 发生错误：";

const char kEditStyle[] =
    "QLineEdit { border: 1px solid #c8d0da; border-radius: 3px; padding: 0 6px;"
    " background: #f6f8fb; color: #202428; }";
const char kSignedOutStyle[] =
    "QToolButton { border: none; color: #266ec4; padding: 0 2px; }"
    "QToolButton:hover { color: #3a82d8; text-decoration: underline; }";
const char kSignedInStyle[] = "QToolButton { border: none; color: #202428; padding: 0 2px; }";

QLabel* Caption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(ClientFont(14));
  return label;
}

QCheckBox* KindBox(const QString& text, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setFont(ClientFont(14));
  box->setCursor(Qt::PointingHandCursor);
  return box;
}

QLineEdit* NamesEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::NoFocus);
  edit->setFixedHeight(kRowHeight);
  edit->setStyleSheet(QString::fromLatin1(kEditStyle));
  return edit;
}

void SetNames(QLineEdit* edit, const std::string& names) {
  edit->setText(QString::fromStdString(names));
  edit->setCursorPosition(0);
  edit->setToolTip(edit->text());
}

// Widens the blanks of `label` so that it is as wide as `like`: the captions'
// blanks are there to line them up.
void AlignCaption(QLabel* label, const QString& like) {
  QFont font = label->font();
  const int blanks = static_cast<int>(label->text().count(QLatin1Char(' ')));
  const QFontMetricsF metrics(font);
  const qreal gap = metrics.horizontalAdvance(like) - metrics.horizontalAdvance(label->text());
  if (blanks == 0) return;
  font.setWordSpacing(gap / blanks);
  label->setFont(font);
}

std::string SignedInUser() { return VarAsText(VarItem(AppConfig().Config(), {"login", "user"})); }

}  // namespace

int TFrmSelectProjectLib::DoPopup(const CVariant& aProject, QWidget* aParent) {
  TFrmSelectProjectLib form(aProject, aParent);
  form.exec();
  return form.CloseOption();
}

TFrmSelectProjectLib::TFrmSelectProjectLib(const CVariant& aProject, QWidget* aParent)
    : TFramelessDialog(QStringLiteral("术语语料匹配"), kClientSize, aParent),
      FMod_Project(aProject) {
  Text1 = TitleBar()->TitleText();
  BtnClose = TitleBar()->CloseButton();
  auto* column = new QVBoxLayout(Body());
  column->setContentsMargins(36, 22, 36, 22);
  column->setSpacing(0);
  BuildAccountRow(column);
  BuildKindRows(column);
  AlignCaption(Text3, CheckBox1->text());
  column->addStretch(1);
  BuildButtons(column);

  const std::string user = SignedInUser();
  const bool signed_in = !user.empty();
  LayoutMyLibraryManage->setVisible(signed_in);
  if (signed_in)
    ShowSignedIn(QString::fromStdString(user));
  else
    ShowSignedOut(btnLogin->text());
  btnSelectCorpusLib->setEnabled(signed_in);
  btnSelectTermLib->setEnabled(signed_in);
  Fill();
}

void TFrmSelectProjectLib::BuildAccountRow(QVBoxLayout* column) {
  QWidget* body = Body();
  auto* row = new QHBoxLayout();
  row->setSpacing(0);
  Text3 = Caption(QStringLiteral("帐        户："), body);
  // In line with the check boxes' texts below.
  const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                     style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
  Text3->setContentsMargins(indent, 0, 0, 0);
  btnLogin = new QToolButton(body);
  btnLogin->setText(QStringLiteral("登录"));
  btnLogin->setFont(ClientFont(14));
  btnLogin->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btnLogin->setIconSize(QSize(18, 18));
  btnLogin->setFixedHeight(kRowHeight);
  connect(btnLogin, &QToolButton::clicked, this, [this] { Login(); });

  LayoutMyLibraryManage = new QWidget(body);
  auto* link = new QHBoxLayout(LayoutMyLibraryManage);
  link->setContentsMargins(0, 0, 0, 0);
  Text2 = new QLabel(QStringLiteral("管理术语语料库"), LayoutMyLibraryManage);
  QFont font = ClientFont(13);
  font.setUnderline(true);
  Text2->setFont(font);
  Text2->setStyleSheet(QStringLiteral("color: #266ec4;"));
  Text2->setCursor(Qt::PointingHandCursor);
  Text2->installEventFilter(this);
  link->addWidget(Text2);

  row->addWidget(Text3);
  row->addWidget(btnLogin);
  row->addStretch(1);
  row->addWidget(LayoutMyLibraryManage);
  column->addLayout(row);
}

void TFrmSelectProjectLib::BuildKindRows(QVBoxLayout* column) {
  QWidget* body = Body();
  auto* grid = new QGridLayout();
  grid->setContentsMargins(0, 18, 0, 0);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(20);
  CheckBox1 = KindBox(QStringLiteral("语  料  库："), body);
  Edit3 = NamesEdit(body);
  btnSelectCorpusLib = MakeCornerButton(QStringLiteral("选择"), TCornerKind::kPlain, body);
  CheckBox2 = KindBox(QStringLiteral("术  语  库："), body);
  Edit4 = NamesEdit(body);
  btnSelectTermLib = MakeCornerButton(QStringLiteral("选择"), TCornerKind::kPlain, body);
  int row = 0;
  for (auto [box, edit, pick] : {std::tuple(CheckBox1, Edit3, btnSelectCorpusLib),
                                 std::tuple(CheckBox2, Edit4, btnSelectTermLib)}) {
    pick->setMinimumWidth(72);
    grid->addWidget(box, row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(pick, row, 2);
    ++row;
  }
  grid->setColumnStretch(1, 1);
  connect(btnSelectCorpusLib, &QPushButton::clicked, this,
          [this] { Pick(TCreateProjectPopupForm::kCorpusLibs); });
  connect(btnSelectTermLib, &QPushButton::clicked, this,
          [this] { Pick(TCreateProjectPopupForm::kTermLibs); });
  column->addLayout(grid);
}

void TFrmSelectProjectLib::BuildButtons(QVBoxLayout* column) {
  QWidget* body = Body();
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  CornerButton1 = MakeCornerButton(QStringLiteral("保存设置"), TCornerKind::kPlain, body);
  CornerButton5 = MakeCornerButton(QStringLiteral("确定并生成"), TCornerKind::kMain, body);
  for (auto [button, tag] : {std::pair(CornerButton1, 1), std::pair(CornerButton5, 2)}) {
    button->setMinimumWidth(120);
    connect(button, &QPushButton::clicked, this, [this, tag = tag] { Save(tag); });
  }
  row->addWidget(CornerButton1);
  row->addSpacing(24);
  row->addWidget(CornerButton5);
  row->addStretch(1);
  column->addLayout(row);
}

bool TFrmSelectProjectLib::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Text2 && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    MainWindowManageMyLib();
    return true;
  }
  return TFramelessDialog::eventFilter(watched, event);
}

void TFrmSelectProjectLib::ShowSignedIn(const QString& user) {
  login_offered_ = false;
  btnLogin->setIcon(QIcon());
  btnLogin->setText(btnLogin->fontMetrics().elidedText(user, Qt::ElideRight, kUserTextWidth));
  btnLogin->setToolTip(user);
  btnLogin->setCursor(Qt::ArrowCursor);
  btnLogin->setStyleSheet(QString::fromLatin1(kSignedInStyle));
}

void TFrmSelectProjectLib::ShowSignedOut(const QString& text) {
  login_offered_ = true;
  btnLogin->setIcon(PersonIcon());
  btnLogin->setText(text);
  btnLogin->setToolTip(QString());
  btnLogin->setCursor(Qt::PointingHandCursor);
  btnLogin->setStyleSheet(QString::fromLatin1(kSignedOutStyle));
}

void TFrmSelectProjectLib::Fill() {
  Edit3->clear();
  Edit4->clear();
  CheckBox1->setChecked(false);
  CheckBox2->setChecked(false);
  // Another user's choice is not shown.
  if (VarAsText(VarItem(FMod_Project, "user")) != SignedInUser()) return;
  SetNames(Edit4, VarAsText(VarItem(FMod_Project, "termLibsTitle")));
  SetNames(Edit3, VarAsText(VarItem(FMod_Project, "corpusLibsTitle")));
  CheckBox2->setChecked(VarAsBool(VarItem(FMod_Project, "termLibsSelected")));
  CheckBox1->setChecked(VarAsBool(VarItem(FMod_Project, "corpusLibsSelected")));
}

void TFrmSelectProjectLib::StoreState() {
  VarSetItem(FMod_Project, "user", SignedInUser());
  VarSetItem(FMod_Project, "termLibsSelected", CheckBox2->isChecked());
  VarSetItem(FMod_Project, "corpusLibsSelected", CheckBox1->isChecked());
}

void TFrmSelectProjectLib::Pick(int mode) {
  StoreState();
  TCreateProjectPopupForm::DoPopup(FMod_Project, mode, this);
  Fill();
}

void TFrmSelectProjectLib::Login() {
  if (!login_offered_) return;
  const bool signed_in = TFraLogin::Logon(this);
  if (signed_in) {
    ShowSignedIn(
        QString::fromStdString(VarAsText(VarItem(AppConfig().AppDataConfig(), {"login", "user"}))));
  } else {
    ShowSignedOut(QStringLiteral("登陆"));
  }
  btnSelectCorpusLib->setEnabled(signed_in);
  btnSelectTermLib->setEnabled(signed_in);
  MainWindowUpdateLogonInfo();
}

void TFrmSelectProjectLib::Save(int tag) {
  StoreState();
  SyncChosenLibs();
  FCloseOption = tag;
  accept();
}

// Only the kinds switched on: the build names no other library.
void TFrmSelectProjectLib::SyncChosenLibs() {
  std::vector<std::pair<std::string, bool>> libs;
  for (auto [kind_on, ids_key, is_term] :
       {std::tuple(CheckBox2->isChecked(), "termLibs", true),
        std::tuple(CheckBox1->isChecked(), "corpusLibs", false)}) {
    if (!kind_on) continue;
    for (std::string& id : SplitLibIds(VarAsText(VarItem(FMod_Project, ids_key))))
      libs.emplace_back(std::move(id), is_term);
  }
  if (libs.empty()) return;
  // Each call reaches the agent; the window does not wait for them.
  TProgressUtils::Progress(
      nullptr,
      [libs = std::move(libs)](const IUiQueue&) {
        try {
          for (const auto& [id, is_term] : libs) WyvrelLib().SyncLib(id, is_term);
        } catch (const std::exception& e) {
          TLogOpertion::DLog(std::string(kSyncFailed) + e.what());
        }
      },
      nullptr);
}

}  // namespace quillon

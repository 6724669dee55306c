// The project page's making and its refresh.
#include "client/quillon/ui/project_page.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <filesystem>

#include "client/quillon/biz/file_names.h"
#include "client/quillon/biz/lang_utils.h"
#include "client/quillon/biz/project_drafts.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/drawn_icon.h"
#include "client/quillon/ui/final_build_option_form.h"
#include "client/quillon/ui/frm_export.h"
#include "client/quillon/ui/frm_main.h"
#include "client/quillon/ui/frm_select_project_lib.h"
#include "client/quillon/ui/quillon_application.h"
#include "client/quillon/ui/window_colors.h"

namespace quillon {

namespace {

constexpr char kNoLanguage[] = "语种未选择";
// Shared by the text buttons, the square cog buttons and the arrow button, so that a row of them
// lines up.
constexpr int kSmallButtonHeight = 28;

QString Caption(const CVariant& project, const char* key) {
  return QString::fromStdString(
      TLangUtils::CnCaptionFromLcid(VarAsInt32(VarItem(project, key)), kNoLanguage));
}

QPushButton* PageButton(const QString& text, bool primary, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setFixedHeight(kSmallButtonHeight);
  button->setAutoDefault(false);
  button->setFont(ClientFont(13));
  button->setCursor(Qt::PointingHandCursor);
  // Both looks carry a :disabled rule, because a colour set by a style sheet would otherwise stay
  // the same on a disabled button, and SetControls relies on the difference being seen.
  button->setStyleSheet(
      primary ? QStringLiteral("QPushButton { border: none; border-radius: 3px; padding: 0 14px;"
                               " background: #266ec4; color: white; }"
                               "QPushButton:hover { background: #2f7fd8; }"
                               "QPushButton:disabled { background: #b9c4d2; }")
              : QStringLiteral("QPushButton { border: 1px solid #b4c0ce; border-radius: 3px;"
                               " padding: 0 10px; background: white; color: #202428; }"
                               "QPushButton:hover { border-color: #266ec4; color: #266ec4; }"
                               "QPushButton:disabled { color: #a8b0ba; border-color: #d6dce4; }"));
  return button;
}

// The settings icon: a cog of eight teeth.
QIcon CogIcon() {
  return DrawnIcon(16, [](QPainter& p) {
    // With the origin at the centre, each tooth is the same short line from 5 to 7, turned 45
    // degrees further. Eight turns make 360, so the ring is drawn unrotated; its outer edge, 4.2
    // plus half the 1.8 pen, is 5.1 and meets the teeth.
    p.translate(8, 8);
    p.setPen(QPen(QColor(80, 90, 104), 2.2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 8; ++i) {
      p.drawLine(QPointF(0, 5), QPointF(0, 7));
      p.rotate(45);
    }
    p.setPen(QPen(QColor(80, 90, 104), 1.8));
    p.drawEllipse(QPointF(0, 0), 4.2, 4.2);
  });
}

QToolButton* CogButton(const QString& tip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(CogIcon());
  button->setToolTip(tip);
  button->setFixedSize(kSmallButtonHeight, kSmallButtonHeight);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral(
      "QToolButton { border: 1px solid #b4c0ce; border-radius: 3px; background: white; }"
      "QToolButton:hover { border-color: #266ec4; }"
      "QToolButton:disabled { background: #eef1f5; border-color: #d6dce4; }"));
  return button;
}

QLabel* CardTitle(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(ClientFont(14, true));
  label->setStyleSheet(QStringLiteral("color: #202428;"));
  return label;
}

QLabel* CountLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFont(ClientFont(12));
  label->setStyleSheet(QStringLiteral("color: #78808a;"));
  return label;
}

}  // namespace

// What a card of the page is made of.
struct TProjectPage::TKind {
  QString title;
  QString drop_text;  // empty: the list takes no drops
  // The address of the page's member that BuildCard fills with the new panel.
  TDraftPanel** panel;
  // Likewise for the count label; null makes a card without one.
  QLabel** count;
  // Both rows are filled by the caller and pass to the card's layout, which then owns them.
  QLayout* buttons;
  QLayout* options;
};

// The page reaches its dialogs through these functions; this set opens the real ones. A cancelled
// file dialog comes back as an empty list or an empty string, so callers need no separate result
// for it.
TProjectPageForms TProjectPageForms::Windows() {
  TProjectPageForms forms;
  forms.OpenFiles = [](QWidget* parent, const QString& filter, const QString& folder) {
    std::vector<std::string> files;
    for (const QString& file :
         QFileDialog::getOpenFileNames(parent, QStringLiteral("选择文件"), folder, filter))
      files.push_back(file.toStdString());
    return files;
  };
  forms.SaveFile = [](QWidget* parent, const QString& filter, const QString& suffix) {
    // A dialog object instead of the static call, because the default suffix, added to a name
    // typed without one, can only be set on an object.
    QFileDialog dialog(parent, QStringLiteral("保存文件"), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
    return dialog.selectedFiles().front().toStdString();
  };
  forms.SelectProjectLib = [](const CVariant& project, QWidget* parent) {
    return TFrmSelectProjectLib::DoPopup(project, parent);
  };
  forms.FinalBuildOptions = [](const CVariant& project, TOkProc ok, QWidget* parent) {
    TFinalBuildOptionForm::DoPopup(project, std::move(ok), parent);
  };
  forms.Export = [](const CVariant& project, QWidget* parent) {
    TFrmExport::DoPopup(project, parent);
  };
  return forms;
}

// The main window is the QObject parent and so deletes the page object. Both pages are built
// before Bind, when the members for their controls have been set.
TProjectPage::TProjectPage(TFrmMain* aMain)
    : QObject(aMain), main_(aMain), forms_(TProjectPageForms::Windows()) {
  BuildProjectPage(main_->TabItem1);
  BuildReportPage(main_->TabItem2);
  Bind();
}

QWidget* TProjectPage::BuildCard(const TKind& kind, QWidget* parent) {
  auto* card = new QWidget(parent);
  card->setObjectName(QStringLiteral("Card"));
  card->setAttribute(Qt::WA_StyledBackground);
  // The selector names the object, so the border and background stay on the card and do not
  // cascade to the labels and buttons inside it.
  card->setStyleSheet(QStringLiteral(
      "#Card { background: white; border: 1px solid #dde3ea; border-radius: 6px; }"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(12, 10, 12, 10);
  column->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->addWidget(CardTitle(kind.title, card));
  head->addStretch(1);
  if (kind.count) {
    *kind.count = CountLabel(card);
    head->addWidget(*kind.count);
  }
  column->addLayout(head);
  *kind.panel = new TDraftPanel(kind.drop_text.isEmpty() ? QStringLiteral("暂无文件")
                                                         : kind.drop_text,
                                card);
  (*kind.panel)->SetDropsTaken(!kind.drop_text.isEmpty());
  if (kind.drop_text.isEmpty()) {
    (*kind.panel)->DropArea()->setText(QStringLiteral("暂无文件"));
  }
  // Only the panel has a stretch, so it takes the height left by the title, buttons and options.
  column->addWidget(*kind.panel, 1);
  // Adding the layout also reparents its buttons, made as children of the page, to the card.
  column->addLayout(kind.buttons);
  column->addLayout(kind.options);
  return card;
}

// Makes the controls of each card first, as a row of buttons and a row of options, and then hands
// the rows to BuildCard, which makes the panel and count label. The cards form a two by two grid
// with equal stretches, so all four share the page evenly.
void TProjectPage::BuildProjectPage(QWidget* page) {
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(6, 4, 6, 6);
  column->setSpacing(8);
  Text23 = new QLabel(page);
  Text23->setFont(ClientFont(15, true));
  Text23->setStyleSheet(QStringLiteral("color: #202428; padding: 4px 2px;"));
  column->addWidget(Text23);

  CornerButton2 = PageButton(QStringLiteral("原稿"), false, page);
  btn3 = PageButton(QStringLiteral("清空"), false, page);
  btnBuildSourceFileOption = CogButton(QStringLiteral("术语语料匹配"), page);
  btnBuildSourceFile = PageButton(QStringLiteral("生成"), true, page);
  CheckBox2 = new QCheckBox(QStringLiteral("合并成一个待译稿"), page);
  CheckBox2->setFont(ClientFont(13));
  auto* od_buttons = new QHBoxLayout;
  od_buttons->addWidget(CornerButton2);
  od_buttons->addWidget(btn3);
  od_buttons->addStretch(1);
  od_buttons->addWidget(btnBuildSourceFileOption);
  od_buttons->addWidget(btnBuildSourceFile);
  auto* od_options = new QHBoxLayout;
  od_options->addWidget(CheckBox2);
  od_options->addStretch(1);

  CornerButton4 = PageButton(QStringLiteral("打开目录"), false, page);
  btnReport = PageButton(QStringLiteral("预处理报告"), false, page);
  auto* wtd_buttons = new QHBoxLayout;
  wtd_buttons->addWidget(CornerButton4);
  wtd_buttons->addStretch(1);
  wtd_buttons->addWidget(btnReport);
  auto* wtd_options = new QHBoxLayout;
  // This card has no options. The gap is as high as the check box in the card beside it, so the
  // two panels in the grid row end at the same height.
  wtd_options->addSpacing(CheckBox2->sizeHint().height());

  CornerButton6 = PageButton(QStringLiteral("翻译稿"), false, page);
  btn4 = PageButton(QStringLiteral("清空"), false, page);
  btn7 = CogButton(QStringLiteral("终稿生成选项"), page);
  CornerButton7 = PageButton(QStringLiteral("生成"), true, page);
  CornerButton7->setMinimumWidth(84);
  RadioButton1 = new QRadioButton(QStringLiteral("纯译文"), page);
  RadioButton2 = new QRadioButton(QStringLiteral("段段对照"), page);
  RadioButton1->setFont(ClientFont(13));
  RadioButton2->setFont(ClientFont(13));
  // A button group is exclusive by default: checking one mode clears the other, so SetControls
  // only has to check the wanted one.
  FdMode = new QButtonGroup(page);
  FdMode->addButton(RadioButton1);
  FdMode->addButton(RadioButton2);
  auto* td_buttons = new QHBoxLayout;
  td_buttons->addWidget(CornerButton6);
  td_buttons->addWidget(btn4);
  td_buttons->addStretch(1);
  td_buttons->addWidget(btn7);
  td_buttons->addWidget(CornerButton7);
  auto* td_options = new QHBoxLayout;
  td_options->addWidget(RadioButton1);
  td_options->addSpacing(12);
  td_options->addWidget(RadioButton2);
  td_options->addStretch(1);

  CornerButton8 = PageButton(QStringLiteral("打开目录"), false, page);
  btn5 = PageButton(QStringLiteral("提取语料"), true, page);
  CornerButton3 = new QToolButton(page);
  CornerButton3->setArrowType(Qt::DownArrow);
  CornerButton3->setFixedSize(22, kSmallButtonHeight);
  CornerButton3->setToolTip(QStringLiteral("更多"));
  CornerButton3->setStyleSheet(QStringLiteral(
      "QToolButton { border: 1px solid #b4c0ce; border-radius: 3px; background: white; }"
      "QToolButton:hover { border-color: #266ec4; }"));
  // The menu for the arrow button beside btn5; SetControls enables that button together with btn5.
  Popup1 = new QMenu(page);
  btnExportToTmx = Popup1->addAction(QStringLiteral("导出到本地语料文件"));
  auto* fd_buttons = new QHBoxLayout;
  fd_buttons->addWidget(CornerButton8);
  fd_buttons->addStretch(1);
  fd_buttons->setSpacing(4);
  fd_buttons->addWidget(btn5);
  fd_buttons->addWidget(CornerButton3);
  auto* fd_options = new QHBoxLayout;
  // Stands in for the radio buttons' row of the card on the left, as the gap in the second card
  // does for the check box.
  fd_options->addSpacing(RadioButton1->sizeHint().height());

  auto* grid = new QGridLayout;
  grid->setSpacing(10);
  // Passes the addresses of the members to fill. The cards in the left column take drops and show
  // a count; those on the right have an empty drop text and a null count.
  grid->addWidget(BuildCard({QStringLiteral("原稿"), QStringLiteral("拖拽原稿或文件夹到这里"),
                             &VertScrollBox1, &txt1, od_buttons, od_options},
                            page),
                  0, 0);
  grid->addWidget(BuildCard({QStringLiteral("待译稿"), QString(), &VertScrollBox2, nullptr,
                             wtd_buttons, wtd_options},
                            page),
                  0, 1);
  grid->addWidget(BuildCard({QStringLiteral("翻译稿"), QStringLiteral("拖拽翻译稿到这里"),
                             &VertScrollBox3, &txt2, td_buttons, td_options},
                            page),
                  1, 0);
  grid->addWidget(BuildCard({QStringLiteral("终稿"), QString(), &VertScrollBox4, nullptr,
                             fd_buttons, fd_options},
                            page),
                  1, 1);
  grid->setRowStretch(0, 1);
  grid->setRowStretch(1, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  column->addLayout(grid, 1);

  pm2 = new QMenu(page);
  pm2->addAction(QStringLiteral("打开"));
  pm2->addAction(QStringLiteral("删除"));
  pm3 = new QMenu(page);
  pm3->addAction(QStringLiteral("打开"));
  pm4 = new QMenu(page);
  // The action exists but is hidden, so this menu shows only 删除.
  pm4->addAction(QStringLiteral("打开"))->setVisible(false);
  pm4->addAction(QStringLiteral("删除"));
}

void TProjectPage::BuildReportPage(QWidget* page) {
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(6, 4, 6, 6);
  column->setSpacing(10);
  auto* head = new QHBoxLayout;
  Text16 = new QLabel(page);
  Text16->setFont(ClientFont(15, true));
  Text16->setStyleSheet(QStringLiteral("color: #202428; padding: 4px 2px;"));
  CornerButton9 = PageButton(QStringLiteral("返回上一页"), false, page);
  head->addWidget(Text16, 1);
  head->addWidget(CornerButton9);
  column->addLayout(head);

  auto* banner = new QWidget(page);
  banner->setObjectName(QStringLiteral("Banner"));
  banner->setAttribute(Qt::WA_StyledBackground);
  banner->setStyleSheet(QStringLiteral(
      "#Banner { background: #eaf3ff; border: 1px solid #c9dcf5; border-radius: 6px; }"));
  auto* banner_row = new QHBoxLayout(banner);
  banner_row->setContentsMargins(16, 10, 16, 10);
  banner_row->setSpacing(4);
  // The sentence is split over three labels so that the figure in the middle can have its own size
  // and colour; FillReport sets that figure.
  Text25 = new QLabel(QStringLiteral("恭喜您，本次处理将为您节约"), banner);
  TextRepCount = new QLabel(banner);
  Text27 = new QLabel(QStringLiteral("字的翻译成本！"), banner);
  for (QLabel* label : {Text25, Text27}) label->setFont(ClientFont(14));
  TextRepCount->setFont(ClientFont(20, true));
  TextRepCount->setStyleSheet(QStringLiteral("color: #e05a1c;"));
  banner_row->addWidget(Text25);
  banner_row->addWidget(TextRepCount);
  banner_row->addWidget(Text27);
  banner_row->addStretch(1);
  column->addWidget(banner);

  ListBox3 = new QTableView(page);
  // The six columns must stay in the order in which FillReport lists its values. The view is the
  // model's parent and deletes it.
  ReportModel = new QStandardItemModel(0, 6, ListBox3);
  ReportModel->setHorizontalHeaderLabels({QStringLiteral("稿件名称"), QStringLiteral("总字数"),
                                          QStringLiteral("重复字数"), QStringLiteral("重复率"),
                                          QStringLiteral("术语条数"), QStringLiteral("语料条数")});
  ListBox3->setModel(ReportModel);
  ListBox3->setFont(ClientFont(13));
  ListBox3->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListBox3->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListBox3->setSelectionMode(QAbstractItemView::SingleSelection);
  ListBox3->setShowGrid(false);
  ListBox3->setAlternatingRowColors(true);
  ListBox3->verticalHeader()->hide();
  ListBox3->verticalHeader()->setDefaultSectionSize(30);
  // Sets every column, so it has to come before the next call, which makes the name column alone
  // take the spare width. Both need the model in place, since the columns come from it.
  ListBox3->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  ListBox3->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  ListBox3->setStyleSheet(QStringLiteral(
      "QTableView { background: white; border: 1px solid #dde3ea; border-radius: 4px;"
      " alternate-background-color: #f7f9fc; }"
      "QHeaderView::section { background: #f2f5f9; border: none;"
      " border-bottom: 1px solid #dde3ea; padding: 6px; color: #505860; }"));
  column->addWidget(ListBox3, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btn2 = PageButton(QStringLiteral("导出报告"), true, page);
  buttons->addWidget(btn2);
  column->addLayout(buttons);
}

// False without a current project, as the token is tested before it is read. The state is compared
// with "complate" exactly as spelled here; a corrected spelling would no longer match such a
// value.
bool TProjectPage::Completed() const {
  return main_->CurrProjectToken() &&
         VarAsText(VarItem(main_->CurrProjectToken()->Project, "state")) == "complate";
}

// Needs a current project: the token is used without a test. Refresh returns early when there is
// none, before anything that leads here.
std::string TProjectPage::ProjectDir(const std::string& aKind) const {
  return ProjectManager().GetProjectDir(main_->CurrProjectToken()->Project, aKind);
}

// Fills both pages from the current project. The panels come first, because SetControls decides
// from their row counts what can be pressed; the report comes last.
void TProjectPage::Refresh() {
  refreshing_ = true;
  // Clears the flag on each way out, the early return included. While it is set, changes of the
  // check box and radio buttons come from this refresh and not from the user.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{refreshing_};
  // Without a project both pages disappear with their tab control, and the code below, which reads
  // the token, is not reached.
  if (!main_->HasCurrProject()) {
    main_->TabControl1->hide();
    return;
  }
  const CVariant& project = main_->CurrProjectToken()->Project;
  main_->TabControl1->show();
  main_->TabControl1->setCurrentWidget(main_->TabItem1);
  // The three texts go into one arg call, which replaces the places in a single pass: a project
  // named "A%2" keeps its "%2". With chained calls the language would land inside the name.
  Text23->setText(QStringLiteral("%1                %2-%3")
                      .arg(QString::fromStdString(VarAsText(VarItem(project, "name"))),
                           Caption(project, "orginLang"), Caption(project, "transLang")));
  // The number is the tag of the list; UpdateCurrProjectFiles decides by it whether rows can be
  // removed, and gives it to the model with the rows.
  UpdateCurrProjectFiles(VertScrollBox1, "ods", 1, txt1);
  UpdateCurrProjectFiles(VertScrollBox2, "wtds", 2, nullptr);
  UpdateCurrProjectFiles(VertScrollBox3, "tds", 3, txt2);
  UpdateCurrProjectFiles(VertScrollBox4, "fds", 4, nullptr);
  SetControls();
  FillReport();
}

// Rebuilds one list from the project's files of a kind: each row is the file's name and the path
// ListedFilePath gives for it. The panel switches between list and drop area by whether there are
// rows.
void TProjectPage::UpdateCurrProjectFiles(TDraftPanel* aPanel, const std::string& aKind,
                                          int aTag, QLabel* aCount) {
  const CVariant& project = main_->CurrProjectToken()->Project;
  const std::string folder = ProjectManager().GetProjectDir(project, aKind);
  if (folder.empty()) return;
  const std::vector<std::string> names = ProjectManager().GetProjectFiles(project, aKind);
  std::vector<TDraftRow> rows;
  for (const std::string& name : names)
    rows.push_back({QString::fromStdString(name),
                    QString::fromStdString(ListedFilePath(ProjectManager(), project, aKind, name))});
  // An empty list clears the text instead of showing a zero; three files give "总数：3".
  if (aCount) aCount->setText(rows.empty() ? QString() : QStringLiteral("总数：%1").arg(rows.size()));
  // Originals can be removed until the project is completed and translations at any time; the
  // lists with tags 2 and 4 offer no removal.
  const bool removable = (aTag == 1 && !Completed()) || aTag == 3;
  aPanel->Delegate()->SetRemoveVisible(removable);
  // Asked before the rows are moved into the model, since after the move the vector no longer
  // tells whether there were any.
  aPanel->ShowList(!rows.empty());
  aPanel->Model()->SetRows(std::move(rows), aTag);
}

// Sets each control from the row counts, the project's settings and the files on disk, then
// switches off a fixed group if the project is completed. That last step must stay last, because
// the lines before it enable some of the same controls.
void TProjectPage::SetControls() {
  const CVariant& project = main_->CurrProjectToken()->Project;
  const int ods = VertScrollBox1->Model()->rowCount();
  const int tds = VertScrollBox3->Model()->rowCount();
  const bool completed = Completed();
  CornerButton2->setEnabled(true);
  btn3->setEnabled(ods > 0);
  CheckBox2->setChecked(VarAsBool(VarItem(project, "wtd_merge")));
  // Merging needs at least two originals; the check mark still shows the stored setting when the
  // box is disabled.
  CheckBox2->setEnabled(ods > 1);
  // "contrast" selects 段段对照; any other value, an empty one included, selects 纯译文.
  const std::string fd_mode = VarAsText(VarItem(project, "fd_mode"));
  (fd_mode == "contrast" ? RadioButton2 : RadioButton1)->setChecked(true);
  btnBuildSourceFile->setEnabled(!completed && ods > 0);
  btnBuildSourceFileOption->setEnabled(!completed && ods > 0);
  btn4->setEnabled(tds > 0);
  // The final build needs an original and a translation. With 2 originals and no translation the
  // button is disabled and reads 生成, even in a completed project.
  const bool fd = ods >= 1 && tds > 0;
  CornerButton7->setEnabled(fd);
  CornerButton7->setText(fd && completed ? QStringLiteral("重新生成") : QStringLiteral("生成"));
  btn7->setEnabled(fd);
  std::error_code ec;
  const std::string analyze = ProjectDir("analyze");
  // An empty folder name is ruled out first, as "Project.tmx" alone would be looked for in the
  // working directory. The overload with an error code returns false on a failure instead of
  // throwing.
  btn5->setEnabled(!analyze.empty() &&
                   std::filesystem::exists(std::filesystem::path(analyze) / "Project.tmx", ec));
  CornerButton3->setEnabled(btn5->isEnabled());
  if (completed) {
    // The list's type is spelled out because the controls have different classes, from which no
    // common element type can be deduced. The translation and final build controls are left as set
    // above, so a completed project can be built again.
    for (QWidget* control : std::initializer_list<QWidget*>{
             CornerButton2, btn3, btnBuildSourceFile, btnBuildSourceFileOption, CheckBox2})
      control->setEnabled(false);
  }
}

void TProjectPage::FillReport() {
  const CVariant& project = main_->CurrProjectToken()->Project;
  Text16->setText(QString::fromStdString(VarAsText(VarItem(project, "name"))));
  // Removes the rows only; clear() would take the column headings too.
  ReportModel->removeRows(0, ReportModel->rowCount());
  // The visitor is called with one report line at a time and appends it as a row. A line of kind 2
  // is set in bold, and its repeated count also becomes the figure in the banner.
  ProjectManager().VisitProjectReport(
      project, [this](int aKind, const std::string& aName, const std::string& aTotal,
                      const std::string& aRepeated, const std::string& aRate,
                      const std::string& aTerms, const std::string& aCorpus) {
        QList<QStandardItem*> row;
        for (const std::string* text : {&aName, &aTotal, &aRepeated, &aRate, &aTerms, &aCorpus}) {
          auto* item = new QStandardItem(QString::fromStdString(*text));
          // Compares addresses, not texts: the name alone stays left-aligned, and a figure that
          // happens to equal the name is still aligned right.
          if (text != &aName) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
          if (aKind == 2) item->setFont(ClientFont(13, true));
          row << item;
        }
        // The model takes ownership of the items, so they are not deleted here.
        ReportModel->appendRow(row);
        if (aKind == 2) TextRepCount->setText(QString::fromStdString(aRepeated));
      });
}

}  // namespace quillon

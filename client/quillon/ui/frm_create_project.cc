#include "client/quillon/ui/frm_create_project.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QUuid>
#include <QVBoxLayout>

#include <cstring>

#include "client/quillon/biz/lang_utils.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/drawn_icon.h"
#include "client/quillon/ui/form_widgets.h"
#include "client/quillon/ui/quillon_application.h"
#include "client/quillon/ui/ui_utils.h"
#include "client/quillon/ui/window_colors.h"

namespace quillon {

namespace {

constexpr char kNoLanguage[] = "请选择语种";
// The characters a Windows file name may not hold, from code 32 up, in the
// order the message lists them; the control characters below 32 are
// refused too, unlisted.
constexpr char kForbidden[] = "\"*/:<>?\\|";

std::function<QDate()>& Today() {
  static std::function<QDate()> today;
  return today;
}

QString ForbiddenMessage() {
  QStringList listed;
  for (const char* c = kForbidden; *c; ++c) listed << QString(QChar(*c));
  return QStringLiteral("不能包含以下字符：") + listed.join(QStringLiteral(", "));
}

bool HasForbidden(const QString& name) {
  for (QChar c : name) {
    if (c.unicode() < 32) return true;
    if (c.unicode() < 128 && std::strchr(kForbidden, static_cast<char>(c.unicode()))) return true;
  }
  return false;
}

void FillLanguages(QComboBox* box) {
  for (int32_t lcid : TLangUtils::Lcids())
    box->addItem(QString::fromStdString(TLangUtils::CnCaptionFromLcid(lcid, "")), lcid);
}

// Selects the item of `tag`; without one, "请选择语种" (tag 0), put first once.
void SelectLanguage(QComboBox* box, int tag) {
  int at = tag == 0 ? -1 : box->findData(tag);
  if (at < 0) {
    at = box->findData(0);
    if (at < 0) {
      box->insertItem(0, QString::fromUtf8(kNoLanguage), 0);
      at = 0;
    }
  }
  box->setCurrentIndex(at);
}

int LanguageOf(const QComboBox* box) {
  return box->currentIndex() < 0 ? 0 : box->currentData().toInt();
}

// Two arrows, one each way, for the swap button.
QIcon SwapIcon() {
  return DrawnIcon(18, [](QPainter& p) {
    p.setPen(QPen(kTitleColor, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(3, 6), QPointF(15, 6));
    p.drawPolyline(QPolygonF({QPointF(11.5, 2.5), QPointF(15, 6), QPointF(11.5, 9.5)}));
    p.drawLine(QPointF(15, 12), QPointF(3, 12));
    p.drawPolyline(QPolygonF({QPointF(6.5, 8.5), QPointF(3, 12), QPointF(6.5, 15.5)}));
  });
}

QString TitleOf(TFrmCreateProject::Use use) {
  switch (use) {
    case TFrmCreateProject::kCreate:
      return QStringLiteral("创建项目");
    case TFrmCreateProject::kModify:
      return QStringLiteral("修改项目");
    default:
      return QStringLiteral("查看项目");
  }
}

QString ConfirmTextOf(TFrmCreateProject::Use use) {
  switch (use) {
    case TFrmCreateProject::kCreate:
      return QStringLiteral("确认创建");
    case TFrmCreateProject::kModify:
      return QStringLiteral("确认修改");
    default:
      return QStringLiteral("关闭");
  }
}

}  // namespace

CVariant TFrmCreateProject::NewProject() {
  CVariant project = CVariant::NewMap();
  VarSetItem(project, "id",
             QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toStdString());
  VarSetItem(project, "state", "noStart");
  VarSetItem(project, "baseDir", ProjectManager().GetProjectsDir());
  VarSetItem(project, "orginLang", 1);
  VarSetItem(project, "transLang", 2);
  return project;
}

CVariant TFrmCreateProject::DoCreateProject(QWidget* aParent) {
  TFrmCreateProject form(kCreate, NewProject(), aParent);
  return form.exec() == QDialog::Accepted ? form.Project() : CVariant();
}

CVariant TFrmCreateProject::DoModifyProject(const CVariant& aProject, QWidget* aParent) {
  TFrmCreateProject form(kModify, aProject.Clone(), aParent);
  return form.exec() == QDialog::Accepted ? form.Project() : CVariant();
}

void TFrmCreateProject::DoViewProject(const CVariant& aProject, QWidget* aParent) {
  TFrmCreateProject form(kView, aProject.Clone(), aParent);
  form.exec();
}

void TFrmCreateProject::SetToday(std::function<QDate()> today) { Today() = std::move(today); }

TFrmCreateProject::TFrmCreateProject(Use aUse, CVariant aProject, QWidget* parent)
    : TFramelessDialog(TitleOf(aUse), kClientSize, parent),
      FMod_OpertionFlag(aUse),
      FMod_Project(std::move(aProject)) {
  Build();
  Fill();
}

void TFrmCreateProject::Build() {
  QWidget* body = Body();
  edtProjectCode = MakeLineEdit(QStringLiteral("最多20个字符"), body);
  edtProjectCode->setMaxLength(kMaxCodeLength);
  chAutoProjectCode = new QCheckBox(QStringLiteral("自动编号"), body);
  chAutoProjectCode->setFont(ClientFont(14));
  ComboBox3 = MakeComboBox(body);
  ComboBox4 = MakeComboBox(body);
  FillLanguages(ComboBox3);
  FillLanguages(ComboBox4);
  CornerButton2 = new QToolButton(body);
  CornerButton2->setIcon(SwapIcon());
  CornerButton2->setIconSize(QSize(18, 18));
  CornerButton2->setFixedSize(kEditHeight, kEditHeight);
  CornerButton2->setToolTip(QStringLiteral("交换原文和译文语种"));
  CornerButton2->setCursor(Qt::PointingHandCursor);
  CornerButton2->setStyleSheet(
      QStringLiteral("QToolButton { border: none; border-radius: 3px; background: transparent; }"
                     "QToolButton:hover { background: #e6eef8; }"));
  CornerButton5 = MakePrimaryButton(ConfirmTextOf(FMod_OpertionFlag), body);
  CornerButton5->setMinimumWidth(120);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(22);
  grid->addWidget(MakeRequiredMark(body), 0, 0);
  grid->addWidget(MakeFieldLabel(QStringLiteral("项目编号："), body), 0, 1);
  auto* code_row = new QHBoxLayout;
  code_row->setSpacing(14);
  code_row->addWidget(edtProjectCode, 1);
  code_row->addWidget(chAutoProjectCode);
  grid->addLayout(code_row, 0, 2);
  grid->addWidget(MakeRequiredMark(body), 1, 0);
  grid->addWidget(MakeFieldLabel(QStringLiteral("语言对："), body), 1, 1);
  auto* languages = new QHBoxLayout;
  languages->setSpacing(6);
  languages->addWidget(ComboBox3, 1);
  languages->addWidget(CornerButton2);
  languages->addWidget(ComboBox4, 1);
  grid->addLayout(languages, 1, 2);
  grid->setColumnStretch(2, 1);

  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(34, 30, 34, 22);
  column->setSpacing(0);
  column->addLayout(grid);
  column->addStretch(1);
  column->addWidget(CornerButton5, 0, Qt::AlignHCenter);

  connect(chAutoProjectCode, &QCheckBox::toggled, this, [this] {
    if (FInUpdate == 0) MakeProjectCode();
  });
  connect(CornerButton2, &QToolButton::clicked, this, [this] { Swap(); });
  connect(CornerButton5, &QPushButton::clicked, this, [this] { Confirm(); });
}

void TFrmCreateProject::Fill() {
  ++FInUpdate;
  TitleBar()->TitleText()->setText(TitleOf(FMod_OpertionFlag));
  setWindowTitle(TitleOf(FMod_OpertionFlag));
  CornerButton5->setText(ConfirmTextOf(FMod_OpertionFlag));
  edtProjectCode->setText(QString::fromStdString(VarAsText(VarItem(FMod_Project, "name"))));
  SelectLanguage(ComboBox3, VarAsInt32(VarItem(FMod_Project, "orginLang")));
  SelectLanguage(ComboBox4, VarAsInt32(VarItem(FMod_Project, "transLang")));
  const bool viewing = FMod_OpertionFlag == kView;
  edtProjectCode->setReadOnly(viewing);
  // The automatic number would write into the read-only number.
  chAutoProjectCode->setEnabled(!viewing);
  ComboBox3->setEnabled(!viewing);
  ComboBox4->setEnabled(!viewing);
  CornerButton2->setEnabled(!viewing);
  --FInUpdate;
}

void TFrmCreateProject::MakeProjectCode() {
  if (!chAutoProjectCode->isChecked()) {
    edtProjectCode->clear();
    return;
  }
  const QDate today = Today() ? Today()() : QDate::currentDate();
  const QString date = today.toString(QStringLiteral("yyyyMMdd"));
  QString candidate = QStringLiteral("XM") + date;
  for (int n = 1; ProjectManager().ExitsByName("", candidate.toStdString()); ++n)
    candidate = QStringLiteral("XM%1(%2)").arg(date).arg(n);
  edtProjectCode->setText(candidate);
}

void TFrmCreateProject::Swap() {
  const int source = LanguageOf(ComboBox3), target = LanguageOf(ComboBox4);
  SelectLanguage(ComboBox3, target);
  SelectLanguage(ComboBox4, source);
}

void TFrmCreateProject::Confirm() {
  if (FMod_OpertionFlag == kView) {
    close();
    return;
  }
  const QString name = TrimBlanks(edtProjectCode->text());
  const int source = LanguageOf(ComboBox3), target = LanguageOf(ComboBox4);
  if (Refuse(name, source, target)) return;
  VarSetItem(FMod_Project, "name", name.toStdString());
  VarSetItem(FMod_Project, "orginLang", source);
  VarSetItem(FMod_Project, "transLang", target);
  accept();
}

bool TFrmCreateProject::Refuse(const QString& name, int source, int target) {
  QString message;
  QWidget* focus = edtProjectCode;
  if (name.isEmpty()) {
    message = QStringLiteral("请输入项目编号！");
  } else if (name.size() > kMaxCodeLength) {
    message = QStringLiteral("项目编号不能超过20个字符！");
  } else if (HasForbidden(name)) {
    message = ForbiddenMessage();
  } else if (name == QLatin1String(".") || name == QLatin1String("..")) {
    message = QStringLiteral("项目编号不能是“.”或“..”！");
  } else if (ProjectManager().ExitsByName(VarAsText(VarItem(FMod_Project, "id")),
                                          name.toStdString())) {
    message = QStringLiteral("您已创建了该项目:") + name + QStringLiteral("。请输入其它项目编号！");
  } else if (source == 0 || target == 0) {
    message = QStringLiteral("请设置原、译文语种！");
    focus = ComboBox3;
  } else if (source == target) {
    message = QStringLiteral("不能选择相同语种！");
    focus = ComboBox3;
  } else {
    return false;
  }
  TUiUtils::ShowMessage(message);
  focus->setFocus();
  return true;
}

}  // namespace quillon

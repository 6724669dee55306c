/*
 * Edits the font and the empty-translation mode of a project map in a modal window. The
 * constructor builds the widgets, then fills them from the map; both buttons run Save, which
 * writes the two settings into the form's map, notes which button it was and accepts the dialog.
 * DoPopup works on a clone and hands it on only after acceptance, so closing the window leaves the
 * caller's project as it was. Each font item carries a marker as its data, from which Save finds
 * the name to store.
 */
#include "client/quillon/ui/final_build_option_form.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/form_widgets.h"
#include "client/quillon/ui/quillon_application.h"

namespace quillon {

namespace {

// These spellings are data in the project map, not just names: were kSpaceToEmpty changed, a
// project holding the old value would come up in Fill with rb1 checked.
constexpr char kSpaceToOrginDrafe[] = "spaceToOrginDrafe";
constexpr char kSpaceToEmpty[] = "spaceToEmpty";
constexpr char kMinusToEmpty[] = "minusToEmpty";
constexpr char kSongTiName[] = "宋体";
constexpr char kArialName[] = "Arial";

// One function for all forms, held in a local static so that it exists at its first use. Empty
// means the installed families.
std::function<QStringList()>& Families() {
  static std::function<QStringList()> families;
  return families;
}

QStringList InstalledFamilies() {
  QStringList families;
  for (const QString& family : QFontDatabase::families())
    if (!QFontDatabase::isPrivateFamily(family)) families << family;
  return families;
}

// Sorts without regard to case. Names that differ in case alone are then compared exactly, so
// "Arial" comes before "arial" whatever order they arrived in.
QStringList SortedFamilies() {
  QStringList families = Families() ? Families()() : InstalledFamilies();
  std::sort(families.begin(), families.end(), [](const QString& a, const QString& b) {
    const int order = a.compare(b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
  });
  return families;
}

QRadioButton* ModeButton(const QString& text, QWidget* parent) {
  auto* button = new QRadioButton(text, parent);
  button->setFont(ClientFont(14));
  return button;
}

}  // namespace

// aOkProc runs after the window has closed but while the form still lives on this stack frame; the
// map and the flag come from that form, so the procedure should take what it needs before it
// returns.
void TFinalBuildOptionForm::DoPopup(const CVariant& aProject, TOkProc aOkProc, QWidget* aParent) {
  TFinalBuildOptionForm form(aProject.Clone(), aParent);
  if (form.exec() != QDialog::Accepted) return;
  if (aOkProc) aOkProc(form.Project(), form.BuildNow());
}

// Reaches forms constructed afterwards; an open one keeps the list it was filled with.
void TFinalBuildOptionForm::SetFontFamilies(std::function<QStringList()> families) {
  Families() = std::move(families);
}

TFinalBuildOptionForm::TFinalBuildOptionForm(CVariant aProject, QWidget* parent)
    : TFramelessDialog(QStringLiteral("终稿生成选项"), kClientSize, parent),
      FMod_Project(std::move(aProject)) {
  Build();
  Fill();
}

void TFinalBuildOptionForm::showEvent(QShowEvent* event) {
  TFramelessDialog::showEvent(event);
  // On the screen, not on the window it belongs to.
  CentreWindow(this, nullptr);
}

void TFinalBuildOptionForm::Build() {
  QWidget* body = Body();
  cbb2 = MakeComboBox(body);
  rb1 = ModeButton(QStringLiteral("当译文列为空时，使用对应的原文作为译文"), body);
  rb2 = ModeButton(QStringLiteral("当译文列为空时，使用空值作为译文"), body);
  rb3 = ModeButton(QStringLiteral("使用减号('-')，无减号写回原文，有减号写回空值"), body);
  // The group keeps the three modes exclusive. Fill checks one of them, so Save finds exactly one
  // checked.
  TdSpaceMode = new QButtonGroup(this);
  TdSpaceMode->addButton(rb1);
  TdSpaceMode->addButton(rb2);
  TdSpaceMode->addButton(rb3);
  CornerButton6 = MakePrimaryButton(QStringLiteral("确定并生成"), body);
  btn1 = MakeSecondaryButton(QStringLiteral("保存设置"), body);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(14);
  grid->addWidget(MakeFieldLabel(QStringLiteral("终稿字体设置："), body), 0, 0);
  grid->addWidget(cbb2, 0, 1);
  grid->addWidget(MakeFieldLabel(QStringLiteral("终稿生成设置："), body), 1, 0,
                  Qt::AlignLeft | Qt::AlignTop);
  auto* modes = new QVBoxLayout;
  modes->setSpacing(6);
  for (QRadioButton* rb : {rb1, rb2, rb3}) modes->addWidget(rb);
  grid->addLayout(modes, 1, 1);
  grid->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  buttons->addStretch(1);
  buttons->addWidget(btn1);
  buttons->addWidget(CornerButton6);

  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(26, 22, 26, 20);
  column->setSpacing(0);
  column->addLayout(grid);
  column->addStretch(1);
  column->addLayout(buttons);

  connect(btn1, &QPushButton::clicked, this, [this] { Save(false); });
  connect(CornerButton6, &QPushButton::clicked, this, [this] { Save(true); });
}

// Fill counts on this order: keep at 0, 宋体 at 1, Arial at 2, families from 3. Arial may appear a
// second time among the families; both items store the same name, and Fill selects the one at 2.
void TFinalBuildOptionForm::FillFonts() {
  cbb2->addItem(QStringLiteral("[不改变] （维持原稿字体不变)"), int(kKeepFont));
  cbb2->addItem(QStringLiteral("宋体 (中文推荐使用)"), int(kSongTi));
  cbb2->addItem(QStringLiteral("Arial (英文等推荐使用)"), int(kArial));
  for (const QString& family : SortedFamilies()) cbb2->addItem(family, int(kInstalled));
}

void TFinalBuildOptionForm::Fill() {
  FillFonts();
  const std::string mode = VarAsText(VarItem(FMod_Project, "tdSpaceTransMode"));
  // A missing or unknown mode falls to rb1, the original text in place of an empty translation.
  QRadioButton* checked = mode == kSpaceToEmpty ? rb2 : mode == kMinusToEmpty ? rb3 : rb1;
  checked->setChecked(true);

  const QString font = QString::fromStdString(VarAsText(VarItem(FMod_Project, "fdTransFontName")));
  // Finds the item for the stored font; an empty name stays at 0. With 40 families the items run
  // from 0 to 42, and a font found nowhere among them is appended and selected at 43, so that
  // saving does not lose it.
  int at = 0;
  if (font == QString::fromUtf8(kSongTiName)) {
    at = 1;
  } else if (font == QLatin1String(kArialName)) {
    at = 2;
  } else if (!font.isEmpty()) {
    // -1 stands for "not found yet" and also keeps the loop running until the first exact match.
    at = -1;
    for (int i = 3; i < cbb2->count() && at < 0; ++i)
      if (cbb2->itemText(i) == font) at = i;
    if (at < 0) {
      cbb2->addItem(font, int(kProjectFont));
      at = cbb2->count() - 1;
    }
  }
  cbb2->setCurrentIndex(at);
}

void TFinalBuildOptionForm::Save(bool build_now) {
  const char* mode = rb2->isChecked()   ? kSpaceToEmpty
                     : rb3->isChecked() ? kMinusToEmpty
                                        : kSpaceToOrginDrafe;
  std::string font;
  const int at = cbb2->currentIndex();
  // Item 0, or no current item at all, leaves the font empty, which means keep.
  if (at > 0) {
    // The first three items show a remark beside the name, so their text cannot be stored and the
    // marker decides. Families and the project's own font show the bare name, which the default
    // case stores as it is.
    switch (cbb2->itemData(at).toInt()) {
      case kKeepFont:
        break;
      case kSongTi:
        font = kSongTiName;
        break;
      case kArial:
        font = kArialName;
        break;
      default:
        font = cbb2->itemText(at).toStdString();
    }
  }
  // Both settings are written each time, the font even when empty, so that choosing "keep"
  // replaces a font chosen earlier.
  VarSetItem(FMod_Project, "tdSpaceTransMode", mode);
  VarSetItem(FMod_Project, "fdTransFontName", font);
  // Set before accept, which ends the exec in DoPopup that reads it afterwards.
  FBuildNow = build_now;
  accept();
}

}  // namespace quillon

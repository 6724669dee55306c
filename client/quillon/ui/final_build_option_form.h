// TFinalBuildOptionForm, "终稿生成选项": the two options of the final-draft
// build that the project page does not show, on a copy of the project map:
//
//   fdTransFontName   empty (keep the source drafts' fonts), "宋体",
//                     "Arial", or an installed font's family
//   tdSpaceTransMode  "spaceToOrginDrafe", "spaceToEmpty", "minusToEmpty"
//
// The font list: "[不改变]..." (keep), "宋体...", "Arial...", then the
// installed families sorted, and last the project's own font when it is
// none of those. Saving ("保存设置", or "确定并生成" to build now) stores
// both in the copy, closes the window, and hands the copy to the OK
// procedure with the Boolean "build now"; the close button saves nothing
// and calls nothing.
//
//   TFinalBuildOptionForm::DoPopup(project, [this](const CVariant& edited, bool build) {
//     Merge(project, edited);
//     if (build) QueueBuild();
//   });
#pragma once

#include <QButtonGroup>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "client/framework/cvariant.h"
#include "client/quillon/ui/frameless_dialog.h"

namespace quillon {

class TFinalBuildOptionForm : public TFramelessDialog {
 public:
  static constexpr QSize kClientSize{495, 274};
  // What each font item stands for (the item's data).
  enum FontMarker { kKeepFont = -2, kSongTi = -3, kArial = -4, kInstalled = 0, kProjectFont = 1 };

  using TOkProc = std::function<void(const CVariant& aProject, bool aBuildNow)>;

  // Shows the window modally, centred on the screen, on a copy of
  // `aProject`; calls `aOkProc` with the edited copy once the user saved.
  static void DoPopup(const CVariant& aProject, TOkProc aOkProc, QWidget* aParent = nullptr);

  // The installed families, as the list shows them (sorted); a test may
  // put its own in place (an empty function brings the installed back).
  static void SetFontFamilies(std::function<QStringList()> families);

  // Works on `aProject` itself; DoPopup hands it a copy.
  explicit TFinalBuildOptionForm(CVariant aProject, QWidget* parent = nullptr);

  const CVariant& Project() const { return FMod_Project; }
  // Which button saved: true for "确定并生成".
  bool BuildNow() const { return FBuildNow; }

  QComboBox* cbb2 = nullptr;
  QButtonGroup* TdSpaceMode = nullptr;
  QRadioButton* rb1 = nullptr;           // spaceToOrginDrafe
  QRadioButton* rb2 = nullptr;           // spaceToEmpty
  QRadioButton* rb3 = nullptr;           // minusToEmpty
  QPushButton* CornerButton6 = nullptr;  // save and build
  QPushButton* btn1 = nullptr;           // save

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Build();
  void FillFonts();
  void Fill();
  void Save(bool build_now);

  CVariant FMod_Project;
  bool FBuildNow = false;
};

}  // namespace quillon

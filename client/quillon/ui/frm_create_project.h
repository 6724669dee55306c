// TFrmCreateProject, the project form: a project's number (its name, also
// its folder's name) and language pair, to create, modify or view a
// project. Modify and view work on a copy of the caller's map; the form
// writes nothing itself: the caller stores what it gives back.
//
// Confirm reads the number trimmed of blanks and the two languages and
// checks, stopping at the first failure with its message and focus:
//   empty; over 20 characters; a character no file name may hold (the
//   control characters too, though the message lists only the others);
//   "." or "..", which as a folder name would be the projects folder itself
//   or the data folder; another project (not the map's own id) of that name
//   without regard to case; a language not chosen; the same language twice.
// The edit takes no 21st character.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QSize>
#include <QToolButton>
#include <QWidget>

#include <functional>

#include "client/framework/cvariant.h"
#include "client/quillon/ui/frameless_dialog.h"

namespace quillon {

class TFrmCreateProject : public TFramelessDialog {
 public:
  static constexpr QSize kClientSize{530, 246};
  static constexpr int kMaxCodeLength = 20;
  // FMod_OpertionFlag.
  enum Use { kCreate = 0, kModify = 1, kView = 2 };

  // Each shows the form modally over `aParent`'s window (else the main
  // window). A new project's map; null when the user closed the form.
  static CVariant DoCreateProject(QWidget* aParent = nullptr);
  // The edited copy of `aProject`; null when the user closed the form.
  static CVariant DoModifyProject(const CVariant& aProject, QWidget* aParent = nullptr);
  // A copy of `aProject`, read-only.
  static void DoViewProject(const CVariant& aProject, QWidget* aParent = nullptr);

  // A new project: a new GUID with braces as its id, state "noStart", the
  // projects folder as its baseDir, and the languages 1 and 2, which are
  // no language id, so that both lists start on "请选择语种".
  static CVariant NewProject();
  // The day the automatic number is made of; today unless a test says
  // otherwise (an empty function brings today back).
  static void SetToday(std::function<QDate()> today);

  // Works on `aProject` itself; the class procedures hand it a copy.
  TFrmCreateProject(Use aUse, CVariant aProject, QWidget* parent = nullptr);

  const CVariant& Project() const { return FMod_Project; }

  QLineEdit* edtProjectCode = nullptr;
  QCheckBox* chAutoProjectCode = nullptr;
  QComboBox* ComboBox3 = nullptr;        // source language
  QToolButton* CornerButton2 = nullptr;  // swap
  QComboBox* ComboBox4 = nullptr;        // target language
  QPushButton* CornerButton5 = nullptr;  // confirm

 private:
  void Build();
  void Fill();
  void MakeProjectCode();
  void Swap();
  void Confirm();
  // Shows the message of the first check that fails and puts the focus
  // where it belongs; false when all pass.
  bool Refuse(const QString& name, int source, int target);

  Use FMod_OpertionFlag;
  CVariant FMod_Project;
  int FInUpdate = 0;
};

}  // namespace quillon

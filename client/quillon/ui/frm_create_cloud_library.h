// TfrmCreateCloudLibrary, "新建语料库": a new cloud corpus library for the
// project's language pair, created through the document library.
//
// 444 x 227, centred on the main window. The pair is shown ("语种未选择"
// for a language the table does not know), the name typed; "确定" is
// enabled once the name, trimmed, is not empty, and creates the library
// with the name as typed (the library's answer is not looked at), sends
// the usage event in the background and closes. The close button and
// "取消" close. The program also makes one at start, hidden.
//
//   TfrmCreateCloudLibrary::DoPopup(project);
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "client/framework/cvariant.h"
#include "client/quillon/ui/frameless_dialog.h"

namespace quillon {

class TfrmCreateCloudLibrary : public TFramelessDialog {
 public:
  static constexpr int kWidth = 444;
  static constexpr int kHeight = 227;

  static void DoPopup(const CVariant& aProject, QWidget* aParent = nullptr);

  explicit TfrmCreateCloudLibrary(const CVariant& aProject = CVariant(),
                                  QWidget* aParent = nullptr);

  QLabel* Text1 = nullptr;  // the title
  QToolButton* BtnClose = nullptr;
  QLabel* Text2 = nullptr;  // "语种："
  QLabel* TextLanguage = nullptr;
  QLabel* Text3 = nullptr;  // "库名："
  QLineEdit* edtLibraryName = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnOk = nullptr;

 private:
  void btnOkClick();

  CVariant FMod_Project;
};

}  // namespace quillon

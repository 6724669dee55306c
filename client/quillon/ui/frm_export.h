// TFrmExport, "语料保存到私有云": uploads the sentence pairs of the
// project's Project.json (its analyze folder) into one of the signed-in
// user's cloud corpus libraries of the project's language pair.
//
// 619 x 502, centred on the main window. The list shows the cached corpus
// libraries of the pair (client/quillon/ui/tarmek_lib_list.h): the
// project's own first, checked, then the others whose name holds the
// search text; for a signed-in user the cache is refreshed in the
// background, and the list filled again while the window stands. Without
// a user the notice shows and both buttons stay disabled. "新建语料库"
// opens TfrmCreateCloudLibrary and then refreshes; "保存" uploads to the
// highlighted library under the progress window.
//
//   TFrmExport::DoPopup(project);
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

#include "client/framework/cvariant.h"
#include "client/quillon/biz/form_good_flag.h"
#include "client/quillon/ui/frameless_dialog.h"

namespace quillon {

class TLibCheckModel;

class TFrmExport : public TFramelessDialog {
 public:
  static constexpr int kWidth = 619;
  static constexpr int kHeight = 502;

  // The window the export's "新建语料库" opens; tests answer in its place.
  using TCreateLibraryProc = std::function<void(const CVariant& aProject, QWidget* aParent)>;

  static void DoPopup(const CVariant& aProject, QWidget* aParent = nullptr);

  explicit TFrmExport(const CVariant& aProject, QWidget* aParent = nullptr);
  ~TFrmExport() override;

  // Fills the list and sets the buttons for the sign-in state; starts the
  // refresh for a signed-in user. DoPopup runs it before showing.
  void Open();
  void SetCreateLibrary(TCreateLibraryProc proc) { create_library_ = std::move(proc); }

  QLabel* Text1 = nullptr;  // the title
  QLabel* TextNotLogin = nullptr;
  QToolButton* BtnClose = nullptr;
  QLabel* Text2 = nullptr;  // "可选语料库"
  QLineEdit* Edit1 = nullptr;
  QPushButton* btnNewLib = nullptr;
  QListView* lst1 = nullptr;
  QPushButton* btnSaveToClold = nullptr;

  TLibCheckModel* Model() const { return model_; }

 private:
  void SetSignInState();
  void FillList();
  void btnNewLibClick();
  void btnSaveToCloldClick();
  // Steps 4 to 7 of the upload: Project.json read, parsed and sent.
  void Upload(const std::string& lib_id, const std::string& lib_name);

  CVariant FMod_Project;
  QString FMod_Filter;
  IFormGoodFlag FFormGoodFlag;
  TLibCheckModel* model_ = nullptr;
  TCreateLibraryProc create_library_;
  int filling_ = 0;  // lst1's tag
};

}  // namespace quillon

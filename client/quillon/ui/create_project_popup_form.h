// TCreateProjectPopupForm, the picker of the library choice: the cloud
// libraries of one kind (term or corpus) for the project's language pair,
// with check boxes and a search field.
//
// It shows the cache of client/quillon/ui/tarmek_lib_list.h at once and
// fills again when the background refresh it starts has brought the
// library's own list. The chosen libraries come first, checked, and stay
// shown whatever the search; then the others, those whose name contains the
// search text (without regard to case). The ticks the user makes outlive a
// fill: a search or a refresh keeps them.
//
// On OK it writes the checked libraries into the project map it was handed
// (not a copy): their ids joined by "," as termLibs or corpusLibs, their
// names joined by ", " as termLibsTitle or corpusLibsTitle. Cancel writes
// nothing.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSet>
#include <QSize>

#include "client/framework/cvariant.h"
#include "client/quillon/biz/form_good_flag.h"
#include "client/quillon/ui/frameless_dialog.h"
#include "client/quillon/ui/lib_check_list.h"

namespace quillon {

class TCreateProjectPopupForm : public TFramelessDialog {
 public:
  static constexpr QSize kClientSize{532, 480};
  enum TMode { kTermLibs = 1, kCorpusLibs = 2 };

  // Shows the picker modally for `aMode`, centred on the screen, after
  // filling it from the cache and starting the refresh. True when the user
  // pressed OK: the choice is then in `aProject`.
  static bool DoPopup(const CVariant& aProject, int aMode, QWidget* aParent = nullptr);

  TCreateProjectPopupForm(const CVariant& aProject, int aMode, QWidget* aParent = nullptr);
  ~TCreateProjectPopupForm() override;

  // Rebuilds the list from the cache, the chosen libraries and the search.
  void Fill();
  // The background refresh of the cache, this picker filling again after it.
  void StartRefresh();

  int Mode() const { return FMod_Mode; }
  QString Filter() const { return FMod_Filter; }
  TLibCheckModel* Items() const { return model_; }

  QLabel* Text9 = nullptr;  // "选择："
  QLineEdit* edt1 = nullptr;
  QListView* lst1 = nullptr;
  QPushButton* CornerButton6 = nullptr;  // "确定"
  QPushButton* CornerButton7 = nullptr;  // "取消"

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool IsTerm() const { return FMod_Mode == kTermLibs; }
  void Search();
  void Checked(const QModelIndex& index);
  void Ok();

  CVariant FMod_Project;
  int FMod_Mode;
  QString FMod_Filter;
  IFormGoodFlag FFormGoodFlag = TFormGoodFlag::Create();
  QSet<QString> chosen_;  // the ids ticked, from the project's list at first
  TLibCheckModel* model_ = nullptr;
  bool centred_ = false;
};

}  // namespace quillon

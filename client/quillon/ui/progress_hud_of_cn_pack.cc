/*
 * Forwards each call to the progress window's procedures, keeping only the title, so that a text
 * set before Show is there when the window is made.
 */
#include "client/quillon/ui/progress_hud_of_cn_pack.h"

#include "client/quillon/ui/progress_form.h"

namespace quillon {

void TProgressHudOfCnPack::Show(TProc aProc) {
  ShowProgressWindow(text_, 100);
  if (aProc) aProc();
}

void TProgressHudOfCnPack::Hide() { HideProgressWindow(); }

void TProgressHudOfCnPack::SetText(const QString& aText) {
  text_ = aText;
  SetProgressTitle(aText);
}

void TProgressHudOfCnPack::UpdateProcess(int aCurrent, int aMax) {
  // The maximum goes first, because the percentage is worked out from it.
  SetProgressMax(aMax);
  SetProgressValue(aCurrent);
}

void TProgressHudOfCnPack::UpdateSubTitle(const QString& aText) { SetProgressSubTitle(aText); }

void TProgressHudOfCnPack::HideSubTitle() { HideProgressSubTitle(); }

}  // namespace quillon

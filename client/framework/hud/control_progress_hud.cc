/*
 * Covers one widget with a dimming overlay and runs the caller's procedure straight away. Show
 * builds the cover on first use and Hide removes it entirely, so text and opacity are kept here
 * and applied again at each Show.
 */
#include "client/framework/hud/control_progress_hud.h"

#include "client/framework/log_front.h"

std::shared_ptr<TControlProgressHud> TControlProgressHud::Create(QWidget* aParentControl,
                                                                 float aBackgroundOpacity) {
  return std::shared_ptr<TControlProgressHud>(
      new TControlProgressHud(aParentControl, aBackgroundOpacity));
}

TControlProgressHud::TControlProgressHud(QWidget* parent_control, float background_opacity)
    : parent_control_(parent_control), background_opacity_(background_opacity) {}

TControlProgressHud::~TControlProgressHud() {
  if (!hud_controls_->IsBuilt()) return;
  TLog::O(lolError, "ProgressHud 没有结束");
  hud_controls_->Reset();
}

void TControlProgressHud::Show(TProc aProc) {
  // The pointer turns null when the widget is destroyed; the procedure still runs, only without a
  // cover.
  if (parent_control_) {
    if (!hud_controls_->IsBuilt()) hud_controls_->Build(parent_control_);
    hud_controls_->SetBackgroundOpacity(background_opacity_);
    hud_controls_->SetText(text_);
    ts_client::THudCover* cover = hud_controls_->Root();
    cover->setGeometry(parent_control_->rect());
    cover->raise();
    cover->show();
  }
  if (aProc) aProc();
}

void TControlProgressHud::Hide() { hud_controls_->Reset(); }

void TControlProgressHud::SetText(const QString& aText) {
  // Kept because the controls ignore a text set before they are built; Show applies it later.
  text_ = aText;
  hud_controls_->SetText(aText);
}

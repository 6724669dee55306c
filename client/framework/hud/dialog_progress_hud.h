// The dialog overlay: a frameless modal window that covers a form exactly
// (its frame geometry) or, without one, sits 251 x 120 in the middle of the
// screen. Show returns when the overlay has been taken down; the procedure
// it is given runs once the window is on screen.
//
// The window paints what it covers itself: a picture of the form taken as
// it is shown, or a light panel, under the dimming. A transparent window
// would show the form only where a compositing manager runs; without one
// its see-through parts come out black.
//
// Escape and the window manager's close do not take it down: only Hide
// does. A press on the cover drags the window.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <memory>

#include "client/framework/arc.h"
#include "client/framework/hud/hud_controls.h"
#include "client/framework/hud/progress_hud.h"

class TDialogProgressHud : public TArcObject,
                           public IProgressHud,
                           public std::enable_shared_from_this<TDialogProgressHud> {
 public:
  static constexpr int kWidth = 251;
  static constexpr int kHeight = 120;

  // `aReferenceForm` may be null.
  static std::shared_ptr<TDialogProgressHud> Create(QWidget* aReferenceForm,
                                                    float aBackgroundOpacity);
  // Freeing it while shown is a fault of its user: logged, and the window
  // taken down.
  ~TDialogProgressHud() override;

  void Show(TProc aProc) override;
  void Hide() override;
  void SetText(const QString& aText) override;

  // The window while shown, else null.
  QDialog* Form() const { return form_; }
  const IHudControls& HudControls() const { return hud_controls_; }

 private:
  TDialogProgressHud(QWidget* reference_form, float background_opacity);
  void MakeForm();
  void PlaceForm();
  void RunShowProc();

  QPointer<QWidget> reference_form_;
  QPointer<QDialog> form_;
  IHudControls hud_controls_ = std::make_shared<THudControls>();
  QString text_;
  float background_opacity_;
  TProc show_proc_;
};

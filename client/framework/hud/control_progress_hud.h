// The control overlay: a cover laid over one widget, inside it, so that
// only that widget is dimmed and blocked. Show puts the cover up, runs its
// procedure at once and returns.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include "client/framework/arc.h"
#include "client/framework/hud/hud_controls.h"
#include "client/framework/hud/progress_hud.h"

class TControlProgressHud : public TArcObject, public IProgressHud {
 public:
  static std::shared_ptr<TControlProgressHud> Create(QWidget* aParentControl,
                                                     float aBackgroundOpacity);
  // Freeing it while shown is a fault of its user: logged, and the cover
  // taken down.
  ~TControlProgressHud() override;

  void Show(TProc aProc) override;
  void Hide() override;
  void SetText(const QString& aText) override;

  const IHudControls& HudControls() const { return hud_controls_; }

 private:
  TControlProgressHud(QWidget* parent_control, float background_opacity);

  QPointer<QWidget> parent_control_;
  IHudControls hud_controls_ = std::make_shared<THudControls>();
  QString text_;
  float background_opacity_;
};

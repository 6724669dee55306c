// Overlays (HUDs): a dimmed cover with a spinner and a short message that
// tells the user a job runs and keeps them from working under it.
//
// TProgressUtils::ProgressHud runs one job of a progress queue
// (client/framework/progress_queue.h) under an overlay, which it picks from
// its target:
//
//   nullptr                a dialog overlay of its own, 251 x 120, centred
//                          on the screen, opacity 0.2
//   an IProgressHudPtr     that overlay (the build progress window, say)
//   a window               a dialog overlay over exactly that window, 0.2
//   any other widget       a control overlay laid inside it, opacity 0.1;
//                          a scroll area is refused ("HUD 不能是
//                          TCustomScrollBox 的子类")
//   any other object       refused ("没有 HUD")
//
// Refusals throw std::invalid_argument before anything is shown or run.
// The call sets the message, shows the overlay and starts the job once the
// overlay is up; the job's completion then takes the overlay down, also
// when the completion procedure threw, and hands what it threw to the
// program's handler (client/framework/hud/ui_exception.h): nothing thrown
// ever crosses Qt's event loop. With a dialog overlay the call returns
// only after all that (its modal loop keeps the program responsive); with
// a control overlay it returns while the job runs.
//
//   TProgressUtils::ProgressHud(this, "正在加载…", false, nullptr, nullptr,
//       [=](const IProgressHudPtr&, const IUiQueue&) { *libs = LoadLibs(); },
//       [=, flag = good_flag](const IProgressHudPtr&, bool) {
//         if (!flag->IsFormDestroyed()) ShowLibs(*libs);
//       });
//
// Everything but the executing procedure runs on the UI thread.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <type_traits>

#include "client/framework/progress_queue.h"

// An overlay.
class IProgressHud {
 public:
  virtual ~IProgressHud() = default;
  // Shows the overlay and runs `aProc` once it is up.
  virtual void Show(TProc aProc) = 0;
  virtual void Hide() = 0;
  virtual void SetText(const QString& aText) = 0;
};

// A job for an overlay, as an object.
class IHudProgress {
 public:
  virtual ~IHudProgress() = default;
  virtual void InitHud(const IProgressHudPtr& aHud) = 0;
  virtual void Executing(const IProgressHudPtr& aHud, const IUiQueue& aUi) = 0;
  virtual void Completion(const IProgressHudPtr& aHud, bool aFlag) = 0;
};

// What ProgressHud picks its overlay from: nothing, an object (a window or
// another widget), or an overlay.
struct THudTarget {
  THudTarget(std::nullptr_t) {}  // NOLINT: a target is given as it stands
  THudTarget(QObject* aObject) : object(aObject) {}  // NOLINT
  template <class Hud, class = std::enable_if_t<std::is_base_of_v<IProgressHud, Hud>>>
  THudTarget(std::shared_ptr<Hud> aHud) : hud(std::move(aHud)) {}  // NOLINT

  QObject* object = nullptr;
  IProgressHudPtr hud;
};

namespace ts_client {

// The overlay ProgressHud would use for `target`, made but not shown.
// Throws std::invalid_argument for a target it refuses.
IProgressHudPtr PickHud(const THudTarget& target);

// The refusals' messages.
constexpr const char* kHudScrollBoxMessage = "HUD 不能是 TCustomScrollBox 的子类";
constexpr const char* kNoHudMessage = "没有 HUD";

}  // namespace ts_client

/*
 * Chooses an overlay for a target and runs a queue's job under it. The picked overlay goes through
 * the init procedure, gets its message and is shown; the procedure handed to Show then starts the
 * job, and the job's completion passes through CompleteUnder, which hides the overlay. The
 * overload for a job object wraps its three methods as procedures and takes the same path.
 */
#include "client/framework/hud/progress_hud.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include <stdexcept>
#include <utility>

#include "client/framework/hud/control_progress_hud.h"
#include "client/framework/hud/dialog_progress_hud.h"
#include "client/framework/hud/ui_exception.h"

namespace ts_client {

namespace {

constexpr float kFormOpacity = 0.2f;
constexpr float kControlOpacity = 0.1f;

// The completion step under an overlay: the procedure, then the overlay
// down whatever it did, then what it threw to the program's handler.
void CompleteUnder(const IProgressHudPtr& hud, const THudCompletionProc& completion, bool flag) {
  // The exception is held back until Hide has run, so the handler, which may open a modal box,
  // does not run before that. If both steps throw, the completion's exception is reported and
  // Hide's is dropped.
  std::exception_ptr failure;
  try {
    if (completion) completion(hud, flag);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    hud->Hide();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) HandleUiException(failure);
}

}  // namespace

IProgressHudPtr PickHud(const THudTarget& target) {
  // A given overlay wins over an object, and no new one is made for it.
  if (target.hud) return target.hud;
  if (!target.object) return TDialogProgressHud::Create(nullptr, kFormOpacity);
  auto* widget = qobject_cast<QWidget*>(target.object);
  if (!widget) throw std::invalid_argument(kNoHudMessage);
  // Any scroll area, a window too: a cover inside one would scroll away.
  if (qobject_cast<QAbstractScrollArea*>(widget))
    throw std::invalid_argument(kHudScrollBoxMessage);
  if (widget->isWindow()) return TDialogProgressHud::Create(widget, kFormOpacity);
  return TControlProgressHud::Create(widget, kControlOpacity);
}

}  // namespace ts_client

void TProgressUtils::ProgressHud(const THudTarget& aHud, const QString& aMessage, bool,
                                 const IProgressQueue& aQueue, TInitHudProc aInitHudProc,
                                 THudExecutingProc aExecutingProc,
                                 THudCompletionProc aCompletionProc) {
  const IProgressHudPtr hud = ts_client::PickHud(aHud);
  // The init procedure runs before SetText, so aMessage, even an empty one, replaces a text set
  // there.
  if (aInitHudProc) aInitHudProc(hud);
  hud->SetText(aMessage);
  // The overlay keeps this procedure until it runs, so it holds the
  // overlay weakly; the job holds it until its completion has run.
  hud->Show([weak = std::weak_ptr<IProgressHud>(hud), queue = aQueue,
             executing = std::move(aExecutingProc), completion = std::move(aCompletionProc)] {
    const IProgressHudPtr shown = weak.lock();
    // With the overlay gone by now, neither the job nor the completion procedure runs.
    if (!shown) return;
    try {
      TProgressUtils::Progress(
          queue,
          [shown, executing](const IUiQueue& ui) {
            if (executing) executing(shown, ui);
          },
          [shown, completion] { ts_client::CompleteUnder(shown, completion, false); });
    } catch (...) {
      // Reached when Progress itself throws. This path hides the overlay without calling the
      // completion procedure.
      const std::exception_ptr failure = std::current_exception();
      shown->Hide();
      ts_client::HandleUiException(failure);
    }
  });
}

void TProgressUtils::ProgressHud(const THudTarget& aHud, const QString& aMessage,
                                 bool aCancelable, const IProgressQueue& aQueue,
                                 std::shared_ptr<IHudProgress> aProgress) {
  // Without a job object the overlay is still shown and an empty job still runs under it.
  if (!aProgress) {
    ProgressHud(aHud, aMessage, aCancelable, aQueue, nullptr, nullptr, nullptr);
    return;
  }
  // Each wrapper shares ownership of aProgress, so it lives as long as any of them. The last one
  // drops the flag it receives, which is false, and passes aCancelable instead.
  ProgressHud(
      aHud, aMessage, aCancelable, aQueue,
      [aProgress](const IProgressHudPtr& hud) { aProgress->InitHud(hud); },
      [aProgress](const IProgressHudPtr& hud, const IUiQueue& ui) {
        aProgress->Executing(hud, ui);
      },
      [aProgress, aCancelable](const IProgressHudPtr& hud, bool) {
        aProgress->Completion(hud, aCancelable);
      });
}

#include "client/framework/ui_dispatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <mutex>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace ts_client {

namespace {

#if defined(__SANITIZE_THREAD__)
// Qt hands a posted event over under a mutex of its own, built on futexes
// that ThreadSanitizer cannot see. Told here what Qt guarantees: a posted
// procedure runs after all that its poster did before posting it.
char handoff;
void Posting() { __tsan_release(&handoff); }
void Running() { __tsan_acquire(&handoff); }
#else
void Posting() {}
void Running() {}
#endif

QEvent::Type ProcEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

class ProcEvent : public QEvent {
 public:
  explicit ProcEvent(std::function<void()> proc) : QEvent(ProcEventType()), proc_(std::move(proc)) {}
  void Run() { proc_(); }

 private:
  std::function<void()> proc_;
};

// The receiver of every posted procedure, on the UI thread. It is made once
// and lives as long as the process, through every application object.
class Dispatcher : public QObject {
 public:
  bool event(QEvent* e) override {
    Running();  // before the event is read at all
    if (e->type() != ProcEventType()) return QObject::event(e);
    static_cast<ProcEvent*>(e)->Run();
    return true;
  }
};

Dispatcher* TheDispatcher(QCoreApplication* app) {
  static std::once_flag once;
  static Dispatcher* dispatcher = nullptr;
  std::call_once(once, [app] {
    dispatcher = new Dispatcher;
    dispatcher->moveToThread(app->thread());
  });
  return dispatcher;
}

}  // namespace

bool PostToUi(std::function<void()> proc) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  auto* event = new ProcEvent(std::move(proc));
  // After the event is made and before Qt holds it: nothing of the event
  // is written past this point.
  Posting();
  QCoreApplication::postEvent(TheDispatcher(app), event);
  return true;
}

}  // namespace ts_client

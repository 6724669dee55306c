/*
 * Shows a modal window over a form and runs a procedure inside its event loop. Show makes and
 * places the window, stores the procedure and enters exec; the window's show event then queues
 * RunShowProc, and Hide closes the window, which lets Show return. form_ is set just while the
 * overlay is up, and each new Show after a Hide makes a new window.
 */
#include "client/framework/hud/dialog_progress_hud.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>

#include <functional>
#include <utility>

#include "client/framework/hud/ui_exception.h"
#include "client/framework/log_front.h"

namespace {

class THudDialog : public QDialog {
 public:
  THudDialog() {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // The window frees itself once closed, so its owner only closes it and never deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QGuiApplication::applicationDisplayName());
  }

  std::function<void()> on_shown;
  QPixmap backdrop;  // what the window covers; null: the light panel
  QPoint backdrop_at;
  bool may_close = false;

 protected:
  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    // Queued, so that it runs inside the modal loop, with the window up.
    QMetaObject::invokeMethod(
        this, [this] { if (on_shown) on_shown(); }, Qt::QueuedConnection);
  }
  // Ignoring the event keeps the window open; the owner sets may_close just before its own close
  // call.
  void closeEvent(QCloseEvent* event) override {
    if (may_close)
      QDialog::closeEvent(event);
    else
      event->ignore();
  }
  // QDialog answers Escape by rejecting the dialog, which would end the modal loop.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() != Qt::Key_Escape) QDialog::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (backdrop.isNull()) {
      painter.fillRect(rect(), QColor(250, 250, 250));
      painter.setPen(QColor(200, 200, 200));
      painter.drawRect(rect().adjusted(0, 0, -1, -1));
    } else {
      // The picture leaves out the form's own frame, so the strip around it is filled with the
      // window colour first.
      painter.fillRect(rect(), palette().window());
      painter.drawPixmap(backdrop_at, backdrop);
    }
  }
};

}  // namespace

std::shared_ptr<TDialogProgressHud> TDialogProgressHud::Create(QWidget* aReferenceForm,
                                                               float aBackgroundOpacity) {
  return std::shared_ptr<TDialogProgressHud>(
      new TDialogProgressHud(aReferenceForm, aBackgroundOpacity));
}

TDialogProgressHud::TDialogProgressHud(QWidget* reference_form, float background_opacity)
    : reference_form_(reference_form), background_opacity_(background_opacity) {}

TDialogProgressHud::~TDialogProgressHud() {
  if (!form_) return;
  TLog::O(lolError, "ProgressHud 对话框，没有结束");
  hud_controls_->Reset();
  // Without this the close below would be ignored and the modal loop would go on.
  static_cast<THudDialog*>(form_.data())->may_close = true;
  form_->close();
}

void TDialogProgressHud::Show(TProc aProc) {
  if (!form_) MakeForm();
  PlaceForm();
  // Stored, not called: RunShowProc picks it up when the window is on screen, or just below when
  // it already is.
  show_proc_ = std::move(aProc);
  hud_controls_->SetBackgroundOpacity(background_opacity_);
  hud_controls_->SetText(text_);
  QDialog* form = form_;
  if (form->isVisible()) {
    // Shown already, within an earlier Show's modal loop: no second loop.
    RunShowProc();
    return;
  }
  // The loop may run whatever frees this object; the window is then taken
  // down by the destructor, and nothing here is touched after it.
  form->exec();
}

void TDialogProgressHud::MakeForm() {
  auto* form = new THudDialog;
  // A weak pointer, since the queued call may come after this object is gone. While the procedure
  // runs, the lock keeps the object alive.
  form->on_shown = [weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->RunShowProc();
  };
  hud_controls_->Build(form);
  hud_controls_->Root()->SetDragsWindow(true);
  hud_controls_->Root()->show();
  form_ = form;
}

void TDialogProgressHud::PlaceForm() {
  auto* form = static_cast<THudDialog*>(form_.data());
  if (reference_form_) {
    const QRect frame = reference_form_->frameGeometry();
    form->setGeometry(frame);
    form->backdrop = reference_form_->grab();
    // grab() takes the form without its frame. With the frame at (100, 100) and the inner area at
    // (104, 130), the picture is drawn at (4, 30).
    form->backdrop_at = reference_form_->geometry().topLeft() - frame.topLeft();
    return;
  }
  form->backdrop = QPixmap();
  QRect box(0, 0, kWidth, kHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // On a screen of 1920 x 1080 at the origin the panel lands at (834, 480).
    box.moveTo(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2);
  }
  form->setGeometry(box);
}

void TDialogProgressHud::RunShowProc() {
  // Emptied before the call, so that the procedure runs once and may itself call Show with another
  // one.
  TProc proc = std::exchange(show_proc_, nullptr);
  if (!proc) return;
  // Qt does not support exceptions passing through its event loop, so they end here. The overlay
  // goes first, or its modal window would still block input during the handling.
  try {
    proc();
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    Hide();
    ts_client::HandleUiException(failure);
  }
}

void TDialogProgressHud::Hide() {
  if (!form_) return;
  hud_controls_->Reset();
  auto* form = static_cast<THudDialog*>(form_.data());
  // Cleared before closing, so that a Hide arriving during the close finds nothing to do.
  form_ = nullptr;
  form->may_close = true;
  form->close();
}

void TDialogProgressHud::SetText(const QString& aText) {
  text_ = aText;
  hud_controls_->SetText(aText);
}

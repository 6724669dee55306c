/*
 * The free functions share one static state: the form and the list of windows it disabled.
 * ShowProgressWindow makes or reuses the form and disables the others, the setters change its
 * controls, and HideProgressWindow undoes the disabling and deletes the form. The form lays out
 * its controls by hand in Place, which has to run again after each change of height.
 */
#include "client/quillon/ui/progress_form.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

#include "client/quillon/ui/frameless_dialog.h"
#include "client/quillon/ui/main_window_access.h"
#include "client/quillon/ui/quillon_application.h"
#include "client/quillon/ui/window_colors.h"

namespace quillon {

namespace {

// The box inside the window's 5 px margin, and its rows.
constexpr int kMargin = 5;
constexpr int kRowLeft = 10, kRowTop = 5, kRowRight = 10;
constexpr int kRowHeight = 19;
constexpr int kBarHeight = 10;
constexpr int kBarSide = 2, kBarBottom = 3;
constexpr int kPercentWidth = 44;
const QColor kBoxColor(0xEC, 0xEC, 0xEC);

// QPointers, because a disabled window may be destroyed while the progress is up; its entry then
// reads null and is skipped on hiding.
struct ProgressState {
  QPointer<TProgressForm> form;
  std::vector<QPointer<QWidget>> disabled;  // the windows it disabled
};

ProgressState& State() {
  static ProgressState state;
  return state;
}

QLabel* Row(const QString& text, QWidget* parent, bool bold = false) {
  auto* label = new QLabel(text, parent);
  label->setFont(ClientFont(13, bold));
  label->setStyleSheet(QStringLiteral("color: #202428;"));
  return label;
}

// Windows that are already disabled are left out of the list, so hiding the progress does not
// enable what something else had disabled. For the same reason a second show adds only windows
// that have become visible or enabled since, and none twice.
void DisableOtherWindows(TProgressForm* form) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window == form || !window->isVisible() || !window->isEnabled()) continue;
    window->setEnabled(false);
    State().disabled.emplace_back(window);
  }
}

}  // namespace

TProgressForm::TProgressForm() : QWidget(nullptr) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(QApplication::applicationDisplayName());
  setFixedSize(kWidth, kHeight);

  lblTitle = Row(QString(), this, true);
  Label2 = Row(QStringLiteral("请稍候..."), this);
  lbl1 = Row(QString(), this);
  // Hidden explicitly, so that showing the form later does not show this label with its other
  // children.
  lbl1->hide();
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setStyleSheet(QStringLiteral(
      "QProgressBar { border: none; border-radius: 4px; background: #d4d9e0; }"
      "QProgressBar::chunk { border-radius: 4px; background: #266ec4; }"));
  FPerLabel = Row(QStringLiteral("    "), Label2->parentWidget());
  FPerLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  tmr1.setInterval(kRaiseIntervalMs);
  connect(&tmr1, &QTimer::timeout, this, [this] { raise(); });
  tmr1.start();
  Place();
}

// Rows run down from the top while the bar is measured from the bottom. At height 81 the title is
// at y 10, Label2 at 34 and the bar at 63; at height 105 the sub-title takes 34, Label2 moves to
// 58 and the bar to 87.
void TProgressForm::Place() {
  const int box_width = width() - 2 * kMargin;
  const int row_x = kMargin + kRowLeft;
  const int row_width = box_width - kRowLeft - kRowRight;
  int y = kMargin + kRowTop;
  lblTitle->setGeometry(row_x, y, row_width, kRowHeight);
  y += kRowHeight + kRowTop;
  if (SubTitleShown()) {
    lbl1->setGeometry(row_x, y, row_width, kRowHeight);
    y += kRowHeight + 5;
  }
  Label2->setGeometry(row_x, y, row_width - kPercentWidth, kRowHeight);
  const int bar_y = height() - kMargin - kBarBottom - kBarHeight;
  ProgressBar1->setGeometry(kMargin + kBarSide, bar_y, box_width - 2 * kBarSide, kBarHeight);
  // The percent on Label2's line, its right edge at the bar's.
  const int bar_right = ProgressBar1->geometry().right();
  // QRect::right() is the last pixel inside, hence the + 1: with the bar ending at 247 the label
  // starts at 204 and also ends at 247.
  FPerLabel->setGeometry(bar_right - kPercentWidth + 1, Label2->y(), kPercentWidth, kRowHeight);
}

void TProgressForm::ShowSubTitleRow() {
  if (SubTitleShown()) return;
  lbl1->show();
  // The size is set before Place, which reads height() to find the bar's position.
  setFixedSize(kWidth, kHeightWithSubTitle);
  Place();
}

void TProgressForm::HideSubTitleRow() {
  if (!SubTitleShown()) return;
  lbl1->hide();
  setFixedSize(kWidth, kHeight);
  Place();
}

void TProgressForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The glow around the box, painted: the window is opaque.
  p.fillRect(rect(), QColor(150, 154, 160));
  for (int i = 0; i < kMargin; ++i) {
    // The rings are painted from the outside in, each over the last: the shade falls from 170 at
    // the edge to 154 next to the box.
    const int shade = 150 + (kMargin - i) * 4;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(shade, shade + 2, shade + 5));
    p.drawRoundedRect(QRectF(rect()).adjusted(i, i, -i, -i), kMargin + 2, kMargin + 2);
  }
  p.setBrush(kBoxColor);
  p.drawRoundedRect(QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin), 5, 5);
}

void ShowProgressWindow(const QString& aTitle, int aMax) {
  TProgressForm* form = State().form;
  if (form) {
    form->raise();
  } else {
    form = new TProgressForm();
    State().form = form;
    CentreWindow(form, MainWindow());
  }
  form->lblTitle->setText(aTitle);
  form->lbl1->clear();
  form->ProgressBar1->setMaximum(aMax);
  form->ProgressBar1->setValue(0);
  form->show();
  DisableOtherWindows(form);
  // Paints at once, so the window has its content even if the caller works on without returning to
  // the event loop.
  form->repaint();
}

void HideProgressWindow() {
  TProgressForm* form = State().form;
  if (!form) return;
  // The other windows are enabled before the form is hidden, so that one of them can become active
  // when it goes.
  for (const QPointer<QWidget>& window : State().disabled)
    if (window) window->setEnabled(true);
  State().disabled.clear();
  form->hide();
  // Lets the hiding and the repainting of the windows beneath take effect before the form is
  // deleted.
  QApplication::processEvents();
  State().form = nullptr;
  delete form;
}

void SetProgressValue(int aValue) {
  TProgressForm* form = State().form;
  if (!form) return;
  form->ProgressBar1->setValue(aValue);
  const int max = form->ProgressBar1->maximum();
  // A maximum of 0 gives 0 percent instead of a division by zero. The figure is rounded and padded
  // to three places: 1 of 3 shows "33 %", 3 of 3 "100%".
  const int percent = max == 0 ? 0 : static_cast<int>(std::lround(100.0 * aValue / max));
  char text[16];
  std::snprintf(text, sizeof(text), "%-3d%%", percent);
  form->FPerLabel->setText(QString::fromLatin1(text));
}

void SetProgressTitle(const QString& aText) {
  if (TProgressForm* form = State().form) {
    form->lblTitle->setText(aText);
    form->repaint();
  }
}

void SetProgressMax(int aMax) {
  if (TProgressForm* form = State().form) {
    form->ProgressBar1->setMaximum(aMax);
    form->repaint();
  }
}

void SetProgressSubTitle(const QString& aText) {
  if (TProgressForm* form = State().form) {
    form->ShowSubTitleRow();
    form->lbl1->setText(aText);
  }
}

void HideProgressSubTitle() {
  if (TProgressForm* form = State().form) form->HideSubTitleRow();
}

TProgressForm* ProgressWindow() { return State().form; }

}  // namespace quillon

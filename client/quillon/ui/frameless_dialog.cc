#include "client/quillon/ui/frameless_dialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "client/quillon/ui/main_window_access.h"

namespace quillon {

TFramelessDialog::TFramelessDialog(const QString& title, QSize client_size, QWidget* parent)
    : QDialog(OwnerWindow(parent)) {
  frame_ = new TWindowFrame(this, title, TTitleBar::kClose);
  setFixedSize(client_size);
  setModal(true);
}

void TFramelessDialog::showEvent(QShowEvent* event) {
  if (!placed_) {
    placed_ = true;
    CentreWindow(this, parentWidget());
  }
  QDialog::showEvent(event);
}

void CentreWindow(QWidget* window, QWidget* over) {
  QRect area;
  if (over && over->isVisible()) {
    area = over->frameGeometry();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  } else {
    return;
  }
  const QSize size = window->frameGeometry().size();
  window->move(area.x() + (area.width() - size.width()) / 2,
               area.y() + (area.height() - size.height()) / 2);
}

QWidget* OwnerWindow(QWidget* parent) {
  if (parent) return parent->window();
  return MainWindow();
}

}  // namespace quillon

/*
 * Shows the client's message boxes through one shared path. The public calls differ in icon,
 * buttons and default, and hand these to Run, which builds the box, relabels its buttons, blocks
 * in exec and gives back the button that ended it.
 */
#include "client/quillon/ui/ui_utils.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "client/quillon/ui/main_window_access.h"

namespace quillon {

namespace {

// activeWindow is null while no window of the application has the focus, so the main window stands
// in.
QWidget* BoxParent() {
  QWidget* active = QApplication::activeWindow();
  return active ? active : MainWindow();
}

// The buttons' texts, since Qt's own stay English without a translation.
const char* ButtonText(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Ok: return "确定";
    case QMessageBox::Cancel: return "取消";
    case QMessageBox::Yes: return "是";
    case QMessageBox::No: return "否";
    // A button kind newly passed to Run needs a case above, or its label comes out blank.
    default: return "";
  }
}

QMessageBox::StandardButton Run(QMessageBox::Icon icon, const QString& text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton default_button) {
  QMessageBox box(icon, QApplication::applicationDisplayName(), text, buttons, BoxParent());
  for (QAbstractButton* button : box.buttons()) {
    button->setText(QString::fromUtf8(ButtonText(box.standardButton(button))));
    button->setIcon(QIcon());
  }
  box.setDefaultButton(default_button);
  // Escape and closing the box then count as default_button, so a dismissed question answers No.
  box.setEscapeButton(default_button);
  box.exec();
  return box.standardButton(box.clickedButton());
}

}  // namespace

void TUiUtils::ShowMessage(const QString& aText) {
  if (QWidget* over = BoxParent()) {
    over->raise();
    over->activateWindow();
  }
  Run(QMessageBox::NoIcon, aText, QMessageBox::Ok, QMessageBox::Ok);
}

void TUiUtils::ShowMessageOfCancel(const QString& aText) {
  Run(QMessageBox::NoIcon, aText, QMessageBox::Cancel, QMessageBox::Cancel);
}

void TUiUtils::ShowMessageOfError(const QString& aText) {
  Run(QMessageBox::Critical, aText, QMessageBox::Ok, QMessageBox::Ok);
}

bool TUiUtils::QueryMessageOfYesNo(const QString& aText) {
  return Run(QMessageBox::Question, aText, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

}  // namespace quillon

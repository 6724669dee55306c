/*
 * Gives the program its look once, at construction, and puts a single try block around the
 * delivery of events. The substitute family is registered before the first font is asked for, then
 * style, body font and menu style sheet are set for the whole application.
 */
#include "client/quillon/ui/quillon_application.h"

#include <QStyleFactory>

#include <exception>

#include "client/framework/hud/ui_exception.h"

namespace quillon {

namespace {

constexpr int kBodyFontPixels = 13;

}  // namespace

QFont ClientFont(int pixels, bool bold) {
  QFont font(QString::fromUtf8(kClientFontFamily));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

TQuillonApplication::TQuillonApplication(int& argc, char** argv) : QApplication(argc, argv) {
  QFont::insertSubstitution(QString::fromUtf8(kClientFontFamily),
                            QStringLiteral("Noto Sans CJK SC"));
  // create gives null when Qt has no such style; the platform's own style then stays.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) setStyle(fusion);
  setFont(ClientFont(kBodyFontPixels));
  setStyleSheet(QStringLiteral(
      "QMenu { background: white; border: 1px solid #c8d0da; padding: 4px 0; }"
      "QMenu::item { padding: 6px 28px 6px 20px; }"
      "QMenu::item:selected { background: #e0ecfa; color: #202428; }"));
}

bool TQuillonApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    // Handled here, the exception ends and the loop goes on; false tells Qt that the event was not
    // handled.
    ts_client::HandleUiException(std::current_exception());
    return false;
  }
}

}  // namespace quillon

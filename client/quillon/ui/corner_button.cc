/*
 * Builds a push button of fixed height with one of two style sheets, chosen by kind.
 */
#include "client/quillon/ui/corner_button.h"

#include "client/quillon/ui/quillon_application.h"

namespace quillon {

namespace {

constexpr int kHeight = 32;
// Short captions such as "确定" still give buttons of equal width, while a longer one widens its
// button.
constexpr int kMinWidth = 96;

const char kMainStyle[] =
    "QPushButton { color: white; background: #266ec4; border: none; border-radius: 4px;"
    " padding: 0 18px; }"
    "QPushButton:hover { background: #3a82d8; }"
    "QPushButton:pressed { background: #1d5aa3; }"
    "QPushButton:disabled { background: #a9c0dc; }";

const char kPlainStyle[] =
    "QPushButton { color: #266ec4; background: white; border: 1px solid #266ec4;"
    " border-radius: 4px; padding: 0 18px; }"
    "QPushButton:hover { background: #eef4fb; }"
    "QPushButton:pressed { background: #dce8f6; }"
    "QPushButton:disabled { color: #a0a8b2; border-color: #c8ced6; background: #f4f5f7; }";

}  // namespace

// The parent owns the button, so callers do not delete it. Every kind other than kMain gets the
// plain style.
QPushButton* MakeCornerButton(const QString& text, TCornerKind kind, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setFont(ClientFont(13));
  button->setFixedHeight(kHeight);
  button->setMinimumWidth(kMinWidth);
  button->setCursor(Qt::PointingHandCursor);
  // In a dialog Qt makes push buttons auto-default, and Enter in an input field would then press
  // one of them.
  button->setAutoDefault(false);
  button->setStyleSheet(QString::fromLatin1(kind == TCornerKind::kMain ? kMainStyle : kPlainStyle));
  return button;
}

}  // namespace quillon

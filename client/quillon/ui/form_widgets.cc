/*
 * Creates the controls that forms share, so that they look alike. Each Make function builds a
 * widget under the given parent, which owns it, sets its font and a style sheet filled with the
 * common colours, and returns it; placing and connecting it is left to the form. The push buttons
 * all pass through MakeButton and differ in style sheet and height. The combo box is a subclass
 * that paints its own arrow over the styled box.
 */
#include "client/quillon/ui/form_widgets.h"

#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>

#include "client/quillon/ui/quillon_application.h"
#include "client/quillon/ui/window_colors.h"

namespace quillon {

namespace {

constexpr int kFontPixels = 14;

// The "#rrggbb" form for style sheets; a colour's alpha is dropped.
QString Hex(const QColor& color) { return color.name(QColor::HexRgb); }

// A drop-down list that draws its own arrow, since a styled box has none.
class TComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;

 protected:
  // The box is painted first, since the arrow must lie on top of its background. At width 200 the
  // arrow is centred at x 186 and spans 182 to 190, inside the 26 pixels that MakeComboBox's style
  // keeps for the drop-down.
  void paintEvent(QPaintEvent* event) override {
    QComboBox::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(isEnabled() ? kTextColor : kHintColor, 1.5, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    const QPointF centre(width() - 14, height() / 2.0);
    p.drawPolyline(
        QPolygonF({centre + QPointF(-4, -2), centre + QPointF(0, 2), centre + QPointF(4, -2)}));
  }
};

// `height` 0 leaves the height to the style.
QPushButton* MakeButton(const QString& text, const QString& style, int height, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  if (height > 0) button->setFixedHeight(height);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a line edit
  // would then press one. A form that wants Enter to confirm must set that up itself.
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setFont(ClientFont(kFontPixels));
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(style);
  return button;
}

}  // namespace

// The colours replace %1 to %4 by position, so their order in arg must follow the style sheet. A
// read-only edit is told apart by the panel colour behind its text.
QLineEdit* MakeLineEdit(const QString& prompt, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setPlaceholderText(prompt);
  edit->setFont(ClientFont(kFontPixels));
  edit->setFixedHeight(kEditHeight);
  edit->setStyleSheet(
      QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 3px;"
                     " padding: 0 8px; background: white; color: %2; }"
                     "QLineEdit:focus { border-color: %3; }"
                     "QLineEdit:read-only { background: %4; }")
          .arg(Hex(kBorderColor), Hex(kTextColor), Hex(kTitleColor), Hex(kPanelColor)));
  return edit;
}

// Hover and pressed shades are derived from kTitleColor, 12% brighter and darker by a factor of
// 1.15, and so follow it when it changes.
QPushButton* MakePrimaryButton(const QString& text, QWidget* parent) {
  return MakeButton(
      text,
      QStringLiteral("QPushButton { border: none; border-radius: 3px; padding: 0 18px;"
                     " background: %1; color: white; }"
                     "QPushButton:hover { background: %2; }"
                     "QPushButton:pressed { background: %3; }"
                     "QPushButton:disabled { background: %4; }")
          .arg(Hex(kTitleColor), Hex(kTitleColor.lighter(112)), Hex(kTitleColor.darker(115)),
               Hex(kBorderColor)),
      kButtonHeight, parent);
}

// %1 colours both border and text, and %3 does the same for the disabled state, so the two always
// match.
QPushButton* MakeSecondaryButton(const QString& text, QWidget* parent) {
  return MakeButton(
      text,
      QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 3px; padding: 0 18px;"
                     " background: white; color: %1; }"
                     "QPushButton:hover { background: %2; }"
                     "QPushButton:disabled { color: %3; border-color: %3; }")
          .arg(Hex(kTitleColor), Hex(kPanelColor), Hex(kBorderColor)),
      kButtonHeight, parent);
}

// Height 0 lets the button be as high as its text needs, so that it can sit in a line with labels.
QPushButton* MakeLinkButton(const QString& text, QWidget* parent) {
  auto* button = MakeButton(text,
                            QStringLiteral("QPushButton { border: none; padding: 0 2px;"
                                           " background: transparent; color: %1; }"
                                           "QPushButton:hover { text-decoration: underline; }")
                                .arg(Hex(kTitleColor)),
                            0, parent);
  button->setFlat(true);
  return button;
}

QLabel* MakeFieldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(ClientFont(kFontPixels));
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Hex(kTextColor)));
  return label;
}

// Only a sign beside a field: it is tied to no input and checks nothing.
QLabel* MakeRequiredMark(QWidget* parent) {
  auto* mark = new QLabel(QStringLiteral("*"), parent);
  mark->setFont(ClientFont(kFontPixels, true));
  mark->setStyleSheet(QStringLiteral("color: #d83b3b;"));
  return mark;
}

// In the style sheet the first arg call replaces the five colours %1 to %5 at once. Each later
// call fills the lowest number left, the item height %6 and then the selection colour %7, so these
// two calls must keep their order.
QComboBox* MakeComboBox(QWidget* parent) {
  auto* box = new TComboBox(parent);
  box->setFont(ClientFont(kFontPixels));
  box->setFixedHeight(kEditHeight);
  // A view and a delegate of its own, so that the style sheet's items apply.
  box->setView(new QListView(box));
  box->setItemDelegate(new QStyledItemDelegate(box));
  // Longer lists, such as the font families, scroll after 12 items.
  box->setMaxVisibleItems(12);
  // combobox-popup 0: a list under the box that keeps to its visible items,
  // not a menu over the whole screen.
  box->setStyleSheet(QStringLiteral("QComboBox { border: 1px solid %1; border-radius: 3px;"
                                    " padding: 0 8px; background: white; color: %2;"
                                    " combobox-popup: 0; }"
                                    "QComboBox::drop-down { border: none; width: 26px; }"
                                    "QComboBox::down-arrow { image: none; }"
                                    "QComboBox:focus { border-color: %3; }"
                                    "QComboBox:disabled { background: %4; color: %5; }"
                                    "QComboBox QAbstractItemView { background: white;"
                                    " border: 1px solid %1; outline: none;"
                                    " selection-background-color: %7; selection-color: %2; }"
                                    "QComboBox QAbstractItemView::item { min-height: %6px; }")
                         .arg(Hex(kBorderColor), Hex(kTextColor), Hex(kTitleColor),
                              Hex(kPanelColor), Hex(kHintColor))
                         .arg(kListItemHeight)
                         .arg(QStringLiteral("#d6d6d6")));
  return box;
}

// Cuts characters up to U+0020 from both ends: spaces, tabs, line breaks and other control
// characters. Unlike QString::trimmed it keeps wider Unicode spaces such as the full-width U+3000.
// Blanks inside the text stay.
QString TrimBlanks(const QString& text) {
  // For " \tab c\n", 7 characters long, begin stops at 2 and end at 6, which gives "ab c". In a
  // text of blanks alone begin runs up to end, and the result is empty.
  qsizetype begin = 0, end = text.size();
  while (begin < end && text[begin].unicode() <= 0x20) ++begin;
  while (end > begin && text[end - 1].unicode() <= 0x20) --end;
  return text.mid(begin, end - begin);
}

}  // namespace quillon

// The controls the client's small forms are made of, in the client's look:
// edits, buttons, links, a field's caption and the red mark of a field that
// must be filled. Push buttons made here are never a dialog's default, so
// that Enter in an edit does only what the form makes of it.
//
//   auto* name = MakeLineEdit("邮箱/手机", Body());
//   auto* ok = MakePrimaryButton("登录", Body());
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

namespace quillon {

inline constexpr int kEditHeight = 34;
inline constexpr int kButtonHeight = 36;
inline constexpr int kListItemHeight = 30;

// An edit showing `prompt` while it is empty.
QLineEdit* MakeLineEdit(const QString& prompt, QWidget* parent);
// The form's main action: filled in the title colour.
QPushButton* MakePrimaryButton(const QString& text, QWidget* parent);
// A further action: outlined.
QPushButton* MakeSecondaryButton(const QString& text, QWidget* parent);
// A flat button that reads as a link.
QPushButton* MakeLinkButton(const QString& text, QWidget* parent);
// A caption before a field.
QLabel* MakeFieldLabel(const QString& text, QWidget* parent);
// The red "*" before a field that must be filled.
QLabel* MakeRequiredMark(QWidget* parent);
// A drop-down list whose items are `kListItemHeight` high.
QComboBox* MakeComboBox(QWidget* parent);

// `text` without the characters up to U+0020 at either end, which is what
// the forms call blanks (an ideographic space stays).
QString TrimBlanks(const QString& text);

}  // namespace quillon

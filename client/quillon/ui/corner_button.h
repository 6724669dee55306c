// The rounded buttons of the library choice and its picker ("CornerButton"
// in the forms' design): a main one, filled in the title colour, and a
// plain one, outlined, for the other actions.
//
//   QPushButton* save = MakeCornerButton("保存设置", TCornerKind::kPlain, Body());
#pragma once

#include <QPushButton>
#include <QString>

namespace quillon {

enum class TCornerKind { kMain, kPlain };

QPushButton* MakeCornerButton(const QString& text, TCornerKind kind, QWidget* parent);

}  // namespace quillon

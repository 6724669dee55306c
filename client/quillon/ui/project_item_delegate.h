// TProjectItemDelegate: draws a row of a project list: the project's name
// on the left, its state's caption in a small tag on the right, and the
// current project marked with a bar at its left edge.
#pragma once

#include <QStyledItemDelegate>

namespace quillon {

class TProjectItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace quillon

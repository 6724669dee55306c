/*
 * Holds the rows as a flat list: SetRows swaps them all under a model reset, while MarkSelected
 * changes the mark in place and reports just the rows that changed, so the view keeps its state.
 */
#include "client/quillon/ui/project_list_model.h"

#include <QSize>

namespace quillon {

int TProjectListModel::rowCount(const QModelIndex& parent) const {
  // A row has no children, so a valid parent gives 0.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant TProjectListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return QVariant();
  const TProjectRow& row = Row(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return row.name;
    case Qt::SizeHintRole:
      return QSize(0, kRowHeight);
    case kIdRole:
      return QString::fromStdString(row.id);
    case kIndexRole:
      return row.index;
    case kCaptionRole:
      return row.caption;
    case kSelectedRole:
      return row.selected;
    default:
      return QVariant();
  }
}

void TProjectListModel::SetRows(std::vector<TProjectRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// A linear search; with a duplicate id the first row wins.
int TProjectListModel::RowOfId(const std::string& id) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].id == id) return static_cast<int>(i);
  return -1;
}

void TProjectListModel::MarkSelected(const std::string& id) {
  for (size_t i = 0; i < rows_.size(); ++i) {
    // An empty id clears the mark everywhere, even on a row whose own id is empty.
    const bool selected = !id.empty() && rows_[i].id == id;
    if (rows_[i].selected == selected) continue;
    rows_[i].selected = selected;
    const QModelIndex at = this->index(static_cast<int>(i));
    emit dataChanged(at, at, {kSelectedRole});
  }
}

}  // namespace quillon

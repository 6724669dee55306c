// TProjectListModel: one of the main window's two project lists, as rows
// of a model that TProjectItemDelegate draws (the "TaskItems" look: the
// name, and the state's caption in the "Start" place).
//
// A row keeps what the window needs to make a token of it: the project's
// id and its position in the window's project list. The row of the
// current project carries the "Selected" mark.
#pragma once

#include <QAbstractListModel>
#include <QString>

#include <string>
#include <vector>

namespace quillon {

struct TProjectRow {
  std::string id;   // TagString
  int index = -1;   // Tag: the position in the project list
  QString name;     // Text
  QString caption;  // "Start": the state's caption
  bool selected = false;  // the current project's mark
};

class TProjectListModel : public QAbstractListModel {
 public:
  enum Role { kIdRole = Qt::UserRole + 1, kIndexRole, kCaptionRole, kSelectedRole };
  static constexpr int kRowHeight = 30;

  explicit TProjectListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // All rows at once, in the order given.
  void SetRows(std::vector<TProjectRow> rows);
  const TProjectRow& Row(int row) const { return rows_[static_cast<size_t>(row)]; }
  // The row of the project with `id`; -1 when none.
  int RowOfId(const std::string& id) const;
  // Marks the row of `id` (none when empty) and no other.
  void MarkSelected(const std::string& id);

 private:
  std::vector<TProjectRow> rows_;
};

}  // namespace quillon

// The picker's list of libraries with check boxes, as a model and its
// delegate.
//
// TLibCheckModel holds the rows: a library's name (the display text), its
// id (kIdRole, the row's tag) and whether it is checked
// (Qt::CheckStateRole). TLibItemDelegate draws a row 30 high, the check box
// before the name, and toggles it on a click anywhere on the row, or on
// Space.
//
//   auto* model = new TLibCheckModel(view);
//   view->setModel(model);
//   view->setItemDelegate(new TLibItemDelegate(view));
//   model->SetItems({{"T1", "法律术语", true}, {"T2", "医学", false}});
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStyledItemDelegate>

#include <vector>

namespace quillon {

class TLibCheckModel : public QAbstractListModel {
 public:
  static constexpr int kIdRole = Qt::UserRole + 1;

  struct Item {
    QString id;
    QString name;
    bool checked = false;
  };

  using QAbstractListModel::QAbstractListModel;

  // Replaces every row.
  void SetItems(std::vector<Item> items);
  const std::vector<Item>& Items() const { return items_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::vector<Item> items_;
};

class TLibItemDelegate : public QStyledItemDelegate {
 public:
  static constexpr int kRowHeight = 30;

  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

}  // namespace quillon

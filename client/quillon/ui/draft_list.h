// One kind's file list on the project page, as a model, its delegate and
// the panel that holds them.
//
// TDraftListModel holds the rows: a listed name (the display text), its
// path (kPathRole, the item's tag string; empty for a name that is no
// plain file name, which nothing opens or deletes) and the kind's tag
// (kTagRole: 1 source drafts, 2 to-translate drafts, 3 translations, 4
// final drafts). TDraftItemDelegate draws a row 30 high with a file glyph
// and, when the list's remove button shows, a "×" at its right end that
// removes the row's file.
//
// TDraftPanel stacks the drop area (shown while the list is empty) over
// the list, and takes drops of text/uri-list anywhere on either, as links.
//
//   auto* panel = new TDraftPanel(QStringLiteral("拖拽原稿到这里"), parent);
//   panel->OnDrop = [this](const std::vector<std::string>& paths) { Add(paths); };
//   panel->Model()->SetRows(rows, 1);
#pragma once

#include <QAbstractListModel>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QStyledItemDelegate>

#include <functional>
#include <string>
#include <vector>

namespace quillon {

struct TDraftRow {
  QString name;
  QString path;
};

class TDraftListModel : public QAbstractListModel {
 public:
  static constexpr int kPathRole = Qt::UserRole + 1;
  static constexpr int kTagRole = Qt::UserRole + 2;

  using QAbstractListModel::QAbstractListModel;

  void SetRows(std::vector<TDraftRow> rows, int tag);
  const std::vector<TDraftRow>& Rows() const { return rows_; }
  int Tag() const { return tag_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<TDraftRow> rows_;
  int tag_ = 0;
};

class TDraftItemDelegate : public QStyledItemDelegate {
 public:
  static constexpr int kRowHeight = 30;
  static constexpr int kRemoveWidth = 28;

  using QStyledItemDelegate::QStyledItemDelegate;

  // Whether rows show the remove button ("Remove.Visible").
  void SetRemoveVisible(bool visible) { remove_visible_ = visible; }
  bool RemoveVisible() const { return remove_visible_; }
  // The remove button of a row drawn in `row`.
  static QRect RemoveRect(const QRect& row);

  std::function<void(const QModelIndex&)> OnRemove;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  bool remove_visible_ = false;
};

class TDraftPanel : public QStackedWidget {
 public:
  TDraftPanel(const QString& drop_text, QWidget* parent);

  QLabel* DropArea() const { return drop_area_; }
  QListView* List() const { return list_; }
  TDraftListModel* Model() const { return model_; }
  TDraftItemDelegate* Delegate() const { return delegate_; }
  // Whether the panel takes drops (source drafts and translations).
  void SetDropsTaken(bool taken) { setAcceptDrops(taken); }
  // The drop area while the list is empty, else the list.
  void ShowList(bool shown);

  std::function<void(const std::vector<std::string>& paths)> OnDrop;
  // A click on the drop area's link.
  std::function<void()> OnLink;

  // The local paths of a drop's text/uri-list, in order.
  static std::vector<std::string> DroppedPaths(const QMimeData* data);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QLabel* drop_area_ = nullptr;
  QListView* list_ = nullptr;
  TDraftListModel* model_ = nullptr;
  TDraftItemDelegate* delegate_ = nullptr;
};

}  // namespace quillon

#include "client/quillon/ui/lib_check_list.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "client/quillon/ui/window_colors.h"

namespace quillon {

namespace {

constexpr int kBoxLeft = 14, kBoxSize = 16, kTextLeft = 42, kTextRight = 12;
const QColor kHoverColor(234, 241, 250);
const QColor kCheckedColor(246, 249, 253);
const QColor kLineColor(232, 235, 240);

bool Toggle(QAbstractItemModel* model, const QModelIndex& index) {
  const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

}  // namespace

void TLibCheckModel::SetItems(std::vector<Item> items) {
  beginResetModel();
  items_ = std::move(items);
  endResetModel();
}

int TLibCheckModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant TLibCheckModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Item& item = items_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return item.name;
    case Qt::CheckStateRole:
      return item.checked ? Qt::Checked : Qt::Unchecked;
    case kIdRole:
      return item.id;
    default:
      return {};
  }
}

bool TLibCheckModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= rowCount()) return false;
  Item& item = items_[static_cast<size_t>(index.row())];
  const bool checked = value.toInt() == Qt::Checked;
  if (item.checked == checked) return true;
  item.checked = checked;
  emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

Qt::ItemFlags TLibCheckModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

void TLibItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const QRect row = option.rect;
  const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  painter->save();
  if (option.state & QStyle::State_MouseOver)
    painter->fillRect(row, kHoverColor);
  else if (checked)
    painter->fillRect(row, kCheckedColor);
  painter->setPen(kLineColor);
  painter->drawLine(row.bottomLeft(), row.bottomRight());

  QStyleOptionButton box;
  box.rect = QRect(row.x() + kBoxLeft, row.center().y() - kBoxSize / 2 + 1, kBoxSize, kBoxSize);
  box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
  QStyle* style = option.widget ? option.widget->style() : QApplication::style();
  style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);

  const QRect text = row.adjusted(kTextLeft, 0, -kTextRight, 0);
  painter->setFont(option.font);
  painter->setPen(kTextColor);
  painter->drawText(
      text, Qt::AlignLeft | Qt::AlignVCenter,
      option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
  if (option.state & QStyle::State_HasFocus) {
    painter->setPen(QPen(kTitleColor, 1, Qt::DotLine));
    painter->drawRect(row.adjusted(1, 0, -2, -2));
  }
  painter->restore();
}

QSize TLibItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), kRowHeight);
}

bool TLibItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (!(index.flags() & Qt::ItemIsUserCheckable)) return false;
  switch (event->type()) {
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
        return false;
      return Toggle(model, index);
    }
    case QEvent::MouseButtonDblClick:
      return true;  // its release toggles again, as a second click would
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key != Qt::Key_Space && key != Qt::Key_Select) return false;
      return Toggle(model, index);
    }
    default:
      return false;
  }
}

}  // namespace quillon

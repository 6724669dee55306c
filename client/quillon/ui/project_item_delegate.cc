/*
 * Paints a row from the model's roles in layers: background, left bar, tag, then name. The tag is
 * measured first, since the name gets only the width the tag leaves and is elided to fit.
 */
#include "client/quillon/ui/project_item_delegate.h"

#include <QPainter>
#include <QPainterPath>

#include "client/quillon/ui/project_list_model.h"
#include "client/quillon/ui/quillon_application.h"
#include "client/quillon/ui/window_colors.h"

namespace quillon {

namespace {

constexpr int kSide = 12;
constexpr int kTagHeight = 18;
constexpr int kTagPadding = 8;

// A caption's tag colours: completed green, translating blue, others grey.
QColor TagColor(const QString& caption) {
  if (caption == QStringLiteral("已完成")) return QColor(46, 150, 90);
  if (caption == QStringLiteral("待译中")) return kTitleColor;
  return QColor(132, 140, 150);
}

}  // namespace

void TProjectItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const QRect r = option.rect;
  // The mark comes from the model's own role, not from the view's selection state.
  const bool current = index.data(TProjectListModel::kSelectedRole).toBool();
  const bool hovered = option.state & QStyle::State_MouseOver;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (current)
    painter->fillRect(r, QColor(224, 236, 250));
  else if (hovered)
    painter->fillRect(r, QColor(240, 244, 249));
  if (current) painter->fillRect(QRect(r.left(), r.top(), 3, r.height()), kTitleColor);

  const QString caption = index.data(TProjectListModel::kCaptionRole).toString();
  const QFont tag_font = ClientFont(11);
  const int tag_width = QFontMetrics(tag_font).horizontalAdvance(caption) + 2 * kTagPadding;
  // In a 30 high row starting at 0 the centre is 14, so the tag runs from 6 to 24, with 6 px above
  // and below.
  const QRect tag(r.right() - kSide - tag_width, r.center().y() - kTagHeight / 2 + 1, tag_width,
                  kTagHeight);
  painter->setPen(Qt::NoPen);
  const QColor color = TagColor(caption);
  // The fill is the text's colour at alpha 28 of 255, a faint tint.
  painter->setBrush(QColor(color.red(), color.green(), color.blue(), 28));
  painter->drawRoundedRect(tag, kTagHeight / 2.0, kTagHeight / 2.0);
  painter->setFont(tag_font);
  painter->setPen(color);
  painter->drawText(tag, Qt::AlignCenter, caption);

  QFont name_font = ClientFont(13, current);
  painter->setFont(name_font);
  painter->setPen(kTextColor);
  // Leaves kSide before the name and before the tag: in a row 240 wide with a 49 wide tag, the tag
  // starts at 178 and the name gets 154.
  const QRect name_rect(r.left() + kSide, r.top(), tag.left() - r.left() - 2 * kSide, r.height());
  const QString name = QFontMetrics(name_font).elidedText(
      index.data(Qt::DisplayRole).toString(), Qt::ElideRight, name_rect.width());
  painter->drawText(name_rect, Qt::AlignLeft | Qt::AlignVCenter, name);
  painter->restore();
}

QSize TProjectItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  // The base class returns the model's own size hint when there is one; TProjectListModel gives
  // width 0.
  return QSize(QStyledItemDelegate::sizeHint(option, index).width(),
               TProjectListModel::kRowHeight);
}

}  // namespace quillon

/*
 * Shows one kind's files as rows and turns the user's clicks and drops into calls to the owner.
 * The model is replaced whole by SetRows, the delegate paints each row from the model's roles, and
 * the panel switches between the drop area and the list. A click on a row's remove button, a click
 * on the link and a drop leave through OnRemove, OnLink and OnDrop, each skipped while unset.
 * Nothing here reads or deletes a file or changes the rows by itself: after a change the owner
 * calls SetRows and then ShowList, since neither calls the other.
 */
#include "client/quillon/ui/draft_list.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "client/quillon/ui/quillon_application.h"
#include "client/quillon/ui/window_colors.h"

namespace quillon {

namespace {

const QColor kHoverColor(234, 242, 252);
const QColor kLineColor(232, 236, 241);
const QColor kRemoveColor(200, 70, 70);

// A sheet with a folded corner, in the kind's colour.
void DrawFileGlyph(QPainter* painter, const QRect& box, const QColor& color) {
  // The half pixel puts the thin outline on pixel centres, so that antialiasing does not smear it
  // over two columns.
  const QRectF r(box.x() + 0.5, box.y() + 0.5, 11, 14);
  // Five points, clockwise from the top left; the top right corner is cut by 4 pixels for the
  // fold, and drawPolygon closes the outline.
  QPolygonF sheet({r.topLeft(), QPointF(r.right() - 4, r.top()), QPointF(r.right(), r.top() + 4),
                   r.bottomRight(), r.bottomLeft()});
  painter->setPen(QPen(color, 1.2));
  painter->setBrush(Qt::white);
  painter->drawPolygon(sheet);
  painter->drawLine(QPointF(r.left() + 3, r.top() + 7), QPointF(r.right() - 3, r.top() + 7));
  painter->drawLine(QPointF(r.left() + 3, r.top() + 10), QPointF(r.right() - 3, r.top() + 10));
}

// Tags outside 1 to 3 share the last colour, and so does 0, the model's tag before the first
// SetRows.
QColor KindColor(int tag) {
  switch (tag) {
    case 1: return kTitleColor;
    case 2: return QColor(56, 142, 60);
    case 3: return QColor(230, 126, 34);
    default: return QColor(123, 31, 162);
  }
}

}  // namespace

// A reset makes views drop their selection and current row, and indexes taken before it no longer
// hold.
void TDraftListModel::SetRows(std::vector<TDraftRow> rows, int tag) {
  beginResetModel();
  rows_ = std::move(rows);
  tag_ = tag;
  endResetModel();
}

// A flat list: a valid parent is a row, and rows have no children.
int TDraftListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// The tag belongs to the whole list, so each row answers kTagRole alike; the delegate picks the
// glyph's colour by it.
QVariant TDraftListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const TDraftRow& row = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return row.name;
    case kPathRole:
      return row.path;
    case kTagRole:
      return tag_;
    default:
      return {};
  }
}

// Both paint and editorEvent take the button from here, so that the cross and the area that
// answers a click stay together. For a row 300 wide at x 0, right() is 299 and the button covers x
// 271 to 298.
QRect TDraftItemDelegate::RemoveRect(const QRect& row) {
  return QRect(row.right() - kRemoveWidth, row.top(), kRemoveWidth, row.height());
}

// The painter serves all rows of the view, hence save and restore around the changes to pen, font
// and render hint. A selected row keeps its wash under the mouse: the hover fill comes only when
// the row is not selected.
void TDraftItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  const QRect row = option.rect;
  const bool hover = option.state & QStyle::State_MouseOver;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (option.state & QStyle::State_Selected) {
    QColor wash = kTitleColor;
    wash.setAlpha(36);
    painter->fillRect(row, wash);
  } else if (hover) {
    painter->fillRect(row, kHoverColor);
  }
  painter->setPen(kLineColor);
  painter->drawLine(row.bottomLeft(), row.bottomRight());
  DrawFileGlyph(painter, QRect(row.x() + 10, row.center().y() - 7, 12, 15),
                KindColor(index.data(TDraftListModel::kTagRole).toInt()));
  // The button's room is kept whenever the button may show, not just under the mouse; otherwise
  // the name would be elided anew as the pointer enters and leaves.
  const int right = remove_visible_ ? kRemoveWidth + 4 : 8;
  const QRect text = row.adjusted(30, 0, -right, 0);
  painter->setFont(option.font);
  painter->setPen(kTextColor);
  // Eliding in the middle keeps the start of the name and its extension readable.
  painter->drawText(
      text, Qt::AlignLeft | Qt::AlignVCenter,
      option.fontMetrics.elidedText(index.data().toString(), Qt::ElideMiddle, text.width()));
  if (remove_visible_ && hover) {
    const QRect remove = RemoveRect(row);
    painter->setPen(QPen(kRemoveColor, 1.6, Qt::SolidLine, Qt::RoundCap));
    // QRectF gives the true middle, 14 of 28 pixels; QRect::center would round it to a whole pixel
    // on one side.
    const QPointF c = QRectF(remove).center();
    painter->drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
    painter->drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
  }
  painter->restore();
}

QSize TDraftItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), kRowHeight);
}

// Answers the release of the left button within the remove button. False leaves the event to the
// view's own handling, such as selection; true tells the view that it is dealt with.
bool TDraftItemDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                     const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
  if (!remove_visible_ || event->type() != QEvent::MouseButtonRelease) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton ||
      !RemoveRect(option.rect).contains(mouse->position().toPoint()))
    return false;
  // The index holds only until the model is reset, so a handler must take the path from it before
  // it calls SetRows.
  if (OnRemove) OnRemove(index);
  return true;
}

// The drop area is added first and is therefore the page shown until ShowList is called. drop_text
// becomes part of rich text, so characters such as "<" in it are read as markup.
TDraftPanel::TDraftPanel(const QString& drop_text, QWidget* parent) : QStackedWidget(parent) {
  drop_area_ = new QLabel(this);
  drop_area_->setText(drop_text + QStringLiteral("<br><a href=\"add\" style=\"color:#266ec4\">"
                                                 "点击添加文件</a>"));
  drop_area_->setTextFormat(Qt::RichText);
  drop_area_->setAlignment(Qt::AlignCenter);
  drop_area_->setWordWrap(true);
  drop_area_->setFont(ClientFont(13));
  drop_area_->setStyleSheet(QStringLiteral(
      "QLabel { color: #7a8591; border: 1px dashed #b4c0ce; border-radius: 4px;"
      " background: #f8fafc; }"));
  connect(drop_area_, &QLabel::linkActivated, this, [this] {
    if (OnLink) OnLink();
  });
  list_ = new QListView(this);
  // The list does not take ownership of a model or delegate set on it; having it as parent is what
  // frees them with it.
  model_ = new TDraftListModel(list_);
  delegate_ = new TDraftItemDelegate(list_);
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setUniformItemSizes(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Clicks on the remove button still arrive, because the view offers events to the delegate
  // before it looks at the edit triggers.
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->setMouseTracking(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setFont(ClientFont(13));
  list_->setStyleSheet(QStringLiteral("QListView { background: white; border: 1px solid #dde3ea;"
                                      " border-radius: 4px; }"));
  addWidget(drop_area_);
  addWidget(list_);
}

// The cast is needed since the two page types have no common type that the conditional could
// choose by itself.
void TDraftPanel::ShowList(bool shown) {
  setCurrentWidget(shown ? static_cast<QWidget*>(list_) : drop_area_);
}

// Null data or data without a URI list gives an empty result. Web addresses are left out; folders
// and duplicates stay in, as only the URL's form is looked at. The strings are UTF-8.
std::vector<std::string> TDraftPanel::DroppedPaths(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasFormat(QStringLiteral("text/uri-list"))) return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty())
      paths.push_back(url.toLocalFile().toStdString());
  return paths;
}

// Without this accept Qt sends the panel neither the moves nor the drop. Only the format is
// checked here, so a dragged web link is accepted too and dropEvent then finds no path. The link
// action tells the source that its files are not being moved.
void TDraftPanel::dragEnterEvent(QDragEnterEvent* event) {
  if (!event->mimeData()->hasFormat(QStringLiteral("text/uri-list"))) return;
  event->setDropAction(Qt::LinkAction);
  event->accept();
}

void TDraftPanel::dragMoveEvent(QDragMoveEvent* event) {
  event->setDropAction(Qt::LinkAction);
  event->accept();
}

// The drop is answered before OnDrop runs, and OnDrop is not called with an empty list.
void TDraftPanel::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = DroppedPaths(event->mimeData());
  event->setDropAction(Qt::LinkAction);
  event->accept();
  if (!paths.empty() && OnDrop) OnDrop(paths);
}

}  // namespace quillon

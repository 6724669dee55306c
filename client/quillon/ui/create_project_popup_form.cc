/*
 * Shows a modal list of libraries with check boxes and writes the checked ones into the project
 * when the user confirms. The set chosen_ holds the choice: it is read from the project at the
 * start, updated on each click, and used by Fill to rebuild the rows after a search or a refresh.
 * The rows come from the cached library list, so the form can show them at once while a background
 * query renews the cache. Cancelling leaves the project's entries as they were.
 */
#include "client/quillon/ui/create_project_popup_form.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>

#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/corner_button.h"
#include "client/quillon/ui/lib_choice_icons.h"
#include "client/quillon/ui/quillon_application.h"
#include "client/quillon/ui/tarmek_lib_list.h"

namespace quillon {

namespace {

const char kListStyle[] =
    "QListView { border: 1px solid #c8d0da; border-radius: 3px; background: white;"
    " outline: none; }";
const char kSearchStyle[] =
    "QLineEdit { border: 1px solid #c8d0da; border-radius: 3px; padding: 0 4px;"
    " background: white; }"
    "QLineEdit:focus { border-color: #266ec4; }";

// Joins the ids or the names of the checked items in row order. Using it for both lists keeps the
// n-th id and the n-th name on the same library.
QString Joined(const std::vector<TLibCheckModel::Item>& items, bool ids, const char* separator) {
  QStringList parts;
  for (const TLibCheckModel::Item& item : items)
    if (item.checked) parts << (ids ? item.id : item.name);
  return parts.join(QLatin1String(separator));
}

}  // namespace

// Fill runs before the refresh, so the cached libraries are there when the dialog opens. The
// result is true only after Ok has written the choice.
bool TCreateProjectPopupForm::DoPopup(const CVariant& aProject, int aMode, QWidget* aParent) {
  TCreateProjectPopupForm form(aProject, aMode, aParent);
  form.Fill();
  form.StartRefresh();
  return form.exec() == QDialog::Accepted;
}

TCreateProjectPopupForm::TCreateProjectPopupForm(const CVariant& aProject, int aMode,
                                                 QWidget* aParent)
    : TFramelessDialog(
          aMode == kTermLibs ? QStringLiteral("选择术语库") : QStringLiteral("选择语料库"),
          kClientSize, aParent),
      FMod_Project(aProject),
      FMod_Mode(aMode) {
  const char* ids_key = IsTerm() ? "termLibs" : "corpusLibs";
  // Must be done before the first Fill, which sorts and checks the rows by this set.
  for (const std::string& id : SplitLibIds(VarAsText(VarItem(FMod_Project, ids_key))))
    chosen_.insert(QString::fromStdString(id));

  auto* column = new QVBoxLayout(Body());
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(12);

  auto* search_row = new QHBoxLayout();
  Text9 = new QLabel(QStringLiteral("选择："), Body());
  Text9->setFont(ClientFont(14));
  edt1 = new QLineEdit(Body());
  edt1->setFixedHeight(30);
  edt1->setStyleSheet(QString::fromLatin1(kSearchStyle));
  QAction* search = edt1->addAction(SearchIcon(), QLineEdit::TrailingPosition);
  search->setObjectName(QStringLiteral("SearchButton"));
  connect(search, &QAction::triggered, this, [this] { Search(); });
  // The list follows each change of the text, and the search icon runs the same step.
  connect(edt1, &QLineEdit::textChanged, this, [this] { Search(); });
  search_row->addWidget(Text9);
  search_row->addWidget(edt1, 1);
  column->addLayout(search_row);

  lst1 = new QListView(Body());
  model_ = new TLibCheckModel(lst1);
  lst1->setModel(model_);
  lst1->setItemDelegate(new TLibItemDelegate(lst1));
  // Lets the view measure one row and use its size for all of them, so the delegate must give
  // every row the same height.
  lst1->setUniformItemSizes(true);
  lst1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lst1->setSelectionMode(QAbstractItemView::NoSelection);
  lst1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lst1->setMouseTracking(true);
  lst1->viewport()->setAttribute(Qt::WA_Hover);
  lst1->setStyleSheet(QString::fromLatin1(kListStyle));
  // Clicks reach the form through the model, so chosen_ changes together with the check mark.
  connect(model_, &TLibCheckModel::dataChanged, this,
          [this](const QModelIndex& index) { Checked(index); });
  column->addWidget(lst1, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  CornerButton6 = MakeCornerButton(QStringLiteral("确定"), TCornerKind::kMain, Body());
  CornerButton7 = MakeCornerButton(QStringLiteral("取消"), TCornerKind::kPlain, Body());
  connect(CornerButton6, &QPushButton::clicked, this, [this] { Ok(); });
  connect(CornerButton7, &QPushButton::clicked, this, [this] { reject(); });
  buttons->addWidget(CornerButton6);
  buttons->addSpacing(12);
  buttons->addWidget(CornerButton7);
  column->addLayout(buttons);
  edt1->setFocus();
}

// Marks the flag that StartRefresh gave to the background query, so that the query can learn the
// form is gone.
TCreateProjectPopupForm::~TCreateProjectPopupForm() { FFormGoodFlag->FormDestroyed(); }

void TCreateProjectPopupForm::showEvent(QShowEvent* event) {
  TFramelessDialog::showEvent(event);
  // Centres on the first show only, so a form that is hidden and shown again stays where the user
  // put it.
  if (!centred_) {
    centred_ = true;
    CentreWindow(this, nullptr);
  }
}

// Rebuilds all rows from the cache, the chosen libraries first. With A, B and C cached, B chosen
// and the filter "a", the rows are B and then A: B stays although it does not match, and C is left
// out.
void TCreateProjectPopupForm::Fill() {
  const QString filter = FMod_Filter.toLower();
  const std::vector<TTarmekLib> cached = CachedTarmekLibs(FMod_Project, IsTerm());
  std::vector<TLibCheckModel::Item> items;
  // Each library passes the test below in exactly one of the two passes, so it is listed once and
  // both groups keep the cache's order.
  for (bool chosen_pass : {true, false}) {
    for (const TTarmekLib& lib : cached) {
      TLibCheckModel::Item item{QString::fromStdString(lib.id), QString::fromStdString(lib.name),
                                chosen_pass};
      if (chosen_.contains(item.id) != chosen_pass) continue;
      if (!chosen_pass && !filter.isEmpty() && !item.name.toLower().contains(filter)) continue;
      items.push_back(std::move(item));
    }
  }
  model_->SetItems(std::move(items));
}

void TCreateProjectPopupForm::StartRefresh() {
  BackgrondQueryTarmekLibList(FMod_Project, FFormGoodFlag, [self = QPointer(this)] {
    // The form may be closed before the query ends. The QPointer is then null and the call is
    // skipped.
    if (self) self->Fill();
  });
}

void TCreateProjectPopupForm::Search() {
  FMod_Filter = edt1->text().trimmed();
  Fill();
}

// Records the click without rebuilding the list, so a row does not jump from under the mouse. It
// moves to its group at the next Fill.
void TCreateProjectPopupForm::Checked(const QModelIndex& index) {
  const QString id = index.data(TLibCheckModel::kIdRole).toString();
  if (index.data(Qt::CheckStateRole).toInt() == Qt::Checked)
    chosen_.insert(id);
  else
    chosen_.remove(id);
}

void TCreateProjectPopupForm::Ok() {
  // The rows are enough here even while a filter is set, because Fill keeps the checked ones in
  // the list whatever the search text.
  const std::vector<TLibCheckModel::Item>& items = model_->Items();
  // Ids are joined without a space and names with one: libraries 3 and 7 give "3,7" and, say,
  // "Law, Trade". The constructor reads the ids back from the same key.
  const std::string ids = Joined(items, true, ",").toStdString();
  const std::string names = Joined(items, false, ", ").toStdString();
  VarSetItem(FMod_Project, IsTerm() ? "termLibs" : "corpusLibs", ids);
  VarSetItem(FMod_Project, IsTerm() ? "termLibsTitle" : "corpusLibsTitle", names);
  accept();
}

}  // namespace quillon

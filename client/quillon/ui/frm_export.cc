/*
 * Shows the corpus libraries of a project's language pair in a modal dialog and sends the
 * project's sentence pairs to the highlighted one. Open fills the list from the cache at once,
 * then sets the buttons, and for a signed-in user starts a background query whose callback fills
 * the list again. Typing in the search box and creating a library lead back to FillList, which
 * rebuilds the rows from FMod_Project, FMod_Filter and the cache. Saving runs a timed progress
 * loop and then Upload, whose exceptions end in the log. Callbacks and the loop can outlive the
 * form, so they go through a QPointer.
 */
#include "client/quillon/ui/frm_export.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QVBoxLayout>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <filesystem>
#include <set>
#include <stdexcept>

#include "client/framework/bounded_read.h"
#include "client/quillon/biz/app_config.h"
#include "client/quillon/biz/lang_utils.h"
#include "client/quillon/biz/log_manager.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/usage_log.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/form_widgets.h"
#include "client/quillon/ui/frm_create_cloud_library.h"
#include "client/quillon/ui/lib_check_list.h"
#include "client/quillon/ui/progress_form.h"
#include "client/quillon/ui/quillon_application.h"
#include "client/quillon/ui/tarmek_lib_list.h"
#include "client/quillon/ui/ui_utils.h"
#include "client/quillon/ui/window_colors.h"
#include "client/quillon/ui/wyvrel_access.h"
#include "platform/json_parse.h"

namespace quillon {

namespace {

constexpr char kCorpusFile[] = "Project.json";
constexpr char kComment[] = "Quillon回收";
// 64 shifted left by 20 is 67108864 bytes, or 64 MiB: the limit handed to the bounded read of the
// corpus file.
constexpr size_t kMaxCorpusBytes = size_t{64} << 20;
constexpr int kProgressSteps = 95;
constexpr int kProgressPauseMs = 10;

// Libraries are highlighted to be chosen, not ticked: the marks only show
// which of them the project uses.
class TExportLibModel : public TLibCheckModel {
 public:
  using TLibCheckModel::TLibCheckModel;
  // Clearing the checkable bit keeps a click on a mark from toggling it; the other flags stay as
  // the base model gives them.
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return TLibCheckModel::flags(index) & ~Qt::ItemIsUserCheckable;
  }
};

class TExportLibDelegate : public TLibItemDelegate {
 public:
  using TLibItemDelegate::TLibItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The base item is painted first and the wash laid over it. With an alpha of 40 out of 255 the
    // text stays readable, while the 3 pixel bar at the left edge is opaque.
    TLibItemDelegate::paint(painter, option, index);
    if (!(option.state & QStyle::State_Selected)) return;
    painter->save();
    QColor wash = kTitleColor;
    wash.setAlpha(40);
    painter->fillRect(option.rect, wash);
    painter->fillRect(QRect(option.rect.topLeft(), QSize(3, option.rect.height())), kTitleColor);
    painter->restore();
  }
};

// An empty result is what SetSignInState takes as signed out.
std::string SignedInUser() { return VarAsText(VarItem(AppConfig().Config(), {"login", "user"})); }

// The project stores its languages as LCID numbers under `key`, and the upload wants the
// platform's own language numbers.
int32_t PlatformLang(const CVariant& project, const char* key) {
  return TLangUtils::BrenuxLangFromLcid(VarAsInt32(VarItem(project, key)));
}

// Writes the parsed value out again without the whitespace of the file. The explicit size keeps
// the copy from stopping early at a zero byte.
std::string CompactJson(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// A library id as the platform takes it: 0 when the text is not a number.
std::string LibIdOf(const QString& tag) {
  // Surrounding blanks are dropped and the number is written afresh, so " 0042 " gives "42", while
  // "abc" or an empty text gives "0".
  bool ok = false;
  const qlonglong id = tag.trimmed().toLongLong(&ok);
  return std::to_string(ok ? id : 0);
}

}  // namespace

// The form lives on this stack frame and is destroyed as soon as exec returns, perhaps before the
// library query has answered.
void TFrmExport::DoPopup(const CVariant& aProject, QWidget* aParent) {
  TFrmExport form(aProject, aParent);
  form.Open();
  form.exec();
}

TFrmExport::TFrmExport(const CVariant& aProject, QWidget* aParent)
    : TFramelessDialog(QStringLiteral("语料保存到私有云"), {kWidth, kHeight}, aParent),
      FMod_Project(aProject),
      FFormGoodFlag(TFormGoodFlag::Create()),
      create_library_([](const CVariant& project, QWidget* parent) {
        TfrmCreateCloudLibrary::DoPopup(project, parent);
      }) {
  Text1 = TitleBar()->TitleText();
  BtnClose = TitleBar()->CloseButton();
  TextNotLogin = new QLabel(QStringLiteral("（您尚未登录，不能保存到私有云中。请先登录）"), TitleBar());
  TextNotLogin->setStyleSheet(QStringLiteral("color: #ffd2d2;"));
  // Mouse events pass through the notice to the title bar beneath it.
  TextNotLogin->setAttribute(Qt::WA_TransparentForMouseEvents);
  TitleBar()->AddLeft(TextNotLogin);

  auto* column = new QVBoxLayout(Body());
  column->setContentsMargins(24, 16, 24, 18);
  column->setSpacing(10);
  auto* search = new QHBoxLayout;
  Text2 = MakeFieldLabel(QStringLiteral("可选语料库"), Body());
  Edit1 = MakeLineEdit(QStringLiteral("搜索语料库"), Body());
  btnNewLib = MakeSecondaryButton(QStringLiteral("新建语料库"), Body());
  search->addWidget(Text2);
  search->addSpacing(6);
  search->addWidget(Edit1, 1);
  search->addSpacing(10);
  search->addWidget(btnNewLib);
  column->addLayout(search);

  lst1 = new QListView(Body());
  model_ = new TExportLibModel(lst1);
  lst1->setModel(model_);
  // A view does not own its delegate, so the list is made its parent to have it freed with the
  // list.
  lst1->setItemDelegate(new TExportLibDelegate(lst1));
  lst1->setSelectionMode(QAbstractItemView::SingleSelection);
  lst1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lst1->setMouseTracking(true);
  lst1->setFont(ClientFont(14));
  lst1->setStyleSheet(QStringLiteral("QListView { border: 1px solid %1; background: white; }")
                          .arg(kBorderColor.name()));
  column->addWidget(lst1, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnSaveToClold = MakePrimaryButton(QStringLiteral("保存"), Body());
  btnSaveToClold->setMinimumWidth(110);
  buttons->addWidget(btnSaveToClold);
  column->addLayout(buttons);

  // Runs on every edit, so the list narrows while the user types; the text is kept trimmed, and
  // FillList ignores its case.
  connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& text) {
    FMod_Filter = text.trimmed();
    FillList();
  });
  connect(btnNewLib, &QPushButton::clicked, this, [this] { btnNewLibClick(); });
  connect(btnSaveToClold, &QPushButton::clicked, this, [this] { btnSaveToCloldClick(); });
}

// The flag was handed to the library query, which may still be running; this tells it that the
// form is gone.
TFrmExport::~TFrmExport() { FFormGoodFlag->FormDestroyed(); }

void TFrmExport::Open() {
  FillList();
  SetSignInState();
}

void TFrmExport::SetSignInState() {
  // Both buttons go off first, so the early return for a signed-out user leaves them disabled.
  btnSaveToClold->setEnabled(false);
  btnNewLib->setEnabled(false);
  if (SignedInUser().empty()) {
    TextNotLogin->show();
    return;
  }
  TextNotLogin->hide();
  btnSaveToClold->setEnabled(true);
  btnNewLib->setEnabled(true);
  // The cached rows are already on show; the callback replaces them when the query is done. It may
  // come after the dialog has closed, hence the check of `self`.
  BackgrondQueryTarmekLibList(FMod_Project, FFormGoodFlag, [self = QPointer(this)] {
    if (self) self->FillList();
  });
}

void TFrmExport::FillList() {
  ++filling_;
  const QString filter = FMod_Filter.toLower();
  std::set<QString> chosen;
  for (const std::string& id : SplitLibIds(VarAsText(VarItem(FMod_Project, "corpusLibs"))))
    chosen.insert(QString::fromStdString(id));
  const std::vector<TTarmekLib> cached = CachedTarmekLibs(FMod_Project, false);
  std::vector<TLibCheckModel::Item> items;
  // The first pass takes the project's own libraries, the second the rest. With A, B and C cached,
  // B in "corpusLibs" and a filter that only C's name holds, the rows are B, then C: the filter is
  // not applied to B. An empty filter is contained in each name and drops nothing. An id in
  // "corpusLibs" that is not cached gets no row.
  for (bool chosen_pass : {true, false}) {
    for (const TTarmekLib& lib : cached) {
      TLibCheckModel::Item item{QString::fromStdString(lib.id), QString::fromStdString(lib.name),
                                chosen_pass};
      if (chosen.count(item.id) != size_t{chosen_pass}) continue;
      if (!chosen_pass && !item.name.toLower().contains(filter)) continue;
      items.push_back(std::move(item));
    }
  }
  model_->SetItems(std::move(items));
  --filling_;
}

void TFrmExport::btnNewLibClick() {
  create_library_(FMod_Project, this);
  // Reads the sign-in state again and, with a user, starts a new query, so that the new library
  // can reach the list.
  SetSignInState();
}

void TFrmExport::btnSaveToCloldClick() {
  const QModelIndex selected = lst1->currentIndex();
  // A current index can exist without being selected, so both are checked.
  if (!selected.isValid() || !lst1->selectionModel()->isSelected(selected)) {
    TUiUtils::ShowMessage(QStringLiteral("请先选择语料库!"));
    return;
  }
  // Name and id are taken out before the loop below, since processEvents may let the query's
  // callback refill the list and leave `selected` stale.
  const std::string lib_name = selected.data().toString().toStdString();
  const std::string lib_id = LibIdOf(selected.data(TLibCheckModel::kIdRole).toString());
  ShowProgressWindow(QStringLiteral("正在提取语料..."), 100);
  // Closes the progress window on every way out, exceptions included. It touches no member of the
  // form, so it also works once the form is gone.
  struct Hide {
    ~Hide() { HideProgressWindow(); }
  } hide;
  QPointer<TFrmExport> self(this);
  // 95 steps of 10 ms take at least 950 ms before anything is sent; the bar then rests at 95 of
  // 100 during the upload. Handling events may destroy the form, so `self` is tested before any
  // member is used again.
  for (int step = 1; step <= kProgressSteps; ++step) {
    SetProgressValue(step);
    QThread::msleep(kProgressPauseMs);
    QApplication::processEvents();
    if (!self) return;
  }
  try {
    Upload(lib_id, lib_name);
  } catch (const std::exception& e) {
    TLogOpertion::DLog(std::string("提取语料失败: ") + e.what());
  }
}

void TFrmExport::Upload(const std::string& lib_id, const std::string& lib_name) {
  const std::string folder = ProjectManager().GetProjectDir(FMod_Project, "analyze");
  if (folder.empty()) return;
  const std::string file = (std::filesystem::path(folder) / kCorpusFile).string();
  std::string bytes, error;
  switch (ts_ini::ReadBoundedFile(file, kMaxCorpusBytes, &bytes, &error)) {
    case ts_ini::ReadResult::kMissing:
      return;
    case ts_ini::ReadResult::kFailed:
      throw std::runtime_error(error);
    case ts_ini::ReadResult::kOk:
      break;
  }
  const std::string text = ts_ini::TextByByteOrderMark(bytes);
  rapidjson::Document pairs;
  if (ts_platform::ParseJson(text.data(), text.size(), &pairs) != ts_platform::JsonParse::kOk)
    throw std::runtime_error(file + " 不是有效的 JSON");
  // Only an array is sent; the Size call further down also requires one.
  if (!pairs.IsArray()) return;
  const bool saved = WyvrelLib().SaveCorpusToCloud(
      lib_id, lib_name, VarAsText(VarItem(FMod_Project, "clientName")), kComment,
      PlatformLang(FMod_Project, "orginLang"), PlatformLang(FMod_Project, "transLang"),
      CompactJson(pairs));
  // On refusal the dialog stays open, so another library can be chosen; only a successful upload
  // reaches accept.
  if (!saved) {
    TLogOpertion::DLog("提取语料失败或数据已经存在！");
    TUiUtils::ShowMessage(QStringLiteral("提取语料失败或数据已经存在!"));
    return;
  }
  TUiUtils::ShowMessage(QStringLiteral("语料已成功保存到您的私有云!\r\n语料库名:") +
                        QString::fromStdString(lib_name));
  LogManager().LogExportToCloud(true, lib_name, static_cast<int64_t>(pairs.Size()));
  accept();
}

}  // namespace quillon

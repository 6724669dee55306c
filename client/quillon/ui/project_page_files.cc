// The project page's actions on files: choosing, dropping, removing,
// clearing, opening, the options, the report page and its exports.
#include <QDesktopServices>
#include <QUrl>

#include <filesystem>

#include "client/framework/hud/ui_exception.h"
#include "client/quillon/biz/biz_error.h"
#include "client/quillon/biz/build_steps.h"
#include "client/quillon/biz/project_drafts.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/file_filter.h"
#include "client/quillon/ui/frm_main.h"
#include "client/quillon/ui/project_page.h"
#include "client/quillon/ui/ui_utils.h"
#include "client/quillon/ui/wyvrel_access.h"
#include "platform/durable_file.h"

namespace quillon {

namespace fs = std::filesystem;

namespace {

constexpr char kReportFilter[] = "报告(*.xls)|*.xls";
constexpr char kTmxFilter[] = "*.tmx|*.tmx";
constexpr char kReportSaveFailed[] = "报告保存失败：";

bool Exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}

void OpenPath(const std::string& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void TProjectPage::Bind() {
  BindPanel(VertScrollBox1, pm2, 1);
  BindPanel(VertScrollBox2, pm3, 2);
  BindPanel(VertScrollBox3, pm4, 3);
  BindPanel(VertScrollBox4, pm3, 4);
  VertScrollBox1->OnDrop = [this](const std::vector<std::string>& paths) {
    Ctrl_CurrProjectAddOd(paths);
  };
  VertScrollBox3->OnDrop = [this](const std::vector<std::string>& paths) {
    Ctrl_CurrProjectAddTd(paths);
  };
  VertScrollBox1->OnLink = [this] { ChooseOds(); };
  VertScrollBox3->OnLink = [this] { ChooseTds(); };

  connect(CornerButton2, &QPushButton::clicked, this, [this] { ChooseOds(); });
  connect(CornerButton6, &QPushButton::clicked, this, [this] { ChooseTds(); });
  connect(btn3, &QPushButton::clicked, this, [this] { ClearKind("ods"); });
  connect(btn4, &QPushButton::clicked, this, [this] { ClearKind("tds"); });
  connect(CheckBox2, &QCheckBox::clicked, this, [this] { OptionChanged(); });
  connect(RadioButton1, &QRadioButton::clicked, this, [this] { OptionChanged(); });
  connect(RadioButton2, &QRadioButton::clicked, this, [this] { OptionChanged(); });
  connect(CornerButton4, &QPushButton::clicked, this, [this] { OpenFolder("wtds"); });
  connect(CornerButton8, &QPushButton::clicked, this, [this] { OpenFolder("fds"); });
  connect(btnReport, &QPushButton::clicked, this, [this] { ShowReportPage(true); });
  connect(CornerButton9, &QPushButton::clicked, this, [this] { ShowReportPage(false); });
  connect(btn2, &QPushButton::clicked, this, [this] { ExportReport(); });
  connect(CornerButton3, &QToolButton::clicked, this, [this] {
    Popup1->popup(CornerButton3->mapToGlobal(QPoint(0, CornerButton3->height())));
  });
  connect(btnExportToTmx, &QAction::triggered, this, [this] { ExportTmx(); });
  connect(btnBuildSourceFile, &QPushButton::clicked, this, [this] { BuildWtd(); });
  connect(btnBuildSourceFileOption, &QToolButton::clicked, this, [this] { SelectProjectLib(); });
  connect(CornerButton7, &QPushButton::clicked, this, [this] { BuildFd(); });
  connect(btn7, &QToolButton::clicked, this, [this] { FinalBuildOptions(); });
  connect(btn5, &QPushButton::clicked, this, [this] { ExportCorpus(); });
}

void TProjectPage::BindPanel(TDraftPanel* panel, QMenu* menu, int tag) {
  QListView* list = panel->List();
  connect(list, &QListView::doubleClicked, this, [this, tag](const QModelIndex& index) {
    if (tag != 3) OpenItem(tag, index.data(TDraftListModel::kPathRole).toString());
  });
  connect(list, &QListView::customContextMenuRequested, this,
          [this, panel, menu](const QPoint& at) { OpenMenu(panel, menu, at); });
  panel->Delegate()->OnRemove = [this, tag](const QModelIndex& index) {
    const QString name = index.data().toString();
    // After the click is done with: the removal rebuilds the list.
    RunAfterwards([this, tag, name] { RemoveItem(tag, name); });
  };
  if (menu->property("bound").toBool()) return;
  menu->setProperty("bound", true);
  for (QAction* action : menu->actions()) {
    const bool open = action->text() == QStringLiteral("打开");
    connect(action, &QAction::triggered, this, [this, open] {
      TDraftPanel* on = menu_panel_;
      if (!on) return;
      const QModelIndex index = on->List()->currentIndex();
      if (!index.isValid()) return;
      const int item_tag = on->Model()->Tag();
      if (open) {
        OpenItem(item_tag, index.data(TDraftListModel::kPathRole).toString());
      } else {
        RemoveItem(item_tag, index.data().toString());
      }
    });
  }
}

void TProjectPage::OpenMenu(TDraftPanel* panel, QMenu* menu, const QPoint& at) {
  const QModelIndex under = panel->List()->indexAt(at);
  if (!under.isValid()) return;
  panel->List()->setCurrentIndex(under);
  menu_panel_ = panel;
  menu->popup(panel->List()->viewport()->mapToGlobal(at));
}

void TProjectPage::RunAfterwards(std::function<void()> proc) {
  QMetaObject::invokeMethod(this, std::move(proc), Qt::QueuedConnection);
}

void TProjectPage::Act(const std::function<void(const CVariant& project)>& action) {
  if (!main_->HasCurrProject()) return;
  try {
    action(main_->CurrProjectToken()->Project);
  } catch (...) {
    ts_client::HandleUiException(std::current_exception());
  }
  main_->Ui_UpdateCurrProject();
}

void TProjectPage::ChooseOds() {
  if (!main_->HasCurrProject()) return;
  const QString filter = DialogFilter(Text(WyvrelLib().GetOdFileFilter()));
  const std::vector<std::string> files = forms_.OpenFiles(main_, filter, QString());
  if (!files.empty()) Ctrl_CurrProjectAddOd(files);
}

void TProjectPage::ChooseTds() {
  if (!main_->HasCurrProject()) return;
  const QString filter = DialogFilter(Text(WyvrelLib().GetTdFileFilter()));
  std::string folder = ProjectDir("fd");
  if (!Exists(folder)) folder = ProjectDir("");
  if (!Exists(folder)) folder.clear();
  const std::vector<std::string> files = forms_.OpenFiles(main_, filter, Text(folder));
  if (!files.empty()) Ctrl_CurrProjectAddTd(files);
}

void TProjectPage::Ctrl_CurrProjectAddOd(const std::vector<std::string>& aFiles) {
  Act([&](const CVariant& project) {
    if (Completed()) return;
    const TAddedFiles added = AddProjectFiles(
        ProjectManager(), project, aFiles, true,
        [](const std::string& path) { return WyvrelLib().IsSupportOdFile(path); }, "ods");
    if (!added.ran) return;
    main_->Ctrl_CurrProjectCheckMerge();
    ProjectManager().SaveList(main_->ProjectList());
    if (!added.Message().empty())
      RunAfterwards([text = Text(added.Message())] { TUiUtils::ShowMessage(text); });
  });
}

void TProjectPage::Ctrl_CurrProjectAddTd(const std::vector<std::string>& aFiles) {
  Act([&](const CVariant& project) {
    const TAddedFiles added = AddProjectFiles(
        ProjectManager(), project, aFiles, false,
        [](const std::string& path) { return WyvrelLib().IsSupportTdFile(path); }, "tds");
    if (!added.ran) return;
    ProjectManager().SaveList(main_->ProjectList());
    if (!added.Message().empty())
      RunAfterwards([text = Text(added.Message())] { TUiUtils::ShowMessage(text); });
  });
}

void TProjectPage::RemoveItem(int aTag, const QString& aName) {
  Act([&](const CVariant& project) {
    if ((aTag != 1 && aTag != 3) || (aTag == 1 && Completed())) return;
    if (!TUiUtils::QueryMessageOfYesNo(QString::fromUtf8(kRemoveFileQuestion))) return;
    const char* kind = aTag == 1 ? "ods" : "tds";
    if (RemoveProjectFile(ProjectManager(), project, aName.toStdString(), kind) ==
        TRemoveResult::kInUse) {
      TUiUtils::ShowMessage(QString::fromUtf8(kFileInUseText));
      return;
    }
    if (aTag == 1) main_->Ctrl_CurrProjectCheckMerge();
    ProjectManager().SaveList(main_->ProjectList());
  });
}

void TProjectPage::ClearKind(const std::string& aKind) {
  Act([&](const CVariant& project) {
    if (aKind == "ods" && Completed()) return;
    if (!TUiUtils::QueryMessageOfYesNo(QString::fromUtf8(kClearFilesQuestion))) return;
    const TClearedFiles cleared = ClearProjectFiles(ProjectManager(), project, aKind);
    if (!cleared.in_use.empty()) {
      TUiUtils::ShowMessage(Text(kFilesInUseText + cleared.in_use));
      return;
    }
    if (!cleared.ran) return;
    if (!cleared.failed.empty()) throw EBizFileError(cleared.failed);
    if (aKind == "ods") main_->Ctrl_CurrProjectCheckMerge();
    ProjectManager().SaveList(main_->ProjectList());
  });
}

void TProjectPage::OpenItem(int aTag, const QString& aPath) {
  if (aTag < 1 || aTag > 4) return;
  const std::string path = aPath.toStdString();
  if (Exists(path)) OpenPath(path);
}

void TProjectPage::OpenFolder(const std::string& aKind) {
  if (!main_->HasCurrProject()) return;
  for (const std::string& folder : {ProjectDir(aKind), ProjectDir("")}) {
    if (Exists(folder)) {
      OpenPath(folder);
      return;
    }
  }
}

void TProjectPage::OptionChanged() {
  if (refreshing_) return;
  Act([&](const CVariant& project) {
    if (!Completed()) VarSetItem(project, "wtd_merge", CheckBox2->isChecked());
    VarSetItem(project, "fd_mode", RadioButton1->isChecked() ? "replace" : "contrast");
    ProjectManager().SaveList(main_->ProjectList());
  });
}

void TProjectPage::ShowReportPage(bool aShown) {
  if (aShown && !main_->HasCurrProject()) return;
  main_->TabControl1->setCurrentWidget(aShown ? main_->TabItem2 : main_->TabItem1);
}

void TProjectPage::ExportReport() {
  if (!main_->HasCurrProject()) return;
  const std::string file = forms_.SaveFile(main_, DialogFilter(QString::fromUtf8(kReportFilter)),
                                           QStringLiteral("xls"));
  if (file.empty()) return;
  const quillon_xls::WriteResult result =
      ProjectManager().SaveProjectReport(main_->CurrProjectToken()->Project, file);
  if (!result.ok())
    TUiUtils::ShowMessageOfError(QString::fromUtf8(kReportSaveFailed) + Text(result.reason));
}

void TProjectPage::ExportTmx() {
  Popup1->close();
  if (!main_->HasCurrProject()) return;
  const std::string file =
      forms_.SaveFile(main_, DialogFilter(QString::fromUtf8(kTmxFilter)), QStringLiteral("tmx"));
  if (file.empty()) return;
  try {
    const std::string tmx = (fs::path(ProjectDir("analyze")) / "Project.tmx").string();
    if (ProjectDir("analyze").empty() || !Exists(tmx))
      throw EBizFileError("找不到语料文件 " + tmx);
    if (IsSameFile(tmx, file)) return;
    std::string error;
    if (ts_platform::ReplaceFileWithCopy(file, tmx, &error) == ts_platform::ReplaceStatus::kFailed)
      throw EBizFileError("无法保存 " + file + "：" + error);
  } catch (...) {
    ts_client::HandleUiException(std::current_exception());
  }
}

}  // namespace quillon

// TProjectPage: the right-hand side of the main window, the page of its
// current project (TabItem1) and the report page (TabItem2).
//
// The project page shows the four kinds of drafts, each a list of the
// project's listed names in its folder (source drafts "原稿", to-translate
// drafts "待译稿", translations "译稿", final drafts "终稿"), the options of
// the two builds, the buttons that start them and the windows around them
// (library choice, final-draft options, corpus export). Files come in by
// the chooser or a drop of text/uri-list and leave by a remove or a clear
// (client/quillon/biz/project_drafts.h); a completed project takes no more
// source drafts. The report page shows the rows of the last to-translate
// build, exports them as a workbook and copies Project.tmx out.
//
// Every action runs on the UI thread, on the main window's current
// project, and ends with the page refreshed; what an action throws goes to
// the program's handler. The builds run as jobs under the progress window,
// their progress posted through the job's UI queue.
//
// The dialogs and windows it opens are reached through TProjectPageForms,
// so that tests can answer in their place.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

#include "client/framework/cvariant.h"
#include "client/quillon/ui/draft_list.h"

namespace quillon {

class TFrmMain;

struct TProjectPageForms {
  using TOkProc = std::function<void(const CVariant& aProject, bool aBuildNow)>;
  // A file chooser of several existing files; empty when cancelled.
  std::function<std::vector<std::string>(QWidget* parent, const QString& filter,
                                         const QString& folder)>
      OpenFiles;
  // A save chooser; empty when cancelled.
  std::function<std::string(QWidget* parent, const QString& filter, const QString& suffix)>
      SaveFile;
  // The library choice's close option (0 closed, 1 saved, 2 saved to build).
  std::function<int(const CVariant& project, QWidget* parent)> SelectProjectLib;
  std::function<void(const CVariant& project, TOkProc ok, QWidget* parent)> FinalBuildOptions;
  std::function<void(const CVariant& project, QWidget* parent)> Export;

  // QFileDialog, TFrmSelectProjectLib, TFinalBuildOptionForm, TFrmExport.
  static TProjectPageForms Windows();
};

class TProjectPage : public QObject {
 public:
  // Builds the two pages into the main window's TabItem1 and TabItem2.
  explicit TProjectPage(TFrmMain* aMain);

  void SetForms(TProjectPageForms forms) { forms_ = std::move(forms); }

  // The page's part of Ui_UpdateCurrProject: all but marking the lists.
  void Refresh();

  // Add chosen or dropped paths; nothing for a completed project's
  // source drafts.
  void Ctrl_CurrProjectAddOd(const std::vector<std::string>& aFiles);
  void Ctrl_CurrProjectAddTd(const std::vector<std::string>& aFiles);
  // Removes the file of the row (tag 1 or 3) after the question.
  void RemoveItem(int aTag, const QString& aName);
  // "清空" of source drafts ("ods") or translations ("tds").
  void ClearKind(const std::string& aKind);
  // A double click or "打开": the file when it exists.
  void OpenItem(int aTag, const QString& aPath);
  // "打开目录": the kind's folder, else the project's.
  void OpenFolder(const std::string& aKind);
  void ChooseOds();
  void ChooseTds();
  void OptionChanged();
  void ShowReportPage(bool aShown);
  void ExportReport();
  void ExportTmx();

  void BuildWtd();
  void BuildFd();
  void SelectProjectLib();
  void FinalBuildOptions();
  void ExportCorpus();

  // The project page's controls, named as in the window's form.
  QLabel* Text23 = nullptr;
  QPushButton* CornerButton2 = nullptr;  // "原稿"
  QPushButton* btn3 = nullptr;           // "清空"
  QCheckBox* CheckBox2 = nullptr;        // "合并成一个待译稿"
  QPushButton* btnBuildSourceFile = nullptr;
  QToolButton* btnBuildSourceFileOption = nullptr;
  QPushButton* CornerButton4 = nullptr;  // "打开目录"
  QPushButton* btnReport = nullptr;      // "预处理报告"
  QPushButton* CornerButton6 = nullptr;  // "翻译稿"
  QPushButton* btn4 = nullptr;           // "清空"
  QButtonGroup* FdMode = nullptr;
  QRadioButton* RadioButton1 = nullptr;  // "纯译文"
  QRadioButton* RadioButton2 = nullptr;  // "段段对照"
  QPushButton* CornerButton7 = nullptr;  // "生成" or "重新生成"
  QToolButton* btn7 = nullptr;
  QPushButton* CornerButton8 = nullptr;  // "打开目录"
  QPushButton* btn5 = nullptr;           // "提取语料"
  QToolButton* CornerButton3 = nullptr;  // opens Popup1
  QMenu* Popup1 = nullptr;
  QAction* btnExportToTmx = nullptr;     // "导出到本地语料文件"
  QLabel* txt1 = nullptr;                // the count of source drafts
  QLabel* txt2 = nullptr;                // the count of translations
  TDraftPanel* VertScrollBox1 = nullptr;  // source drafts, DropTarget1 its drop area
  TDraftPanel* VertScrollBox2 = nullptr;  // to-translate drafts
  TDraftPanel* VertScrollBox3 = nullptr;  // translations, DropTarget2 its drop area
  TDraftPanel* VertScrollBox4 = nullptr;  // final drafts
  QMenu* pm2 = nullptr;  // source drafts: 打开, 删除
  QMenu* pm3 = nullptr;  // to-translate and final drafts: 打开
  QMenu* pm4 = nullptr;  // translations: 删除
  // The report page's.
  QLabel* Text16 = nullptr;
  QTableView* ListBox3 = nullptr;
  QStandardItemModel* ReportModel = nullptr;
  QLabel* Text25 = nullptr;
  QLabel* TextRepCount = nullptr;
  QLabel* Text27 = nullptr;
  QPushButton* btn2 = nullptr;          // "导出报告"
  QPushButton* CornerButton9 = nullptr;  // "返回上一页"

 private:
  struct TKind;
  void BuildProjectPage(QWidget* page);
  void BuildReportPage(QWidget* page);
  QWidget* BuildCard(const TKind& kind, QWidget* parent);
  void Bind();
  void BindPanel(TDraftPanel* panel, QMenu* menu, int tag);
  void UpdateCurrProjectFiles(TDraftPanel* aPanel, const std::string& aKind, int aTag,
                              QLabel* aCount);
  void SetControls();
  void FillReport();
  void OpenMenu(TDraftPanel* panel, QMenu* menu, const QPoint& at);
  // Runs `action` on the current project, then saves and refreshes as
  // the action says; what it throws goes to the program's handler.
  void Act(const std::function<void(const CVariant& project)>& action);
  bool Completed() const;
  std::string ProjectDir(const std::string& aKind) const;
  void RunAfterwards(std::function<void()> proc);

  TFrmMain* main_;
  TProjectPageForms forms_;
  bool refreshing_ = false;
  QPointer<TDraftPanel> menu_panel_;  // the list a menu was opened on
};

}  // namespace quillon

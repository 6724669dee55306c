// The project page's builds and the windows around them.
#include <memory>

#include "client/framework/hud/progress_hud.h"
#include "client/quillon/biz/fd_build.h"
#include "client/quillon/biz/library_stage.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/biz/wtd_build.h"
#include "client/quillon/ui/frm_main.h"
#include "client/quillon/ui/progress_hud_of_cn_pack.h"
#include "client/quillon/ui/project_page.h"
#include "client/quillon/ui/ui_utils.h"
#include "client/quillon/ui/wyvrel_access.h"

namespace quillon {

namespace {

// The progress window as a build shows its progress; on the UI thread.
class THudBuildView : public IBuildView {
 public:
  explicit THudBuildView(IProgressHudOfCnPack hud) : hud_(std::move(hud)) {}
  void SetText(const std::string& aText) override { hud_->SetText(QString::fromStdString(aText)); }
  void UpdateProcess(int32_t aCurrent, int32_t aMax) override {
    hud_->UpdateProcess(aCurrent, aMax);
  }
  void UpdateSubTitle(const std::string& aText) override {
    hud_->UpdateSubTitle(QString::fromStdString(aText));
  }

 private:
  IProgressHudOfCnPack hud_;
};

// The document library the windows use (tests place theirs), the rest the
// process's own.
TBuildEnv BuildEnv() {
  TBuildEnv env;
  env.lib = &WyvrelLib();
  return env;
}

void ShowError(const std::string& text) {
  TUiUtils::ShowMessageOfError(QString::fromStdString(text));
}

// Runs `build` (TWtdBuild or TFdBuild) as a job of a queue of its own under
// the progress window: its executing step posts every change through the
// job's UI queue, its completion runs `succeed` on the UI thread.
template <class Build>
void RunBuild(std::shared_ptr<Build> build, const char* message, const CVariant& project_list,
              std::function<void()> succeed) {
  IProgressHudOfCnPack hud = TProgressHudOfCnPack::Create();
  hud->HideSubTitle();
  auto view = std::make_shared<THudBuildView>(hud);
  TProgressUtils::ProgressHud(
      hud, QString::fromUtf8(message), false, nullptr, nullptr,
      [build, view](const IProgressHudPtr&, const IUiQueue& ui) {
        build->Executing(TBuildPoster([ui](TProc post) { ui->Queue(std::move(post)); }, view));
      },
      [build, project_list, succeed = std::move(succeed)](const IProgressHudPtr&, bool) {
        build->Completion(project_list, succeed, ShowError);
      });
}

}  // namespace

void TProjectPage::BuildWtd() {
  if (!main_->HasCurrProject() || Completed()) return;
  std::string busy;
  std::shared_ptr<TWtdBuild> build =
      TWtdBuild::Start(main_->CurrProjectToken()->Project, busy, BuildEnv());
  if (!build) {
    if (!busy.empty()) TUiUtils::ShowMessage(QString::fromStdString(busy));
    return;
  }
  QPointer<TProjectPage> self(this);
  RunBuild(build, kPreparingCorpusText, main_->ProjectList(), [self] {
    if (!self) return;
    self->main_->Ui_UpdateProjectList();
    self->main_->Ui_UpdateCurrProject();
    self->ShowReportPage(true);
  });
}

void TProjectPage::BuildFd() {
  if (!main_->HasCurrProject()) return;
  const std::string target_model = RadioButton2->isChecked() ? "SourceAndTarget" : "OnlyTarget";
  std::string busy;
  std::shared_ptr<TFdBuild> build =
      TFdBuild::Start(main_->CurrProjectToken()->Project, target_model, busy, BuildEnv());
  if (!build) {
    if (!busy.empty()) TUiUtils::ShowMessage(QString::fromStdString(busy));
    return;
  }
  TextRepCount->setText(QString::fromStdString(build->RepCountText()));
  QPointer<TProjectPage> self(this);
  const std::string id = main_->CurrProjectToken()->Id;
  RunBuild(build, kFdBuildingText, main_->ProjectList(), [self, id] {
    if (!self) return;
    // The project moved to the end of the list: found again by its id.
    self->main_->Ctrl_SelectProject(TProjectToken::Create(id));
    self->main_->Ui_UpdateProjectList();
    self->main_->Ui_UpdateCurrProject();
  });
}

void TProjectPage::SelectProjectLib() {
  if (!main_->HasCurrProject()) return;
  const int option = forms_.SelectProjectLib(main_->CurrProjectToken()->Project, main_);
  if (option > 0) ProjectManager().SaveList(main_->ProjectList());
  if (option == 2) BuildWtd();
}

void TProjectPage::FinalBuildOptions() {
  if (!main_->HasCurrProject()) return;
  const CVariant project = main_->CurrProjectToken()->Project;
  QPointer<TProjectPage> self(this);
  forms_.FinalBuildOptions(
      project,
      [self, project](const CVariant& edited, bool build_now) {
        if (!self) return;
        VarMergeMap(project, edited);
        ProjectManager().SaveList(self->main_->ProjectList());
        if (build_now) self->RunAfterwards([self] {
          if (self) self->CornerButton7->click();
        });
      },
      main_);
}

void TProjectPage::ExportCorpus() {
  if (!main_->HasCurrProject()) return;
  forms_.Export(main_->CurrProjectToken()->Project, main_);
}

}  // namespace quillon

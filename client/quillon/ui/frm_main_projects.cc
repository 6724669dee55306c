// The main window's current project, and creating and modifying projects.
#include <QString>

#include "client/quillon/biz/log_manager.h"
#include "client/quillon/biz/project_folder.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/frm_main.h"
#include "client/quillon/ui/ui_utils.h"

namespace quillon {

void TFrmMain::Ctrl_SelectProject(const IProjectToken& aToken) {
  if (!FModel_CurrProjectToken) FModel_CurrProjectToken = TProjectToken::CreateEmpty();
  TProjectToken& current = *FModel_CurrProjectToken;
  const auto forget = [&current] {
    current.Id.clear();
    current.Index = -1;
    current.Project = CVariant();
  };
  if (!aToken) {
    forget();
    return;
  }
  if (aToken != FModel_CurrProjectToken) {
    current.Id = aToken->Id;
    current.Index = aToken->Index;
    current.Project = CVariant();
  }
  if (!CheckProjectToken(FModel_CurrProjectToken)) forget();
  if (Ctrl_CurrProjectCheckMerge()) ProjectManager().SaveList(FModel_ProjectList);
}

bool TFrmMain::CheckProjectToken(const IProjectToken& aToken) {
  const CVariant::List* list = FModel_ProjectList.list();
  const int count = list ? static_cast<int>(list->size()) : 0;
  if (aToken->Index >= 0 && aToken->Index < count) {
    const CVariant& entry = (*list)[static_cast<size_t>(aToken->Index)];
    const std::string id = VarAsText(VarItem(entry, "id"));
    if (aToken->Id.empty() || aToken->Id == id) {
      aToken->Id = id;
      aToken->Project = entry;
      return true;
    }
  }
  if (aToken->Id.empty()) return false;
  for (int i = 0; i < count; ++i) {
    const CVariant& entry = (*list)[static_cast<size_t>(i)];
    if (VarAsText(VarItem(entry, "id")) != aToken->Id) continue;
    aToken->Index = i;
    aToken->Project = entry;
    return true;
  }
  return false;
}

bool TFrmMain::HasCurrProject() {
  const IProjectToken& token = FModel_CurrProjectToken;
  return token && !token->Id.empty() && (!token->Project.IsNull() || CheckProjectToken(token));
}

bool TFrmMain::Ctrl_CurrProjectCheckMerge() {
  if (!FModel_CurrProjectToken) return false;
  const CVariant& project = FModel_CurrProjectToken->Project;
  if (!project.IsMap() || !VarAsBool(VarItem(project, "wtd_merge"))) return false;
  if (ProjectManager().GetProjectFiles(project, "ods").size() >= 2) return false;
  VarSetItem(project, "wtd_merge", false);
  return true;
}

void TFrmMain::ReloadProjects(bool keep_current) {
  FModel_ProjectList = ProjectManager().GetList();
  if (!keep_current) FModel_CurrProjectToken.reset();
  Ui_UpdateProjectList();
  Ui_UpdateCurrProject();
}

void TFrmMain::Ctrl_CreateProject() {
  const CVariant project = forms_.CreateProject(this);
  if (project.IsMap()) {
    FModel_ProjectList.list()->push_back(project);
    ProjectManager().SaveList(FModel_ProjectList);
    LogManager().LogCreateProject(true, VarAsText(VarItem(project, "name")),
                                  VarAsInt32(VarItem(project, "orginLang")),
                                  VarAsInt32(VarItem(project, "transLang")),
                                  VarAsBool(VarItem(project, "termLibsSelected")),
                                  VarAsBool(VarItem(project, "corpusLibsSelected")));
  }
  ReloadProjects(false);
}

void TFrmMain::Ctrl_ModifyProject(const IProjectToken& aToken) {
  if (!CheckProjectToken(aToken)) return;
  const CVariant project = aToken->Project;
  if (VarAsText(VarItem(project, "state")) == "complate") {
    forms_.ViewProject(project, this);
  } else {
    const CVariant changed = forms_.ModifyProject(project, this);
    if (changed.IsMap() && MoveProjectFolder(project, changed)) {
      VarMergeMap(project, changed);
      ProjectManager().SaveList(FModel_ProjectList);
    }
  }
  ReloadProjects(true);
}

bool TFrmMain::MoveProjectFolder(const CVariant& aOld, const CVariant& aNew) {
  const std::string from = ProjectManager().GetProjectDir(aOld);
  const std::string to = ProjectManager().GetProjectDir(aNew);
  std::string error;
  switch (MoveFolder(from, to, &error)) {
    case TFolderMove::kMoved:
    case TFolderMove::kNothingToMove:
      return true;
    case TFolderMove::kTargetExists:
      TUiUtils::ShowMessage(QStringLiteral("目标文件夹已存在：") + QString::fromStdString(to));
      return false;
    case TFolderMove::kFailed:
      break;
  }
  TUiUtils::ShowMessageOfError(QStringLiteral("项目文件夹无法移动：") + QString::fromStdString(from) +
                               QStringLiteral("\n") + QString::fromStdString(error));
  return false;
}

}  // namespace quillon

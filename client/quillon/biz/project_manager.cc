#include "client/quillon/biz/project_manager.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "client/quillon/biz/biz_error.h"
#include "client/quillon/biz/file_names.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/biz/yaml_map_file.h"

namespace quillon {

namespace {

const char kProjectsFile[] = "projects.yaml";

struct Kind {
  const char* name;
  const char* folder;
};
const Kind kKinds[] = {{"ods", "原稿"},     {"wtds", "待译稿"}, {"tds", "译稿"},
                       {"fds", "终稿"},     {"analyze", "Log"}, {"zjtds", "译稿质检"}};

// $XDG_DATA_HOME when it is an absolute path (the only kind it may hold),
// else ~/.local/share.
std::string DataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  std::string home;
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
    home = h;
  } else if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  }
  return home + "/.local/share";
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

void TProjectManager::Init(const std::string& aBaseDir) { base_dir_ = aBaseDir; }

std::string TProjectManager::GetDataDir() const {
  return Join(DataHome(), base_dir_.empty() ? "Wyvrel" : base_dir_);
}

std::string TProjectManager::GetProjectsDir() const { return Join(GetDataDir(), "Projects"); }

std::string TProjectManager::ListFile() const { return Join(GetDataDir(), kProjectsFile); }

std::string TProjectManager::GetProjectDir(const CVariant& aProject,
                                           const std::string& aName) const {
  std::string base = VarAsText(VarItem(aProject, "baseDir"));
  if (base.empty()) base = GetProjectsDir();
  std::string name = VarAsText(VarItem(aProject, "name"));
  if (name.empty()) name = "[NoName]";
  if (!IsPlainFileName(name)) return std::string();
  const std::string dir = Join(base, name);
  if (aName.empty()) return dir;
  for (const Kind& kind : kKinds)
    if (aName == kind.name) return Join(dir, kind.folder);
  return IsPlainFileName(aName) ? Join(dir, aName) : std::string();
}

std::vector<std::string> TProjectManager::GetProjectFiles(const CVariant& aProject,
                                                          const std::string& aName) const {
  std::vector<std::string> files;
  files.reserve(16);
  VarForEach(VarItem(aProject, aName),
             [&](const CVariant& item) { files.push_back(VarAsText(item)); });
  return files;
}

void TProjectManager::SetProjectFiles(const CVariant& aProject, const std::string& aName,
                                      const std::vector<std::string>& aFiles) const {
  CVariant list = CVariant::NewList();
  list.list()->assign(aFiles.begin(), aFiles.end());
  VarSetItem(aProject, aName, list);
}

void TProjectManager::DeleteProject(const CVariant& aProject) const {
  const std::string dir = GetProjectDir(aProject);
  if (dir.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (ec) throw EBizFileError(dir + ": " + ec.message());
}

bool TProjectManager::ExitsByName(const std::string& aSkipId, const std::string& aName) const {
  const std::string wanted = LowerName(aName);
  bool found = false;
  VarForEach(GetList(), [&](const CVariant& project) {
    if (found || !project.IsMap()) return;
    if (!aSkipId.empty() && VarAsText(VarItem(project, "id")) == aSkipId) return;
    found = LowerName(VarAsText(VarItem(project, "name"))) == wanted;
  });
  return found;
}

CVariant TProjectManager::GetList() const {
  const CVariant list = VarItem(LoadYamlMap(ListFile()), "list");
  return list.IsList() ? list : CVariant::NewList();
}

void TProjectManager::SaveList(const CVariant& aList) const {
  const std::string path = ListFile();
  MakeFolders(GetDataDir());
  const CVariant root = LoadYamlMap(path);
  root.map()->Set("list", aList);
  SaveYamlMap(path, root, 0644);
}

TProjectManager& ProjectManager() {
  static TProjectManager manager;
  return manager;
}

}  // namespace quillon

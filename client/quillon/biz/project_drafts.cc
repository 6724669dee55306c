#include "client/quillon/biz/project_drafts.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "client/quillon/biz/biz_error.h"
#include "client/quillon/biz/biz_utils.h"
#include "client/quillon/biz/file_names.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/variant_path.h"

namespace quillon {

namespace fs = std::filesystem;

namespace {

constexpr char kTranslations[] = "tds";
constexpr char kChecked[] = "zjtds";

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// The walk of one add: the kind's folder, its names so far, what was noted.
class TFileAdder {
 public:
  TFileAdder(std::string folder, std::vector<std::string> names,
             const std::function<bool(const std::string&)>& supported)
      : folder_(std::move(folder)), names_(std::move(names)), supported_(supported) {
    seen_.reserve(32);
    for (const std::string& name : names_) seen_.insert(LowerName(name));
  }

  void AddPath(const std::string& path, bool include_folders) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_regular_file(status)) {
      AddFile(path);
    } else if (fs::is_directory(status) && include_folders) {
      AddFolder(path);
    }
  }

  const std::vector<std::string>& Names() const { return names_; }
  TAddedFiles& Noted() { return noted_; }

 private:
  // The folder's own files first, then each sub-folder, never through a
  // link (a link to a folder above would make the walk endless).
  void AddFolder(const std::string& folder) {
    std::vector<fs::path> files, folders;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::file_status own = it->symlink_status(ec);
      if (ec) break;
      if (fs::is_directory(own)) {
        folders.push_back(it->path());
      } else if (fs::is_regular_file(it->status(ec)) && !ec) {
        files.push_back(it->path());
      }
    }
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& file : files) AddFile(file.string());
    for (const fs::path& sub : folders) AddFolder(sub.string());
  }

  void AddFile(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    const std::string lower = LowerName(name);
    if (seen_.count(lower)) {
      noted_.duplicate = true;
      return;
    }
    if (!supported_(path)) {
      noted_.unsupported = true;
      return;
    }
    const std::string target = (fs::path(folder_) / name).string();
    if (!IsSameFile(path, target)) {
      std::error_code ec;
      fs::copy_file(path, target, fs::copy_options::overwrite_existing, ec);
      if (ec) throw EBizFileError("无法复制文件 " + path + "：" + ec.message());
    }
    names_.push_back(name);
    seen_.insert(lower);
  }

  std::string folder_;
  std::vector<std::string> names_;
  std::unordered_set<std::string> seen_;
  const std::function<bool(const std::string&)>& supported_;
  TAddedFiles noted_;
};

// Deletes `path` when it is a regular file; throws when that fails.
void DeleteRegularFile(const std::string& path) {
  if (path.empty() || !IsRegularFile(path)) return;
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) throw EBizFileError("无法删除文件 " + path + "：" + ec.message());
}

// A translation's checked copy and its entry in the project's zjtds map.
void RemoveCheckedCopy(TProjectManager& projects, const CVariant& project,
                       const std::string& name) {
  const CVariant checked = VarItem(project, kChecked);
  if (checked.IsMap()) checked.map()->Erase(LowerName(name));
  DeleteRegularFile(ListedFilePath(projects, project, kChecked, name));
}

}  // namespace

bool IsSameFile(const std::string& aPath, const std::string& aOther) {
  struct stat a {}, b {};
  if (::stat(aPath.c_str(), &a) != 0 || ::stat(aOther.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string TAddedFiles::Message() const {
  if (!duplicate && !unsupported) return "";
  std::string text;
  if (duplicate) text += "重复的文件";
  if (duplicate && unsupported) text += "和";
  if (unsupported) text += "不支持的文件";
  return text + "将被忽略！";
}

std::string ListedFilePath(TProjectManager& aProjects, const CVariant& aProject,
                           const std::string& aKind, const std::string& aName) {
  if (!IsPlainFileName(aName)) return "";
  const std::string folder = aProjects.GetProjectDir(aProject, aKind);
  if (folder.empty()) return "";
  return (fs::path(folder) / aName).string();
}

TAddedFiles AddProjectFiles(TProjectManager& aProjects, const CVariant& aProject,
                            const std::vector<std::string>& aPaths, bool aIncludeFolders,
                            const std::function<bool(const std::string&)>& aSupported,
                            const std::string& aKind) {
  const std::string folder = aProjects.GetProjectDir(aProject, aKind);
  if (folder.empty()) return {};
  MakeFolders(folder);
  TFileAdder adder(folder, aProjects.GetProjectFiles(aProject, aKind), aSupported);
  for (const std::string& path : aPaths) adder.AddPath(path, aIncludeFolders);
  aProjects.SetProjectFiles(aProject, aKind, adder.Names());
  TAddedFiles added = adder.Noted();
  added.ran = true;
  return added;
}

TRemoveResult RemoveProjectFile(TProjectManager& aProjects, const CVariant& aProject,
                                const std::string& aName, const std::string& aKind) {
  const std::string path = ListedFilePath(aProjects, aProject, aKind, aName);
  if (!path.empty() && IsRegularFile(path)) {
    if (TBizUtils::IsFileInUsed(path)) return TRemoveResult::kInUse;
    DeleteRegularFile(path);
  }
  std::vector<std::string> names = aProjects.GetProjectFiles(aProject, aKind);
  const std::string lower = LowerName(aName);
  std::erase_if(names, [&lower](const std::string& n) { return LowerName(n) == lower; });
  aProjects.SetProjectFiles(aProject, aKind, names);
  if (aKind == kTranslations) RemoveCheckedCopy(aProjects, aProject, aName);
  return TRemoveResult::kRemoved;
}

TClearedFiles ClearProjectFiles(TProjectManager& aProjects, const CVariant& aProject,
                                const std::string& aKind) {
  TClearedFiles cleared;
  const std::string folder = aProjects.GetProjectDir(aProject, aKind);
  if (!folder.empty() && TBizUtils::IsDirHasFileInUsed({folder}, cleared.in_use)) return cleared;
  std::vector<std::string> names = aProjects.GetProjectFiles(aProject, aKind);
  if (names.empty()) return cleared;
  cleared.ran = true;
  std::string failures;
  for (size_t i = names.size(); i-- > 0;) {
    try {
      DeleteRegularFile(ListedFilePath(aProjects, aProject, aKind, names[i]));
      if (aKind == kTranslations) RemoveCheckedCopy(aProjects, aProject, names[i]);
      names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
    } catch (const std::exception& e) {
      failures += e.what();
      failures += "\r\n";
    }
  }
  aProjects.SetProjectFiles(aProject, aKind, names);
  if (!failures.empty()) cleared.failed = kClearFailedText + failures;
  return cleared;
}

}  // namespace quillon

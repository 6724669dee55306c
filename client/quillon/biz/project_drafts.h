// The files of a project's kinds of drafts as the project page changes
// them: adding chosen or dropped paths into a kind's folder, removing one
// file, clearing a kind. Each keeps the kind's list of names in the
// project map (TProjectManager::SetProjectFiles); saving the project list
// is the caller's. Questions and messages are the caller's too: these run
// after the user has said yes, and say what to show.
//
// Only plain listed names (client/quillon/biz/file_names.h) are joined to a
// folder, and only regular files are deleted, so an edited projects.yaml
// cannot reach outside the project's folders. A file that already is the
// target (same device and inode) is not copied onto itself.
//
//   TAddedFiles added = AddProjectFiles(project, paths, true, supported, "ods");
//   if (!added.ran) return;
//   if (!added.Message().empty()) ShowLater(added.Message());
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/framework/cvariant.h"

namespace quillon {

class TProjectManager;

inline constexpr char kRemoveFileQuestion[] = "确定移除该文件吗？";
inline constexpr char kClearFilesQuestion[] = "确定清空所有文件吗？";
inline constexpr char kFileInUseText[] = "文件被占用，请关闭！";
inline constexpr char kClearFailedText[] = "发生错误：\r\n";

struct TAddedFiles {
  bool ran = false;  // the kind has a folder
  bool duplicate = false;
  bool unsupported = false;
  // "重复的文件", "和", "不支持的文件", "将被忽略！" as they apply; empty
  // when nothing was skipped.
  std::string Message() const;
};

// Adds each path of `aPaths`: a regular file (or a link to one) by its
// name; with `aIncludeFolders`, a folder's files and then its sub-folders,
// to any depth, never through a link to a folder. A name already listed
// (in any case) is a duplicate, one `aSupported` refuses is unsupported;
// both are skipped. Makes the kind's folder. Throws EBizFileError when a
// copy fails: the files copied before it stay, the list is not stored.
TAddedFiles AddProjectFiles(TProjectManager& aProjects, const CVariant& aProject,
                            const std::vector<std::string>& aPaths, bool aIncludeFolders,
                            const std::function<bool(const std::string&)>& aSupported,
                            const std::string& aKind);

enum class TRemoveResult { kRemoved, kInUse };

// Removes the listed file `aName` of the kind: deletes the folder's file of
// that name when it is a regular file (kInUse, with nothing changed, when
// another program holds it open), drops every entry equal to it in lower
// case, and for translations ("tds") its checked copy and zjtds entry.
// Throws EBizFileError when the file cannot be deleted.
TRemoveResult RemoveProjectFile(TProjectManager& aProjects, const CVariant& aProject,
                                const std::string& aName, const std::string& aKind);

struct TClearedFiles {
  bool ran = false;         // there was something to clear
  std::string in_use;       // CR LF and a name per file held open; nothing deleted then
  std::string failed;       // kClearFailedText and a line per failed deletion
};

// Clears the kind: stops when files of its folder are held open; else
// deletes its listed files from the last to the first, each as above, goes
// on past a failure and stores the entries whose deletion failed.
TClearedFiles ClearProjectFiles(TProjectManager& aProjects, const CVariant& aProject,
                                const std::string& aKind);

// Whether both paths name one file (the same device and inode).
bool IsSameFile(const std::string& aPath, const std::string& aOther);

// The project's folder of the kind joined with the listed name; empty when
// the name is no plain file name or the kind has no folder.
std::string ListedFilePath(TProjectManager& aProjects, const CVariant& aProject,
                           const std::string& aKind, const std::string& aName);

}  // namespace quillon

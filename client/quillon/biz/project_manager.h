// TProjectManager: the store of the user's translation projects.
//
// It names the data folder ($XDG_DATA_HOME, else ~/.local/share, joined
// with the name Init gives, "Wyvrel" when that is empty), keeps the project
// list in "projects.yaml" there (its root key "list"; other root keys are
// kept), maps a project and a kind of draft to a folder, reads and writes a
// record's file lists, makes the report of a project's analysis, and asks
// the document library to bring a project's cloud libraries up to date.
//
// A project is a CVariant map owned by the forms. Its keys: id, name (the
// project folder's name, unique without regard to case), state, baseDir
// (the folder holding the project folder; the projects folder when empty),
// orginLang, transLang, termLibs and corpusLibs (ids joined by ","),
// termLibsSelected and corpusLibsSelected, the file lists ods, wtds, tds
// and fds, the map zjtds (keyed by lower-case file names), and oda, the
// analysis rows.
//
// File failures of the list raise EBizFileError (client/quillon/biz/biz_error.h);
// the list and the folders are for the main thread, the library calls for
// a build's worker, and they never raise.
//
//   ProjectManager().Init("Quillon");
//   CVariant list = ProjectManager().GetList();
//   std::string ods = ProjectManager().GetProjectDir(project, "ods");
//   if (ods.empty()) return;  // a name that is no plain file name: do nothing
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/framework/cvariant.h"
#include "client/quillon/biz/xls/report_code.h"

namespace quillon {

class TWyvrelLib;

// One row of a project's report: kind 1 a draft, 2 the total; then the
// name, the total words, the repeated words, the repetition rate, the term
// count and the corpus entry count, as the report shows them.
using TVisitProjectReportFunc =
    std::function<void(int aKind, const std::string& aName, const std::string& aTotal,
                       const std::string& aRepeated, const std::string& aRate,
                       const std::string& aTerms, const std::string& aCorpus)>;

class TProjectManager {
 public:
  TProjectManager() = default;
  TProjectManager(const TProjectManager&) = delete;
  TProjectManager& operator=(const TProjectManager&) = delete;

  // The data folder's name; set once, at start.
  void Init(const std::string& aBaseDir);

  // The data folder and its "Projects" folder, not made here.
  std::string GetDataDir() const;
  std::string GetProjectsDir() const;

  // The project's folder: its baseDir (the projects folder when empty)
  // joined with its name ("[NoName]" when empty); with a kind, its
  // sub-folder ("ods" 原稿, "wtds" 待译稿, "tds" 译稿, "fds" 终稿, "analyze"
  // Log, "zjtds" 译稿质检), any other name joined as it is. Not made here.
  // Empty, meaning "no folder", when the project's name or `aName` is no
  // plain file name (client/quillon/biz/file_names.h).
  std::string GetProjectDir(const CVariant& aProject, const std::string& aName = "") const;

  // The texts of the list under `aName`; empty when that is no list.
  std::vector<std::string> GetProjectFiles(const CVariant& aProject,
                                           const std::string& aName) const;
  // Replaces the value under `aName` with a new list of `aFiles`.
  void SetProjectFiles(const CVariant& aProject, const std::string& aName,
                       const std::vector<std::string>& aFiles) const;
  // Deletes the project's folder with all it holds, when it exists. The
  // caller removes the record from the list.
  void DeleteProject(const CVariant& aProject) const;

  // True when a project of the saved list other than the one whose id is
  // `aSkipId` (when not empty) has the name `aName`, compared in Unicode
  // lower case.
  bool ExitsByName(const std::string& aSkipId, const std::string& aName) const;

  // The "list" of projects.yaml; an empty list when the file, the key or a
  // list is missing.
  CVariant GetList() const;
  // Sets "list" in projects.yaml, keeping its other root keys, through a
  // durable replace; makes the data folder when missing.
  void SaveList(const CVariant& aList) const;

  // Calls `aFunc` once per map of the project's oda list, in order, then
  // once for the total row "合计：". Counts below 0 are unknown: shown as
  // "-" and left out of the sums. The rate is "%.2f %%" of the repeated
  // words over the total words, "-" when either is unknown or the total
  // is not above 0.
  void VisitProjectReport(const CVariant& aProject, const TVisitProjectReportFunc& aFunc) const;
  // Writes the report under the header row 稿件名称, 总字数, 重复字数, 重复率,
  // 术语条数, 语料条数, every cell a text, in the format the file name's
  // ending asks for (client/quillon/biz/xls/report_writer.h); says whether
  // the file was written and, if not, why.
  quillon_xls::WriteResult SaveProjectReport(const CVariant& aProject,
                                             const std::string& aFileName) const;

  // The library the calls below use; null, the default, is the process's
  // (quillon::CoreManager().Lib()).
  void SetLib(TWyvrelLib* lib) { lib_ = lib; }

  // The three calls go over the libraries of the kinds the project selects
  // (termLibsSelected, corpusLibsSelected), term libraries first, each in
  // the order of its list. A failure of the library stops the walk and is
  // logged; the state calls then give complete with the counts so far.
  // Starts bringing each library up to date; does not wait for it.
  void SyncProjectTarmekLib(const CVariant& aProject);
  // Complete when every library is; the counts summed.
  void GetSyncProjectTarmekLibInfo(const CVariant& aProject, bool& aComplated,
                                   int32_t& aTotalLocalCount, int32_t& aTotalServerCount);
  void GetSyncProjectTarmekLibLocalInfo(const CVariant& aProject, bool& aComplated,
                                        int32_t& aTotalLocalCount);

 private:
  TWyvrelLib& Lib() const;
  std::string ListFile() const;

  std::string base_dir_;
  TWyvrelLib* lib_ = nullptr;
};

// The process's one manager.
TProjectManager& ProjectManager();

}  // namespace quillon

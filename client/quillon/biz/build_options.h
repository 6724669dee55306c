// What the two builds hand the document library: the file lists and the
// options, as compact JSON texts made from a project record.
//
// A listed name is joined to its folder only when it is a plain file name
// (client/quillon/biz/file_names.h); any other is left out, so that an
// edited projects.yaml cannot hand the library a file outside the
// project's folders. The options' keys stand in the order the library's
// readers expect and the golden texts of the tests show.
//
//   std::string files = DraftPathsJson(pm.GetProjectDir(project, "ods"),
//                                      pm.GetProjectFiles(project, "ods"));
//   std::string options = WtdBuildOptions(project, pm);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/framework/cvariant.h"

namespace quillon {

class TProjectManager;

// The project's orginLang; 1033 when it is 0 or missing.
int32_t BuildSourceLang(const CVariant& aProject);

// `value` with every byte but the letters, digits and "-._~" written as
// %XX (upper-case hex).
std::string PercentEncode(std::string_view value);

// "corpus://Tarmek", then, when a kind is selected, "?" and term_lib_id =
// termLibs (when termLibsSelected), corpus_lib_id = corpusLibs (when
// corpusLibsSelected), joined by "&", each value percent-encoded.
std::string DefaultCorpus(const CVariant& aProject);

// A JSON array of `aFolder` joined with each plain name, in order.
std::string DraftPathsJson(const std::string& aFolder, const std::vector<std::string>& aNames);

// The translations of the final build: each plain name of tds joined with
// the 译稿质检 folder when the project's zjtds map holds an entry with a
// "state" under the name in lower case, else with the 译稿 folder.
std::string TranslationPathsJson(const CVariant& aProject, const TProjectManager& aProjects);

// The to-translate build's options: od_lang, wtd_lang, default_corpus,
// analyze_save_dir, wtd_type "word", wtd_merge, wtd_merge_filename "合并",
// wtd_split false, wtd_split_number 100, wtd_save_dir, async_mode
// "onlyDraft".
std::string WtdBuildOptions(const CVariant& aProject, const TProjectManager& aProjects);

// The final build's options: od_lang, analyze_save_dir, fd_save_dir,
// fd_mode, fd_save_filename_no_suffix true, fd_trans_font_name,
// td_space_trans_mode, async_mode "onlyDraft"; texts never set are empty.
std::string FdBuildOptions(const CVariant& aProject, const TProjectManager& aProjects);

}  // namespace quillon

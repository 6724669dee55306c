// The builders' inputs: the file lists (JSON arrays of paths) and the
// option objects the client sends. A missing option takes its default; an
// option of the wrong type, or a value the builder cannot act on, makes the
// whole input unreadable (kBadOptions), and the build does not run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wyvrel_library.h"

namespace wyvrel {

WyvrelStatus ParseFileList(const std::string& json, std::vector<std::string>* files);

struct WtdOptions {
  int32_t od_lang = 1033;  // project language ids
  int32_t wtd_lang = 0;    // 0: the project has no target language
  std::string term_lib_ids;    // from default_corpus, percent-decoded
  std::string corpus_lib_ids;
  std::string analyze_save_dir;
  bool merge = false;
  std::string merge_filename = "合并";
  std::string save_dir;
};

WyvrelStatus ParseWtdOptions(const std::string& json, WtdOptions* options);

enum class EmptyCellMode {
  kSource,      // "spaceToOrginDrafe": an empty cell gives the source
  kEmpty,       // "spaceToEmpty": an empty cell gives nothing
  kMinusEmpty,  // "minusToEmpty": "-" gives nothing, an empty cell the source
};

struct FdOptions {
  int32_t od_lang = 1033;
  std::string analyze_save_dir;
  std::string save_dir;
  bool contrast = false;  // fd_mode "contrast"; "replace" or empty: false
  std::string font;
  EmptyCellMode empty_mode = EmptyCellMode::kSource;
};

WyvrelStatus ParseFdOptions(const std::string& json, FdOptions* options);

// The query values of a default_corpus text such as
// "corpus://Tarmek?term_lib_id=1%2C2&corpus_lib_id=3".
void ParseDefaultCorpus(const std::string& url, std::string* term_lib_ids,
                        std::string* corpus_lib_ids);

}  // namespace wyvrel

// The index work item that takes one local entry out of its library's index.
#pragma once

#include <any>

#include "tessarin/common/work_items.h"
#include "tessarin/model/corpus_record.h"

namespace tessarin {

// DelTermParam for a term library (type 1), DelSentParam otherwise, for
// entry `local_id` of library `lib_id`, with the texts the index holds.
inline std::any IndexRemoval(int lib_type, int lib_id, int local_id, const CorpusRecord& texts) {
  if (lib_type == 1) return DelTermParam{lib_id, local_id, texts.Source, texts.Target};
  return DelSentParam{lib_id, local_id, texts.Source};
}

}  // namespace tessarin

// The entry operations' immediate index changes: terms in the term
// dictionary, sentences in the sentence index, each under its index mutex,
// which the indexer thread takes around its own batches. What an entry
// leaves in an index is the index writer's (tessarin/indexer/index_writer.h).
#include <string>

#include "tessarin/common/log_guard.h"
#include "tessarin/common/work_items.h"
#include "tessarin/indexer/index_writer.h"
#include "tessarin/model/model_library.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"

namespace QVCLI_AGENT {

using tessarin::SentWriter;
using tessarin::TermWriter;

int QVTessarinI::ChangeTermIndex(const CorpusRecord* removed, const CorpusRecord* added) {
  const CorpusRecord& entry = added ? *added : *removed;
  tessarin::TermIndex& index = env_.term_index();
  std::lock_guard<std::mutex> lock(index.mutex);
  TermWriter writer(index, *CModelLibrary::Instance());
  // The keys stay in the dictionary; only this entry's information goes.
  if (removed && writer.Remove(*removed, TermWriter::Removal::kStrict) != 0) return TERM_DEL_ERROR;
  if (added) {
    if (const int rc = writer.Add(*added); rc != 0) return rc;
    const std::string ext = tessarin::TermExtInfo(entry.LibraryLocalID, entry.LocalID);
    if (removed) {
      QV_LOG_INFO << "Update Term, src:" << added->Source << ",extinfo:" << ext;
      QV_LOG_INFO << "Update Term, tgt:" << added->Target << ",extinfo:" << ext;
    } else {
      QV_LOG_INFO << "add term, src:" << added->Source << " target:" << added->Target
                  << " extinfo:" << ext;
    }
  }
  return writer.Flush();
}

int QVTessarinI::ChangeSentIndex(const CorpusRecord* removed, const CorpusRecord* added) {
  const CorpusRecord& entry = added ? *added : *removed;
  tessarin::SentIndex& index = env_.sent_index();
  std::lock_guard<std::mutex> lock(index.mutex);
  SentWriter writer(index);
  if (removed && writer.Remove(*removed) != 0) {
    QV_LOG_ERROR << "DeleteSentIndex failed!";
    return SENT_DEL_ERROR;
  }
  if (added) {
    if (const int rc = writer.Add(*added); rc != 0) return rc;
    if (removed)
      QV_LOG_INFO << "UpdateSent Index libid:" << entry.LibraryLocalID
                  << " localid:" << entry.LocalID;
    else
      QV_LOG_INFO << "IndexSent libid:" << entry.LibraryLocalID << " localid:" << entry.LocalID;
  }
  return writer.Flush();
}

void QVTessarinI::PostIndexPass(int lib_id, int lib_type) {
  env_.PostIndexWork(LibIndexParam{lib_id, lib_type});
}

}  // namespace QVCLI_AGENT

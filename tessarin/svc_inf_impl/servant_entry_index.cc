// The entry operations' immediate index changes: terms in the term
// dictionary, sentences in the sentence index, each under its index mutex,
// which the indexer thread takes around its own batches.
//
// Every text reaches an index folded with LowerCaseText; the databases keep
// the texts' case. A term carries the extra information
// "<library local id>_<entry local id>"; a sentence is stored under the two
// ids as decimal texts.
#include <string>

#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "corvasse/textrules/utf_convert.h"
#include "tessarin/common/work_items.h"
#include "tessarin/indexer/indexer.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"

namespace QVCLI_AGENT {

namespace {

std::string TermExtInfo(const CorpusRecord& entry) {
  return std::to_string(entry.LibraryLocalID) + "_" + std::to_string(entry.LocalID);
}

std::string Folded(std::string text) {
  QVTessarinI::LowerCaseText(text);
  return text;
}

std::u16string FoldedUtf16(std::string text) {
  std::u16string wide;
  QVTessarinI::LowerCaseText(text, &wide);
  return wide;
}

}  // namespace

int QVTessarinI::ChangeTermIndex(const CorpusRecord* removed, const CorpusRecord* added) {
  const CorpusRecord& entry = added ? *added : *removed;
  const std::string ext = TermExtInfo(entry);
  std::string old_texts[2], new_texts[2];
  if (removed) old_texts[0] = Folded(removed->Source), old_texts[1] = Folded(removed->Target);
  if (added) new_texts[0] = Folded(added->Source), new_texts[1] = Folded(added->Target);
  std::lock_guard<std::mutex> lock(term_index_mutex_);
  if (removed) {
    // The keys stay in the dictionary; only this entry's information goes.
    for (const std::string& text : old_texts)
      if (datrie_del_extinfo(datrie_, text.c_str(), ext.c_str()) < 0) return TERM_DEL_ERROR;
  }
  if (added) {
    for (int i = 0; i < 2; ++i) {
      const std::string& text = new_texts[i];
      if (datrie_dict_add(datrie_, text.c_str(), ext.c_str(), static_cast<int>(ext.size())) < 0) {
        QV_LOG_ERROR << "datrie_dict_add " << text << " failed!";
        return TERM_ADD_ERROR;
      }
      if (removed)
        QV_LOG_INFO << (i == 0 ? "Update Term, src:" : "Update Term, tgt:") << text
                    << ",extinfo:" << ext;
    }
    if (!removed)
      QV_LOG_INFO << "add term, src:" << new_texts[0] << " target:" << new_texts[1]
                  << " extinfo:" << ext;
  }
  if (datrie_dict_flush(datrie_) < 0) {
    QV_LOG_ERROR << "datrie_dict_flush failed!";
    return TERM_FLUSH_ERROR;
  }
  return 0;
}

int QVTessarinI::ChangeSentIndex(const CorpusRecord* removed, const CorpusRecord* added) {
  const CorpusRecord& entry = added ? *added : *removed;
  const std::u16string lib_id = tessarin::Utf8ToUtf16(std::to_string(entry.LibraryLocalID));
  const std::u16string local_id = tessarin::Utf8ToUtf16(std::to_string(entry.LocalID));
  std::u16string texts[2];
  if (added) texts[0] = FoldedUtf16(added->Source), texts[1] = FoldedUtf16(added->Target);
  std::lock_guard<std::mutex> lock(sent_index_mutex_);
  if (removed && DeleteSentIndex(sent_indexer_, lib_id.c_str(), local_id.c_str()) < 0) {
    QV_LOG_ERROR << "DeleteSentIndex failed!";
    return SENT_DEL_ERROR;
  }
  if (added) {
    // An empty text is stored as nothing, which is no failure.
    for (const std::u16string& text : texts) {
      if (IndexSent(sent_indexer_, 0, text.c_str(), lib_id.c_str(), local_id.c_str()) == 0) {
        QV_LOG_ERROR << "IndexSent " << tessarin::Utf16ToUtf8(text) << " failed!";
        return SENT_INDEX_ERROR;
      }
    }
    if (removed)
      QV_LOG_INFO << "UpdateSent Index libid:" << entry.LibraryLocalID
                  << " localid:" << entry.LocalID;
    else
      QV_LOG_INFO << "IndexSent libid:" << entry.LibraryLocalID << " localid:" << entry.LocalID;
  }
  if (IndexFlush(sent_indexer_) < 0) {
    QV_LOG_ERROR << "IndexFlush failed!";
    return SENT_FLUSH_ERROR;
  }
  return 0;
}

void QVTessarinI::PostIndexPass(int lib_id, int lib_type) {
  // The environment mutex keeps the indexer from stopping meanwhile.
  std::lock_guard<std::mutex> lock(env_mutex_);
  if (CIndexer* indexer = CModelSysSetting::Instance()->GetIndexer())
    indexer->PushMsg(LibIndexParam{lib_id, lib_type});
}

}  // namespace QVCLI_AGENT

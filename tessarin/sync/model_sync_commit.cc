// The commit: a library's local changes to the platform, in batches.
#include <zlib.h>

#include <algorithm>
#include <string>
#include <utility>

#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/common/platform_call.h"
#include "tessarin/common/work_items.h"
#include "tessarin/sync/model_sync.h"
#include "tessarin/sync/sync_call.h"

namespace EntryState = tessarin::EntryState;

using tessarin::CommitPacks;

// Sends the pending deletions, modifications and additions of one library, batch after batch,
// until the packers find nothing more. CommitBatch packs, CommitPart zips and splits what does not
// fit, SendBatch posts and has the reply applied, and CommitOneByOne steps in when that reply does
// not unzip. Request and reply take turns in buffer_, so the steps must run one after the other.
// The result is true only if no batch ended the loop early and none stayed unsent; what earlier
// batches stored is kept either way.
bool CModelSync::DoCommit(CModelCorpus& entry_model, int lib_id, int lib_type,
                          CppSQLite3DB* connection, bool manual) {
  // The cursors outlive the single batch, so an entry that stays pending after kNotSent is not
  // packed a second time within this commit.
  CommitCursors cursors;
  bool all_sent = true;
  try {
    // Every batch moves the cursors past what it packed, so the loop ends.
    for (;;) {
      if (Interrupted(lib_id, manual)) return false;
      switch (CommitBatch(entry_model, lib_id, lib_type, connection, cursors)) {
        case BatchEnd::kNothingLeft: return all_sent;
        case BatchEnd::kNext: break;
        case BatchEnd::kNotSent: all_sent = false; break;
        case BatchEnd::kEnd: return false;
      }
    }
  } catch (const std::exception&) {
    return false;
  }
}

// A negative result from any of the three packers ends the commit before anything of this batch is
// sent, even if the packers before it succeeded.
CModelSync::BatchEnd CModelSync::CommitBatch(CModelCorpus& entry_model, int lib_id,
                                             int lib_type, CppSQLite3DB* connection,
                                             CommitCursors& cursors) {
  CommitPacks packs;
  if (entry_model.SyncPackDelData(connection, packs.removed, &packs.removed_doc.doc, lib_id,
                                  cursors.removed) < 0) {
    QV_LOG_ERROR << "SyncPackDelData failed!";
    return BatchEnd::kEnd;
  }
  if (entry_model.SyncPackModData(connection, packs.modified, &packs.modified_doc.doc, lib_id,
                                  cursors.modified) < 0) {
    QV_LOG_ERROR << "SyncPackModData failed!";
    return BatchEnd::kEnd;
  }
  if (entry_model.SyncPackNewData(connection, packs.added, &packs.added_doc.doc, lib_id,
                                  cursors.added) < 0) {
    QV_LOG_ERROR << "SyncPackNewData failed!";
    return BatchEnd::kEnd;
  }
  if (packs.Total() == 0) return BatchEnd::kNothingLeft;
  return CommitPart(entry_model, lib_id, lib_type, connection, packs);
}

// Calls itself on halves until each part fits. Every half holds fewer entries than its parent, so
// this ends: 5 entries become 2 and 3, and the 3 become 1 and 2.
CModelSync::BatchEnd CModelSync::CommitPart(CModelCorpus& entry_model, int lib_id, int lib_type,
                                            CppSQLite3DB* connection, const CommitPacks& packs) {
  tessarin::COwnedBson request;
  size_t zipped_size = 0;
  // Starts as a failure that is not Z_BUF_ERROR: if an append fails, Zip never runs, and the batch
  // must count neither as ready to send nor as one that halving would help.
  int zrc = Z_MEM_ERROR;
  if (bson_append_document(&request.doc, "insert", -1, &packs.added_doc.doc) &&
      bson_append_document(&request.doc, "modify", -1, &packs.modified_doc.doc) &&
      bson_append_document(&request.doc, "delete", -1, &packs.removed_doc.doc))
    zrc = tessarin::Zip(bson_get_data(&request.doc), request.doc.len, buffer_, &zipped_size);
  if (zrc == Z_OK) {
    QV_LOG_INFO << "Commit data count = " << packs.Total();
    return SendBatch(entry_model, lib_id, lib_type, connection, packs, zipped_size)
               ? BatchEnd::kNext
               : BatchEnd::kEnd;
  }
  if (zrc != Z_BUF_ERROR) {
    // A request that cannot be built is not sent; its entries stay.
    QV_LOG_ERROR << "DoCommit compress failed! Errno = " << zrc << ", " << packs.Total()
                 << " entries in " << request.doc.len << " bytes, libid:" << lib_id;
    return BatchEnd::kNotSent;
  }
  // Must come before Halve: with one entry 1 / 2 is 0, so the second half would equal the whole
  // pack and the recursion would never end. kNext lets the other entries go on, and the left-out
  // one does not make the commit fail.
  if (packs.Total() == 1) {
    LeaveOut(entry_model, connection, lib_id, packs, request.doc.len);
    return BatchEnd::kNext;
  }
  // Too large for the work buffer: each half goes by itself, halved again
  // as long as it does not fit.
  CommitPacks halves[2];
  if (!Halve(entry_model, lib_id, packs, halves)) return BatchEnd::kNotSent;
  BatchEnd end = BatchEnd::kNext;
  for (const CommitPacks& half : halves) {
    const BatchEnd sent = CommitPart(entry_model, lib_id, lib_type, connection, half);
    // kEnd drops the second half as well, while kNotSent is only remembered, so the second half
    // still gets its try.
    if (sent == BatchEnd::kEnd) return sent;
    if (sent == BatchEnd::kNotSent) end = sent;
  }
  return end;
}

// Splits by entry count across the kinds in the order of kKinds. With 3 deletions, 4 modifications
// and 3 additions the first half may take 5: all 3 deletions and 2 modifications; the second gets
// 2 modifications and 3 additions. The BSON documents are built anew from the divided lists. On
// false the halves may be partly filled and must not be sent.
bool CModelSync::Halve(CModelCorpus& entry_model, int lib_id, const CommitPacks& packs,
                       CommitPacks (&halves)[2]) {
  std::string library_id;
  if (library_->GetLibraryIDByLocalID(lib_id, library_id) != 0) return false;
  constexpr std::pair<int, CModelCorpus::Pack> kKinds[] = {{kDelete, CModelCorpus::Pack::kDel},
                                                           {kModify, CModelCorpus::Pack::kMod},
                                                           {kInsert, CModelCorpus::Pack::kNew}};
  size_t first_half = packs.Total() / 2;
  for (const auto& [kind, pack] : kKinds) {
    const std::vector<CorpusRecord>& list = packs.Of(kind);
    const size_t n = std::min(first_half, list.size());
    first_half -= n;
    halves[0].Of(kind).assign(list.begin(), list.begin() + n);
    halves[1].Of(kind).assign(list.begin() + n, list.end());
    for (CommitPacks& half : halves) {
      if (entry_model.AppendPack(pack, half.Of(kind), library_id, half.DocOf(kind)) < 0)
        return false;
    }
  }
  return true;
}

// Called with a pack of one entry; the loops only find which kind it is. request_size is the BSON
// length before zipping.
void CModelSync::LeaveOut(CModelCorpus& entry_model, CppSQLite3DB* connection, int lib_id,
                          const CommitPacks& packs, size_t request_size) {
  for (int kind : {kDelete, kModify, kInsert}) {
    for (const CorpusRecord& r : packs.Of(kind)) {
      // Said once: the entry is packed again at every sync until it changes.
      if (r.FailReason == tessarin::kSyncEntryTooLarge) continue;
      entry_model.UpdateCorpusFailReason(connection, r.LocalID, tessarin::kSyncEntryTooLarge);
      QV_LOG_ERROR << "DoCommit entry " << r.LocalID << " of library " << lib_id
                   << " is too large to commit (" << request_size << " bytes), it is left out";
    }
  }
}

// False ends the whole commit. Once the reply has unzipped the result is true, even if applying it
// failed: that is logged and the next batch still goes.
bool CModelSync::SendBatch(CModelCorpus& entry_model, int lib_id, int lib_type,
                           CppSQLite3DB* connection, const CommitPacks& packs,
                           size_t zipped_size) {
  tessarin::PlatformCall call("DoCommit", "Entry", "sync_entry_commit");
  tessarin::AddSyncFields(call);
  // Copied with an explicit length because zipped data may contain zero bytes, and copied at all
  // because the reply is unzipped into the same buffer_.
  call.Field("data", std::string(reinterpret_cast<const char*>(buffer_.data()), zipped_size));
  HttpResponse response;
  if (call.Send(&response) != 0) {
    QV_LOG_ERROR << "DoCommit HttpPost failed!";
    return false;
  }
  if (response.size() == 0) {
    QV_LOG_ERROR << "DoCommit HttpPost return null!";
    return false;
  }
  size_t size = 0;
  if (tessarin::Unzip(response.data(), response.size(), buffer_, &size) != Z_OK) {
    QV_LOG_ERROR << "DoCommit unzip failed!";
    // Still returns false afterwards, even if every single call succeeded; the next sync packs
    // only what is still pending.
    CommitOneByOne(connection, lib_id, packs);
    return false;
  }
  bson_t doc;
  const bool whole = tessarin::ViewBson(buffer_.data(), size, &doc);
  if (!whole)
    QV_LOG_WARNING << "DealCommitResponse parse Bson failed, ErrMsg=the length prefix does not "
                      "match the "
                   << size << " bytes unzipped";
  // Borrowed for this one call: the packs belong to a caller further up and die when it returns,
  // so the pointer is cleared right after.
  sent_ = &packs;
  const int applied = DealCommitResponse(whole ? &doc : nullptr, entry_model, connection, lib_id);
  sent_ = nullptr;
  if (applied < 0) QV_LOG_ERROR << "Deal commit response failed";
  if (reindex_) PostIndex(LibIndexParam{lib_id, lib_type});
  QV_LOG_INFO << "commit accomplished data count = " << applied;
  return true;
}

// Sends each entry at most once. A result other than 1 leaves the row as it is, to be packed again
// by a later commit; the stop flag is checked before every call.
void CModelSync::CommitOneByOne(CppSQLite3DB* connection, int lib_id, const CommitPacks& packs) {
  CModelCorpus single(library_);
  std::string library_id;
  if (library_->GetLibraryIDByLocalID(lib_id, library_id) != 0 || library_id.empty()) return;
  auto stopped = [] { return CModelSysSetting::Instance()->GetStopFlag(); };
  for (const CorpusRecord& r : packs.added) {
    if (stopped()) return;
    std::string server_id;
    int64_t version = 0;
    if (single.ServerAddCorpus(library_id, r, server_id, version) != 1) continue;
    // Created: never to be sent again, unless it changed meanwhile.
    const int stored = single.StoreCommitResult(connection, r, server_id, version);
    // The row was removed while its create was under way. It comes back marked deleted with its
    // new platform id, so that a later commit can delete the platform's copy too.
    if (stored == tessarin::kCorpusModifyFailed && !server_id.empty())
      single.RestoreRemoved(connection, r, server_id, version);
    if (!server_id.empty()) continue;
    // Without its platform id the entry waits for the platform's copy,
    // which the next update puts in its place (same texts). The others
    // are left to the next commit, whose reply names them.
    QV_LOG_WARNING << "Server add corpus " << r.LocalID
                   << " returned no _id, the other new entries wait for the next commit";
    // Leaves only the loop over additions; modifications and deletions are still sent.
    break;
  }
  for (const CorpusRecord& r : packs.modified) {
    if (stopped()) return;
    if (single.ServerModifyCorpus(library_id, r) == 1)
      single.StoreCommitStatus(connection, r, EntryState::kNormal);
  }
  // The row goes only after the platform confirms, since it holds the ServerID needed to repeat a
  // refused deletion.
  for (const CorpusRecord& r : packs.removed) {
    if (stopped()) return;
    // Confirmed: the entry is gone, not back to normal.
    if (single.ServerDelCorpus(library_id, r.ServerID) == 1)
      single.DelCorpusByLocalID(connection, r.LocalID);
  }
}

/*
 * Runs one guarded update that stamps a single entry's row with the present corpus time.
 */
#include "tessarin/sync/sync_rows.h"

#include "tessarin/model/corpus_rules.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/sql_guard.h"

namespace tessarin {

int StampForIndex(CppSQLite3DB* db, int local_id) {
  return tessarin::GuardedSql(db, [&] {
    CppSQLite3Statement s =
        db->Prepare("update SyncData set LocalModifyTime = ? where LocalID = ?");
    s.BindInt64(1, CorpusNow());
    s.BindInt(2, local_id);
    const int n = s.Execute();
    // Matching no row is no SQL error, so a count of zero is turned into the failure code here.
    return n == 0 ? tessarin::kCorpusModifyFailed : n;
  });
}

}  // namespace tessarin

/*
 * Keeps open connections to one database file in a concurrent queue and lends them out. Initial
 * fills the queue, GetConn and ReleaseConn move a connection out and back, and CloseAll drains it.
 * They share a generation number, stamped on each connection when it is made, which tells whether
 * a connection still belongs to the current pool.
 */
#include "tessarin/model/corpus_connection.h"

#include <memory>

#include "tessarin/common/log_guard.h"
#include "tessarin/model/corpus_schema.h"
#include "tessarin/model/schema_version.h"

using tessarin::CreateCorpusTables;
using tessarin::kLocalDBVersion;
using tessarin::ReadLocalVersion;

class CCorpusConnection::PooledDB : public CppSQLite3DB {
 public:
  explicit PooledDB(uint64_t generation) : generation(generation) {}
  const uint64_t generation;
};

CCorpusConnection::~CCorpusConnection() { CloseAll(); }

void CCorpusConnection::Initial(const std::string& path, int count) {
  const uint64_t generation = generation_.load();
  // The test for i == 0 makes a count of 0 or less still open one connection.
  for (int i = 0; i == 0 || i < count; ++i) {
    auto db = std::make_unique<PooledDB>(generation);
    try {
      db->Open(path);
    } catch (const CppSQLite3Exception& e) {
      QV_LOG_WARNING << "Initial CCorpusConnection failed! Errmsg=" << e.Code() << ":"
                     << e.Message();
      return;
    }
    // All connections open the same file, so checking the schema on the first is enough.
    if (i == 0) {
      try {
        if (ReadLocalVersion(db.get()) != kLocalDBVersion) CreateCorpusTables(db.get());
      } catch (const CppSQLite3Exception& e) {
        CreateCorpusTables(db.get());
        QV_LOG_WARNING << "Initial CCorpusConnection failed! Errmsg=" << e.Code() << ":"
                       << e.Message();
      }
    }
    pool_.push(db.release());
  }
}

CppSQLite3DB* CCorpusConnection::GetConn() {
  PooledDB* db = nullptr;
  while (pool_.try_pop(db)) {
    // One given back while CloseAll ran may have slipped in; it is stale.
    if (db->generation == generation_.load()) return db;
    delete db;
  }
  return nullptr;
}

void CCorpusConnection::ReleaseConn(CppSQLite3DB* db) {
  if (!db) return;
  // Only this pool hands out its connections, so the cast is sound.
  auto* pooled = static_cast<PooledDB*>(db);
  if (pooled->generation != generation_.load()) {
    delete pooled;  // the destructor closes it
    return;
  }
  pool_.push(pooled);
}

void CCorpusConnection::CloseAll() {
  // Raised before the drain, so that a connection stamped 1 and given back once the number is 2 is
  // deleted by ReleaseConn, not queued again.
  generation_.fetch_add(1);
  PooledDB* db = nullptr;
  while (pool_.try_pop(db)) {
    try {
      db->Close();
    } catch (const CppSQLite3Exception& e) {
      QV_LOG_ERROR << e.Code() << ":" << e.Message();
    }
    delete db;
  }
  pool_.clear();
}

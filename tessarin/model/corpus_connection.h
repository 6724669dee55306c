// A pool of open connections to one entry database (term or sentence).
//
// Connections sit in a lock-free first-in first-out queue, so they are used
// in rotation; taking one never waits and gives null when the pool is empty.
// A connection taken out belongs to the taker until it is given back.
//
// Every connection carries the generation of the pool that opened it.
// CloseAll starts a new generation; a connection of an older one that comes
// back afterwards is closed instead of being pooled, so that it never serves
// the next user's file.
#pragma once

#include <oneapi/tbb/concurrent_queue.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "tessarin/model/cppsqlite3.h"

class CCorpusConnection {
 public:
  CCorpusConnection() = default;
  CCorpusConnection(const CCorpusConnection&) = delete;
  CCorpusConnection& operator=(const CCorpusConnection&) = delete;
  ~CCorpusConnection();

  // Opens `count` connections on the file (at least one) into the pool; the
  // first one creates the entry tables when the schema version is not
  // current. A connection that cannot be opened is logged, and the pool keeps
  // those opened so far.
  void Initial(const std::string& path, int count);
  CppSQLite3DB* GetConn();
  // Ignores null.
  void ReleaseConn(CppSQLite3DB* db);
  // Closes and frees every pooled connection. Connections that are out of
  // the pool are closed when they come back.
  void CloseAll();

  // Number of connections in the pool now.
  size_t PooledCount() const { return static_cast<size_t>(pool_.unsafe_size()); }

 private:
  class PooledDB;

  tbb::concurrent_queue<PooledDB*> pool_;
  std::atomic<uint64_t> generation_{1};
};

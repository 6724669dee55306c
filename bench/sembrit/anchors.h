// The outside anchors: SQLite FTS5 and Xapian, each ranking with BM25 and
// giving its top 200 sides, which the benchmark then re-ranks by the match
// rate. Both index the same sides as Sembrit.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bench/sembrit/corpus.h"

struct sqlite3;
struct sqlite3_stmt;
namespace Xapian {
class Database;
}

namespace bench_sembrit {

// The tokens of a text as the match rate cuts them, in UTF-8.
std::vector<std::string> RateTokens(const std::u16string& text);

class Fts5Anchor {
 public:
  Fts5Anchor(const std::string& path, const Corpus& c);
  ~Fts5Anchor();
  // Side numbers of the best `limit` rows.
  std::vector<uint32_t> Top(const std::u16string& query, int limit);

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* query_ = nullptr;
};

class XapianAnchor {
 public:
  XapianAnchor(const std::string& path, const Corpus& c);
  ~XapianAnchor();
  std::vector<uint32_t> Top(const std::u16string& query, int limit);

 private:
  std::unique_ptr<Xapian::Database> db_;
};

}  // namespace bench_sembrit

/*
 * Two BM25 indexes are built over the corpus sides, and their Top methods turn a query into an OR
 * of its RateTokens. Side i is stored under id i + 1 in both, and Top subtracts the 1 again, so
 * results index straight into the corpus's sides. Fts5Anchor stores the raw text and leaves its
 * cutting to FTS5, while XapianAnchor indexes the RateTokens themselves.
 */
#include "bench/sembrit/anchors.h"

#include <sqlite3.h>
#include <xapian.h>

#include <cstdio>
#include <cstdlib>

#include "outside/sembrit/src/tokens.h"

namespace bench_sembrit {

std::vector<std::string> RateTokens(const std::u16string& text) {
  std::u16string scratch;
  std::vector<std::u16string_view> views;
  sembrit::Tokenize(text.c_str(), text.size(), &scratch, &views);
  std::vector<std::string> out;
  for (auto v : views) {
    // An empty token would become an empty phrase in FTS5 and an invalid term in Xapian.
    if (!v.empty()) out.push_back(ToUtf8(std::u16string(v)));
  }
  return out;
}

namespace {
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::abort();
  }
}
}  // namespace

Fts5Anchor::Fts5Anchor(const std::string& path, const Corpus& c) {
  // A file left from an earlier run would make CREATE VIRTUAL TABLE fail, as s would already
  // exist.
  std::remove(path.c_str());
  Check(sqlite3_open(path.c_str(), &db_), db_, "open");
  Check(sqlite3_exec(db_,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-262144;"
                     "CREATE VIRTUAL TABLE s USING fts5(text);",
                     nullptr, nullptr, nullptr),
        db_, "create");
  Check(sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr), db_, "begin");
  sqlite3_stmt* ins;
  Check(sqlite3_prepare_v2(db_, "INSERT INTO s(rowid, text) VALUES(?, ?)", -1, &ins, nullptr), db_,
        "prepare");
  for (size_t i = 0; i < c.sides.size(); ++i) {
    const std::string t = ToUtf8(c.sides[i].text);
    sqlite3_bind_int64(ins, 1, static_cast<sqlite3_int64>(i) + 1);
    sqlite3_bind_text(ins, 2, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    Check(sqlite3_step(ins), db_, "insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  // The optimize command merges the index's segments into one, so queries don't pay for the many
  // inserts.
  Check(sqlite3_exec(db_, "COMMIT; INSERT INTO s(s) VALUES('optimize');", nullptr, nullptr, nullptr),
        db_, "commit");
  // FTS5's bm25() gives better matches lower values, so the ascending order puts the best row
  // first.
  Check(sqlite3_prepare_v2(db_, "SELECT rowid FROM s WHERE s MATCH ? ORDER BY bm25(s) LIMIT ?", -1,
                           &query_, nullptr),
        db_, "prepare query");
}

Fts5Anchor::~Fts5Anchor() {
  sqlite3_finalize(query_);
  sqlite3_close(db_);
}

std::vector<uint32_t> Fts5Anchor::Top(const std::u16string& query, int limit) {
  // Every token as a quoted phrase, any of them may match.
  std::string expr;
  for (const std::string& t : RateTokens(query)) {
    if (!expr.empty()) expr += " OR ";
    expr += '"';
    for (char ch : t) {
      // A quote inside a token is doubled, as FTS5 strings need: a"b becomes "a""b".
      expr += ch;
      if (ch == '"') expr += '"';
    }
    expr += '"';
  }
  std::vector<uint32_t> out;
  if (expr.empty()) return out;
  // The statement outlives expr and a reset keeps its bindings, so SQLite must take its own copy.
  sqlite3_bind_text(query_, 1, expr.data(), static_cast<int>(expr.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(query_, 2, limit);
  while (sqlite3_step(query_) == SQLITE_ROW) {
    out.push_back(static_cast<uint32_t>(sqlite3_column_int64(query_, 0) - 1));
  }
  sqlite3_reset(query_);
  return out;
}

XapianAnchor::XapianAnchor(const std::string& path, const Corpus& c) {
  {
    Xapian::WritableDatabase w(path, Xapian::DB_CREATE_OR_OVERWRITE);
    w.begin_transaction(false);
    for (size_t i = 0; i < c.sides.size(); ++i) {
      Xapian::Document doc;
      for (const std::string& t : RateTokens(c.sides[i].text)) {
        // Xapian refuses overlong terms (about 245 bytes). Top applies the same cut, so it never
        // looks for a term left out here. Repeated tokens raise the term's frequency, which BM25
        // uses.
        if (t.size() < 200) doc.add_term(t);
      }
      // Replacing at an unused id creates the document there, which fixes the id to i + 1; Xapian
      // ids start at 1.
      w.replace_document(static_cast<Xapian::docid>(i + 1), doc);
    }
    w.commit_transaction();
    w.close();
  }
  // Opened only after the writer has committed and closed, so the reader sees the whole index.
  db_ = std::make_unique<Xapian::Database>(path);
}

// Defined here because the header only forward-declares Xapian::Database, which unique_ptr must
// see whole to delete.
XapianAnchor::~XapianAnchor() = default;

std::vector<uint32_t> XapianAnchor::Top(const std::u16string& query, int limit) {
  std::vector<std::string> terms;
  for (const std::string& t : RateTokens(query)) {
    if (t.size() < 200) terms.push_back(t);
  }
  std::vector<uint32_t> out;
  if (terms.empty()) return out;
  Xapian::Enquire enquire(*db_);
  enquire.set_query(Xapian::Query(Xapian::Query::OP_OR, terms.begin(), terms.end()));
  enquire.set_weighting_scheme(Xapian::BM25Weight());
  const Xapian::MSet mset = enquire.get_mset(0, static_cast<Xapian::doccount>(limit));
  for (auto it = mset.begin(); it != mset.end(); ++it) out.push_back(*it - 1);
  return out;
}

}  // namespace bench_sembrit

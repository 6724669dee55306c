// An entry model on fresh user databases, with one sentence and two term
// libraries loaded in its library model.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessarin/model/corpus_conn_guard.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/tests/library_fixture.h"

namespace model_test {

inline CorpusRecord Entry(int library, const std::string& source, const std::string& target,
                          const std::string& server_id = "", int status = 1,
                          int64_t local_modify_time = 0) {
  CorpusRecord r;
  r.LibraryLocalID = library;
  r.Source = source;
  r.Target = target;
  r.ServerID = server_id;
  r.Status = status;
  r.SyncStatus = status == 0 ? 2 : 1;
  r.LocalModifyTime = local_modify_time;
  r.CreatorID = "u1";
  return r;
}

class CorpusFixture : public LibraryFixture {
 protected:
  // A library no one has loaded.
  static constexpr int kUnknownLibrary = 999;

  void SetUp() override {
    LibraryFixture::SetUp();
    LibraryRecord a = Lib("A"), b = Lib("B"), s = Lib("S", 2);
    ASSERT_EQ(Insert(a), 1);
    ASSERT_EQ(Insert(b), 1);
    ASSERT_EQ(Insert(s), 1);
    lib_a_ = a.LocalID;
    lib_b_ = b.LocalID;
    lib_s_ = s.LocalID;
  }

  // Inserts the record as it is and returns its LocalID.
  int Put(const CorpusRecord& r, tessarin::CorpusKind kind = tessarin::CorpusKind::kTerm) {
    tessarin::CCorpusConnGuard conn(kind);
    EXPECT_TRUE(conn);
    EXPECT_EQ(corpus_.CreateCorpus(conn.get(), r), 1);
    return static_cast<int>(conn.get()->LastRowId());
  }

  // The stored row, deleted ones included; false when there is none.
  bool Stored(int local_id, CorpusRecord& r,
              tessarin::CorpusKind kind = tessarin::CorpusKind::kTerm) {
    return tessarin::WithCorpusConn(kind, [&](CppSQLite3DB* db) {
             return corpus_.GetCorpus(db, local_id, r, true);
           }) == 1;
  }

  int RowCount(tessarin::CorpusKind kind = tessarin::CorpusKind::kTerm) {
    std::vector<CorpusRecord> rows;
    return tessarin::WithCorpusConn(
        kind, [&](CppSQLite3DB* db) { return corpus_.SelectCorpus(db, "1 = 1", {}, rows); });
  }

  // The library's Count as the table holds it.
  int TableCount(int library) {
    std::vector<LibraryRecord> rows = Rows("LocalID = " + std::to_string(library));
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? -1 : rows[0].Count.load();
  }

  int lib_a_ = 0, lib_b_ = 0, lib_s_ = 0;
  CModelCorpus corpus_{&model_};
};

}  // namespace model_test

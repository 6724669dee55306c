// The entry model against the raw SQLite C API doing the same statements
// with statements prepared once: adding an entry to a library that already
// holds many, and point reads by id. Then the index pass over a whole
// library, paged by key as the model does, against paging by offset.
//
// Each add or read iteration runs both sides once on their own copies of
// the same databases; the counters give each side's mean time and the
// ratio model / raw.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_main.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/model/connection_pool.h"
#include "tessarin/model/corpus_conn_guard.h"
#include "tessarin/model/corpus_row.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/model_library.h"
#include "tessarin/model/user_key.h"
#include "testing/temp_dir.h"

using tessarin::CorpusInsertSql;
using tessarin::CorpusKind;
using tessarin::MakeUserKey;
using tessarin::WithCorpusConn;

namespace {

using Clock = std::chrono::steady_clock;

// Subtracts a from b, so the earlier time point goes first. The result is a fractional count of
// nanoseconds.
double Ns(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::nano>(b - a).count();
}

// Compiles one statement that the caller owns and must finalize. A failure aborts the run, so a
// table missing from the schema shows up here and not in the middle of a measurement.
sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) std::abort();
  return s;
}

// Runs a statement that yields no rows. A returned row counts as failure just like an error or a
// busy lock. The reset makes the statement ready to be bound and run again but keeps its old
// bindings, so callers bind all parameters anew.
void Step(sqlite3_stmt* s) {
  if (sqlite3_step(s) != SQLITE_DONE) std::abort();
  sqlite3_reset(s);
}

// Parameter numbers start at 1. SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary
// such as the "" passed by Fill may die right after the call.
void BindText(sqlite3_stmt* s, int i, const std::string& t) {
  sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

// Column numbers start at 0, unlike parameter numbers. A NULL column becomes an empty string. The
// byte count is asked for after the text, so it measures the UTF-8 form, and a zero byte inside
// the text doesn't cut it short.
std::string Text(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  return t ? std::string(reinterpret_cast<const char*>(t),
                         static_cast<size_t>(sqlite3_column_bytes(s, i)))
           : std::string();
}

// The raw side: the model's statements on a term database and a library
// database, prepared once.
class RawCorpus {
 public:
  // Both files must already hold their tables, because the statements are compiled here against
  // the schema found in them.
  RawCorpus(const std::string& term_path, const std::string& library_path) {
    Open(term_path, &term_);
    Open(library_path, &library_);
    begin_ = Prepare(term_, "begin EXCLUSIVE transaction;");
    same_ = Prepare(term_,
                    "select LocalID from SyncData where LibraryLocalID = ? and Source = ? and "
                    "Target = ? and Status <> ?");
    insert_ = Prepare(term_, CorpusInsertSql());
    commit_ = Prepare(term_, "commit transaction;");
    count_ = Prepare(library_, "update Library set Count = ? where LocalID = ?");
    select_ = Prepare(term_, "select * from SyncData where LocalID = ? and Status <> ?");
  }
  ~RawCorpus() {
    // Statements are finalized before their connections, since sqlite3_close refuses to close a
    // connection that still has live statements. Finalizing a null pointer does nothing.
    for (sqlite3_stmt* s : {begin_, same_, insert_, commit_, count_, select_}) sqlite3_finalize(s);
    sqlite3_close(term_);
    sqlite3_close(library_);
  }

  // Takes the exclusive lock, looks for an equal entry, inserts and commits, and then updates the
  // count in the other database. Looking inside the transaction means no other connection can slip
  // in the same pair before the insert. Returns 1 and sets r.LocalID, or returns -203 for a
  // duplicate and leaves r as it was.
  int Add(CorpusRecord& r) {
    Step(begin_);
    sqlite3_bind_int(same_, 1, r.LibraryLocalID);
    BindText(same_, 2, r.Source);
    BindText(same_, 3, r.Target);
    // Rows with Status 16 are left out of the search, so an equal source and target with that
    // status doesn't block the add.
    sqlite3_bind_int(same_, 4, 16);
    const bool same = sqlite3_step(same_) == SQLITE_ROW;
    // The step may have stopped on a row with the read still open. The reset ends that read before
    // the rollback or commit, and lets the next call bind the parameters again.
    sqlite3_reset(same_);
    if (same) {
      // Ends the transaction opened above, without which the next begin would fail and abort. The
      // stored count and count_value_ stay unchanged.
      sqlite3_exec(term_, "rollback;", nullptr, nullptr, nullptr);
      return -203;
    }
    // Twelve numbers and seven texts make up the nineteen parameters. Each array must stay in
    // column order, because the loop below takes the next element from one or the other without
    // naming a column.
    const int64_t numbers[] = {r.LibraryLocalID, r.Level,       r.CreateTime,  r.LastModifyTime,
                               r.CheckTime,      r.DeleteTime,  r.RecoverTime, r.Version,
                               r.SyncStatus,     r.Status,      r.FailReason,  r.LocalModifyTime};
    const std::string* texts[] = {&r.ServerID,  &r.Source,           &r.Target,
                                  &r.ExtInfo,   &r.CreatorID,        &r.LastModifyUserID,
                                  &r.CheckUserID};
    // Parameter places of the texts among the nineteen columns.
    const int text_at[] = {1, 3, 4, 6, 7, 9, 11};
    // Parameter 1 is a text place and takes ServerID, 2 is not and takes numbers[0], the
    // LibraryLocalID, 3 and 4 take Source and Target, and 5 takes numbers[1], the Level. After
    // parameter 11 all texts are used, so t < 7 stops the read past text_at and 12 to 19 take the
    // last eight numbers.
    for (int i = 1, t = 0, n = 0; i <= 19; ++i) {
      if (t < 7 && text_at[t] == i)
        BindText(insert_, i, *texts[t++]);
      else
        sqlite3_bind_int64(insert_, i, numbers[n++]);
    }
    Step(insert_);
    // The row id belongs to this connection's latest insert, so it is read before anything else is
    // inserted through term_.
    r.LocalID = static_cast<int32_t>(sqlite3_last_insert_rowid(term_));
    Step(commit_);
    // The new count comes from memory and is written as an absolute value, so no select is needed.
    // One counter serves the whole object, which therefore suits adds to a single library.
    sqlite3_bind_int(count_, 1, ++count_value_);
    sqlite3_bind_int(count_, 2, r.LibraryLocalID);
    Step(count_);
    return 1;
  }

  // Returns the number of rows found. With 0, for an unknown id or an entry whose Status is 16, r
  // keeps its former values.
  int Read(int local_id, CorpusRecord& r) {
    sqlite3_bind_int(select_, 1, local_id);
    sqlite3_bind_int(select_, 2, 16);
    int rows = 0;
    while (sqlite3_step(select_) == SQLITE_ROW) {
      ++rows;
      // The numbers follow the table's column order, as the query is a select *. LocalID is column
      // 0, so columns 1 to 19 match the parameter numbers used in Add. A change in the table's
      // layout has to be carried into both.
      r.LocalID = sqlite3_column_int(select_, 0);
      r.ServerID = Text(select_, 1);
      r.LibraryLocalID = sqlite3_column_int(select_, 2);
      r.Source = Text(select_, 3);
      r.Target = Text(select_, 4);
      r.Level = sqlite3_column_int(select_, 5);
      r.ExtInfo = Text(select_, 6);
      r.CreatorID = Text(select_, 7);
      r.CreateTime = sqlite3_column_int(select_, 8);
      r.LastModifyUserID = Text(select_, 9);
      r.LastModifyTime = sqlite3_column_int(select_, 10);
      r.CheckUserID = Text(select_, 11);
      r.CheckTime = sqlite3_column_int(select_, 12);
      r.DeleteTime = sqlite3_column_int(select_, 13);
      r.RecoverTime = sqlite3_column_int(select_, 14);
      r.Version = sqlite3_column_int64(select_, 15);
      r.SyncStatus = sqlite3_column_int(select_, 16);
      r.Status = sqlite3_column_int(select_, 17);
      r.FailReason = sqlite3_column_int(select_, 18);
      r.LocalModifyTime = sqlite3_column_int(select_, 19);
    }
    sqlite3_reset(select_);
    return rows;
  }

  // Must be given the count already stored in the library row before the first Add, or Add would
  // write 1 over it.
  void SetCount(int count) { count_value_ = count; }

 private:
  // With synchronous off SQLite doesn't wait for data to reach the disk, so timings reflect
  // statement work more than the drive. A path that doesn't exist is created as an empty database,
  // and the first Prepare that needs a table then aborts.
  static void Open(const std::string& path, sqlite3** db) {
    if (sqlite3_open(path.c_str(), db) != SQLITE_OK) std::abort();
    sqlite3_exec(*db, "PRAGMA synchronous = OFF;", nullptr, nullptr, nullptr);
  }

  sqlite3* term_ = nullptr;
  sqlite3* library_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* same_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* count_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  int count_value_ = 0;
};

// Different values of i give different pairs, which keeps the duplicate check from refusing them.
// For i = 7 the target is "Zielbegriff 49" and the times are 1700000002.
CorpusRecord Sample(long i, int library) {
  CorpusRecord r;
  r.LibraryLocalID = library;
  r.Source = "source term number " + std::to_string(i);
  r.Target = "Zielbegriff " + std::to_string(i * 7);
  r.CreatorID = "10086";
  r.LastModifyUserID = "10086";
  r.SyncStatus = 1;
  r.Status = 1;
  // Three entries share each modification time, as a batch add leaves them.
  r.CreateTime = r.LastModifyTime = r.LocalModifyTime = 1700000000 + i / 3;
  return r;
}

// Fills the term file with `entries` rows of library 1 in one transaction.
void Fill(const std::string& path, long entries) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  sqlite3_exec(db, "PRAGMA synchronous = OFF; begin;", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = Prepare(db, CorpusInsertSql());
  for (long i = 0; i < entries; ++i) {
    CorpusRecord r = Sample(i, 1);
    // p walks through parameters 1 to 19 in the same order as RawCorpus::Add, so the binds can't
    // be rearranged.
    int p = 1;
    BindText(ins, p++, r.ServerID);
    sqlite3_bind_int(ins, p++, r.LibraryLocalID);
    BindText(ins, p++, r.Source);
    BindText(ins, p++, r.Target);
    sqlite3_bind_int(ins, p++, 0);
    BindText(ins, p++, "");
    BindText(ins, p++, r.CreatorID);
    sqlite3_bind_int64(ins, p++, r.CreateTime);
    BindText(ins, p++, r.LastModifyUserID);
    sqlite3_bind_int64(ins, p++, r.LastModifyTime);
    BindText(ins, p++, "");
    // Parameters 12 to 15: CheckTime, DeleteTime, RecoverTime and Version.
    for (int k = 0; k < 4; ++k) sqlite3_bind_int64(ins, p++, 0);
    sqlite3_bind_int(ins, p++, r.SyncStatus);
    sqlite3_bind_int(ins, p++, r.Status);
    sqlite3_bind_int(ins, p++, 0);
    sqlite3_bind_int64(ins, p++, r.LocalModifyTime);
    Step(ins);
  }
  sqlite3_finalize(ins);
  // Without the commit, closing the connection would roll back all the rows.
  sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// A user's databases holding one term library of `entries` entries, loaded
// in a library model, and copies of both files for the raw side.
class Setup {
 public:
  // The order matters: the model creates the library, its connections are closed, the term file is
  // filled directly and both files are copied, and only then do both sides open their own files.
  explicit Setup(long entries) {
    SetLogLevel(2);
    // The pool is static and may still serve the folder of an earlier Setup.
    CConnectionPool::CloseAllConn();
    CConnectionPool::InitialIn(folder_, "bench", 2);
    LibraryRecord lib;
    lib.LibraryName = "terms";
    lib.LibraryType = 1;
    lib.LibraryClass = 32;
    lib.Count = static_cast<int32_t>(entries);
    // Fill and the benchmarks use library 1 as a fixed number, so any other id aborts.
    if (model_.AddLibrary(lib, true, false) != 1 || lib.LocalID != 1) std::abort();
    CConnectionPool::CloseAllConn();

    const std::string key = MakeUserKey("bench");
    const std::string term = folder_ + "/" + key + CConnectionPool::kTermFile;
    const std::string library = folder_ + "/" + key + CConnectionPool::kLibraryFile;
    Fill(term, entries);
    // Copying after Fill gives both sides the same rows under the same ids, which the point reads
    // rely on.
    std::filesystem::copy_file(term, folder_ + "/raw_term.qvdb");
    std::filesystem::copy_file(library, folder_ + "/raw_library.qvdb");
    CConnectionPool::InitialIn(folder_, "bench", 2);
    raw_ = std::make_unique<RawCorpus>(folder_ + "/raw_term.qvdb", folder_ + "/raw_library.qvdb");
    raw_->SetCount(static_cast<int>(entries));
  }
  ~Setup() {
    raw_.reset();
    CConnectionPool::CloseAllConn();
  }

  CModelLibrary& model() { return model_; }
  CModelCorpus& corpus() { return corpus_; }
  RawCorpus& raw() { return *raw_; }

 private:
  ts_testing::TempDir dir_;
  // Built from dir_, just as corpus_ takes the address of model_, so the order of these members
  // matters.
  const std::string folder_{dir_.path()};
  CModelLibrary model_;
  CModelCorpus corpus_{&model_};
  std::unique_ptr<RawCorpus> raw_;
};

// Gives the mean per iteration in microseconds. Totals of 6000000 and 3000000 ns over 1000
// iterations give 6, 3 and a ratio of 2. For the point reads one iteration is 100 reads, so the
// figures cover 100 of them.
void Report(benchmark::State& state, double model_ns, double raw_ns) {
  const double n = static_cast<double>(state.iterations());
  state.counters["model_us"] = model_ns / n / 1000.0;
  state.counters["raw_us"] = raw_ns / n / 1000.0;
  state.counters["ratio"] = raw_ns > 0 ? model_ns / raw_ns : 0;
}

void BM_AddTermCorpus(benchmark::State& state) {
  const long entries = bench::Size(2000, 100000);
  Setup s(entries);
  double model_ns = 0, raw_ns = 0;
  // Fill used 0 to entries - 1, so the first new entry has number entries and can't be a
  // duplicate.
  long i = entries;
  for (auto _ : state) {
    CorpusRecord a = Sample(i, 1), b = Sample(i, 1);
    ++i;
    auto t0 = Clock::now();
    int rc = s.corpus().AddTermCorpus(a);
    auto t1 = Clock::now();
    // The raw side gets the values that the model stamps.
    b.CreateTime = b.LastModifyTime = b.LocalModifyTime = a.CreateTime;
    // A fresh time point keeps the copying of the stamps out of both measurements.
    auto t2 = Clock::now();
    int raw_rc = s.raw().Add(b);
    auto t3 = Clock::now();
    if (rc != 1 || raw_rc != 1) state.SkipWithError("add failed");
    model_ns += Ns(t0, t1);
    raw_ns += Ns(t2, t3);
  }
  Report(state, model_ns, raw_ns);
}
BENCHMARK(BM_AddTermCorpus);

// One iteration is 100 point reads spread over the library.
void BM_GetTermCorpus(benchmark::State& state) {
  const long entries = bench::Size(2000, 100000);
  Setup s(entries);
  double model_ns = 0, raw_ns = 0;
  long k = 0;
  for (auto _ : state) {
    for (int j = 0; j < 100; ++j, ++k) {
      // Ids start at 1, hence the added one. With 2000 entries k = 0, 1, 2 gives ids 1, 1920 and
      // 1839, so neighbouring reads land far apart. k runs on across iterations.
      const int id = static_cast<int>(1 + (k * 7919) % entries);
      CorpusRecord a, b;
      auto t0 = Clock::now();
      int rc = s.corpus().GetTermCorpus(id, a, false);
      auto t1 = Clock::now();
      int raw_rows = s.raw().Read(id, b);
      auto t2 = Clock::now();
      // Comparing the sources checks that both sides fetched the same entry, and happens outside
      // the timed spans.
      if (rc != 1 || raw_rows != 1 || a.Source != b.Source) state.SkipWithError("read failed");
      model_ns += Ns(t0, t1);
      raw_ns += Ns(t1, t2);
    }
  }
  Report(state, model_ns, raw_ns);
}
BENCHMARK(BM_GetTermCorpus);

// A whole index pass in pages of 1000: the model's key paging against the
// same selection paged by offset, on one connection. Arg 0 is the small
// library, 1 the large one.
void BM_IndexPass(benchmark::State& state) {
  const long entries = state.range(0) == 0 ? bench::Size(2000, 100000) : bench::Size(20000, 1000000);
  const int page_size = 1000;
  Setup s(entries);
  double key_ns = 0, offset_ns = 0;
  for (auto _ : state) {
    std::vector<CorpusRecord> page;
    long keyed = 0, offset = 0;
    auto t0 = Clock::now();
    if (s.model().StartGetNotIndexedCorpus(1) != 1) state.SkipWithError("start failed");
    // A result of 0 or less ends the pass, so an error also stops it and then shows up as a wrong
    // total. The page is cleared between calls.
    for (int n; (n = s.model().GetNotIndexedCorpus(1, page, page_size)) > 0; page.clear())
      keyed += n;
    auto t1 = Clock::now();
    WithCorpusConn(CorpusKind::kTerm, [&](CppSQLite3DB* db) {
      for (int n;; page.clear()) {
        // The time bound of 0 lets through all the sample entries. Since three entries share a
        // time, LocalID settles their order, without which pages could repeat or miss some. Each
        // page has to step over the rows before it: with 20000 entries the 20 full pages skip
        // 190000 rows in total, and the empty last one 20000 more.
        n = s.corpus().SelectCorpus(
            db,
            "LibraryLocalID = ? and LocalModifyTime > ? order by LocalModifyTime, LocalID "
            "limit ? offset ?",
            {int64_t{1}, int64_t{0}, int64_t{page_size}, int64_t{offset}}, page);
        if (n <= 0) break;
        offset += n;
      }
      return 0;
    });
    auto t2 = Clock::now();
    if (keyed != entries || offset != entries) state.SkipWithError("pass incomplete");
    key_ns += Ns(t0, t1);
    offset_ns += Ns(t1, t2);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["key_ms"] = key_ns / n / 1e6;
  state.counters["offset_ms"] = offset_ns / n / 1e6;
  // Cost per entry can be compared between the two library sizes, which the plain pass times
  // can't.
  state.counters["key_ns_per_entry"] = key_ns / n / static_cast<double>(entries);
  state.counters["offset_ns_per_entry"] = offset_ns / n / static_cast<double>(entries);
  state.counters["offset_over_key"] = key_ns > 0 ? offset_ns / key_ns : 0;
}
// Fixed at one iteration, so each size is measured by a single full pass.
BENCHMARK(BM_IndexPass)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

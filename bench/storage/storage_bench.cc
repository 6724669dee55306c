// The library model against the raw SQLite C API doing the same statements
// with statements prepared once: adding a library, and reading one by id.
// Each iteration runs both sides once on their own database files; the
// counters give each side's mean time and the ratio model / raw.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_main.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/model/connection_pool.h"
#include "tessarin/model/library_row.h"
#include "tessarin/model/model_library.h"
#include "tessarin/model/user_key.h"
#include "testing/temp_dir.h"

using tessarin::LibraryInsertSql;

namespace {

using Clock = std::chrono::steady_clock;

// The raw side: the model's statements, prepared once.
class RawLibrary {
 public:
  // The file must already contain the Library table. If it can't be opened or lacks the table, the
  // first Prepare aborts.
  explicit RawLibrary(const std::string& path) {
    sqlite3_open(path.c_str(), &db_);
    sqlite3_exec(db_, "PRAGMA synchronous = OFF;", nullptr, nullptr, nullptr);
    check_ = Prepare(
        "select LocalID from Library where LibraryName = ? and LibraryType = ? and "
        "LibraryClass = ? and Status <> ?");
    begin_ = Prepare("begin EXCLUSIVE transaction;");
    insert_ = Prepare(LibraryInsertSql());
    commit_ = Prepare("commit transaction;");
    select_ = Prepare("select * from Library where LocalID = ?");
  }
  // The statements go before the connection, because sqlite3_close fails while any of them is
  // still alive.
  ~RawLibrary() {
    for (sqlite3_stmt* s : {check_, begin_, insert_, commit_, select_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  // Looks for a clash first and opens the transaction only when there is none, so the early return
  // has nothing to roll back. Returns 1 and sets r.LocalID, or -102 when a library with the same
  // name and type exists in class 32 with a Status other than 16.
  int Add(LibraryRecord& r) {
    sqlite3_bind_text(check_, 1, r.LibraryName.data(), static_cast<int>(r.LibraryName.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_int(check_, 2, r.LibraryType);
    // The class is bound as 32 whatever r.LibraryClass holds, while the insert stores the record's
    // own value. Callers set LibraryClass to 32 so that later checks can find the row.
    sqlite3_bind_int(check_, 3, 32);
    sqlite3_bind_int(check_, 4, 16);
    int clash = sqlite3_step(check_) == SQLITE_ROW;
    // Ends the read that may still stand on a found row, before the transaction begins or the
    // function returns.
    sqlite3_reset(check_);
    if (clash) return -102;
    Step(begin_);
    const std::string* texts[] = {&r.LibraryID, &r.LibraryName, &r.Labels,   &r.Explain,
                                  &r.OwnerID,   &r.CreatorID,   &r.LastModifyUserID,
                                  &r.FilePath,  &r.ManagerUserID, &r.CateName, &r.PrivateMemo};
    // Columns in insert order: text columns at their places, numbers elsewhere.
    const int text_at[] = {1, 2, 5, 6, 8, 9, 11, 27, 28, 30, 31};
    // Indexed directly by parameter number, unlike the texts, which are taken in turn. Slot 0
    // stands for LocalID, which isn't bound, and the zeros at the text places 1, 2, 5, 6 and so on
    // are fillers that the loop skips. Removing one would shift all later numbers into the wrong
    // columns.
    const int64_t numbers[] = {0,
                               0,
                               0,
                               r.SrcLangID,
                               r.TarLangID,
                               0,
                               0,
                               r.OwnerType,
                               0,
                               0,
                               r.CreateTime,
                               0,
                               r.LastModifyTime,
                               r.Shared,
                               r.SharedTime,
                               r.SharedHot,
                               r.SharedScore,
                               r.DeleteTime,
                               r.RecoverTime,
                               r.CollectTime,
                               r.LibraryType,
                               r.LibraryClass,
                               r.Version,
                               r.SyncStatus,
                               r.Status,
                               r.LastUpdateVersion,
                               r.FailReason,
                               0,
                               0,
                               r.Count.load(),
                               0,
                               0,
                               r.IndexTime};
    int t = 0;
    // Parameters 1 and 2 take LibraryID and LibraryName, 3 and 4 take numbers[3] and numbers[4],
    // the two languages, and 5 takes Labels. The eleventh text goes to parameter 31, so at 32 the
    // test t < 11 prevents a read past text_at and IndexTime is bound.
    for (int i = 1; i <= 32; ++i) {
      if (t < 11 && text_at[t] == i) {
        const std::string& s = *texts[t++];
        sqlite3_bind_text(insert_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_int64(insert_, i, numbers[i]);
      }
    }
    Step(insert_);
    // SQLite keeps this id per connection, so it is the row just inserted here.
    r.LocalID = static_cast<int32_t>(sqlite3_last_insert_rowid(db_));
    Step(commit_);
    return 1;
  }

  // Selects by id alone, with no filter on Status. Returns the number of rows, and leaves out
  // untouched when there is none.
  int Read(int local_id, LibraryRecord& out) {
    sqlite3_bind_int(select_, 1, local_id);
    int rows = 0;
    while (sqlite3_step(select_) == SQLITE_ROW) {
      ++rows;
      // Column numbers follow the table's layout because of the select *, and from 1 on they equal
      // the parameter numbers in Add. Both places must change together if a column is added or
      // moved.
      out.LocalID = sqlite3_column_int(select_, 0);
      out.LibraryID = Text(1);
      out.LibraryName = Text(2);
      out.SrcLangID = sqlite3_column_int(select_, 3);
      out.TarLangID = sqlite3_column_int(select_, 4);
      out.Labels = Text(5);
      out.Explain = Text(6);
      out.OwnerType = sqlite3_column_int(select_, 7);
      out.OwnerID = Text(8);
      out.CreatorID = Text(9);
      out.CreateTime = sqlite3_column_int64(select_, 10);
      out.LastModifyUserID = Text(11);
      out.LastModifyTime = sqlite3_column_int64(select_, 12);
      out.Shared = sqlite3_column_int(select_, 13);
      out.SharedTime = sqlite3_column_int64(select_, 14);
      out.SharedHot = sqlite3_column_int(select_, 15);
      out.SharedScore = sqlite3_column_int(select_, 16);
      out.DeleteTime = sqlite3_column_int64(select_, 17);
      out.RecoverTime = sqlite3_column_int64(select_, 18);
      out.CollectTime = sqlite3_column_int64(select_, 19);
      out.LibraryType = sqlite3_column_int(select_, 20);
      out.LibraryClass = sqlite3_column_int(select_, 21);
      out.Version = sqlite3_column_int64(select_, 22);
      out.SyncStatus = sqlite3_column_int(select_, 23);
      out.Status = sqlite3_column_int(select_, 24);
      out.LastUpdateVersion = sqlite3_column_int64(select_, 25);
      out.FailReason = sqlite3_column_int(select_, 26);
      out.FilePath = Text(27);
      out.ManagerUserID = Text(28);
      out.Count = sqlite3_column_int(select_, 29);
      out.CateName = Text(30);
      out.PrivateMemo = Text(31);
      out.IndexTime = sqlite3_column_int64(select_, 32);
    }
    // Ends the selection so that the next call can bind another id.
    sqlite3_reset(select_);
    return rows;
  }

 private:
  // Works on db_, so the connection has to be open first. The statement belongs to the object and
  // is finalized in the destructor.
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) std::abort();
    return s;
  }
  // For statements without result rows: anything but SQLITE_DONE aborts, including a lock that
  // begin EXCLUSIVE can't get. Bindings survive the reset.
  void Step(sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) std::abort();
    sqlite3_reset(s);
  }
  // Reads from the row that select_ stands on, so it is of use only between a step that gave a row
  // and the next step or reset. NULL becomes an empty string.
  std::string Text(int i) {
    const unsigned char* t = sqlite3_column_text(select_, i);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           static_cast<size_t>(sqlite3_column_bytes(select_, i)))
             : std::string();
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* check_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
};

// A user database for the model and a copy of its template for the raw side.
struct Setup {
  // The pool is shared by all benchmarks in the process, so connections of an earlier Setup are
  // closed before it is pointed at the new folder.
  Setup() {
    SetLogLevel(2);
    CConnectionPool::CloseAllConn();
    CConnectionPool::InitialIn(folder.path(), "bench", 1);
    raw_path = folder.path() + "/raw.qvdb";
    // Comes after InitialIn, as the template has to be in the folder by then; copy_file throws if
    // it isn't. The copy gives the raw side the Library table its statements are compiled against.
    std::filesystem::copy_file(folder.path() + "/Zelk.qvdb", raw_path);
    raw = std::make_unique<RawLibrary>(raw_path);
  }
  // Both sides close their databases here, before the members, and with them the folder, are
  // destroyed.
  ~Setup() {
    raw.reset();
    CConnectionPool::CloseAllConn();
  }
  ts_testing::TempDir folder;
  std::string raw_path;
  std::unique_ptr<RawLibrary> raw;
  CModelLibrary model;
};

// The number in the name keeps records with different i from clashing. The type alternates, 1 for
// even i and 2 for odd. Class, status and times are left for the caller or the model to set.
LibraryRecord Sample(long i) {
  LibraryRecord r;
  r.LibraryName = "library " + std::to_string(i);
  r.LibraryType = 1 + static_cast<int>(i % 2);
  r.SrcLangID = 2;
  r.TarLangID = 1;
  r.Explain = "a library made by the benchmark";
  r.CreatorID = "10086";
  return r;
}

// Divides the summed nanoseconds by the iterations and by 1000, giving mean microseconds. If the
// raw total is 0 the ratio is reported as 0 instead of dividing by it.
void Report(benchmark::State& state, double model_ns, double raw_ns) {
  const double n = static_cast<double>(state.iterations());
  state.counters["model_us"] = model_ns / n / 1000.0;
  state.counters["raw_us"] = raw_ns / n / 1000.0;
  state.counters["ratio"] = raw_ns > 0 ? model_ns / raw_ns : 0;
}

void BM_AddLibrary(benchmark::State& state) {
  Setup s;
  double model_ns = 0, raw_ns = 0;
  long i = 0;
  for (auto _ : state) {
    LibraryRecord a = Sample(i), b = Sample(i);
    ++i;
    // The model stamps a local add; the raw side gets the same values.
    b.LibraryClass = 32;
    b.SyncStatus = 1;
    b.Status = 1;
    // Set before the first time point, so reading the system clock isn't charged to either side.
    b.CreateTime = b.LastModifyTime = time(nullptr);
    auto t0 = Clock::now();
    int rc = s.model.AddLibrary(a, false, false);
    auto t1 = Clock::now();
    int raw_rc = s.raw->Add(b);
    auto t2 = Clock::now();
    if (rc != 1 || raw_rc != 1) state.SkipWithError("add failed");
    model_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    raw_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  Report(state, model_ns, raw_ns);
}
BENCHMARK(BM_AddLibrary);

// Reading one record by id: the model's selection with a bound id, and its
// in-memory copy, against the raw prepared select.
void BM_ReadLibraryById(benchmark::State& state) {
  Setup s;
  const long count = bench::Size(200, 2000);
  // Puts the same names in both databases before timing starts. The reads below expect ids 1 to
  // count on both sides, and a gap would be reported as a failed read.
  for (long i = 0; i < count; ++i) {
    LibraryRecord a = Sample(i), b = Sample(i);
    s.model.AddLibrary(a, false, false);
    a.LocalID = 0;
    // Status and times of b stay at their defaults, which doesn't affect the raw read, since it
    // selects by LocalID only.
    b.LibraryClass = 32;
    s.raw->Add(b);
  }
  double model_ns = 0, raw_ns = 0, memory_ns = 0;
  long i = 0;
  for (auto _ : state) {
    // Spreads the reads over the ids from 1 to count. With a count of 200, i = 0, 1, 2 gives 1,
    // 120 and 39.
    const int id = static_cast<int>(1 + (i * 7919) % count);
    ++i;
    std::vector<LibraryRecord> rows;
    LibraryRecord raw_row, memory_row;
    auto t0 = Clock::now();
    // Getting and releasing the connection lies inside the timed span, so the model's figure
    // includes the pool's work. The release follows the selection, which still needs the
    // connection.
    CppSQLite3DB* db = s.model.GetConn("bench");
    int n = s.model.SelectLibrary(db, "LocalID = ?", {int64_t{id}}, rows);
    CConnectionPool::ReleaseLibraryConn();
    auto t1 = Clock::now();
    int raw_n = s.raw->Read(id, raw_row);
    auto t2 = Clock::now();
    int found = s.model.GetLibrary(id, memory_row);
    auto t3 = Clock::now();
    // GetLibrary reports success with 0, while the two selections return a row count that has to
    // be 1.
    if (n != 1 || raw_n != 1 || found != 0) state.SkipWithError("read failed");
    // Marks the results as used, so the compiler can't drop the work that filled them.
    benchmark::DoNotOptimize(rows.data());
    benchmark::DoNotOptimize(raw_row.LocalID);
    model_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    raw_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    memory_ns += std::chrono::duration<double, std::nano>(t3 - t2).count();
  }
  Report(state, model_ns, raw_ns);
  const double n = static_cast<double>(state.iterations());
  state.counters["memory_us"] = memory_ns / n / 1000.0;
  // Set against the raw select as well: a value below 1 means the in-memory copy took less time
  // than the prepared statement.
  state.counters["memory_ratio"] = raw_ns > 0 ? memory_ns / raw_ns : 0;
}
BENCHMARK(BM_ReadLibraryById);

}  // namespace

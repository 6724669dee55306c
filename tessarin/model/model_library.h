// The agent's library model: the signed-in user's libraries kept in memory
// and mirrored into table Library of the user's library database.
//
// One object serves the whole process (Instance). Its maps are read by many
// threads while the dispatch thread and the synchronisers change them, so
// every map sits under a shared mutex: queries copy records out under the
// shared lock, changes take the exclusive lock only for the map update,
// never while SQL runs.
//
// Operations that touch the database come in two forms: one that takes an
// open library connection (the "connection form", used to chain operations
// on one connection), and one that takes the single library connection
// itself and gives it back on every path. Results are ints: 1 or 0 on
// success, a count for queries, a negative code on failure (-100 when the
// library connection stays busy, the storage codes for SQLite errors, and
// the model's own codes from -101 on; all in tessarin/common/result_codes.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "tessarin/common/msg_queue.h"
#include "tessarin/common/result_codes.h"
#include "tessarin/model/bind_values.h"
#include "tessarin/model/corpus_record.h"
#include "tessarin/model/cppsqlite3.h"
#include "tessarin/model/library_record.h"

class CModelLibrary {
 public:
  // A library list longer than this many pages of 1000 is refused.
  static constexpr int kMaxListPages = 10000;

  static CModelLibrary* Instance();

  CModelLibrary() = default;
  CModelLibrary(const CModelLibrary&) = delete;
  CModelLibrary& operator=(const CModelLibrary&) = delete;
  virtual ~CModelLibrary() = default;

  // Creates or completes the tables of a library database and sets its
  // schema version to 1; a failure is logged and leaves the version unset.
  static void CreateTable(CppSQLite3DB* db);
  // Platform list type (1..6) to its class bit; 0 for any other value.
  static int LibTypeToClass(int list_type);
  // Class bits to the list type reported to clients: 32 gives 1, else 8
  // gives 4, else 4 gives 3, else 2 gives 2, else 0.
  static int LibClassToType(int library_class);

  // Takes the single library connection (one try and up to ten more, 100 ms
  // apart). Null when it stays busy, logged as `caller` + " GetLibraryConn
  // failed!".
  virtual CppSQLite3DB* GetConn(const std::string& caller);

  // Stamps and inserts a library. A local record becomes own (class 32) and
  // new (1, 1) with the current times; a platform record is synchronised
  // (2, 0). An own library whose name (without case) and type clash with a
  // live own library gives -102 with the clashing LocalID in the record;
  // with `rename` the names name1..name100 are tried, while a platform record
  // replaces the clashing library instead. On success the record's LocalID
  // is the new id and the result 1.
  virtual int AddLibrary(LibraryRecord& record, bool from_platform, bool rename);
  virtual int AddLibrary(CppSQLite3DB* db, LibraryRecord& record);

  // Rewrites a library's platform fields (24 columns; counts, index time and
  // versions of the entries stay). A local record becomes modified (1, 2); a
  // platform record synchronised (2, 0), then (1, 2) when it had to be
  // renamed. -106 when the row is missing.
  virtual int ModifyLibrary(LibraryRecord& record, bool from_platform, bool rename);
  virtual int ModifyLibrary(CppSQLite3DB* db, LibraryRecord& record);

  // Stores the platform id and marks the library synchronised (2, 0).
  virtual int UpdateLibraryID(int local_id, const std::string& library_id);
  virtual int UpdateLibraryID(CppSQLite3DB* db, int local_id, const std::string& library_id);

  virtual int UpdateLibraryStatus(int local_id, int sync_status, int status);
  virtual int UpdateLibraryStatus(CppSQLite3DB* db, int local_id, int sync_status, int status);

  // Delete the row and its map entries; the result is the rows deleted, or
  // -108 when there was none.
  virtual int DelLibrary(CppSQLite3DB* db, const std::string& library_id);
  virtual int DelLibrary(CppSQLite3DB* db, int local_id);
  virtual int DelLibrary(const std::string& library_id);
  virtual int DelLibrary(int local_id);

  virtual int ModifyLibraryClass(int local_id, int library_class);
  virtual int ModifyLibraryClass(CppSQLite3DB* db, int local_id, int library_class);

  // Empties the library map and the id map (not the group map).
  virtual void ClearLibraryMaps();
  // Replaces the maps with the rows of Library that are not deleted (16),
  // then loads the current group. 0, -100 or a storage code.
  virtual int LoadLibraryList();
  // Appends the rows of Library matching `condition`, a model-built text
  // whose values are all "?" bound from `values` in order. The number of
  // rows, or a storage code.
  virtual int SelectLibrary(CppSQLite3DB* db, const std::string& condition,
                            const std::vector<tessarin::SqlValue>& values,
                            std::vector<LibraryRecord>& records);

  // In-memory queries; every record is copied out.
  // Any Status; the pair in either order; `category` filters when not empty.
  virtual int GetLibraryByLang(const std::string& category, int lang1, int lang2,
                               std::vector<LibraryRecord>& records);
  // Every library but the dropped ones (Status 4).
  virtual int GetAllLibrary(std::vector<LibraryRecord>& records);
  // As GetAllLibrary, without libraries that are only group libraries.
  virtual int GetNonGroupLibrary(std::vector<LibraryRecord>& records);
  // 0 with the record, or -110.
  virtual int GetLibrary(int local_id, LibraryRecord& record);
  virtual int GetLibraryIDByLocalID(int local_id, std::string& library_id);
  // The LocalID, or -112.
  virtual int GetLocalIDByLibraryID(const std::string& library_id);
  virtual int GetLibraryType(int local_id);
  virtual int GetLibraryClass(int local_id);
  virtual int GetLibraryCount(int local_id);
  virtual int GetLibraryLastUpdateVersion(int local_id, int64_t& version);
  // Adds the LibraryID of every library of `type` whose class shares a bit
  // with `class_mask`, whatever its Status. Returns the number added.
  virtual int GetLibraryIDsByClass(std::set<std::string>& ids, int class_mask, int type);
  virtual bool IsLibraryExist(int local_id);

  // The index pass, run by the indexer thread alone, one library at a time:
  // Start, then Get until it fetches nothing, then End. Start answers 1, or
  // -109 when the library is not in memory; every start forgets an earlier
  // pass that was never ended.
  virtual int StartGetNotIndexedCorpus(int local_id);
  // With `reread_index_second` the pass also reads again the entries of the
  // IndexTime's own second: the time has one-second resolution, so an entry
  // written in that second after the last pass read it is not yet indexed.
  virtual int StartGetNotIndexedCorpus(int local_id, bool reread_index_second);
  // Appends (without clearing) at most `page_size` of the library's entries
  // whose LocalModifyTime is above the pass's IndexTime, in order of
  // (LocalModifyTime, LocalID), each page resuming after the last entry of
  // the page before. Entries rewritten during the pass come again at the
  // end. The number fetched, -200 or a storage code.
  virtual int GetNotIndexedCorpus(int local_id, std::vector<CorpusRecord>& records,
                                  int page_size);
  // Stores `index_time` unless it is older than the pass's IndexTime (then
  // 0). The number of entries fetched in the pass, or the store's code.
  virtual int EndGetNotIndexedCorpus(int local_id, int64_t index_time);
  // Sets IndexTime in memory, then in the table; -106 when the row is
  // missing (memory keeps the value).
  virtual int ModifyLibraryIndexTime(int local_id, int64_t index_time);
  virtual int ModifyLibraryIndexTime(CppSQLite3DB* db, int local_id, int64_t index_time);
  // Whether no entry of the library is newer than its IndexTime; false when
  // that cannot be told.
  virtual bool IsIndexFinished(int local_id);

  // The IndexTime of a library whose index lost what it held: below every
  // entry's time, so the next pass reads all of them; the pass's end
  // replaces it, and until then each environment start queues a pass.
  static constexpr int64_t kIndexTimeLost = -1;
  // Sets kIndexTimeLost for every library of `library_type`, in the table
  // (every row, whatever its Status) and in memory, and has the table's
  // change on disk before it answers. The rows changed, -100 or a storage
  // code.
  virtual int ResetIndexTimes(int library_type);

  // Change the library's entry count by `n` in memory, then write the count
  // as it is once the library connection is held, so that the table ends
  // with the latest value whatever order concurrent writers take. 1, -100,
  // -104 / -105 when the row is missing, or a storage code. The count may go
  // below 0.
  virtual int AddLibraryCount(int local_id, int n);
  virtual int DelLibraryCount(int local_id, int n);
  // Sets the count in the table, then in memory; -106 when the row is
  // missing.
  virtual int ModifyLibraryCount(int local_id, int count);
  virtual int ModifyLibraryCount(CppSQLite3DB* db, int local_id, int count);
  // The entry count the platform reported; memory only.
  virtual void SetLibraryServerCount(int local_id, int count);
  // Sets LastUpdateVersion in memory, then in the table; -106 when the row
  // is missing. The caller decides whether the value is higher.
  virtual int ModifyLibraryLastUpdateVersion(int local_id, int64_t version);
  virtual int ModifyLibraryLastUpdateVersion(CppSQLite3DB* db, int local_id, int64_t version);
  // When the library was last queued for synchronisation; memory only, 0
  // for a library not in memory.
  virtual void SetLastSyncTime(int local_id, int64_t time);
  virtual int64_t GetLastSyncTime(int local_id);
  // The library's rows in its entry database, entries marked deleted
  // included; -109 when the library is not in memory, -200 when no entry
  // connection is free or its type has no entry database.
  virtual int GetCorpusCount(int local_id);

  // Replaces the selected libraries with the non-zero decimal pieces of a
  // comma-separated text; the number of such pieces.
  virtual int SetSelectedLibIDs(const std::string& ids);
  virtual CIdSet& GetSelectedLibQueue();

  // The current group's libraries, filled by the group merges.
  virtual int GetGroupLibrary(std::vector<LibraryRecord>& records);
  virtual int GetGroupLibraryIDs(std::set<std::string>& ids);
  virtual bool IsGroupLibrary(int local_id);
  virtual void ClearGroupLibrary();
  // Puts a record into the group map, replacing one with its LocalID.
  virtual void PutGroupLibrary(const LibraryRecord& record);

  // Reads the current group id from "conf/group.config" in the work
  // directory into the settings.
  virtual void LoadGroupID();
  // Brings the group map and the group's local libraries up to date with
  // the platform; the number of local changes or a negative code.
  virtual int UpdateGroupLibraryList(const std::string& group_id);
  // Writes the group id into "conf/group.config"; ClearGroupID deletes the
  // file and empties the settings' group id.
  virtual void SaveGroupID(const std::string& group_id);
  virtual void ClearGroupID();

  // Platform calls. Each follows the platform call convention: -682 when
  // the POST fails, -683 for an empty reply, -681 for a reply of the wrong
  // shape, the call's own code when the platform refuses.

  // Creates the library on the platform and stores the platform's id for
  // its LocalID. 1, or -121 when refused; a refusal with errno 1006 still
  // stores the id of the library that the platform already holds.
  virtual int CreateLibraryOnServer(const LibraryRecord& record);
  // A local add (rename on), then the create call: the add's result when
  // it is not above 0, else 1, or 0 when the platform step failed.
  virtual int AddLibraryAndCommit(LibraryRecord& record);
  // Offers every library still without a platform id to the platform; the
  // number offered (0 when none), -100 or a storage code.
  virtual int CommitAddLibrary();
  // The synchroniser's step before its library syncs; false when it was
  // stopped or CommitAddLibrary failed.
  virtual bool CommitLibraryListChange();
  // Appends every item of the platform's list `list_type` (1..7; 7 asks
  // for `library_ids`) of `library_type`, page by page. The number of
  // items, or -124 when refused, interrupted by the stop flag (-125) or
  // longer than kMaxListPages.
  virtual int GetLibraryListFromServer(std::vector<LibraryRecord>& records, int list_type,
                                       int library_type, const std::string& library_ids);
  // Merges one list into the local libraries; list types 3 and 4 go to
  // UpdateSharedLibraryList. The number of local changes, or -124 (-125
  // when the stop flag ended the fetch of the list).
  virtual int UpdateLibraryListByType(int list_type, int library_type);
  // As UpdateLibraryListByType for a list whose absent libraries lose the
  // list's class bit (and are dropped, Status 4, when no bit remains).
  virtual int UpdateSharedLibraryList(int list_type, int library_type);
  // Merges list types 1 to 4 on four threads, one per type. The sum of the
  // changes, or -124 / -125 when a merge failed or was interrupted.
  virtual int UpdateAllLibraryList();
  // The group's information reply as compact JSON text; 1 or -131.
  virtual int GetGroupInfo(const std::string& group_id, std::string& info);
  // Appends the group's primary and other libraries of both kinds. The
  // number of non-primary items, or -132.
  virtual int GetGroupLibraryListFromServer(const std::string& group_id,
                                            std::vector<LibraryRecord>& records, int type,
                                            int library_type);
  // Adds or refreshes the group's libraries locally and appends them to
  // `records`; for the current group the group map is refilled. The number
  // of local changes or the fetch's code.
  virtual int MergeGroupLibraryList(const std::string& group_id,
                                    std::vector<LibraryRecord>& records);
  // Lowers the page cap of GetLibraryListFromServer (tests).
  void SetMaxListPages(int pages) { max_list_pages_ = pages; }

 protected:
  // Stores a copy and maps its LibraryID; entries that exist stay.
  void InsertIntoMaps(const LibraryRecord& record);

 private:
  // The local copy of the library with platform id `library_id`; false
  // when it is not held.
  bool FindHeld(const std::string& library_id, LibraryRecord& local);
  // The shared merge of a live list item with class bit `bit` into its
  // local library `local` (null when not held). The changes made, 0 or 1.
  int MergeLiveItem(LibraryRecord& item, int bit, const LibraryRecord* local);
  // The shared merge of a group list item: a held library takes the item
  // when it is newer, its class bits with `extra_class` added; else the
  // item is added. Whether a local change was made; `stored`, whether the
  // item is held locally now.
  bool MergeGroupItem(LibraryRecord& item, int32_t extra_class, bool& stored);
  // One list type's share of UpdateAllLibraryList: adds its changes to
  // `changes`; 0, or the code that ends the share.
  int UpdateListTypeShare(int list_type, std::atomic<int>& changes);

  // Shared body of the name check of add and modify; `exclude_local_id` is
  // 0 for the add.
  int FindNameClash(CppSQLite3DB* db, const LibraryRecord& record, int exclude_local_id);
  // The shared body of the two DelLibrary: runs the delete `sql` with its
  // values bound by `bind`; a row gone takes the records that `deleted`
  // picks out of the maps with it. The rows deleted, or -108 after logging
  // "Del Library " + `named` + " failed!".
  template <typename Bind, typename Deleted>
  int DelLibraryRows(CppSQLite3DB* db, const char* sql, const std::string& named, Bind&& bind,
                     Deleted&& deleted);
  // Applies `change` to the record of `local_id` under the exclusive lock,
  // when it is in the map.
  template <typename Change>
  bool ChangeInMap(int local_id, Change&& change);
  // Copies every record passing `keep` into `records`; returns the count.
  template <typename Keep>
  int CopyOut(std::vector<LibraryRecord>& records, Keep&& keep);
  // Renames `record` to name1..name100 while `attempt` answers -102.
  template <typename Attempt>
  int RetryWithNumberedNames(LibraryRecord& record, Attempt&& attempt);

  mutable std::shared_mutex maps_mutex_;  // guards libraries_ and ids_
  std::unordered_map<int, LibraryRecord> libraries_;
  std::unordered_map<std::string, int> ids_;

  std::atomic<int> max_list_pages_{kMaxListPages};

  mutable std::shared_mutex group_mutex_;
  std::unordered_map<int, LibraryRecord> group_;

  // Runs `edit` on the record of `local_id` under the exclusive lock, when
  // it is in the map; for fields other than LibraryID.
  bool EditRecord(int local_id, const std::function<void(LibraryRecord&)>& edit);
  // Shared body of AddLibraryCount and DelLibraryCount.
  int ChangeLibraryCount(int local_id, int delta, const char* caller, const char* what, int n,
                         int missing_code);

  // State of the index pass; only the indexer thread touches it.
  struct IndexPass {
    int64_t index_time = 0;
    int fetched = 0;
    int library_type = 1;
    // Key of the last entry fetched: (LocalModifyTime, LocalID). No LocalID
    // is above INT32_MAX, so a pass starts after its index time.
    int64_t last_time = 0;
    int32_t last_id = INT32_MAX;
  };
  IndexPass pass_;
  CIdSet selected_;
};

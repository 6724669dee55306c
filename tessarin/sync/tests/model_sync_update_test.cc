// The update: the request form, paging, and how the platform's entries land
// in the entry database and the index work.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/sync_fixture.h"

namespace sync_test {
namespace {

using ts_testing::ScriptedReply;

class UpdateTest : public SyncFixture {};

TEST_F(UpdateTest, FirstPageAsksAfterVersionZeroWithTheWholeForm) {
  // Entries(1, 2) makes two entries with the versions 1 and 2, which is why the mark ends at 2.
  QueuePage(Entries(1, 2));
  ASSERT_TRUE(Update());
  const auto requests = UpdateRequests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.Field("max_version"), "0");
  EXPECT_EQ(r.Field("type"), "3");
  EXPECT_EQ(r.Field("count"), "1000");
  EXPECT_EQ(r.Field("is_bson"), "1");
  EXPECT_EQ(r.Field("is_zip"), "1");
  EXPECT_EQ(r.Field("token"), "tok-1");
  EXPECT_EQ(r.Field("ver"), "5.0");
  EXPECT_EQ(r.Field("group_id"), "0");
  EXPECT_EQ(r.Field("entry_lib_id"), "P-A");
  EXPECT_FALSE(r.HasField("creator"));
  // Nine is the number of fields checked above, without `creator`; any further field in the form
  // fails here.
  EXPECT_EQ(r.fields.size(), 9u);
  EXPECT_EQ(Mark(lib_a_), 2);
}

TEST_F(UpdateTest, TheCurrentGroupGoesOut) {
  CModelSysSetting::Instance()->SetGroupID("g7");
  // An empty page is shorter than the 1000 entries asked for, so the update ends after one
  // request.
  QueuePage({});
  ASSERT_TRUE(Update());
  EXPECT_EQ(UpdateRequests().at(0).Field("group_id"), "g7");
}

struct CreatorCase {
  int library_class;
  bool shared_sync;
  bool sends_creator;
};

class CreatorTest : public SyncFixture, public ::testing::WithParamInterface<CreatorCase> {};

// Only the user's own entries are asked for in a library the user does not
// own, unless it is shared in and shared libraries are synced whole.
TEST_P(CreatorTest, CreatorFollowsTheClass) {
  const CreatorCase& c = GetParam();
  // The setting is changed before Update runs, since it decides whether `creator` goes into the
  // form.
  CModelSysSetting::Instance()->SetSharedSync(c.shared_sync);
  const int lib = AddLibrary("C", 1, c.library_class, "P-C");
  QueuePage({});
  ASSERT_TRUE(Update(true, lib));
  // at(0) throws when no request was sent, which fails the test instead of reading past the end.
  const auto r = UpdateRequests().at(0);
  EXPECT_EQ(r.HasField("creator"), c.sends_creator);
  if (c.sends_creator) {
    EXPECT_EQ(r.Field("creator"), "u1");
  }
  EXPECT_EQ(r.Field("entry_lib_id"), "P-C");
}

// The class is a set of bits. 32 marks the user's own library and wins when combined with 4, so
// class 36 sends no creator. Class 4 is shared in, and only there does the setting change the
// result. Classes 2 and 64 send the creator even with the setting on.
INSTANTIATE_TEST_SUITE_P(Classes, CreatorTest,
                         ::testing::Values(CreatorCase{32, false, false},
                                           CreatorCase{32 | 4, false, false},
                                           CreatorCase{2, false, true},
                                           CreatorCase{2, true, true},
                                           CreatorCase{4, false, true},
                                           CreatorCase{4, true, false},
                                           CreatorCase{64, true, true}));

struct PagingCase {
  int first_page;
  size_t requests;
};

class PagingTest : public SyncFixture, public ::testing::WithParamInterface<PagingCase> {};

// A full page asks again after the highest version seen; a shorter one ends.
TEST_P(PagingTest, FullPagesAskAgain) {
  // With a first page of 1000 the second request asks after version 1000 and gets the three
  // entries from 5000 on, 1003 in all. With 999 the second page stays in the queue and is not
  // asked for.
  QueuePage(Entries(1, GetParam().first_page));
  QueuePage(Entries(5000, 3));
  ASSERT_TRUE(Update());
  const auto requests = UpdateRequests();
  ASSERT_EQ(requests.size(), GetParam().requests);
  if (requests.size() == 2) {
    EXPECT_EQ(requests[1].Field("max_version"), std::to_string(GetParam().first_page));
  }
  // The update pauses once and posts one index pass for each page, so both numbers equal the
  // number of requests, the last page included.
  EXPECT_EQ(pauses_, static_cast<int>(requests.size()));
  EXPECT_EQ(Posted<LibIndexParam>().size(), requests.size());
  EXPECT_EQ(library_->GetLibraryCount(lib_a_),
            GetParam().first_page + (requests.size() == 2 ? 3 : 0));
}

// The two sides of the limit: 1000 is exactly the count asked for and means there may be more, 999
// means there is not.
INSTANTIATE_TEST_SUITE_P(Sizes, PagingTest,
                         ::testing::Values(PagingCase{1000, 2}, PagingCase{999, 1}));

// 1000 entries that share one version would come back on every request.
TEST_F(UpdateTest, AFullPageThatDoesNotRaiseTheVersionEndsTheUpdate) {
  // SetReply gives the same page to every request, unlike a queued reply. The first page raises
  // the version from 0 to 7; the second raises nothing, and that ends the loop. If only the page
  // size were looked at, the update would not end.
  fake_.SetReply("Entry", "sync_entry_update",
                 ScriptedReply::ZippedBsonFromJson(PageJson(Entries(1, 1000, 7))));
  ASSERT_TRUE(Update());
  const auto requests = UpdateRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Field("max_version"), "0");
  EXPECT_EQ(requests[1].Field("max_version"), "7");
  EXPECT_EQ(Mark(lib_a_), 7);
  EXPECT_EQ(Rows().size(), 1000u);
}

TEST_F(UpdateTest, APageAfterVersionZeroEndsTheUpdate) {
  // A full page whose versions are all -5 does not get above the starting 0, so the update stops
  // after one request and the mark is not lowered.
  fake_.SetReply("Entry", "sync_entry_update",
                 ScriptedReply::ZippedBsonFromJson(PageJson(Entries(1, 1000, -5))));
  ASSERT_TRUE(Update());
  EXPECT_EQ(UpdateRequests().size(), 1u);
  EXPECT_EQ(Mark(lib_a_), 0);
}

TEST_F(UpdateTest, ALibraryFetchedBeforeAsksAfterItsMark) {
  // The mark is the highest version a library has taken over. With 40 stored, the update asks for
  // what comes after it and moves the mark to 41.
  ASSERT_EQ(library_->ModifyLibraryLastUpdateVersion(lib_a_, 40), 1);
  QueuePage(Entries(41, 1));
  ASSERT_TRUE(Update());
  EXPECT_EQ(UpdateRequests().at(0).Field("max_version"), "40");
  EXPECT_EQ(Mark(lib_a_), 41);
}

// The mark never moves back, whatever versions a page holds.
TEST_F(UpdateTest, OlderVersionsLeaveTheMark) {
  ASSERT_EQ(library_->ModifyLibraryLastUpdateVersion(lib_a_, 40), 1);
  // These entries have the versions 3 and 4, both below the stored mark.
  QueuePage(Entries(3, 2));
  ASSERT_TRUE(Update());
  EXPECT_EQ(Mark(lib_a_), 40);
}

TEST_F(UpdateTest, ANewEntryIsStoredSynced) {
  QueuePage({{"s1", "apple", "Apfel", 12}});
  ASSERT_TRUE(Update());
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].ServerID, "s1");
  EXPECT_EQ(rows[0].LibraryLocalID, lib_a_);
  EXPECT_EQ(rows[0].Source, "apple");
  EXPECT_EQ(rows[0].Target, "Apfel");
  EXPECT_EQ(rows[0].Version, 12);
  EXPECT_EQ(rows[0].SyncStatus, 2);
  EXPECT_EQ(rows[0].Status, 0);
  // A fresh stamp is needed as well: the index pass posted below depends on it to find what
  // changed.
  EXPECT_GT(rows[0].LocalModifyTime, 0);
  EXPECT_EQ(library_->GetLibraryCount(lib_a_), 1);
  ASSERT_EQ(Posted<LibIndexParam>().size(), 1u);
  EXPECT_EQ(Posted<LibIndexParam>()[0].libId, lib_a_);
  EXPECT_EQ(Posted<LibIndexParam>()[0].libType, 1);
  EXPECT_TRUE(Posted<DelTermParam>().empty());
}

// The platform's change is stamped for the index pass, and the old texts
// leave the index first.
TEST_F(UpdateTest, AChangedEntryTakesTheNewTextsAndDropsTheOldFromTheIndex) {
  // The local row is synced at version 3 with a low stamp, so the incoming version 4 counts as
  // newer and a renewed stamp can be recognised.
  CorpusRecord old = Local("apple", "Apfel", "s1", 2, 0);
  old.Version = 3;
  old.LocalModifyTime = 100;
  const int id = Put(old);
  QueuePage({{"s1", "pear", "Birne", 4}});
  ASSERT_TRUE(Update());
  CorpusRecord row;
  ASSERT_TRUE(Stored(id, row));
  EXPECT_EQ(row.Source, "pear");
  EXPECT_EQ(row.Target, "Birne");
  EXPECT_EQ(row.Version, 4);
  EXPECT_EQ(row.SyncStatus, 2);
  EXPECT_GT(row.LocalModifyTime, 100);
  // By the time this work is carried out the row already holds the new texts, so the removal has
  // to bring the old ones with it.
  const auto removed = Posted<DelTermParam>();
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].libId, lib_a_);
  EXPECT_EQ(removed[0].localId, id);
  EXPECT_EQ(removed[0].source, "apple");
  EXPECT_EQ(removed[0].target, "Apfel");
  // The removal comes before the pass that adds the new texts.
  ASSERT_EQ(posted_.size(), 2u);
  EXPECT_TRUE(std::any_cast<LibIndexParam>(&posted_[1]));
}

TEST_F(UpdateTest, AnEntryNotNewerThanTheLocalOneStays) {
  CorpusRecord old = Local("apple", "Apfel", "s1", 2, 0);
  old.Version = 4;
  const int id = Put(old);
  // The incoming version equals the local one, 4 and 4. Only a higher version replaces the texts,
  // so a page that is fetched twice does no index work the second time.
  QueuePage({{"s1", "pear", "Birne", 4}});
  ASSERT_TRUE(Update());
  CorpusRecord row;
  ASSERT_TRUE(Stored(id, row));
  EXPECT_EQ(row.Source, "apple");
  EXPECT_TRUE(Posted<DelTermParam>().empty());
}

TEST_F(UpdateTest, AChangeRevivesAnEntryRemovedLocally) {
  CorpusRecord old = Local("apple", "Apfel", "s1", 1, 16);
  const int id = Put(old);
  QueuePage({{"s1", "pear", "Birne", 9}});
  ASSERT_TRUE(Update());
  CorpusRecord row;
  ASSERT_TRUE(Stored(id, row));
  EXPECT_EQ(row.Status, 0);
  // A row marked as removed is not part of the count, so reviving it adds one: from 0 to 1 here.
  EXPECT_EQ(library_->GetLibraryCount(lib_a_), 1);
  // It had left the index with its local removal.
  EXPECT_TRUE(Posted<DelTermParam>().empty());
}

TEST_F(UpdateTest, AnEntryDeletedOnThePlatformGoesWithItsLocalTexts) {
  const int id = Put(Local("apple", "Apfel", "s1", 2, 0));
  // Putting a row directly does not count it, so the count is set by hand; the deletion must bring
  // it back to 0.
  library_->AddLibraryCount(lib_a_, 1);
  // The platform writes the texts in capitals on purpose. The removal below must carry the local
  // spelling, because that is what was put into the index.
  ServerEntry gone{"s1", "APPLE", "APFEL", 5};
  gone.live = false;
  QueuePage({gone});
  ASSERT_TRUE(Update());
  CorpusRecord row;
  EXPECT_FALSE(Stored(id, row));
  EXPECT_EQ(library_->GetLibraryCount(lib_a_), 0);
  const auto removed = Posted<DelTermParam>();
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].localId, id);
  EXPECT_EQ(removed[0].source, "apple");
  EXPECT_EQ(removed[0].target, "Apfel");
  // Deletions move the mark like any other entry; otherwise the same deletion would be fetched
  // again by each later update.
  EXPECT_EQ(Mark(lib_a_), 5);
}

// Entries made and removed on the platform between two syncs: nothing to
// remove here, and nothing to warn about; one removed here already goes.
TEST_F(UpdateTest, RemovalsOfEntriesNotHeldLiveChangeNothing) {
  const int marked = Put(Local("pear", "Birne", "s2", 1, 16));
  // s1 has no local row, and s2 belongs to the row marked as removed above. That row is deleted
  // without index work, because its texts left the index when it was marked.
  ServerEntry never{"s1", "apple", "Apfel", 5}, removed{"s2", "pear", "Birne", 6};
  never.live = removed.live = false;
  QueuePage({never, removed});
  ts_testing::LogCapture log;
  ASSERT_TRUE(Update());
  for (const auto& line : log.Lines()) EXPECT_LT(line.severity, google::GLOG_WARNING) << line.text;
  CorpusRecord row;
  EXPECT_FALSE(Stored(marked, row));
  EXPECT_TRUE(Posted<DelTermParam>().empty());
  EXPECT_EQ(Mark(lib_a_), 6);
}

TEST_F(UpdateTest, ASentenceLibraryGetsSentenceRemovals) {
  const int lib_s = AddLibrary("S", 2, 32, "P-S");
  CorpusRecord old = Local("one sentence", "ein Satz", "s1", 2, 0);
  old.LibraryLocalID = lib_s;
  // The row goes into the sentence database, which is separate from the term database used by
  // default.
  const int id = Put(old, tessarin::CorpusKind::kSent);
  ServerEntry gone{"s1", "one sentence", "ein Satz", 5, false, "P-S"};
  QueuePage({gone});
  ASSERT_TRUE(Update(true, lib_s, 2));
  // The library's type picks the kind of removal: type 2 posts DelSentParam and no DelTermParam,
  // so the term index is not asked to drop a sentence.
  const auto removed = Posted<DelSentParam>();
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].libId, lib_s);
  EXPECT_EQ(removed[0].localId, id);
  EXPECT_EQ(removed[0].source, "one sentence");
  EXPECT_TRUE(Posted<DelTermParam>().empty());
  EXPECT_TRUE(Rows(tessarin::CorpusKind::kSent).empty());
}

class SameTextsTest : public SyncFixture, public ::testing::WithParamInterface<std::string> {};

// A local entry with the texts of an incoming one: one on the platform
// under another id gives way (it is removed, and later committed as a
// deletion); one that never reached the platform is the entry that our own
// commit created there, and takes the platform's id under its local id.
TEST_P(SameTextsTest, ALocalEntryWithTheSameTextsGivesWayOrIsTheSame) {
  const std::string server_id = GetParam();
  // The parameter is the platform id of the local row. Without one the row is still waiting for
  // its first commit; with one it is a synced entry that differs from the incoming s1.
  const bool synced = !server_id.empty();
  const int local =
      Put(synced ? Local("apple", "Apfel", server_id, 2, 0) : Local("apple", "Apfel"));
  library_->AddLibraryCount(lib_a_, 1);
  // The texts differ from the local ones only in upper and lower case and still count as the same.
  QueuePage({{"s1", "APPLE", "apfel", 8}});
  ASSERT_TRUE(Update());
  CorpusRecord row;
  ASSERT_TRUE(Stored(local, row));
  EXPECT_EQ(row.ServerID, synced ? server_id : "s1");
  // A row that gives way gets Status 16 and SyncStatus 1, which is how a pending deletion looks to
  // the next commit. A row that is the same entry becomes live and synced.
  EXPECT_EQ(row.Status, synced ? 16 : 0);
  EXPECT_EQ(row.SyncStatus, synced ? 1 : 2);
  // The count is 1 either way: one entry leaves and one arrives, or a single row just changes its
  // id.
  EXPECT_EQ(library_->GetLibraryCount(lib_a_), 1);
  const auto removed = Posted<DelTermParam>();
  // The local spelling leaves the index in both cases, since the row that stays live is now
  // written APPLE.
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].localId, local);
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), synced ? 2u : 1u);
  // The incoming entry is the last row in both cases: as a second row behind the one that gave
  // way, or as the only one.
  EXPECT_EQ(rows.back().ServerID, "s1");
  EXPECT_EQ(rows.back().Source, "APPLE");
  EXPECT_EQ(rows.back().Status, 0);
}

INSTANTIATE_TEST_SUITE_P(LocalEntries, SameTextsTest, ::testing::Values("", "s0"));

TEST_F(UpdateTest, RefusedPageFailsAndLeavesTheMark) {
  ts_testing::LogCapture log;
  fake_.SetReply("Entry", "sync_entry_update",
                 ScriptedReply::ZippedBsonFromJson(
                     R"({"result":false,"errno":{"$numberInt":"5"},"msg":"no such library"})"));
  EXPECT_FALSE(Update());
  // Two lines are expected, one with the platform's own message and one that says the handling of
  // the page failed.
  EXPECT_TRUE(log.Contains("After update server return false! ErrMsg=no such library"));
  EXPECT_TRUE(log.Contains("DealUpdateResponse failed!"));
  EXPECT_EQ(Mark(lib_a_), 0);
  EXPECT_TRUE(Posted<LibIndexParam>().empty());
}

// A second page that fails keeps the first page and the mark it set.
TEST_F(UpdateTest, AFailedPageKeepsThePagesBefore) {
  QueuePage(Entries(1, 1000));
  // This body is not a zipped document, so the second page fails on reading. Each page is stored
  // together with its mark, and the next update can therefore go on after version 1000.
  fake_.QueueReply("Entry", "sync_entry_update", ScriptedReply::Text("busy"));
  EXPECT_FALSE(Update());
  EXPECT_EQ(Rows().size(), 1000u);
  EXPECT_EQ(Mark(lib_a_), 1000);
}

TEST_F(UpdateTest, StopFlagEndsTheUpdateBeforeTheNextPage) {
  QueuePage(Entries(1, 1000));
  QueuePage(Entries(1001, 5));
  // The hook runs in the pause between two pages, so the first page is already stored when the
  // flag is set and the second queued page is not requested.
  on_pause_ = [] { CModelSysSetting::Instance()->SetStopFlag(true); };
  ts_testing::LogCapture log;
  EXPECT_FALSE(Update());
  EXPECT_EQ(UpdateRequests().size(), 1u);
  EXPECT_TRUE(log.Contains("DoUpdate data sync has been interrupted! libid:"));
  EXPECT_EQ(Mark(lib_a_), 1000);
}

TEST_F(UpdateTest, StopFlagInsideAPageKeepsTheEntriesHandled) {
  // The flag is set before the page is handled and DealUpdateResponse is called directly, because
  // Update would stop earlier.
  CModelSysSetting::Instance()->SetStopFlag(true);
  tessarin::CCorpusConnGuard conn(tessarin::CorpusKind::kTerm);
  bson_error_t error;
  const std::string json = PageJson(Entries(1, 3));
  bson_t* doc = bson_new_from_json(reinterpret_cast<const uint8_t*>(json.data()),
                                   static_cast<ssize_t>(json.size()), &error);
  ASSERT_NE(doc, nullptr);
  int64_t highest = 0;
  EXPECT_EQ(sync_.DealUpdateResponse(doc, lib_a_, 1, highest, corpus_, conn.get()), 0);
  // `highest` may cover only entries that were really handled. If it took the page's top version 3
  // here, the mark would skip entries that were not stored.
  EXPECT_EQ(highest, 0);
  // The document was allocated by bson_new_from_json and belongs to the test, not to
  // DealUpdateResponse.
  bson_destroy(doc);
}

// A timed sync gives way to a manual request that reached the front.
TEST_F(UpdateTest, TimedUpdateGivesWayToAManualRequest) {
  QueuePage(Entries(1, 1000));
  QueuePage(Entries(1001, 5));
  // The request is pushed after the first page, with sync type 0 for manual. A full first page is
  // needed, because a shorter one would end the update before the queue mattered.
  on_pause_ = [this] { queue_.PushFront(tessarin::MakeSyncRequest(9, 1, 0)); };
  ts_testing::LogCapture log;
  EXPECT_FALSE(Update(/*manual=*/false));
  EXPECT_EQ(UpdateRequests().size(), 1u);
  EXPECT_TRUE(log.Contains("Sync queue front has priority item, DoUpdate data sync has been "
                           "interrupted! libid:"));
}

TEST_F(UpdateTest, ManualUpdateGoesOnWhateverIsQueued) {
  // The same manual request stands at the front from the start, yet both pages are fetched: one
  // manual sync does not give way to another.
  queue_.PushFront(tessarin::MakeSyncRequest(9, 1, 0));
  QueuePage(Entries(1, 1000));
  QueuePage(Entries(1001, 5));
  EXPECT_TRUE(Update(/*manual=*/true));
  EXPECT_EQ(UpdateRequests().size(), 2u);
}

TEST_F(UpdateTest, OnlyAManualRequestInFrontHasPriority) {
  // Priority needs a request that parses, has all its fields and carries the number 0 as
  // sync_type. Text that is not JSON, type 1, a missing lib_type or a quoted \"0\" do not qualify.
  // The library's type plays no part, as the case with type 2 shows.
  const struct {
    std::string front;
    bool priority;
  } cases[] = {{"", false},
               {"quit", false},
               {tessarin::MakeSyncRequest(9, 1, 1), false},
               {tessarin::MakeSyncRequest(9, 2, 0), true},
               {R"({"libid":9,"sync_type":0})", false},
               {R"({"libid":9,"lib_type":1,"sync_type":"0"})", false}};
  for (const auto& c : cases) {
    // Each case has its own queue and its own CModelSync, so no front item carries over to the
    // next.
    CTextQueue queue;
    if (!c.front.empty()) queue.PushFront(c.front);
    CModelSync sync(queue, library_);
    EXPECT_EQ(sync.IsFrontPriority(), c.priority) << c.front;
  }
}

TEST_F(UpdateTest, AFailedPostOrAnEmptyBodyFails) {
  ts_testing::LogCapture log;
  // The status decides, not the body. The second reply is the reverse, a successful post without
  // contents, and is logged as a different failure.
  fake_.QueueReply("Entry", "sync_entry_update", ScriptedReply::Status(500, "{}"));
  EXPECT_FALSE(Update());
  EXPECT_TRUE(log.Contains("DoUpdate HttpPost failed!"));
  fake_.QueueReply("Entry", "sync_entry_update", ScriptedReply::Empty());
  EXPECT_FALSE(Update());
  EXPECT_TRUE(log.Contains("DoUpdate HttpPost retrun null!"));
}

TEST_F(UpdateTest, ALibraryWithoutPlatformIdFails) {
  const int lib = AddLibrary("L", 1, 32, "");
  ts_testing::LogCapture log;
  EXPECT_FALSE(Update(true, lib));
  EXPECT_TRUE(log.Contains("GetLibraryIDByLocalID failed! lib_id:"));
  // The id is looked up before the form is sent, so the platform gets no request that names no
  // library.
  EXPECT_TRUE(UpdateRequests().empty());
}

// A sentence sync of a term library (an AddSent into it asks for one)
// fetches nothing into the sentence database.
TEST_F(UpdateTest, ASyncOfTheOtherKindIsRefused) {
  // A page is ready for any request, so if the sync were not refused, its three entries would land
  // in the sentence database and the checks below would notice.
  fake_.SetReply("Entry", "sync_entry_update",
                 ScriptedReply::ZippedBsonFromJson(PageJson(Entries(1, 3))));
  ts_testing::LogCapture log;
  tessarin::CCorpusConnGuard sentences(tessarin::CorpusKind::kSent);
  EXPECT_FALSE(sync_.DoSync(corpus_, lib_a_, 2, sentences.get(), true));
  EXPECT_TRUE(log.Contains("Sync of library " + std::to_string(lib_a_) +
                           " as type 2 refused, the library is of type 1"));
  EXPECT_TRUE(UpdateRequests().empty());
  EXPECT_TRUE(Rows(tessarin::CorpusKind::kSent).empty());
  // The refusal leaves the library usable: a sync of the right type fetches the same three
  // entries.
  EXPECT_TRUE(Sync());
  EXPECT_EQ(Rows().size(), 3u);
}

TEST_F(UpdateTest, AnUnknownLibraryFails) {
  ts_testing::LogCapture log;
  // The update begins by reading the library's mark, and this fails for an id without a library,
  // before anything is sent.
  EXPECT_FALSE(Update(true, 999));
  EXPECT_TRUE(log.Contains("DoUpdate Get Last Version Error! lib_id:999"));
}

// A database failure half-way keeps nothing of the page, not even the
// index removals of the entries before it.
TEST_F(UpdateTest, ADatabaseFailureKeepsNothingOfThePage) {
  CorpusRecord old = Local("apple", "Apfel", "s0", 2, 0);
  const int id = Put(old);
  // The trigger refuses only the entry with the source boom. The page first changes an existing
  // row, then adds one, then fails, so both kinds of write have to be undone.
  tessarin::WithCorpusConn(tessarin::CorpusKind::kTerm, [](CppSQLite3DB* db) {
    return db->Execute(
        "create trigger refuse before insert on SyncData when NEW.Source = 'boom' "
        "begin select raise(abort, 'refused'); end;");
  });
  QueuePage({{"s0", "pear", "Birne", 2}, {"s1", "fine", "gut", 3}, {"s2", "boom", "bumm", 4}});
  EXPECT_FALSE(Update());
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].LocalID, id);
  EXPECT_EQ(rows[0].Source, "apple");
  EXPECT_EQ(Mark(lib_a_), 0);
  // The removal of apple was due when the first entry was handled. Nothing may be posted before
  // the page is committed, or the index would lose texts that the database still holds.
  EXPECT_TRUE(posted_.empty());
  EXPECT_EQ(library_->GetLibraryCount(lib_a_), 0);
}

TEST_F(UpdateTest, AHundredThousandEntriesInAHundredPages) {
  // Page number p starts at version 1 + p * 1000, so the pages join without gaps and the last one
  // ends at 100000.
  for (int page = 0; page < 100; ++page) QueuePage(Entries(1 + page * 1000, 1000));
  QueuePage({});
  ASSERT_TRUE(Update());
  // The hundredth page is full, so one more request is needed to learn that nothing follows. The
  // empty page it brings also posts an index pass, which makes 101 of them.
  EXPECT_EQ(UpdateRequests().size(), 101u);
  EXPECT_EQ(UpdateRequests()[100].Field("max_version"), "100000");
  EXPECT_EQ(Rows().size(), 100000u);
  EXPECT_EQ(library_->GetLibraryCount(lib_a_), 100000);
  EXPECT_EQ(Mark(lib_a_), 100000);
  EXPECT_EQ(Posted<LibIndexParam>().size(), 101u);
}

// Versions beyond 64 bits read as the largest value; the mark takes it and
// the next request asks after it.
TEST_F(UpdateTest, AnOversizedVersionIsClampedNotWrapped) {
  // Both entries start with version 1, and the numbers are put into the JSON text afterwards
  // because a 64-bit integer cannot hold them.
  std::string page = PageJson({{"s1", "apple", "Apfel", 1}, {"s2", "pear", "Birne", 1}});
  const std::string one = "\"version\":\"1\"";
  page.replace(page.find(one), one.size(), "\"version\":\"99999999999999999999\"");
  // The first replacement has removed the match in s1, so the same search now finds the version of
  // s2.
  page.replace(page.find(one), one.size(), "\"version\":\"-99999999999999999999\"");
  fake_.QueueReply("Entry", "sync_entry_update", ScriptedReply::ZippedBsonFromJson(page));
  QueuePage({});
  ASSERT_TRUE(Update());
  EXPECT_EQ(Mark(lib_a_), INT64_MAX);
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Rows()[0].Version, INT64_MAX);
  // The entry with the lowest possible version is stored all the same: there is no local row to
  // compare it with.
  EXPECT_EQ(Rows()[1].Version, INT64_MIN);
}

}  // namespace
}  // namespace sync_test

// Random sequences of library operations, with the maps checked against
// table Library after every step.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tessarin/model/tests/library_fixture.h"

namespace {

using model_test::Describe;
using model_test::Lib;
using model_test::LibraryFixture;
using tessarin::kLibraryUnknownLibraryID;

// Each parameter seeds one random sequence. Results of the single operations are mostly ignored,
// because a refusal is as valid as a success; what counts is that the maps agree with the table
// either way.
class LibraryInvariant : public LibraryFixture, public ::testing::WithParamInterface<unsigned> {
 protected:
  // No step sets Status 16, so the library map must equal the whole table,
  // and the id map must lead every platform id to its record and no other.
  void CheckMapsAgainstTable(const std::string& step) {
    std::map<int, std::string> table, mapped;
    for (const LibraryRecord& r : Rows()) table[r.LocalID] = Describe(r);
    for (const LibraryRecord& r : Mapped()) mapped[r.LocalID] = Describe(r);
    ASSERT_EQ(mapped, table) << step;
    // Ids found in the table must resolve to their row; rows without a platform id have no entry
    // to check.
    std::set<std::string> live_ids;
    for (const LibraryRecord& r : Rows()) {
      if (r.LibraryID.empty()) continue;
      live_ids.insert(r.LibraryID);
      ASSERT_EQ(model_.GetLocalIDByLibraryID(r.LibraryID), r.LocalID) << step;
    }
    // Ids that were replaced, deleted or refused must not resolve any more, which catches entries
    // left behind in the id map.
    for (const std::string& id : used_ids_) {
      if (!live_ids.count(id)) {
        ASSERT_EQ(model_.GetLocalIDByLibraryID(id), kLibraryUnknownLibraryID) << step << id;
      }
    }
  }

  int PickLocalID(std::mt19937& rng) {
    std::vector<LibraryRecord> rows = Rows();
    // Now and then an id that does not exist.
    if (rows.empty() || rng() % 8 == 0) return 1000 + static_cast<int>(rng() % 10);
    return rows[rng() % rows.size()].LocalID;
  }

  // Ids are never reused and are recorded before the operation runs, so an id that a refused call
  // was given is checked as well.
  std::string NewPlatformID() {
    std::string id = "P" + std::to_string(next_id_++);
    used_ids_.insert(id);
    return id;
  }

  std::set<std::string> used_ids_;
  int next_id_ = 1;
};

TEST_P(LibraryInvariant, MapsFollowTheTable) {
  std::mt19937 rng(GetParam());
  // The names clash when case is ignored, and BETA1 can also meet the name that a renamed Beta
  // gets.
  const char* const names[] = {"Alpha", "alpha", "Beta", "BETA1", "gamma"};
  const int classes[] = {32, 2, 4, 32 + 4, 64, 8};
  const int statuses[] = {0, 1, 2, 4};
  for (int step = 0; step < 150; ++step) {
    const int op = static_cast<int>(rng() % 9);
    std::string what = "step " + std::to_string(step) + " op " + std::to_string(op);
    switch (op) {
      case 0: {  // local add
        LibraryRecord r = Lib(names[rng() % 5], 1 + rng() % 2);
        model_.AddLibrary(r, false, rng() % 2 == 0);
        break;
      }
      case 1: {  // platform add
        LibraryRecord r =
            Lib(names[rng() % 5], 1 + rng() % 2, classes[rng() % 6], 0, NewPlatformID());
        r.Version = rng() % 100;
        model_.AddLibrary(r, true, rng() % 2 == 0);
        break;
      }
      case 2: {  // modify
        LibraryRecord r;
        // GetLibrary returns 0 when it finds the record. Otherwise a made-up record with id 1000
        // sends the modify to a missing row.
        if (model_.GetLibrary(PickLocalID(rng), r) != 0) {
          r = Lib("ghost");
          r.LocalID = 1000;
        }
        r.LibraryName = names[rng() % 5];
        r.Explain = "e" + std::to_string(step);
        if (rng() % 3 == 0) r.LibraryID = NewPlatformID();
        model_.ModifyLibrary(r, rng() % 2 == 0, rng() % 2 == 0);
        break;
      }
      case 3:
        model_.UpdateLibraryID(PickLocalID(rng), NewPlatformID());
        break;
      case 4:
        // The library type is drawn apart from the row's real one, so some calls carry the wrong
        // type.
        model_.UpdateLibraryStatus(PickLocalID(rng), 1 + rng() % 2, statuses[rng() % 4]);
        break;
      case 5:
        model_.ModifyLibraryClass(PickLocalID(rng), classes[rng() % 6]);
        break;
      case 6:
        model_.DelLibrary(PickLocalID(rng));
        break;
      case 7: {
        std::vector<LibraryRecord> rows = Rows("LibraryID <> ''");
        // P0 is never handed out, as the numbering starts at 1, so it serves as an unknown id.
        model_.DelLibrary(rows.empty() ? std::string("P0") : rows[rng() % rows.size()].LibraryID);
        break;
      }
      case 8:
        // A reload in the middle of a sequence must give the same maps that the single steps had
        // built up.
        ASSERT_EQ(model_.LoadLibraryList(), 0) << what;
        break;
    }
    CheckMapsAgainstTable(what);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, LibraryInvariant, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

}  // namespace

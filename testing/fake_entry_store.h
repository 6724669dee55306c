// The platform's entries, as the fake platform keeps them for the two sync
// calls, so that a test can sync against a platform with a memory: what a
// commit stored comes back in later updates, also to an agent that was
// restarted in between.
//
//   ts_testing::FakePlatform fake;
//   ts_testing::FakeEntryStore& store = fake.ServeEntries();
//   store.Put("P-A", "apple", "Apfel");          another client's entry
//   ... sync the agent's library "P-A" against fake.ApiBase() ...
//   EXPECT_EQ(store.Entries("P-A").size(), 2u);
//
// "sync_entry_update" answers the entries of "entry_lib_id" whose version is
// above "max_version", in version order, at most "count" of them, as zipped
// BSON (removed ones with "del" "0"). "sync_entry_commit" reads the zipped
// request document and answers each entry: an insert gets a new id ("e1",
// "e2", ...) unless a live entry of the library holds its texts (6021); a
// change or removal of an id the library does not hold live gets 6014.
// Every stored change takes the next version of the whole store. A request
// that does not read answers {"result":false}.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "testing/fake_platform.h"

namespace ts_testing {

class FakeEntryStore {
 public:
  struct Entry {
    std::string id;
    std::string library_id;
    std::string source;
    std::string target;
    std::string creator;
    int64_t version = 0;
    bool live = true;
  };

  // Stores an entry as another client would; its id.
  std::string Put(const std::string& library_id, const std::string& source,
                  const std::string& target, const std::string& creator = "other");
  // Changes or removes an entry as another client would; false when there
  // is no such live entry.
  bool Change(const std::string& id, const std::string& source, const std::string& target);
  bool Remove(const std::string& id);

  // The entries of `library_id` (of every library when empty), removed
  // ones included, in the order they were made.
  std::vector<Entry> Entries(const std::string& library_id = std::string()) const;
  // The live ones only.
  std::vector<Entry> Live(const std::string& library_id) const;
  // Every entry as JSON: {"entries":[{"_id":..,"library_id":..,"source":..,
  // "target":..,"version":..,"live":..},...]}.
  std::string Json() const;

  // The replies of the two sync calls.
  ScriptedReply Update(const RecordedRequest& request);
  ScriptedReply Commit(const RecordedRequest& request);

 private:
  // One answer of a commit reply.
  struct Answer {
    int32_t local_id;
    std::string id;
    int64_t version;
    int code;
  };
  Answer Insert(int32_t local_id, const std::string& library_id, const std::string& source,
                const std::string& target, const std::string& creator);
  Answer Modify(int32_t local_id, const std::string& id, const std::string& source,
                const std::string& target);
  Answer Delete(int32_t local_id, const std::string& id);
  Entry* FindLive(const std::string& id);

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  int64_t version_ = 0;
  int next_id_ = 0;
};

}  // namespace ts_testing

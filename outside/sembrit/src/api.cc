// The exported calls: handle bookkeeping and argument checks around Store.

#include <map>
#include <memory>
#include <mutex>

#include "corvasse/textrules/utf_convert.h"
#include "outside/sembrit/src/args.h"
#include "outside/sembrit/src/result_json.h"
#include "outside/sembrit/src/store.h"
#include "sembrit.h"

namespace sembrit {
namespace {

// Turns caller handles into shared stores and runs the exported calls on one pattern: resolve the
// handle under g_mu, check the arguments, then work on the store under its own mutex. The two
// mutexes are never held together, so a slow search or flush does not hold up the lookup of other
// handles. The create calls register a store only after AttachWriter or Refresh succeeds, and the
// destroy calls remove the handle first, so later calls with it find nothing. A handle of the
// wrong kind, such as a matcher given to IndexSent, is treated as unknown.
struct Handle {
  std::shared_ptr<Store> store;
  bool writer;
};

std::mutex g_mu;
std::map<SembritHandle, Handle> g_handles;
// Starts at 1 because the create calls return 0 for failure.
SembritHandle g_next = 1;

constexpr int kDefaultFloor = 30;

// The returned copy of the pointer keeps the store alive for the rest of the call, even if another
// thread destroys the handle meanwhile.
std::shared_ptr<Store> Lookup(SembritHandle h, bool writer) {
  std::lock_guard<std::mutex> lock(g_mu);
  auto it = g_handles.find(h);
  if (it == g_handles.end() || it->second.writer != writer) return nullptr;
  return it->second.store;
}

std::shared_ptr<Store> Take(SembritHandle h, bool writer) {
  std::lock_guard<std::mutex> lock(g_mu);
  auto it = g_handles.find(h);
  if (it == g_handles.end() || it->second.writer != writer) return nullptr;
  auto store = std::move(it->second.store);
  g_handles.erase(it);
  return store;
}

SembritHandle Register(std::shared_ptr<Store> store, bool writer) {
  std::lock_guard<std::mutex> lock(g_mu);
  const SembritHandle h = g_next++;
  g_handles[h] = Handle{std::move(store), writer};
  return h;
}

std::shared_ptr<Store> Open(const char16_t* folder, const char16_t* name) {
  if (!folder || !name) return nullptr;
  std::string dir, n;
  // A lone surrogate would name another folder than the caller's.
  if (!Utf16ToUtf8(folder, &dir) || !Utf16ToUtf8(name, &n) || dir.empty() || !ValidIndexName(n)) {
    return nullptr;
  }
  return OpenStore(dir, n);
}

}  // namespace
}  // namespace sembrit

using namespace sembrit;

extern "C" SembritHandle CreateIndexer(const char16_t* folder, const char16_t* name) {
  auto store = Open(folder, name);
  if (!store) return 0;
  {
    std::lock_guard<std::mutex> lock(store->mu());
    if (!store->AttachWriter()) return 0;
  }
  return Register(std::move(store), true);
}

extern "C" int IndexSent(SembritHandle indexer, int /*reserved*/, const char16_t* sentence,
                         const char16_t* libId, const char16_t* entryId) {
  auto store = Lookup(indexer, true);
  int32_t lib, entry;
  // The order of the || chain ensures that lib and entry are both set before Add reads them.
  if (!store || !sentence || !ParseId(libId, &lib) || !ParseId(entryId, &entry)) return 0;
  std::lock_guard<std::mutex> lock(store->mu());
  return store->Add(lib, entry, sentence, Length16(sentence));
}

extern "C" int DeleteSentIndex(SembritHandle indexer, const char16_t* libId,
                               const char16_t* entryId) {
  auto store = Lookup(indexer, true);
  if (!store) return -1;
  int32_t lib, entry;
  if (!ParseId(libId, &lib) || !ParseId(entryId, &entry)) return -2;
  std::lock_guard<std::mutex> lock(store->mu());
  store->Delete(lib, entry);
  return 0;
}

extern "C" int IndexFlush(SembritHandle indexer) {
  auto store = Lookup(indexer, true);
  if (!store) return -1;
  std::lock_guard<std::mutex> lock(store->mu());
  return store->Flush();
}

extern "C" void DestoryIndexer(SembritHandle indexer) {
  auto store = Take(indexer, true);
  if (!store) return;
  {
    // The inner scope ends the lock before this reference is given up: the mutex belongs to the
    // store and must not be destroyed while held.
    std::lock_guard<std::mutex> lock(store->mu());
    store->DetachWriter();
  }
  ReleaseStore(std::move(store));
}

extern "C" SembritHandle CreateMatcher(const char16_t* folder, const char16_t* name) {
  auto store = Open(folder, name);
  if (!store) return 0;
  {
    std::lock_guard<std::mutex> lock(store->mu());
    if (!store->Refresh()) return 0;
  }
  return Register(std::move(store), false);
}

extern "C" int MatchSent(SembritHandle matcher, int minRate, const char* libIds,
                         const char16_t* query, const char16_t* /*extra*/, char16_t* result,
                         int resultSize, int /*mode*/) {
  auto store = Lookup(matcher, false);
  if (!store) return -1;
  if (!result || resultSize < 1) return -2;
  result[0] = 0;
  std::vector<int32_t> libs;
  if (!query || minRate < 0 || minRate > 100 || !ParseIdList(libIds, &libs)) return -2;
  const int floor = minRate == 0 ? kDefaultFloor : minRate;
  std::vector<Hit> hits;
  {
    std::lock_guard<std::mutex> lock(store->mu());
    if (!store->Search(query, Length16(query), libs, floor, MaxItems(resultSize), &hits)) return -4;
  }
  const int n = WriteResult(hits, result, resultSize);
  return n < 0 ? -3 : n;
}

extern "C" void DestoryMatcher(SembritHandle matcher) {
  auto store = Take(matcher, false);
  if (store) ReleaseStore(std::move(store));
}

// Dorvane's trie and term extraction against published anchors, on the same
// keys and text in one process. Each benchmark times ours as the iteration
// time and reports the anchors' figures and the ratios as counters.
//
//   insert   ours vs libdatrie (dynamic double array): keys/s, memory
//   lookup   ours vs darts (static double array), std::unordered_map, marisa
//   prefix   first 10 keys of a prefix: ours vs marisa vs libdatrie
//   extract  term extraction vs Hyperscan literal sets (MB/s)
//   files    flush and load vs libdatrie save and load; one term edit's
//            flush vs one fsync'd write of the same bytes
#include <benchmark/benchmark.h>
#include <darts.h>
#include <datrie/trie.h>
#include <hs/hs.h>
#include <malloc.h>
#include <marisa.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench_main.h"
#include "bench_stats.h"
#include "dorvane.h"
#include "dorvane/src/cedar_da.h"
#include "dorvane/src/fold_split.h"
#include "dorvane/src/term_extractor.h"
#include "dorvane/src/text_fold.h"
#include "dorvane/src/token_split.h"
#include "testing/temp_dir.h"
#include "word_lists.h"

namespace {

using Clock = std::chrono::steady_clock;
using dorvane_bench::Words;

// Seconds, unlike bench::Ms; the counters scale them by 1e3, 1e6 or 1e9 to milliseconds,
// microseconds or nanoseconds.
double Since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A function and not a constant, because Tiny() is false until main has read the arguments. Keys
// and SetListLabel must pass the same limit, so that the label belongs to the list that was timed.
size_t Limit() { return bench::Tiny() ? 3000 : 0; }

// Ours and an anchor gave other answers: the whole run fails, since its
// figures would compare different work.
[[noreturn]] void Disagree(const std::string& what, const std::string& folder = "") {
  std::fprintf(stderr, "bench_dorvane: %s\n", what.c_str());
  if (!folder.empty()) std::filesystem::remove_all(folder);
  std::exit(1);
}

// Resident set size of this process in bytes.
long RssBytes() {
  std::ifstream in("/proc/self/statm");
  // statm counts in pages, total size first and resident size second, hence the multiplication by
  // the page size.
  long size = 0, resident = 0;
  in >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// Runs build() in a child process and returns how much its resident set
// grew while the structure built is alive: build() returns RssBytes() taken
// before it frees the structure, so memory handed back on destruction (a
// mapping) or kept by the allocator (a heap) counts alike.
long RssGrowth(const std::function<long()>& build) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    malloc_trim(0);  // give back what earlier builds freed
    const long before = RssBytes();
    const long grown = build() - before;
    ssize_t ignored = write(fds[1], &grown, sizeof grown);
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  long grown = -1;
  if (read(fds[0], &grown, sizeof grown) != sizeof grown) grown = -1;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return grown;
}

// Returns a copy, so that callers may cut or reorder it. The fixed seed gives each run the same
// shuffled order. Callers report an empty result as a missing word list.
std::vector<std::string> Keys(int list, bool sorted) {
  std::vector<std::string> keys = Words(list, Limit()).words;
  if (sorted) {
    std::sort(keys.begin(), keys.end());
  } else {
    std::shuffle(keys.begin(), keys.end(), std::mt19937(42));
  }
  return keys;
}

// libdatrie works on AlphaChar strings; bytes 1..255 map to themselves.
struct Datrie {
  AlphaMap* map = alpha_map_new();
  Trie* trie = nullptr;
  // trie_new copies the alphabet, so the range has to be added before it, and the map stays ours
  // to free. Pass this struct by reference, since its destructor frees both handles.
  Datrie() {
    alpha_map_add_range(map, 1, 255);
    trie = trie_new(map);
  }
  ~Datrie() {
    trie_free(trie);
    alpha_map_free(map);
  }
};

// Where char is signed, byte 0xC3 widens to 0xFFFFFFC3, outside the mapped range; the mask brings
// it back to 0xC3 (195). The closing 0 is the end mark that trie_store looks for.
std::vector<std::vector<AlphaChar>> ToAlpha(const std::vector<std::string>& keys) {
  std::vector<std::vector<AlphaChar>> out;
  out.reserve(keys.size());
  for (const std::string& k : keys) {
    std::vector<AlphaChar> a(k.begin(), k.end());
    for (AlphaChar& c : a) c &= 0xFF;
    a.push_back(0);
    out.push_back(std::move(a));
  }
  return out;
}

// Values are the key's position plus one and so not negative, which matters because BM_Lookup
// takes a negative search result for a miss.
void FillOurs(cedar::da& trie, const std::vector<std::string>& keys) {
  for (size_t i = 0; i < keys.size(); ++i) trie.update(keys[i].data(), keys[i].size(), static_cast<int>(i + 1));
}

void FillDatrie(Datrie& d, const std::vector<std::vector<AlphaChar>>& keys) {
  for (size_t i = 0; i < keys.size(); ++i) trie_store(d.trie, keys[i].data(), static_cast<TrieData>(i + 1));
}

void SetListLabel(benchmark::State& state, int list) { state.SetLabel(Words(list, Limit()).name); }

void BM_Insert(benchmark::State& state) {
  const int list = static_cast<int>(state.range(0));
  const std::vector<std::string> keys = Keys(list, state.range(1) != 0);
  if (keys.empty()) return state.SkipWithError("word list missing");
  const auto alpha = ToAlpha(keys);
  double ours = 0, theirs = 0;
  size_t our_nodes = 0, their_bytes = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    double mine;
    {
      cedar::da trie;
      FillOurs(trie, keys);
      mine = Since(t0);
      our_nodes = trie.size();
    }
    t0 = Clock::now();
    {
      Datrie d;
      FillDatrie(d, alpha);
      theirs += Since(t0);
      their_bytes = trie_get_serialized_size(d.trie);
    }
    ours += mine;
    state.SetIterationTime(mine);
  }
  const double n = static_cast<double>(keys.size()) * static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(n));
  state.counters["ours_Mkeys_s"] = n / ours / 1e6;
  state.counters["datrie_Mkeys_s"] = n / theirs / 1e6;
  state.counters["speed_ratio"] = theirs / ours;  // >= 1: ours inserts faster
  state.counters["ours_nodes_x8"] = static_cast<double>(our_nodes * 8);
  state.counters["datrie_bytes"] = static_cast<double>(their_bytes);
  const long our_rss = RssGrowth([&] {
    cedar::da trie;
    FillOurs(trie, keys);
    return RssBytes();
  });
  const long their_rss = RssGrowth([&] {
    Datrie d;
    FillDatrie(d, alpha);
    return RssBytes();
  });
  state.counters["ours_rss"] = static_cast<double>(our_rss);
  state.counters["datrie_rss"] = static_cast<double>(their_rss);
  state.counters["rss_ratio"] = static_cast<double>(our_rss) / static_cast<double>(their_rss);
  SetListLabel(state, list);
}

// Queries: every key once in random order, or as many keys that miss.
std::vector<std::string> Queries(const std::vector<std::string>& keys, bool hits) {
  std::vector<std::string> q = keys;
  if (!hits) {
    // Built from the unchanged keys before the loop rewrites q, so that each altered query is
    // checked against the real key set.
    const std::unordered_map<std::string, int> set = [&] {
      std::unordered_map<std::string, int> m;
      for (const auto& k : keys) m.emplace(k, 0);
      return m;
    }();
    for (std::string& k : q) {
      // The miss keeps all but the last byte of a real key, so a lookup walks deep before it
      // fails: "cat" becomes "caq" and then "caqq". Keys must not be empty, as back() needs a
      // byte.
      k.back() = static_cast<char>(k.back() ^ 0x05);
      k += "q";
      // The altered string can itself be a key; one more byte, 0x7f, then sets it apart.
      if (set.count(k)) k += "\x7f";
    }
  }
  std::shuffle(q.begin(), q.end(), std::mt19937(7));
  return q;
}

// Where one lookup's node reads fall: the mean distinct cache lines per
// lookup, the share of reads on the line of the read before (a child next
// to its parent, a value next to its key's last node), and the share of all
// reads that land on the hottest 16384 lines (1 MiB, one core's L2) and the
// hottest 512 (32 KiB, its L1). A structure
// whose common paths share fewer lines keeps more of its reads in cache
// when other processes crowd the shared L3.
struct Footprint {
  double lines = 0;
  double same_line = 0;
  double l2_share = 0;
  double l1_share = 0;
};

// Replays the queries through reads(), which appends the address of each node that a lookup would
// touch, in order. Needs at least one query, since the means divide by their number.
Footprint MeasureFootprint(const std::vector<std::string>& queries,
                           const std::function<void(const std::string&, std::vector<uintptr_t>*)>& reads) {
  Footprint f;
  std::vector<uintptr_t> at, lines;
  std::unordered_map<uintptr_t, long> count;
  long total = 0, same = 0;
  for (const std::string& q : queries) {
    at.clear();
    reads(q, &at);
    lines.clear();
    for (uintptr_t a : at) {
      // Shifting by 6 turns an address into the number of its 64-byte line: 0x1000 and 0x1008 both
      // give 0x40, 0x1040 gives 0x41.
      lines.push_back(a >> 6);
      ++count[a >> 6];
    }
    total += static_cast<long>(at.size());
    // The first read of a lookup has none before it, so n reads add at most n - 1 here but n to
    // the total. In the example above, one read of three is on the line before it.
    for (size_t k = 1; k < at.size(); ++k) same += (at[k] >> 6) == (at[k - 1] >> 6);
    // unique only drops neighbours, so the lines are sorted first; this must come after the pass
    // above, which needs the addresses in read order.
    std::sort(lines.begin(), lines.end());
    f.lines += static_cast<double>(std::unique(lines.begin(), lines.end()) - lines.begin());
  }
  std::vector<long> hot;
  hot.reserve(count.size());
  for (const auto& entry : count) hot.push_back(entry.second);
  // Reverse iterators sort in descending order, so the first n entries are the hottest lines. With
  // fewer than n lines the share is 1.
  std::sort(hot.rbegin(), hot.rend());
  auto share = [&](size_t n) {
    long sum = 0;
    for (size_t i = 0; i < n && i < hot.size(); ++i) sum += hot[i];
    return static_cast<double>(sum) / static_cast<double>(total);
  };
  f.lines /= static_cast<double>(queries.size());
  f.same_line = static_cast<double>(same) / static_cast<double>(total);
  f.l2_share = share(16384);
  f.l1_share = share(512);
  return f;
}

// The nodes that cedar::da::exactMatchSearch reads.
void OurReads(const cedar::da& trie, const std::string& q, std::vector<uintptr_t>* at) {
  const cedar::da::node* a = trie.array();
  int from = 0;
  at->push_back(reinterpret_cast<uintptr_t>(a));
  for (unsigned char c : q) {
    // A child sits at its parent's base XOR the byte: base 256 and 'a' (97) give node 353.
    const int to = a[from].base ^ c;
    at->push_back(reinterpret_cast<uintptr_t>(a + to));
    // check names the parent node, so another value means there is no such child. The node is
    // recorded before this test because a failed step has read it too.
    if (a[to].check != from) return;
    from = to;
  }
  // The value sits under byte 0, and base ^ 0 is base itself. A negative base adds no further
  // read.
  if (a[from].base >= 0) at->push_back(reinterpret_cast<uintptr_t>(a + a[from].base));
}

// The units that Darts::DoubleArray::exactMatchSearch reads.
void DartsReads(const Darts::DoubleArray& darts, const std::string& q, std::vector<uintptr_t>* at) {
  // Mirrors the layout of the units behind the untyped pointer from array(); it must agree with
  // the darts.h in use, or the replay follows wrong addresses.
  struct Unit {
    int base;
    unsigned check;
  };
  const Unit* a = static_cast<const Unit*>(darts.array());
  int b = a[0].base;
  at->push_back(reinterpret_cast<uintptr_t>(a));
  for (unsigned char c : q) {
    // The byte is added, not XORed, and shifted by one because offset 0 is kept for the end of a
    // key: base 10 and 'a' (97) give unit 108.
    const unsigned p = static_cast<unsigned>(b) + c + 1;
    at->push_back(reinterpret_cast<uintptr_t>(a + p));
    // Here check holds the parent's base, not its index as in OurReads.
    if (static_cast<unsigned>(b) != a[p].check) return;
    b = a[p].base;
  }
  // The end-of-key unit at offset 0, which a search reads for the value once all bytes have
  // matched.
  at->push_back(reinterpret_cast<uintptr_t>(a + static_cast<unsigned>(b)));
}

void BM_Lookup(benchmark::State& state) {
  const int list = static_cast<int>(state.range(0));
  const bool hits = state.range(1) != 0;
  const std::vector<std::string> keys = Keys(list, true);
  if (keys.empty()) return state.SkipWithError("word list missing");
  const std::vector<std::string> queries = Queries(keys, hits);

  // Ours as a flush leaves it (laid out anew), and as insertion left it.
  cedar::da ours;
  FillOurs(ours, keys);
  ours.relayout();
  cedar::da inserted;
  FillOurs(inserted, keys);
  Darts::DoubleArray darts;
  std::vector<const char*> ptrs;
  std::vector<size_t> lens;
  std::vector<int> values;
  for (size_t i = 0; i < keys.size(); ++i) {
    ptrs.push_back(keys[i].c_str());
    lens.push_back(keys[i].size());
    values.push_back(static_cast<int>(i + 1));
  }
  darts.build(keys.size(), ptrs.data(), lens.data(), values.data());
  std::unordered_map<std::string, int> umap;
  for (size_t i = 0; i < keys.size(); ++i) umap.emplace(keys[i], static_cast<int>(i + 1));
  marisa::Keyset keyset;
  for (const auto& k : keys) keyset.push_back(k.data(), k.size());
  marisa::Trie marisa;
  marisa.build(keyset);

  // Every structure must give every query the same value (-1 for none),
  // checked once before the timed rounds; those sum the values they find.
  std::vector<int> marisa_value(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) marisa_value[keyset[i].id()] = static_cast<int>(i + 1);
  marisa::Agent agent;
  auto marisa_lookup = [&](const std::string& q) {
    agent.set_query(q.data(), q.size());
    return marisa.lookup(agent) ? marisa_value[agent.key().id()] : -1;
  };
  for (const auto& q : queries) {
    const int want = std::max(ours.exactMatchSearch(q.data(), q.size()), -1);
    const auto it = umap.find(q);
    if (std::max(inserted.exactMatchSearch(q.data(), q.size()), -1) != want ||
        darts.exactMatchSearch<int>(q.data(), q.size()) != want ||
        (it == umap.end() ? -1 : it->second) != want || marisa_lookup(q) != want) {
      Disagree("the structures disagree on the value of " + q);
    }
  }

  double t_ours = 0, t_inserted = 0, t_darts = 0, t_umap = 0, t_marisa = 0;
  long sum_ours = 0, sum_inserted = 0, sum_darts = 0, sum_umap = 0, sum_marisa = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (const auto& q : queries) sum_ours += std::max(ours.exactMatchSearch(q.data(), q.size()), -1);
    const double mine = Since(t0);
    t_ours += mine;
    t0 = Clock::now();
    for (const auto& q : queries) sum_inserted += std::max(inserted.exactMatchSearch(q.data(), q.size()), -1);
    t_inserted += Since(t0);
    t0 = Clock::now();
    for (const auto& q : queries) sum_darts += darts.exactMatchSearch<int>(q.data(), q.size());
    t_darts += Since(t0);
    t0 = Clock::now();
    for (const auto& q : queries) {
      const auto it = umap.find(q);
      sum_umap += it == umap.end() ? -1 : it->second;
    }
    t_umap += Since(t0);
    t0 = Clock::now();
    for (const auto& q : queries) sum_marisa += marisa_lookup(q);
    t_marisa += Since(t0);
    state.SetIterationTime(mine);
  }
  if (sum_ours != sum_inserted || sum_ours != sum_darts || sum_ours != sum_umap || sum_ours != sum_marisa) {
    Disagree("the timed rounds of the lookup found other values");
  }
  const double n = static_cast<double>(queries.size()) * static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(n));
  state.counters["ours_ns"] = t_ours / n * 1e9;
  state.counters["darts_ns"] = t_darts / n * 1e9;
  state.counters["umap_ns"] = t_umap / n * 1e9;
  state.counters["marisa_ns"] = t_marisa / n * 1e9;
  state.counters["vs_darts"] = t_ours / t_darts;  // <= 1.2 is the target
  state.counters["inserted_ns"] = t_inserted / n * 1e9;
  state.counters["inserted_vs_darts"] = t_inserted / t_darts;
  state.counters["ours_nodes_x8"] = static_cast<double>(ours.size() * 8);
  state.counters["inserted_nodes_x8"] = static_cast<double>(inserted.size() * 8);
  state.counters["darts_bytes"] = static_cast<double>(darts.total_size());
  const Footprint our_reads = MeasureFootprint(queries, [&](const std::string& q, std::vector<uintptr_t>* at) { OurReads(ours, q, at); });
  const Footprint darts_reads = MeasureFootprint(queries, [&](const std::string& q, std::vector<uintptr_t>* at) { DartsReads(darts, q, at); });
  state.counters["ours_lines"] = our_reads.lines;
  state.counters["inserted_lines"] =
      MeasureFootprint(queries, [&](const std::string& q, std::vector<uintptr_t>* at) { OurReads(inserted, q, at); })
          .lines;
  state.counters["darts_lines"] = darts_reads.lines;
  state.counters["ours_same_line"] = our_reads.same_line;
  state.counters["darts_same_line"] = darts_reads.same_line;
  state.counters["ours_l2_share"] = our_reads.l2_share;
  state.counters["darts_l2_share"] = darts_reads.l2_share;
  state.counters["ours_l1_share"] = our_reads.l1_share;
  state.counters["darts_l1_share"] = darts_reads.l1_share;
  state.counters["marisa_bytes"] = static_cast<double>(marisa.io_size());
  SetListLabel(state, list);
}

// A prefix of a key: its first two characters (one for CJK words).
std::string PrefixOf(const std::string& k) {
  // A lead byte from 0xE0 up starts a UTF-8 character of three or more bytes, which covers the CJK
  // words.
  size_t chars = (static_cast<unsigned char>(k[0]) >= 0xE0) ? 1 : 2;
  size_t i = 0;
  // Each round steps over one lead byte and its continuation bytes (10xxxxxx), so no character is
  // cut: "über" gives the three bytes of "üb". A shorter key is returned whole.
  while (i < k.size() && chars > 0) {
    ++i;
    while (i < k.size() && (static_cast<unsigned char>(k[i]) & 0xC0) == 0x80) ++i;
    --chars;
  }
  return k.substr(0, i);
}

void BM_Prefix10(benchmark::State& state) {
  const int list = static_cast<int>(state.range(0));
  const std::vector<std::string> keys = Keys(list, false);
  if (keys.empty()) return state.SkipWithError("word list missing");
  std::vector<std::string> prefixes;
  // Every seventh shuffled key, up to 20000 prefixes: 3000 keys give 429. Repeated prefixes stay
  // in, so common ones weigh more.
  for (size_t i = 0; i < keys.size() && prefixes.size() < 20000; i += 7) prefixes.push_back(PrefixOf(keys[i]));

  cedar::da ours;
  FillOurs(ours, keys);
  marisa::Keyset keyset;
  for (const auto& k : keys) keyset.push_back(k.data(), k.size());
  marisa::Trie marisa;
  marisa.build(keyset);
  Datrie datrie;
  FillDatrie(datrie, ToAlpha(keys));

  double t_ours = 0, t_marisa = 0, t_datrie = 0;
  long n_ours = 0, n_marisa = 0, n_datrie = 0;
  // Its ten slots must match the limit passed to commonPrefixPredict below.
  std::vector<cedar::da::result_triple> found(10);
  std::string key;
  marisa::Agent agent;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (const auto& p : prefixes) {
      const size_t n = ours.commonPrefixPredict(p.data(), p.size(), found.data(), 10, true);
      for (size_t i = 0; i < n; ++i) {
        // length covers only the part after the prefix, and one zero byte ends the string: prefix
        // "ca" and length 2 need 5 bytes. suffix() then fills in the rest from the node id.
        key.assign(p.size() + found[i].length + 1, '\0');
        std::memcpy(key.data(), p.data(), p.size());
        ours.suffix(key.data() + p.size(), found[i].length, found[i].id);
        n_ours += static_cast<long>(key.size());
      }
    }
    const double mine = Since(t0);
    t_ours += mine;
    t0 = Clock::now();
    for (const auto& p : prefixes) {
      agent.set_query(p.data(), p.size());
      // marisa hands back whole keys, so rebuilding the string is part of the work timed on this
      // side too.
      for (int i = 0; i < 10 && marisa.predictive_search(agent); ++i) n_marisa += static_cast<long>(agent.key().length() + 1);
    }
    t_marisa += Since(t0);
    t0 = Clock::now();
    for (const auto& p : prefixes) {
      TrieState* s = trie_root(datrie.trie);
      bool ok = true;
      // ok && stops the walk at the first byte without a branch, so the iterator never starts from
      // a state that matches only part of the prefix.
      for (unsigned char c : p) ok = ok && trie_state_walk(s, c);
      if (ok) {
        TrieIterator* it = trie_iterator_new(s);
        for (int i = 0; i < 10 && trie_iterator_next(it); ++i) {
          AlphaChar* k = trie_iterator_get_key(it);
          size_t len = 0;
          while (k[len]) ++len;
          n_datrie += static_cast<long>(len + 1);
          // libdatrie allocates each returned key with malloc and leaves it to the caller.
          std::free(k);
        }
        // The iterator refers to the state it started from, so it is freed before the state.
        trie_iterator_free(it);
      }
      trie_state_free(s);
    }
    t_datrie += Since(t0);
    state.SetIterationTime(mine);
  }
  // Uses all three sums, so that the compiler cannot drop the work that produced the keys.
  benchmark::DoNotOptimize(n_ours + n_marisa + n_datrie);
  const double n = static_cast<double>(prefixes.size()) * static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(n));
  state.counters["ours_us"] = t_ours / n * 1e6;
  state.counters["marisa_us"] = t_marisa / n * 1e6;
  state.counters["datrie_us"] = t_datrie / n * 1e6;
  state.counters["vs_marisa"] = t_ours / t_marisa;
  state.counters["vs_datrie"] = t_ours / t_datrie;
  SetListLabel(state, list);
}

// A folded term set and a text of chunks made of its words and others.
struct ExtractionData {
  std::vector<std::string> terms;
  std::vector<std::string> chunks;
  // Sum of the finished chunks' sizes, the base of the MB/s figures.
  size_t bytes = 0;
};

ExtractionData MakeExtractionData(int list) {
  const std::vector<std::string> words = Keys(list, false);
  ExtractionData d;
  // At most half the words become terms, so that others remain for the text: of 3000 words in a
  // tiny run, 500 are terms and 2500 are not.
  const size_t nterms = std::min(words.size() / 2, static_cast<size_t>(bench::Size(500, 20000)));
  // Terms and text are folded alike, because the Hyperscan literals are compiled without a
  // caseless flag and match exact bytes.
  for (size_t i = 0; i < nterms; ++i) d.terms.push_back(dorvane::FoldText(words[i].c_str()));
  // List 2 is joined without spaces, so the splitter has to find the word borders by itself.
  const bool spaced = list != 2;
  std::mt19937 rng(3);
  const size_t target = static_cast<size_t>(bench::Size(64 << 10, 4 << 20));
  std::string chunk;
  while (d.bytes < target) {
    // Half the words come from the term set.
    const std::string& w = (rng() & 1) ? d.terms[rng() % nterms] : words[nterms + rng() % (words.size() - nterms)];
    if (!chunk.empty() && spaced) chunk += ' ';
    chunk += dorvane::FoldText(w.c_str());
    // A chunk closes at the first word that brings it to 1000 bytes. Only closed chunks count
    // towards the target, so the loop ends without a partial one left over.
    if (chunk.size() >= 1000) {
      d.bytes += chunk.size();
      d.chunks.push_back(std::move(chunk));
      // A moved-from string has no specified content; clear() makes it empty for the next chunk.
      chunk.clear();
    }
  }
  return d;
}

// Called by hs_scan for each match, with ctx pointing at the long counter; returning anything but
// 0 would end the scan early.
int CountMatch(unsigned, unsigned long long, unsigned long long, unsigned, void* ctx) {
  ++*static_cast<long*>(ctx);
  return 0;
}

// One hit as the export writes it.
struct Hit {
  std::string term;
  int64_t id;
  std::string ext;
  bool operator==(const Hit&) const = default;
};

// The terms as the dictionary holds them: one id per distinct text (the
// first add's), the strings "1_<n>" of every add in order.
struct TermIds {
  std::vector<int> id_of;  // per term index: the id its text got
  std::unordered_map<int, std::string> ext_of;
};

TermIds IdsOf(const std::vector<std::string>& terms) {
  TermIds t;
  std::unordered_map<std::string, int> first;
  for (size_t i = 0; i < terms.size(); ++i) {
    const int id = first.emplace(terms[i], static_cast<int>(first.size()) + 1).first->second;
    t.id_of.push_back(id);
    std::string& ext = t.ext_of[id];
    const std::string line = "1_" + std::to_string(i) + "\n";
    if (ext.size() + line.size() <= 2047) ext += line;
  }
  return t;
}

struct Occurrence {
  unsigned long long from;
  unsigned long long to;
  unsigned term;
};

int CollectMatch(unsigned id, unsigned long long, unsigned long long to, unsigned, void* ctx) {
  static_cast<std::vector<Occurrence>*>(ctx)->push_back(Occurrence{0, to, id});
  return 0;
}

// Hyperscan's occurrences in the text's tokens turned into the export's
// hits: at each token the longest run of whole tokens (trimmed) that is a
// literal, its tokens consumed, each text once, the last first.
std::vector<Hit> AnchorHits(const hs_database_t* db, hs_scratch_t* scratch, const dorvane::Tokens& tokens,
                            const std::vector<std::string>& terms, const TermIds& ids, size_t max) {
  const std::string& text = tokens.joined;
  std::vector<Occurrence> found;
  hs_scan(db, text.data(), static_cast<unsigned>(text.size()), 0, scratch, CollectMatch, &found);
  std::unordered_map<unsigned long long, std::vector<Occurrence>> at;  // by start
  for (Occurrence& o : found) {
    o.from = o.to - terms[o.term].size();
    at[o.from].push_back(o);
  }
  // The token that a run trimmed of its trailing whitespace ends with,
  // by the run's end: the last such token when several end there.
  std::unordered_map<unsigned long long, size_t> run_ending_at;
  for (size_t k = 0; k < tokens.size(); ++k) {
    size_t e = tokens.ends[k];
    while (e > 0 && dorvane::IsTrimSpace(text[e - 1])) --e;
    run_ending_at[e] = k;
  }
  std::vector<const Occurrence*> matches;
  std::unordered_set<std::string> recorded;
  for (size_t i = 0; i < tokens.size();) {
    size_t start = tokens.begin_of(i);
    while (start < tokens.ends[i] && dorvane::IsTrimSpace(text[start])) ++start;
    const Occurrence* best = nullptr;
    size_t best_last = 0;
    auto it = at.find(start);
    if (it != at.end()) {
      for (const Occurrence& o : it->second) {
        auto r = run_ending_at.find(o.to);
        if (r == run_ending_at.end() || r->second < i) continue;
        if (best == nullptr || r->second > best_last) best = &o, best_last = r->second;
      }
    }
    if (best == nullptr) {
      ++i;
      continue;
    }
    if (recorded.insert(terms[best->term]).second) matches.push_back(best);
    i = best_last + 1;
  }
  std::vector<Hit> hits;
  for (auto m = matches.rbegin(); m != matches.rend() && hits.size() < max; ++m) {
    const int id = ids.id_of[(*m)->term];
    hits.push_back(Hit{terms[(*m)->term].substr(0, 319), id, ids.ext_of.at(id)});
  }
  return hits;
}

void BM_Extract(benchmark::State& state) {
  const int list = static_cast<int>(state.range(0));
  const int max_hits = static_cast<int>(state.range(1));
  if (Words(list, Limit()).words.size() < 100) return state.SkipWithError("word list missing");
  const ExtractionData d = MakeExtractionData(list);

  const ts_testing::TempDir temp;
  const std::string folder = temp.Sub("dict");
  DatrieHandle h = datrie_dict_create(1 << 30, folder.c_str());
  datrie_dict_load(h);
  for (size_t i = 0; i < d.terms.size(); ++i) datrie_dict_add(h, d.terms[i].c_str(), ("1_" + std::to_string(i)).c_str(), 0);
  datrie_dict_flush(h);  // as the agent holds it: every change is flushed

  std::vector<const char*> exprs;
  std::vector<size_t> lens;
  std::vector<unsigned> ids, flags;
  for (size_t i = 0; i < d.terms.size(); ++i) {
    exprs.push_back(d.terms[i].data());
    lens.push_back(d.terms[i].size());
    ids.push_back(static_cast<unsigned>(i));
    flags.push_back(0);
  }
  hs_database_t* db = nullptr;
  hs_compile_error_t* err = nullptr;
  if (hs_compile_lit_multi(exprs.data(), flags.data(), ids.data(), lens.data(),
                           static_cast<unsigned>(exprs.size()), HS_MODE_BLOCK, nullptr, &db, &err) != HS_SUCCESS) {
    hs_free_compile_error(err);
    return state.SkipWithError("hyperscan compile failed");
  }
  hs_scratch_t* scratch = nullptr;
  hs_alloc_scratch(db, &scratch);

  // The fold, split and walk alone, without the library filter, the
  // zeroing of the hit array and the ext texts, to show where the time goes.
  cedar::da core;
  for (size_t i = 0; i < d.terms.size(); ++i) core.update(d.terms[i].data(), d.terms[i].size(), static_cast<int>(i + 1));
  core.relayout();
  dorvane::Tokens tokens;
  std::vector<dorvane::TermMatch> matches;

  std::vector<TermHit> hits(static_cast<size_t>(max_hits));
  // Before the timed rounds: every chunk's hits against Hyperscan's.
  const TermIds term_ids = IdsOf(d.terms);
  long hits_compared = 0;
  for (const auto& c : d.chunks) {
    const int n = datrie_dict_get_terms(h, c.c_str(), "1", hits.data(), max_hits);
    std::vector<Hit> ours;
    for (int i = 0; i < n; ++i) ours.push_back(Hit{hits[i].term, hits[i].id, hits[i].ext});
    dorvane::FoldSplitTokens(c.c_str(), &tokens);
    if (ours != AnchorHits(db, scratch, tokens, d.terms, term_ids, static_cast<size_t>(max_hits))) {
      Disagree("the hits in chunk " + std::to_string(&c - d.chunks.data()) + " of " + Words(list, Limit()).name +
                   " differ from Hyperscan's", folder);
    }
    hits_compared += n;
  }

  double t_ours = 0, t_hs = 0, t_core = 0;
  long n_ours = 0, n_hs = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (const auto& c : d.chunks) n_ours += datrie_dict_get_terms(h, c.c_str(), "1", hits.data(), max_hits);
    const double mine = Since(t0);
    t_ours += mine;
    t0 = Clock::now();
    for (const auto& c : d.chunks) hs_scan(db, c.data(), static_cast<unsigned>(c.size()), 0, scratch, CountMatch, &n_hs);
    t_hs += Since(t0);
    t0 = Clock::now();
    for (const auto& c : d.chunks) {
      dorvane::FoldSplitTokens(c.c_str(), &tokens);
      matches.clear();
      dorvane::ExtractTerms(core, tokens, [](int) { return true; }, &matches);
    }
    t_core += Since(t0);
    state.SetIterationTime(mine);
  }
  const double mb = static_cast<double>(d.bytes) * static_cast<double>(state.iterations()) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(mb * 1e6));
  state.counters["ours_MBps"] = mb / t_ours;
  state.counters["hs_MBps"] = mb / t_hs;
  state.counters["core_MBps"] = mb / t_core;
  state.counters["vs_hs"] = t_hs / t_ours;  // >= 0.5 is the target
  state.counters["ours_hits_per_MB"] = static_cast<double>(n_ours) / mb;
  state.counters["hs_matches_per_MB"] = static_cast<double>(n_hs) / mb;
  state.counters["terms"] = static_cast<double>(d.terms.size());
  state.counters["hits_compared"] = static_cast<double>(hits_compared);
  SetListLabel(state, list);
  hs_free_scratch(scratch);
  hs_free_database(db);
  datrie_dict_delete(h);
}

void BM_FlushLoad(benchmark::State& state) {
  const int list = static_cast<int>(state.range(0));
  std::vector<std::string> keys = Keys(list, false);
  if (keys.empty()) return state.SkipWithError("word list missing");
  if (state.range(1) > 0 && static_cast<size_t>(state.range(1)) < keys.size()) keys.resize(static_cast<size_t>(state.range(1)));
  const ts_testing::TempDir temp;
  const std::string folder = temp.Sub("dict");
  DatrieHandle h = datrie_dict_create(1 << 30, folder.c_str());
  datrie_dict_load(h);
  for (size_t i = 0; i < keys.size(); ++i) datrie_dict_add(h, keys[i].c_str(), ("1_" + std::to_string(i)).c_str(), 0);
  Datrie datrie;
  FillDatrie(datrie, ToAlpha(keys));
  const std::string datrie_file = folder + "/datrie.tri";
  // The first flush lays the new trie out; the timed ones find no new key.
  auto t_first = Clock::now();
  datrie_dict_flush(h);
  const double first_flush = Since(t_first);
  cedar::da alone;
  FillOurs(alone, keys);
  t_first = Clock::now();
  alone.relayout();
  const double layout = Since(t_first);

  double t_flush = 0, t_load = 0, t_dsave = 0, t_dload = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    datrie_dict_flush(h);
    const double flush = Since(t0);
    t_flush += flush;
    t0 = Clock::now();
    DatrieHandle g = datrie_dict_create(1 << 30, folder.c_str());
    datrie_dict_load(g);
    const double load = Since(t0);
    t_load += load;
    datrie_dict_delete(g);
    t0 = Clock::now();
    trie_save(datrie.trie, datrie_file.c_str());
    t_dsave += Since(t0);
    t0 = Clock::now();
    Trie* t = trie_new_from_file(datrie_file.c_str());
    t_dload += Since(t0);
    trie_free(t);
    state.SetIterationTime(flush + load);
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["keys"] = static_cast<double>(keys.size());
  state.counters["flush_ms"] = t_flush / it * 1e3;
  state.counters["first_flush_ms"] = first_flush * 1e3;
  state.counters["layout_ms"] = layout * 1e3;
  state.counters["load_ms"] = t_load / it * 1e3;
  state.counters["datrie_save_ms"] = t_dsave / it * 1e3;
  state.counters["datrie_load_ms"] = t_dload / it * 1e3;
  state.counters["trie_file_bytes"] = static_cast<double>(std::filesystem::file_size(folder + "/0.trie"));
  state.counters["ext_txt_bytes"] = static_cast<double>(std::filesystem::file_size(folder + "/ext.txt"));
  SetListLabel(state, list);
  datrie_dict_delete(h);
}

// One term edit as the agent makes it, then a flush, against one write of
// the same number of bytes into one new file with one fsync: what the edit
// would cost if only its bytes had to reach the disk. Both sides alternate,
// each timed per change. new_term 0: a string added to a term already held
// (ext.txt alone is written); 1: a new term (the trie is written too). For
// new terms the dictionary was laid out at half its keys and holds all but
// one since, so the first edit is the one that doubles the trie since its
// layout: its flush is reported on its own as crossing_ms.
void BM_SingleChangeFlush(benchmark::State& state) {
  const bool new_term = state.range(0) != 0;
  std::vector<std::string> keys = Keys(0, false);
  if (keys.empty()) return state.SkipWithError("word list missing");
  if (new_term && keys.size() % 2 != 0) keys.pop_back();  // halves of the same size
  const ts_testing::TempDir temp;
  const std::string folder = temp.Sub("dict");
  DatrieHandle h = datrie_dict_create(1 << 30, folder.c_str());
  datrie_dict_load(h);
  auto add = [&](const std::string& term, size_t n) {
    datrie_dict_add(h, term.c_str(), ("1_" + std::to_string(n)).c_str(), 0);
  };
  const size_t held = new_term ? keys.size() - 1 : keys.size();
  for (size_t i = 0; i < held; ++i) {
    add(keys[i], i);
    if (new_term && i + 1 == keys.size() / 2) datrie_dict_flush(h);
  }
  datrie_dict_flush(h);
  const size_t bytes = std::filesystem::file_size(folder + "/0.trie") + std::filesystem::file_size(folder + "/ext.txt");
  const std::string block(bytes, 'x');
  const std::string plain = folder + "/plain.bin";

  std::vector<double> ours, anchor;
  double crossing = 0;
  std::mt19937 rng(5);
  for (auto _ : state) {
    const size_t edit = ours.size();
    std::string term = keys[rng() % keys.size()];
    if (new_term) term = edit == 0 ? keys.back() : term + "-" + std::to_string(edit);
    const std::string ext = "2_" + std::to_string(ours.size());
    auto t0 = Clock::now();
    datrie_dict_add(h, term.c_str(), ext.c_str(), 0);
    datrie_dict_flush(h);
    const double mine = Since(t0);
    t0 = Clock::now();
    const int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size()) &&
                    ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    anchor.push_back(Since(t0));
    if (!ok) return state.SkipWithError("plain write failed");
    if (new_term && edit == 0) crossing = mine;
    ours.push_back(mine);
    state.SetIterationTime(mine);
  }
  const double o = bench::Median(ours), a = bench::Median(anchor);
  state.counters["keys"] = static_cast<double>(keys.size());
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["flush_p50_ms"] = o * 1e3;
  state.counters["flush_max_ms"] = *std::max_element(ours.begin(), ours.end()) * 1e3;
  if (new_term) state.counters["crossing_ms"] = crossing * 1e3;
  state.counters["write_fsync_p50_ms"] = a * 1e3;
  state.counters["ratio_p50"] = a > 0 ? o / a : 0;
  SetListLabel(state, 0);
  datrie_dict_delete(h);
}

BENCHMARK(BM_Insert)->ArgNames({"list", "sorted"})->ArgsProduct({{0, 1, 2}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup)->ArgNames({"list", "hits"})->ArgsProduct({{0, 1, 2}, {1, 0}})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Prefix10)->ArgNames({"list"})->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extract)->ArgNames({"list", "max"})->ArgsProduct({{0, 1, 2}, {100, 10}})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlushLoad)->ArgNames({"list", "keys"})->ArgsProduct({{0}, {1000, 30000, 0}})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleChangeFlush)->ArgName("new_term")->DenseRange(0, 1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

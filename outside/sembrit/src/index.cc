/*
 * Keeps documents in flat arrays by id, in two parts: a base that LoadBase takes over from a
 * snapshot, and a tail that Add appends to. LoadBase derives the pair chains, postings and bitmaps
 * of the base in bulk, while AppendDoc extends the tail's own lists and bitmaps one document at a
 * time. Delete only marks documents dead, so ids never shift and postings still name them. Base
 * texts stay where the snapshot has them and are checked block by block when first read; tail
 * texts are copied in.
 */
#include "outside/sembrit/src/index.h"

#include <algorithm>

#include "outside/sembrit/src/file_util.h"
#include "outside/sembrit/src/tokens.h"
#include "outside/sembrit/src/worker_pool.h"

namespace sembrit {

// The offset arrays hold one entry more than there are documents, so that document d spans
// [off[d], off[d + 1]) and an empty index needs no special case.
Index::Index() {
  tokOff_.push_back(0);
  textOff_.push_back(0);
}

void Index::LoadBase(BaseData base, bool withPostings) {
  vocab_ = std::move(base.vocab);
  libs_ = std::move(base.libs);
  entries_ = std::move(base.entries);
  tokOff_ = std::move(base.tokOff);
  toks_ = std::move(base.toks);
  textOff_ = std::move(base.textOff);
  baseText_ = base.text;
  // Text offsets run on from the base into the tail; this is the border by which text() tells them
  // apart.
  baseUnits_ = textOff_.back();
  blockCrc_ = std::move(base.blockCrc);
  // 0 is a block not yet checked, 1 a sound one and 2 a damaged one.
  blockState_.assign(blockCrc_.size(), base.textChecked ? 1 : 0);
  damaged_ = false;
  tailText_.clear();
  tailText_.shrink_to_fit();
  tailPost_.clear();
  tailDense_.clear();
  tailBitBytes_ = 0;

  const uint32_t n = docs();
  baseDocs_ = n;
  liveDocs_ = n;
  dead_.reserve(n + RoomToGrow(n));
  dead_.assign(n, 0);
  lenStart_.clear();
  // lenStart_[L] becomes the first document with at least L tokens, which relies on the base being
  // sorted by token count. Counts of 1, 1 and 3 give 0, 0, 2, 2 and, with the closing n, 3.
  for (uint32_t d = 0; d < n; ++d) {
    while (lenStart_.size() <= tokenCount(d)) lenStart_.push_back(d);
  }
  lenStart_.push_back(n);
  // A large snapshot is taken in on the pool's threads, one range of work
  // per task; a small one on this thread.
  const bool parallel = base.parallel;
  auto run = [parallel](size_t tasks, const std::function<void(size_t)>& task) {
    if (parallel) {
      WorkerPool::Shared().Run(tasks, task);
    } else {
      for (size_t i = 0; i < tasks; ++i) task(i);
    }
  };
  BuildPairs(run);
  // With no base tokens, postings() looks at the tail alone, so an index loaded without postings
  // never reads the emptied arrays.
  baseTokens_ = 0;
  postStart_.clear();
  post_.clear();
  denseOf_.clear();
  dense_.clear();
  searchable_ = withPostings;
  if (!withPostings) return;
  BuildPostings(run, parallel ? WorkerPool::Shared().parallelism() : 1);
  BuildDense(run);
}

// Each pair's documents chained newest first, the newest in the map. Each
// task fills one table of the map, taking the documents in ascending order.
void Index::BuildPairs(const Runner& run) {
  const uint32_t n = baseDocs_;
  nextInPair_.reserve(n + RoomToGrow(n));
  nextInPair_.assign(n, kNone);
  pairs_.Clear();
  std::vector<uint8_t> part(n);
  // The hashes are computed first, each task taking every kParts-th document, so that no two tasks
  // write the same element of part. In the second pass each task walks all documents but touches
  // only its own table, which needs no lock.
  run(PairMap::kParts, [&](size_t p) {
    for (uint32_t d = static_cast<uint32_t>(p); d < n; d += PairMap::kParts) {
      const uint64_t hash = PairMap::Hash(PairMap::Key(libs_[d], entries_[d]));
      part[d] = static_cast<uint8_t>(PairMap::PartOf(hash));
    }
  });
  run(PairMap::kParts, [&](size_t p) {
    for (uint32_t d = 0; d < n; ++d) {
      if (part[d] != p) continue;
      const uint64_t key = PairMap::Key(libs_[d], entries_[d]);
      const uint64_t hash = PairMap::Hash(key);
      // What the table held is the pair's previous document, or kNone for its first; the ascending
      // walk is what leaves the newest at the head.
      nextInPair_[d] = pairs_.GetIn(static_cast<unsigned>(p), key, hash);
      pairs_.SetIn(static_cast<unsigned>(p), key, hash, d);
    }
  });
}

// Postings by counting: a document is listed once per distinct token, in
// ascending id order, so each run is sorted by length as well. The
// documents are cut into ranges of about the same number of tokens; each
// task counts its range's postings per token, and after the counts are
// summed fills its own part of each token's run.
void Index::BuildPostings(const Runner& run, size_t ranges) {
  const uint32_t n = baseDocs_;
  baseTokens_ = vocab_.size();
  std::vector<uint32_t> from(ranges + 1, n);
  for (size_t r = 0; r < ranges; ++r) {
    // A range starts at the first document whose tokens begin at or after its share. With offsets
    // 0, 4, 5, 10 and two ranges, the second share starts at 5, so documents 0 and 1 go to the
    // first range and document 2 to the second.
    const uint64_t at = uint64_t{toks_.size()} * r / ranges;
    const auto first = std::lower_bound(tokOff_.begin(), tokOff_.end() - 1, at);
    from[r] = static_cast<uint32_t>(first - tokOff_.begin());
  }
  std::vector<std::vector<uint32_t>> fill(ranges);
  run(ranges, [&](size_t r) {
    // Remembers the last document that had each token, so repeats are recognised without clearing
    // anything between documents.
    std::vector<uint32_t> last(baseTokens_, kNone);
    std::vector<uint32_t>& count = fill[r];
    count.assign(baseTokens_, 0);
    for (uint32_t d = from[r]; d < from[r + 1]; ++d) {
      for (uint32_t k = tokOff_[d]; k < tokOff_[d + 1]; ++k) {
        const uint32_t t = toks_[k];
        if (last[t] != d) {
          last[t] = d;
          ++count[t];
        }
      }
    }
  });
  // Each range's counts become where it starts writing in each run.
  postStart_.assign(static_cast<size_t>(baseTokens_) + 1, 0);
  // If token 0 is counted 2 and 1 times in two ranges and token 1 is counted 0 and 3 times, the
  // ranges write token 0 from 0 and 2, and token 1 from 3 and 3; postStart_ becomes 0, 3, 6. The
  // parts never overlap, so the tasks fill post_ without a lock, and lower ranges hold lower ids,
  // which keeps each run ascending.
  uint32_t at = 0;
  for (uint32_t t = 0; t < baseTokens_; ++t) {
    postStart_[t] = at;
    for (size_t r = 0; r < ranges; ++r) {
      const uint32_t c = fill[r][t];
      fill[r][t] = at;
      at += c;
    }
  }
  postStart_[baseTokens_] = at;
  post_.assign(at, 0);
  run(ranges, [&](size_t r) {
    std::vector<uint32_t> last(baseTokens_, kNone);
    std::vector<uint32_t>& next = fill[r];
    for (uint32_t d = from[r]; d < from[r + 1]; ++d) {
      for (uint32_t k = tokOff_[d]; k < tokOff_[d + 1]; ++k) {
        const uint32_t t = toks_[k];
        if (last[t] != d) {
          last[t] = d;
          post_[next[t]++] = PostOf(d, 1);
        } else if (PostCount(post_[next[t] - 1]) < kCountCap) {
          // next[t] has already moved past this document's posting, so it is the one before.
          // Adding 1 to the packed value raises its count, and the cap keeps that from spilling
          // into the document id.
          ++post_[next[t] - 1];  // seen again in the same document
        }
      }
    }
  });
}

void Index::BuildDense(const Runner& run) {
  const uint32_t n = baseDocs_;
  std::vector<uint32_t> tokens;
  for (uint32_t t = 0; t < baseTokens_; ++t) {
    const uint32_t df = postStart_[t + 1] - postStart_[t];
    // In a small base n / kDenseShare is 0, so df > 0 is needed to keep out tokens without
    // postings.
    if (df > 0 && df >= n / kDenseShare) tokens.push_back(t);
  }
  if (tokens.empty()) return;
  denseOf_.assign(baseTokens_, kNone);
  dense_.resize(tokens.size());
  for (size_t i = 0; i < tokens.size(); ++i) denseOf_[tokens[i]] = static_cast<uint32_t>(i);
  run(tokens.size(), [&](size_t i) {
    const uint32_t t = tokens[i];
    Dense& dn = dense_[i];
    // The spare bytes let a four-byte load at the last documents, as CountBits does, stay inside
    // the bitmap.
    dn.bits.assign(n / 8 + 8, 0);
    for (uint32_t k = postStart_[t]; k < postStart_[t + 1]; ++k) {
      const uint32_t d = PostDoc(post_[k]);
      dn.bits[d >> 3] = static_cast<uint8_t>(dn.bits[d >> 3] | (1u << (d & 7)));
      // A bit can say only that the token occurs, so documents with more than one occurrence are
      // also listed with their counts.
      if (PostCount(post_[k]) > 1) dn.repeated.push_back(post_[k]);
    }
  });
}

void Index::TokenIds(const char16_t* text, size_t len, std::vector<uint32_t>* ids) {
  views_.clear();
  Tokenize(text, len, &scratch_, &views_);
  ids->clear();
  for (auto v : views_) ids->push_back(vocab_.Intern(v));
}

// Stores the text unless the pair already has the very same one. A different text does not replace
// the earlier ones: it joins the chain as its new head, and all stay live until Delete.
Index::AddResult Index::Add(int32_t lib, int32_t entry, const char16_t* text, size_t len) {
  const uint64_t key = PairMap::Key(lib, entry);
  const uint32_t head = pairs_.Get(key);
  const std::u16string_view wanted(text, len);
  TokenIds(text, len, &ids_);
  for (uint32_t d = head; d != kNone; d = nextInPair_[d]) {
    // A text of the snapshot is read (and its block checked) only when its
    // length and tokens are those of the new one.
    if (textLength(d) != len || tokenCount(d) != ids_.size() ||
        !std::equal(ids_.begin(), ids_.end(), tokens(d))) {
      continue;
    }
    if (this->text(d) == wanted) return kUnchanged;
  }
  const uint32_t d = AppendDoc(lib, entry, ids_, text, len);
  // AppendDoc leaves nextInPair_ one entry short; this push must follow it at once so that the
  // entry lands at index d.
  nextInPair_.push_back(head);
  pairs_.Set(key, d);
  return kStored;
}

uint32_t Index::AppendDoc(int32_t lib, int32_t entry, const std::vector<uint32_t>& ids,
                          const char16_t* text, size_t len) {
  const uint32_t d = docs();
  libs_.push_back(lib);
  entries_.push_back(entry);
  toks_.insert(toks_.end(), ids.begin(), ids.end());
  tokOff_.push_back(static_cast<uint32_t>(toks_.size()));
  tailText_.insert(tailText_.end(), text, text + len);
  textOff_.push_back(baseUnits_ + tailText_.size());
  dead_.push_back(0);
  ++liveDocs_;
  // Without postings the document is still stored and found by its pair, but no list or bitmap
  // learns of it.
  if (!searchable_) return d;
  // Each distinct token once, with its count.
  sorted_.assign(ids.begin(), ids.end());
  // Sorting brings equal tokens together: ids 7, 3, 7 become 3, 7, 7 and yield one posting for 3
  // with count 1 and one for 7 with count 2.
  std::sort(sorted_.begin(), sorted_.end());
  const uint32_t t = d - baseDocs_;
  // Must come before any bit of this document is set, as the bitmaps may not reach it yet.
  if (t / 8 + 8 > tailBitBytes_) GrowTailBits(t);
  for (size_t i = 0; i < sorted_.size();) {
    size_t j = i + 1;
    while (j < sorted_.size() && sorted_[j] == sorted_[i]) ++j;
    TailList& tl = tailPost_[sorted_[i]];
    std::vector<uint32_t>& list = tl.post;
    list.push_back(PostOf(d, j - i));
    if (tl.dense != kNone) {
      SetTailBit(&tailDense_[tl.dense], list.back());
    } else if (list.size() >= kTailDenseFrom && list.size() * kDenseShare >= t + 1) {
      // The token has become frequent among the tail's documents. Its new bitmap is filled from
      // the whole list, this document included, and is then kept up even if the token's share
      // falls again.
      tl.dense = static_cast<uint32_t>(tailDense_.size());
      Dense& dn = tailDense_.emplace_back();
      dn.bits.assign(tailBitBytes_, 0);
      for (uint32_t v : list) SetTailBit(&dn, v);
    }
    i = j;
  }
  return d;
}

void Index::SetTailBit(Dense* dn, uint32_t v) const {
  // Tail bitmaps count from the first tail document, so bit 0 stands for id baseDocs_.
  const uint32_t t = PostDoc(v) - baseDocs_;
  dn->bits[t >> 3] = static_cast<uint8_t>(dn->bits[t >> 3] | (1u << (t & 7)));
  if (PostCount(v) > 1) dn->repeated.push_back(v);
}

// The bitmaps of the later documents keep room for as many again, so that
// they grow seldom.
void Index::GrowTailBits(uint32_t t) {
  // The first call gives 4096 bytes, which last until t reaches 32712; then 4089 + 8 bytes are
  // needed and the size becomes 8194.
  tailBitBytes_ = std::max<size_t>(2 * (t / 8 + 8), 4096);
  for (Dense& dn : tailDense_) dn.bits.resize(tailBitBytes_, 0);
}

bool Index::Delete(int32_t lib, int32_t entry) {
  const uint64_t key = PairMap::Key(lib, entry);
  uint32_t d = pairs_.Get(key);
  if (d == kNone) return false;
  for (; d != kNone; d = nextInPair_[d]) {
    // The check keeps liveDocs_ from being lowered twice for one document.
    if (!dead_[d]) {
      dead_[d] = 1;
      --liveDocs_;
    }
  }
  // Cuts the chain off: a later Add of this pair starts from kNone, so it is not compared with
  // dead documents and even the same text is stored anew.
  pairs_.Set(key, kNone);
  return true;
}

// An empty view may be an empty text or one that failed its check, in which case damaged_ is set.
// A view into the tail holds only until the next append, which may move tailText_.
std::u16string_view Index::text(uint32_t d) const {
  const uint64_t start = textOff_[d];
  const uint64_t len = textOff_[d + 1] - start;
  if (start >= baseUnits_) return std::u16string_view(tailText_.data() + (start - baseUnits_), len);
  if (!TextSound(start, len)) return std::u16string_view();
  return std::u16string_view(baseText_ + start, len);
}

// Whether the blocks that hold the base units [start, start + units) check
// out, checking those not read before.
bool Index::TextSound(uint64_t start, uint64_t units) const {
  // Damage is sticky: after one bad block no base text is handed out until LoadBase starts afresh.
  if (damaged_) return false;
  const uint64_t total = baseUnits_ * 2;
  const char* bytes = reinterpret_cast<const char*>(baseText_);
  // Units are two bytes wide, so the range is doubled to get bytes. A text that crosses a block
  // border has each block it touches checked.
  for (uint64_t b = start * 2 / kTextBlockBytes; b * kTextBlockBytes < (start + units) * 2; ++b) {
    if (b >= blockState_.size()) break;  // checked as a whole when loaded
    if (blockState_[b] == 0) {
      const uint64_t at = b * kTextBlockBytes;
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kTextBlockBytes, total - at));
      blockState_[b] = Crc(0, bytes + at, n) == blockCrc_[b] ? 1 : 2;
    }
    if (blockState_[b] == 2) damaged_ = true;
  }
  return !damaged_;
}

Index::Postings Index::postings(uint32_t token) const {
  Postings p;
  // A token first seen after the load has an id past the base's and so only a tail list. The
  // pointers are borrowed from the index and should not be kept across an Add.
  if (token < baseTokens_) {
    p.base = post_.data() + postStart_[token];
    p.baseCount = postStart_[token + 1] - postStart_[token];
  }
  auto it = tailPost_.find(token);
  if (it != tailPost_.end()) p.tail = &it->second.post;
  return p;
}

const Index::Dense* Index::tailDense(uint32_t token) const {
  auto it = tailPost_.find(token);
  if (it == tailPost_.end() || it->second.dense == kNone) return nullptr;
  return &tailDense_[it->second.dense];
}

size_t Index::MemoryBytes() const {
  size_t tail = 0;
  // Capacities are counted instead of sizes, so room kept for growth is included; the snapshot's
  // texts, which the index only points to, are not.
  for (const auto& [t, v] : tailPost_) tail += v.post.capacity() * 4 + 52;
  for (const Dense& dn : tailDense_) tail += dn.bits.capacity() + dn.repeated.capacity() * 4 + 64;
  return vocab_.MemoryBytes() + (libs_.capacity() + entries_.capacity()) * 4 +
         tokOff_.capacity() * 4 + toks_.capacity() * 4 + textOff_.capacity() * 8 +
         nextInPair_.capacity() * 4 + dead_.capacity() + pairs_.MemoryBytes() +
         tailText_.capacity() * 2 + postStart_.capacity() * 4 + post_.capacity() * 4 + tail +
         lenStart_.capacity() * 4;
}

}  // namespace sembrit

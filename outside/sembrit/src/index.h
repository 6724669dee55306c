// The in-memory sentence index: documents (one stored text of a pair each),
// their token ids, and the postings from token to documents.
//
// Documents [0, baseDocs) come from the snapshot, sorted by token count, so
// that a range of lengths is a range of ids; their texts stay in the mapped
// snapshot. Later documents are appended in arrival order, with their texts
// and postings kept in memory until the next compaction. A deleted document
// is only marked dead.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "outside/sembrit/src/pair_map.h"
#include "outside/sembrit/src/vocab.h"

namespace sembrit {

// The texts of a snapshot are checksummed in blocks of this many bytes.
constexpr size_t kTextBlockBytes = 64u << 10;

// The room that the per-document vectors of a loaded snapshot of n items
// keep for the changes until the next rewrite, which comes long before
// they outgrow it.
inline size_t RoomToGrow(size_t n) { return n / 4 + 1024; }

// The contents of a snapshot, as loaded. Texts point into the mapping;
// unless textChecked, each block of them is checked against blockCrc when
// first read.
struct BaseData {
  Vocab vocab;
  std::vector<int32_t> libs;
  std::vector<int32_t> entries;
  std::vector<uint32_t> tokOff;  // docs + 1
  std::vector<uint32_t> toks;
  std::vector<uint64_t> textOff;  // docs + 1, in units
  const char16_t* text = nullptr;
  std::vector<uint32_t> blockCrc;
  bool textChecked = true;
  bool parallel = false;  // large: taken in on the pool's threads
};

class Index {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  enum AddResult { kStored = 1, kUnchanged = 2 };

  Index();

  // Replaces everything with the snapshot's contents (docs must be sorted by
  // token count). Without postings the index serves no search: it only
  // takes changes, for which it keeps no postings either, and is written
  // out again.
  void LoadBase(BaseData base, bool withPostings = true);

  // An index that only takes changes to be written out: no postings.
  void KeepNoPostings() { searchable_ = false; }
  // Room for this many more units of appended texts: the texts of a large
  // replay would otherwise be copied each time their vector doubles.
  void ReserveTexts(size_t units) { tailText_.reserve(tailText_.size() + units); }

  AddResult Add(int32_t lib, int32_t entry, const char16_t* text, size_t len);
  // False when the pair held nothing.
  bool Delete(int32_t lib, int32_t entry);

  uint32_t docs() const { return static_cast<uint32_t>(libs_.size()); }
  uint32_t baseDocs() const { return baseDocs_; }
  uint32_t liveDocs() const { return liveDocs_; }
  bool dead(uint32_t d) const { return dead_[d] != 0; }
  int32_t lib(uint32_t d) const { return libs_[d]; }
  int32_t entry(uint32_t d) const { return entries_[d]; }
  uint32_t tokenCount(uint32_t d) const { return tokOff_[d + 1] - tokOff_[d]; }
  // The same, without touching the document for a base id: base ids are
  // sorted by length, so the small length table answers.
  uint32_t tokenCountById(uint32_t d) const {
    if (d >= baseDocs_) return tokenCount(d);
    auto it = std::upper_bound(lenStart_.begin(), lenStart_.end(), d);
    return static_cast<uint32_t>(it - lenStart_.begin()) - 1;
  }
  const uint32_t* tokens(uint32_t d) const { return toks_.data() + tokOff_[d]; }
  // The text of d. A base text is read from the snapshot's mapping, its
  // blocks checked at first use: when one does not check out, the text
  // comes back empty and the index stays damaged(), never to be trusted
  // again (the files must be set aside).
  std::u16string_view text(uint32_t d) const;
  uint64_t textLength(uint32_t d) const { return textOff_[d + 1] - textOff_[d]; }
  bool damaged() const { return damaged_; }
  // Start loading what a verification of d reads: its token offset first,
  // its tokens once the offset has arrived.
  void PrefetchOffset(uint32_t d) const { __builtin_prefetch(&tokOff_[d]); }
  void PrefetchTokens(uint32_t d) const { __builtin_prefetch(toks_.data() + tokOff_[d]); }
  // And what tells whether d is wanted.
  void PrefetchLib(uint32_t d) const {
    __builtin_prefetch(&libs_[d]);
    __builtin_prefetch(&dead_[d]);
  }
  const Vocab& vocab() const { return vocab_; }

  // Documents holding the token: a sorted run of base ids and the later ids.
  // Each entry is (doc << kCountBits) | count, count being how often the
  // token occurs in the document, kCountCap standing for that many or more.
  static constexpr uint32_t kCountBits = 3;
  static constexpr uint32_t kCountCap = (1u << kCountBits) - 1;
  static uint32_t PostDoc(uint32_t v) { return v >> kCountBits; }
  static uint32_t PostCount(uint32_t v) { return v & kCountCap; }
  static uint32_t PostOf(uint32_t d, size_t count) {
    return (d << kCountBits) | static_cast<uint32_t>(std::min<size_t>(count, kCountCap));
  }
  static constexpr uint32_t kMaxDocs = (1u << (32 - kCountBits)) - 1;
  struct Postings {
    const uint32_t* base = nullptr;
    size_t baseCount = 0;
    const std::vector<uint32_t>* tail = nullptr;
    size_t size() const { return baseCount + (tail ? tail->size() : 0); }
  };
  Postings postings(uint32_t token) const;

  // A token held by at least one base document in kDenseShare also has a
  // bitmap of the base documents that hold it (bit d of byte d / 8, padded
  // so that any four bytes from a document's byte can be read) and the list
  // of its base postings whose count is above 1.
  static constexpr uint32_t kDenseShare = 32;
  struct Dense {
    std::vector<uint8_t> bits;
    std::vector<uint32_t> repeated;
  };
  // Null when the token has no bitmap.
  const Dense* dense(uint32_t token) const {
    if (token >= denseOf_.size() || denseOf_[token] == kNone) return nullptr;
    return &dense_[denseOf_[token]];
  }

  // The same for the later documents, once a token is held by at least
  // kTailDenseFrom of them and one in kDenseShare: bit d - baseDocs() for
  // document d, readable four bytes past the byte of the last one.
  static constexpr size_t kTailDenseFrom = 1024;
  const Dense* tailDense(uint32_t token) const;

  // First base id whose document has at least n tokens.
  uint32_t baseStartOfLength(uint32_t n) const {
    return n < lenStart_.size() ? lenStart_[n] : baseDocs_;
  }

  size_t MemoryBytes() const;

 private:
  using Runner = std::function<void(size_t, const std::function<void(size_t)>&)>;
  void BuildPairs(const Runner& run);
  void BuildPostings(const Runner& run, size_t ranges);
  void BuildDense(const Runner& run);
  bool TextSound(uint64_t start, uint64_t units) const;
  void SetTailBit(Dense* dn, uint32_t v) const;
  void GrowTailBits(uint32_t t);
  uint32_t AppendDoc(int32_t lib, int32_t entry, const std::vector<uint32_t>& ids,
                     const char16_t* text, size_t len);
  void TokenIds(const char16_t* text, size_t len, std::vector<uint32_t>* ids);

  Vocab vocab_;
  std::vector<int32_t> libs_;
  std::vector<int32_t> entries_;
  std::vector<uint32_t> tokOff_;
  std::vector<uint32_t> toks_;
  std::vector<uint64_t> textOff_;
  std::vector<uint32_t> nextInPair_;
  std::vector<uint8_t> dead_;
  PairMap pairs_;
  uint32_t baseDocs_ = 0;
  uint32_t liveDocs_ = 0;

  const char16_t* baseText_ = nullptr;
  uint64_t baseUnits_ = 0;
  std::vector<uint32_t> blockCrc_;
  // Per block of the base texts: 0 not yet read, 1 sound, 2 damaged.
  mutable std::vector<uint8_t> blockState_;
  mutable bool damaged_ = false;
  std::vector<char16_t> tailText_;

  bool searchable_ = true;   // postings kept
  uint32_t baseTokens_ = 0;  // tokens with base postings
  std::vector<uint32_t> postStart_;
  std::vector<uint32_t> post_;
  // The later documents' postings of a token, and its bitmap of them
  // (kNone: none).
  struct TailList {
    std::vector<uint32_t> post;
    uint32_t dense = kNone;
  };
  std::unordered_map<uint32_t, TailList> tailPost_;
  std::vector<uint32_t> denseOf_;
  std::vector<Dense> dense_;
  std::vector<Dense> tailDense_;
  size_t tailBitBytes_ = 0;  // the size of every bitmap of tailDense_
  std::vector<uint32_t> lenStart_;

  std::u16string scratch_;
  std::vector<std::u16string_view> views_;
  std::vector<uint32_t> ids_;
  std::vector<uint32_t> sorted_;
};

}  // namespace sembrit

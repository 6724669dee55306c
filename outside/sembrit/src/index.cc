#include "outside/sembrit/src/index.h"

#include <algorithm>

#include "outside/sembrit/src/tokens.h"

namespace sembrit {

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
  baseUnits_ = textOff_.back();
  tailText_.clear();
  tailText_.shrink_to_fit();
  tailPost_.clear();

  const uint32_t n = docs();
  baseDocs_ = n;
  liveDocs_ = n;
  dead_.assign(n, 0);
  nextInPair_.assign(n, kNone);
  pairs_.Clear();
  for (uint32_t d = 0; d < n; ++d) {
    const uint64_t key = PairMap::Key(libs_[d], entries_[d]);
    nextInPair_[d] = pairs_.Get(key);
    pairs_.Set(key, d);
  }

  lenStart_.clear();
  for (uint32_t d = 0; d < n; ++d) {
    while (lenStart_.size() <= tokenCount(d)) lenStart_.push_back(d);
  }
  lenStart_.push_back(n);
  baseTokens_ = 0;
  postStart_.clear();
  post_.clear();
  denseOf_.clear();
  dense_.clear();
  if (!withPostings) return;

  // Postings by counting: a document is listed once per distinct token, in
  // ascending id order, so each run is sorted by length as well.
  baseTokens_ = vocab_.size();
  std::vector<uint32_t> last(baseTokens_, kNone);
  postStart_.assign(static_cast<size_t>(baseTokens_) + 1, 0);
  for (uint32_t d = 0; d < n; ++d) {
    for (uint32_t k = tokOff_[d]; k < tokOff_[d + 1]; ++k) {
      const uint32_t t = toks_[k];
      if (last[t] != d) {
        last[t] = d;
        ++postStart_[t + 1];
      }
    }
  }
  for (uint32_t t = 0; t < baseTokens_; ++t) postStart_[t + 1] += postStart_[t];
  post_.assign(postStart_.back(), 0);
  std::vector<uint32_t> fill(postStart_.begin(), postStart_.end() - 1);
  std::fill(last.begin(), last.end(), kNone);
  for (uint32_t d = 0; d < n; ++d) {
    for (uint32_t k = tokOff_[d]; k < tokOff_[d + 1]; ++k) {
      const uint32_t t = toks_[k];
      if (last[t] != d) {
        last[t] = d;
        post_[fill[t]++] = PostOf(d, 1);
      } else if (PostCount(post_[fill[t] - 1]) < kCountCap) {
        ++post_[fill[t] - 1];  // seen again in the same document
      }
    }
  }
  BuildDense();
}

void Index::BuildDense() {
  const uint32_t n = baseDocs_;
  for (uint32_t t = 0; t < baseTokens_; ++t) {
    const uint32_t df = postStart_[t + 1] - postStart_[t];
    if (df == 0 || df < n / kDenseShare) continue;
    if (denseOf_.empty()) denseOf_.assign(baseTokens_, kNone);
    denseOf_[t] = static_cast<uint32_t>(dense_.size());
    Dense& dn = dense_.emplace_back();
    dn.bits.assign(n / 8 + 8, 0);
    for (uint32_t k = postStart_[t]; k < postStart_[t + 1]; ++k) {
      const uint32_t d = PostDoc(post_[k]);
      dn.bits[d >> 3] = static_cast<uint8_t>(dn.bits[d >> 3] | (1u << (d & 7)));
      if (PostCount(post_[k]) > 1) dn.repeated.push_back(post_[k]);
    }
  }
}

void Index::TokenIds(const char16_t* text, size_t len, std::vector<uint32_t>* ids) {
  views_.clear();
  Tokenize(text, len, &scratch_, &views_);
  ids->clear();
  for (auto v : views_) ids->push_back(vocab_.Intern(v));
}

Index::AddResult Index::Add(int32_t lib, int32_t entry, const char16_t* text, size_t len) {
  const uint64_t key = PairMap::Key(lib, entry);
  const uint32_t head = pairs_.Get(key);
  const std::u16string_view wanted(text, len);
  for (uint32_t d = head; d != kNone; d = nextInPair_[d]) {
    if (this->text(d) == wanted) return kUnchanged;
  }
  TokenIds(text, len, &ids_);
  const uint32_t d = AppendDoc(lib, entry, ids_, text, len);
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
  // Each distinct token once, with its count.
  sorted_.assign(ids.begin(), ids.end());
  std::sort(sorted_.begin(), sorted_.end());
  for (size_t i = 0; i < sorted_.size();) {
    size_t j = i + 1;
    while (j < sorted_.size() && sorted_[j] == sorted_[i]) ++j;
    tailPost_[sorted_[i]].push_back(PostOf(d, j - i));
    i = j;
  }
  return d;
}

bool Index::Delete(int32_t lib, int32_t entry) {
  const uint64_t key = PairMap::Key(lib, entry);
  uint32_t d = pairs_.Get(key);
  if (d == kNone) return false;
  for (; d != kNone; d = nextInPair_[d]) {
    if (!dead_[d]) {
      dead_[d] = 1;
      --liveDocs_;
    }
  }
  pairs_.Set(key, kNone);
  return true;
}

std::u16string_view Index::text(uint32_t d) const {
  const uint64_t start = textOff_[d];
  const uint64_t len = textOff_[d + 1] - start;
  if (start < baseUnits_) return std::u16string_view(baseText_ + start, len);
  return std::u16string_view(tailText_.data() + (start - baseUnits_), len);
}

Index::Postings Index::postings(uint32_t token) const {
  Postings p;
  if (token < baseTokens_) {
    p.base = post_.data() + postStart_[token];
    p.baseCount = postStart_[token + 1] - postStart_[token];
  }
  auto it = tailPost_.find(token);
  if (it != tailPost_.end()) p.tail = &it->second;
  return p;
}

size_t Index::MemoryBytes() const {
  size_t tail = 0;
  for (const auto& [t, v] : tailPost_) tail += v.capacity() * 4 + 48;
  return vocab_.MemoryBytes() + (libs_.capacity() + entries_.capacity()) * 4 +
         tokOff_.capacity() * 4 + toks_.capacity() * 4 + textOff_.capacity() * 8 +
         nextInPair_.capacity() * 4 + dead_.capacity() + pairs_.MemoryBytes() +
         tailText_.capacity() * 2 + postStart_.capacity() * 4 + post_.capacity() * 4 + tail +
         lenStart_.capacity() * 4;
}

}  // namespace sembrit

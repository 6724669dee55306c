#include "outside/sembrit/src/snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "outside/sembrit/src/worker_pool.h"
#include "platform/durable_file.h"

namespace sembrit {

namespace {

constexpr char kMagic[8] = {'S', 'B', 'R', 'T', 'S', 'N', 'P', '1'};
// Version 1 has one checksum over everything; version 2, written now, one
// over all but the texts and one per block of the texts.
constexpr uint32_t kWholeChecksum = 1;
constexpr uint32_t kVersion = 2;

// Written and read as raw bytes, so the order and width of the fields are part of the file format.
// The writer leaves flags at zero and the reader does not look at it.
struct Header {
  char magic[8];
  uint32_t version;
  uint32_t flags;
  uint64_t generation;
  uint64_t tokens;
  uint64_t tokenUnits;
  uint64_t docs;
  uint64_t docTokens;
  uint64_t textUnits;
};
// 8 + 2 * 4 + 6 * 8 = 64, so there is no padding between the fields.
static_assert(sizeof(Header) == 64);

template <typename T>
bool PutVec(ChecksumWriter* w, const std::vector<T>& v) {
  return w->Put(v.data(), v.size() * sizeof(T));
}

// A section put value by value through a small buffer, so that no section
// of the whole index is copied whole on its way to the file.
template <typename T>
class SectionWriter {
 public:
  explicit SectionWriter(ChecksumWriter* w) : w_(w) { buf_.reserve(kValues); }
  void Add(T v) {
    buf_.push_back(v);
    if (buf_.size() == kValues) Drain();
  }
  bool Finish() {
    Drain();
    return ok_;
  }

 private:
  static constexpr size_t kValues = 1u << 16;
  void Drain() {
    ok_ = ok_ && w_->Put(buf_.data(), buf_.size() * sizeof(T));
    buf_.clear();
  }
  ChecksumWriter* w_;
  std::vector<T> buf_;
  bool ok_ = true;
};

// value(d) for each document in order.
template <typename T, typename F>
bool PutEach(ChecksumWriter* w, const std::vector<uint32_t>& docs, F value) {
  SectionWriter<T> s(w);
  for (uint32_t d : docs) s.Add(static_cast<T>(value(d)));
  return s.Finish();
}

// The running sum of length(d), from 0: docs + 1 offsets.
template <typename T, typename F>
bool PutOffsets(ChecksumWriter* w, const std::vector<uint32_t>& docs, F length) {
  SectionWriter<T> s(w);
  T at = 0;
  s.Add(at);
  for (uint32_t d : docs) s.Add(at += static_cast<T>(length(d)));
  return s.Finish();
}

// The checksums of the texts, block by block, as they are written.
class TextBlocks {
 public:
  void Add(const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
      const size_t take = std::min<size_t>(n, kTextBlockBytes - fill_);
      crc_ = Crc(crc_, p, take);
      fill_ += take;
      p += take;
      n -= take;
      if (fill_ == kTextBlockBytes) Close();
    }
  }
  const std::vector<uint32_t>& Finish() {
    if (fill_ > 0) Close();
    return crcs_;
  }

 private:
  void Close() {
    crcs_.push_back(crc_);
    crc_ = 0;
    fill_ = 0;
  }
  std::vector<uint32_t> crcs_;
  uint32_t crc_ = 0;
  size_t fill_ = 0;
};

// One piece of a section to read: bytes of the file at offset into dst.
struct Piece {
  char* dst;
  size_t bytes;
  uint64_t offset;
  uint32_t crc = 0;
  bool ok = false;
};

// Reads the sections [offset, ...) one after the other into the vectors, in
// pieces, on the pool's threads when parallel, and folds them into *crc in
// file order. False on a read error.
bool ReadSections(int fd, uint64_t offset, bool parallel,
                  const std::vector<std::pair<char*, size_t>>& sections, uint32_t* crc) {
  constexpr size_t kPiece = 8u << 20;
  std::vector<Piece> pieces;
  for (const auto& [dst, bytes] : sections) {
    for (size_t at = 0; at < bytes; at += kPiece) {
      pieces.push_back(Piece{dst + at, std::min(kPiece, bytes - at), offset + at});
    }
    offset += bytes;
  }
  auto read = [&pieces, fd](size_t i) {
    Piece& p = pieces[i];
    p.ok = ReadAll(fd, p.dst, p.bytes, static_cast<off_t>(p.offset));
    if (p.ok) p.crc = Crc(0, p.dst, p.bytes);
  };
  if (parallel) {
    WorkerPool::Shared().Run(pieces.size(), read);
  } else {
    for (size_t i = 0; i < pieces.size(); ++i) read(i);
  }
  for (const Piece& p : pieces) {
    if (!p.ok) return false;
    *crc = CrcCombine(*crc, p.crc, p.bytes);
  }
  return true;
}

// Checks offsets where item i spans v[i] to v[i + 1]. Empty items pass: with limit 7, {0, 3, 3, 7}
// is accepted and {0, 5, 3, 7} is not.
bool Ascending(const std::vector<uint32_t>& v, uint64_t limit) {
  if (v.empty() || v.front() != 0 || v.back() != limit) return false;
  for (size_t i = 1; i < v.size(); ++i) {
    if (v[i] < v[i - 1]) return false;
  }
  return true;
}

}  // namespace

uint64_t WriteSnapshot(const Index& index, uint64_t generation, const std::string& path,
                       const std::atomic<bool>* stop) {
  // Live documents by token count; tokens renumbered to those still used.
  std::vector<uint32_t> docs;
  docs.reserve(index.liveDocs());
  for (uint32_t d = 0; d < index.docs(); ++d) {
    if (!index.dead(d)) docs.push_back(d);
  }
  std::stable_sort(docs.begin(), docs.end(), [&](uint32_t a, uint32_t b) {
    return index.tokenCount(a) < index.tokenCount(b);
  });
  const Vocab& vocab = index.vocab();
  std::vector<uint32_t> remap(vocab.size(), UINT32_MAX);
  std::vector<uint32_t> tokenOff{0};
  std::vector<char16_t> tokenUnits;
  uint64_t docTokens = 0, textUnits = 0;
  for (uint32_t d : docs) {
    const uint32_t* t = index.tokens(d);
    for (uint32_t k = 0; k < index.tokenCount(d); ++k) {
      uint32_t& id = remap[t[k]];
      if (id == UINT32_MAX) {
        id = static_cast<uint32_t>(tokenOff.size() - 1);
        const std::u16string_view s = vocab.Token(t[k]);
        tokenUnits.insert(tokenUnits.end(), s.begin(), s.end());
        tokenOff.push_back(static_cast<uint32_t>(tokenUnits.size()));
      }
    }
    docTokens += index.tokenCount(d);
    textUnits += index.textLength(d);
  }

  // A temporary file left there (the snapshot before the last, kept for
  // it) is overwritten: its blocks need not be freed and allocated again.
  durable::FileReplacer out;
  if (!out.Begin(path, 0600, nullptr, durable::FileReplacer::Leftover::kKeep)) return 0;
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kVersion;
  h.generation = generation;
  h.tokens = tokenOff.size() - 1;
  h.tokenUnits = tokenUnits.size();
  h.docs = docs.size();
  h.docTokens = docTokens;
  h.textUnits = textUnits;
  ChecksumWriter w(out.fd());
  bool ok = w.Put(&h, sizeof h) && PutVec(&w, tokenOff) && PutVec(&w, tokenUnits) &&
            PutEach<int32_t>(&w, docs, [&](uint32_t d) { return index.lib(d); }) &&
            PutEach<int32_t>(&w, docs, [&](uint32_t d) { return index.entry(d); }) &&
            PutOffsets<uint32_t>(&w, docs, [&](uint32_t d) { return index.tokenCount(d); });
  if (ok) {
    SectionWriter<uint32_t> toks(&w);
    for (uint32_t d : docs) {
      const uint32_t* t = index.tokens(d);
      for (uint32_t k = 0; k < index.tokenCount(d); ++k) toks.Add(remap[t[k]]);
    }
    ok = toks.Finish();
  }
  ok = ok && PutOffsets<uint64_t>(&w, docs, [&](uint32_t d) { return index.textLength(d); });
  TextBlocks blocks;
  for (size_t i = 0; ok && i < docs.size(); ++i) {
    // A damaged text of the old snapshot comes back empty and marks the
    // index: it never reaches a new file.
    const std::u16string_view t = index.text(docs[i]);
    const size_t bytes = t.size() * sizeof(char16_t);
    ok = !index.damaged() && w.PutUnsummed(t.data(), bytes);
    blocks.Add(t.data(), bytes);
    if (stop && i % 4096 == 0 && stop->load(std::memory_order_relaxed)) ok = false;
  }
  // A folder that could not be synced already holds the new snapshot: the
  // caller must go on from it.
  ok = ok && PutVec(&w, blocks.Finish()) && w.Finish() && CutGradually(out.fd(), w.written()) &&
       out.Commit(nullptr) != durable::ReplaceStatus::kFailed;
  return ok ? w.written() : 0;
}

LoadStatus ReadSnapshot(const std::string& path, LoadedSnapshot* out, size_t parallelFrom) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? LoadStatus::kAbsent : LoadStatus::kUnreadable;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};

  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return LoadStatus::kUnreadable;
  out->id = StatFd(fd);
  const uint64_t fileSize = out->id.size;
  Header h;
  if (fileSize < sizeof h + 4) return LoadStatus::kDamaged;
  // The sizes are checked against the file before anything else is read, so
  // a read that fails is the disk's failure, not a sign of damage.
  if (!ReadAll(fd, &h, sizeof h, 0)) return LoadStatus::kUnreadable;
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 ||
      (h.version != kVersion && h.version != kWholeChecksum)) {
    return LoadStatus::kDamaged;
  }
  const bool whole = h.version == kWholeChecksum;
  // Section sizes must add up to the file size; each is bounded first, so
  // the sum cannot overflow.
  const uint64_t limit = fileSize;
  if (h.tokens >= limit || h.tokenUnits >= limit || h.docs >= limit || h.docTokens >= limit ||
      h.textUnits >= limit) {
    return LoadStatus::kDamaged;
  }
  const uint64_t textStart = sizeof h + (h.tokens + 1) * 4 + h.tokenUnits * 2 + h.docs * 8 +
                             (h.docs + 1) * 4 + h.docTokens * 4 + (h.docs + 1) * 8;
  const uint64_t blocks = whole ? 0 : (h.textUnits * 2 + kTextBlockBytes - 1) / kTextBlockBytes;
  if (textStart + h.textUnits * 2 + blocks * 4 + 4 != fileSize) return LoadStatus::kDamaged;
  if (h.tokens >= UINT32_MAX || h.docTokens >= UINT32_MAX || h.tokenUnits >= UINT32_MAX ||
      h.docs > Index::kMaxDocs) {
    return LoadStatus::kDamaged;
  }

  uint32_t crc = Crc(0, &h, sizeof h);
  std::vector<uint32_t> tokenOff(h.tokens + 1);
  std::vector<char16_t> tokenUnits(h.tokenUnits);
  BaseData& b = out->base;
  // With room for the documents that later changes append (not resident
  // until used): growing a vector of the whole index would copy it on the
  // path of a change.
  auto sized = [](auto& v, uint64_t n) {
    v.reserve(n + RoomToGrow(n));
    v.resize(n);
  };
  sized(b.libs, h.docs);
  sized(b.entries, h.docs);
  sized(b.tokOff, h.docs + 1);
  sized(b.toks, h.docTokens);
  sized(b.textOff, h.docs + 1);
  b.blockCrc.resize(blocks);
  b.parallel = textStart >= parallelFrom;
  auto section = [](auto& v) {
    return std::pair<char*, size_t>(reinterpret_cast<char*>(v.data()), v.size() * sizeof v[0]);
  };
  if (!ReadSections(fd, sizeof h, b.parallel,
                    {section(tokenOff), section(tokenUnits), section(b.libs), section(b.entries),
                     section(b.tokOff), section(b.toks), section(b.textOff)},
                    &crc)) {
    return LoadStatus::kUnreadable;
  }
  uint64_t offset = textStart;
  if (whole) {
    // The texts are only checksummed here, through a bounded buffer, so
    // that they stay out of memory until a match needs one.
    std::vector<char> chunk(1 << 20);
    for (uint64_t left = h.textUnits * 2; left > 0;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
      if (!ReadAll(fd, chunk.data(), n, static_cast<off_t>(offset))) return LoadStatus::kUnreadable;
      crc = Crc(crc, chunk.data(), n);
      offset += n;
      left -= n;
    }
  } else {
    // The texts are checked block by block at first use (Index::text).
    offset += h.textUnits * 2;
    if (!ReadSections(fd, offset, false, {section(b.blockCrc)}, &crc)) {
      return LoadStatus::kUnreadable;
    }
    offset += blocks * 4;
  }
  uint32_t stored;
  if (!ReadAll(fd, &stored, 4, static_cast<off_t>(offset))) return LoadStatus::kUnreadable;
  if (stored != crc) return LoadStatus::kDamaged;

  if (!Ascending(tokenOff, h.tokenUnits) || !Ascending(b.tokOff, h.docTokens)) {
    return LoadStatus::kDamaged;
  }
  if (b.textOff.front() != 0 || b.textOff.back() != h.textUnits) return LoadStatus::kDamaged;
  for (size_t i = 1; i < b.textOff.size(); ++i) {
    // Every document has a text and at least one token, and they come in
    // ascending token count.
    if (b.textOff[i] <= b.textOff[i - 1] || b.tokOff[i] == b.tokOff[i - 1]) {
      return LoadStatus::kDamaged;
    }
    if (i >= 2 && b.tokOff[i] - b.tokOff[i - 1] < b.tokOff[i - 1] - b.tokOff[i - 2]) {
      return LoadStatus::kDamaged;
    }
  }
  for (uint32_t t : b.toks) {
    if (t >= h.tokens) return LoadStatus::kDamaged;
  }

  out->map = std::make_unique<Mapping>(fd, fileSize);
  if (!out->map->ok()) return LoadStatus::kUnreadable;
  b.text = reinterpret_cast<const char16_t*>(out->map->data() + textStart);
  b.textChecked = whole;
  b.vocab.Assign(std::move(tokenOff), std::move(tokenUnits));
  out->generation = h.generation;
  return LoadStatus::kOk;
}

}  // namespace sembrit

// Opening damaged index files. Every damage is refused or recovered, never a
// crash; a reader changes no file; a writer changes none it has not kept
// aside byte for byte first; what the writer then holds matches what it
// kept.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "outside/sembrit/src/journal.h"
#include "outside/sembrit/src/store.h"
#include "outside/sembrit/tests/test_util.h"

namespace {

using sembrit::Store;
using sembrit_test::Dump;
using sembrit_test::NeverCompact;
using sembrit_test::ReadFile;
using sembrit_test::State;
using sembrit_test::TempDir;
using sembrit_test::WriteFile;

// An index of generation 1: a snapshot of three pairs and a journal of five
// operations after it.
struct Original {
  std::string snap, journal;
  std::vector<size_t> ends;   // journal size after the header and after each record
  std::vector<State> states;  // the index after the snapshot and the first k records
};

Original Make() {
  TempDir dir;
  Original o;
  {
    sembrit::StoreOptions always;
    always.minCompactBytes = 0;
    Store w(dir.path(), "01", always);
    EXPECT_TRUE(w.AttachWriter());
    w.Add(1, 1, u"open the file", 13);
    w.Add(1, 2, u"save the file", 13);
    w.Add(2, 3, u"中文 text", 7);
    EXPECT_EQ(w.Flush(), 0);  // writes the snapshot
  }
  Store w(dir.path(), "01", NeverCompact());
  EXPECT_TRUE(w.AttachWriter());
  const std::function<void()> ops[] = {
      [&] { w.Add(1, 4, u"close the file", 14); }, [&] { w.Delete(1, 1); },
      [&] { w.Add(2, 5, u"...", 3); },             [&] { w.Add(3, 6, u"the last one", 12); },
      [&] { w.Delete(2, 3); }};
  o.ends.push_back(w.journalBytes());
  o.states.push_back(Dump(w.index()));
  for (const auto& op : ops) {
    op();
    EXPECT_EQ(w.Flush(), 0);
    o.ends.push_back(w.journalBytes());
    o.states.push_back(Dump(w.index()));
  }
  w.DetachWriter();
  o.snap = ReadFile(dir.path() + "/01.sbs");
  o.journal = ReadFile(dir.path() + "/01.sbj");
  EXPECT_EQ(o.journal.size(), o.ends.back());
  return o;
}

const Original& Made() {
  static const Original o = Make();
  return o;
}

// Every entry of a folder: a file's bytes, "<folder>" or "<link>" and its target.
using Listing = std::map<std::string, std::string>;

Listing List(const std::string& dir) {
  Listing out;
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      char target[256] = {};
      readlink(path.c_str(), target, sizeof target - 1);
      out[name] = std::string("<link>") + target;
    } else if (S_ISDIR(st.st_mode)) {
      out[name] = "<folder>";
    } else {
      out[name] = ReadFile(path);
    }
  }
  closedir(d);
  return out;
}

enum class Outcome {
  kSound,    // the files are used as they are
  kTorn,     // the journal's torn tail is kept aside and cut
  kStale,    // a journal older than the snapshot is kept aside and replaced
  kRebuild,  // both files are kept aside, the index starts empty, the marker says so
  kRefused,  // the writer fails and changes nothing
};

const char* Name(Outcome o) {
  switch (o) {
    case Outcome::kSound: return "sound";
    case Outcome::kTorn: return "torn";
    case Outcome::kStale: return "stale";
    case Outcome::kRebuild: return "rebuild";
    case Outcome::kRefused: return "refused";
  }
  return "?";
}

// What the writer did, told from the folder before and after it opened;
// checks that each kept file holds the bytes that left their place, and
// that the writer's index is what the remaining files say.
Outcome Judge(const Listing& before, const Listing& after, const State& state) {
  const Original& o = Made();
  if (after.count("01.rebuild")) {
    std::vector<std::string> kept;
    for (const auto& [name, bytes] : after) {
      const size_t at = name.find(".kept-");
      if (at == std::string::npos) continue;
      kept.push_back(name);
      EXPECT_EQ(bytes, before.at(name.substr(0, at))) << name;
    }
    std::vector<std::string> listed;
    std::istringstream marker(after.at("01.rebuild"));
    for (std::string line; std::getline(marker, line);) listed.push_back(line);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, kept) << "the marker names the kept files";
    EXPECT_EQ(after.at("01.rebuild").back(), '\n');
    EXPECT_EQ(after.count("01.sbs"), 0u);
    EXPECT_EQ(after.at("01.sbj"), sembrit::JournalHeader(0));
    EXPECT_TRUE(state.empty());
    return Outcome::kRebuild;
  }
  if (after == before) return Outcome::kSound;
  EXPECT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after.at("01.sbs"), before.at("01.sbs"));
  const std::string& kept = after.at("01.sbj.kept-1");
  const std::string& now = after.at("01.sbj");
  const std::string& was = before.at("01.sbj");
  if (now + kept == was) {
    // Cut at a record boundary of the original: the index is that prefix.
    for (size_t k = 0; k < o.ends.size(); ++k) {
      if (o.ends[k] == now.size() && o.journal.compare(0, now.size(), now) == 0) {
        EXPECT_EQ(state, o.states[k]);
        return Outcome::kTorn;
      }
    }
    ADD_FAILURE() << "cut at " << now.size() << ", not after a record of the original";
    return Outcome::kTorn;
  }
  EXPECT_EQ(kept, was);
  EXPECT_EQ(state, o.states[0]);  // the snapshot alone
  return Outcome::kStale;
}

// How the case puts something in place of one of the files.
enum class Place { kBytes, kFolder, kLoop };

struct Damage {
  Damage(std::string name, std::string file, std::function<void(std::string*)> apply,
         Outcome want, Place place = Place::kBytes,
         std::function<bool(const State&)> holds = nullptr)
      : name(std::move(name)),
        file(std::move(file)),
        apply(std::move(apply)),
        want(want),
        place(place),
        holds(std::move(holds)) {}

  std::string name;
  std::string file;  // "01.sbs", "01.sbj" or "01.lock"
  std::function<void(std::string*)> apply;
  Outcome want;
  Place place;
  std::function<bool(const State&)> holds;  // for kSound: what the index must hold
};

// Opens a reader and then a writer on the damaged files and returns what
// the writer did. The writer then takes a record that a later open sees.
Outcome OpenDamaged(const Damage& d) {
  TempDir dir;
  const Original& o = Made();
  std::map<std::string, std::string> files = {
      {"01.sbs", o.snap}, {"01.sbj", o.journal}, {"01.lock", ""}};
  const std::string path = dir.path() + "/" + d.file;
  for (auto& [name, bytes] : files) {
    if (name == d.file && d.apply) d.apply(&bytes);
    if (name != d.file || d.place == Place::kBytes) WriteFile(dir.path() + "/" + name, bytes);
  }
  if (d.place == Place::kFolder) {
    EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
  } else if (d.place == Place::kLoop) {
    EXPECT_EQ(symlink(d.file.c_str(), path.c_str()), 0);
  }
  const Listing before = List(dir.path());

  State seen;
  bool readable;
  {
    Store r(dir.path(), "01", NeverCompact());
    readable = r.Refresh();
    if (readable) seen = Dump(r.index());
  }
  EXPECT_EQ(List(dir.path()), before) << "a reader changed the files";

  Store w(dir.path(), "01", NeverCompact());
  if (!w.AttachWriter()) {
    EXPECT_EQ(List(dir.path()), before) << "a refusing writer changed the files";
    return Outcome::kRefused;
  }
  const State state = Dump(w.index());
  const Outcome got = Judge(before, List(dir.path()), state);
  if (got == Outcome::kSound && d.holds) {
    EXPECT_TRUE(d.holds(state));
  }
  if (got == Outcome::kRebuild) {
    EXPECT_FALSE(readable) << "a reader took damaged files";
  } else {
    EXPECT_TRUE(readable);
    EXPECT_EQ(seen, state) << "the reader saw another index";
  }
  sembrit_test::ExpectNextOpenSees(&w, dir.path(), state);
  return got;
}

// Field edits. Journal records: length (u32), CRC (u32), then the body: op,
// library and entry ids, and for an index op the unit count and the text.
void Put32(std::string* b, size_t at, uint32_t v) { std::memcpy(&(*b)[at], &v, 4); }
void Put64(std::string* b, size_t at, uint64_t v) { std::memcpy(&(*b)[at], &v, 8); }
uint64_t Get64(const std::string& b, size_t at) {
  uint64_t v;
  std::memcpy(&v, b.data() + at, 8);
  return v;
}
void Flip(std::string* b, size_t at) { (*b)[at] = static_cast<char>((*b)[at] ^ 0x10); }

uint32_t Crc(const char* p, size_t n) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(n)));
}

size_t RecordAt(int k) { return Made().ends[k]; }

// Sets a body field of journal record k and seals the record again.
std::function<void(std::string*)> SetRecordField(int k, size_t body_at, uint32_t v) {
  return [=](std::string* b) {
    const size_t r = RecordAt(k);
    uint32_t len;
    std::memcpy(&len, b->data() + r, 4);
    Put32(b, r + 8 + body_at, v);
    Put32(b, r + 4, Crc(b->data() + r + 8, len));
  };
}

std::function<void(std::string*)> SetGeneration(uint64_t gen) {
  return [=](std::string* b) {
    Put64(b, 8, gen);
    Put32(b, 16, Crc(b->data(), 16));
  };
}

// The snapshot's sections, from its header.
struct SnapLayout {
  size_t tokenOff, libs, entries, tokOff, toks, textOff, text, blocks;
};

SnapLayout Layout(const std::string& s) {
  const uint64_t tokens = Get64(s, 24), units = Get64(s, 32), docs = Get64(s, 40),
                 docTokens = Get64(s, 48), textUnits = Get64(s, 56);
  SnapLayout l;
  l.tokenOff = 64;
  l.libs = l.tokenOff + (tokens + 1) * 4 + units * 2;
  l.entries = l.libs + docs * 4;
  l.tokOff = l.entries + docs * 4;
  l.toks = l.tokOff + (docs + 1) * 4;
  l.textOff = l.toks + docTokens * 4;
  l.text = l.textOff + (docs + 1) * 8;
  l.blocks = l.text + textUnits * 2;  // the text blocks' checksums
  return l;
}

// Seals the snapshot again: its last four bytes become the checksum of all
// but the texts, so that what was edited before is what the open judges.
void Seal(std::string* b) {
  const SnapLayout l = Layout(*b);
  uint32_t crc = Crc(b->data(), l.text);
  crc = static_cast<uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(b->data() + l.blocks),
                                    static_cast<uInt>(b->size() - 4 - l.blocks)));
  Put32(b, b->size() - 4, crc);
}

// The same snapshot as the version before wrote it: the texts end with one
// checksum of everything before.
std::string AsVersion1(const std::string& snap) {
  std::string b = snap.substr(0, Layout(snap).blocks);
  Put32(&b, 8, 1);
  b.append(4, '\0');
  Put32(&b, b.size() - 4, Crc(b.data(), b.size() - 4));
  return b;
}

// Writes a snapshot field and seals the file again, so that the field
// itself is what the open has to judge.
std::function<void(std::string*)> SetSnapField(size_t SnapLayout::*section, size_t index,
                                               size_t width, uint64_t v) {
  return [=](std::string* b) {
    const size_t at = Layout(*b).*section + index * width;
    if (width == 4) {
      Put32(b, at, static_cast<uint32_t>(v));
    } else {
      Put64(b, at, v);
    }
    Seal(b);
  };
}

// Whether the index holds a pair of that library id (or entry id).
std::function<bool(const State&)> HoldsId(bool entry, int32_t id) {
  return [=](const State& s) {
    for (const auto& t : s) {
      if ((entry ? std::get<1>(t) : std::get<0>(t)) == id) return true;
    }
    return false;
  };
}

const uint32_t kExtreme32[] = {static_cast<uint32_t>(INT_MIN), static_cast<uint32_t>(INT_MAX), 0,
                               static_cast<uint32_t>(-1)};
const char* const kExtremeNames[] = {"IntMin", "IntMax", "Zero", "MinusOne"};

std::vector<Damage> Damages() {
  const Original& o = Made();
  const int last = static_cast<int>(o.ends.size()) - 2;
  // The snapshot's generation (offset 16) with its checksum sealed again: a
  // newer one makes the journal stale, an older one leaves the journal
  // newer than any snapshot.
  auto snapGeneration = [](uint64_t gen) {
    return [=](std::string* b) {
      Put64(b, 16, gen);
      Seal(b);
    };
  };
  std::vector<Damage> v = {
      {"JournalHeaderChecksum", "01.sbj", [](std::string* b) { Flip(b, 16); }, Outcome::kRebuild},
      {"JournalMagic", "01.sbj", [](std::string* b) { (*b)[0] = 'X'; }, Outcome::kRebuild},
      {"JournalEmpty", "01.sbj", [](std::string* b) { b->clear(); }, Outcome::kRebuild},
      {"JournalCutInHeader", "01.sbj", [](std::string* b) { b->resize(10); }, Outcome::kRebuild},
      {"JournalCutInRecordHeader", "01.sbj", [=](std::string* b) { b->resize(RecordAt(3) + 5); },
       Outcome::kTorn},
      {"JournalCutInLastRecord", "01.sbj", [](std::string* b) { b->resize(b->size() - 1); },
       Outcome::kTorn},
      {"JournalCutAtRecordEnd", "01.sbj", [=](std::string* b) { b->resize(RecordAt(2)); },
       Outcome::kSound},
      {"BadRecordBeforeIntactOnes", "01.sbj", [=](std::string* b) { Flip(b, RecordAt(1) + 10); },
       Outcome::kRebuild},
      {"BadLastRecord", "01.sbj", [=](std::string* b) { Flip(b, RecordAt(last) + 10); },
       Outcome::kRebuild},
      {"JournalGenerationOlder", "01.sbj", SetGeneration(0), Outcome::kStale},
      {"JournalGenerationSame", "01.sbj", SetGeneration(1), Outcome::kSound},
      {"JournalFolder", "01.sbj", nullptr, Outcome::kRefused, Place::kFolder},
      {"JournalSymlinkLoop", "01.sbj", nullptr, Outcome::kRefused, Place::kLoop},
      {"SnapshotChecksum", "01.sbs", [](std::string* b) { Flip(b, b->size() - 1); },
       Outcome::kRebuild},
      {"SnapshotMagic", "01.sbs", [](std::string* b) { (*b)[0] = 'X'; }, Outcome::kRebuild},
      {"SnapshotVersion", "01.sbs", [](std::string* b) { Put32(b, 8, 3); }, Outcome::kRebuild},
      {"SnapshotTextBlockChecksum", "01.sbs",
       [](std::string* b) { Flip(b, Layout(*b).blocks); }, Outcome::kRebuild},
      {"SnapshotVersion1", "01.sbs", [](std::string* b) { *b = AsVersion1(*b); }, Outcome::kSound},
      {"SnapshotVersion1Text", "01.sbs",
       [](std::string* b) {
         *b = AsVersion1(*b);
         Flip(b, Layout(*b).text + 1);
       },
       Outcome::kRebuild},
      {"SnapshotEmpty", "01.sbs", [](std::string* b) { b->clear(); }, Outcome::kRebuild},
      {"SnapshotGenerationNewer", "01.sbs", snapGeneration(2), Outcome::kStale},
      {"SnapshotGenerationOlder", "01.sbs", snapGeneration(0), Outcome::kRebuild},
      {"SnapshotFolder", "01.sbs", nullptr, Outcome::kRefused, Place::kFolder},
      {"SnapshotSymlinkLoop", "01.sbs", nullptr, Outcome::kRefused, Place::kLoop},
      {"LockFolder", "01.lock", nullptr, Outcome::kRefused, Place::kFolder},
      {"LockSymlinkLoop", "01.lock", nullptr, Outcome::kRefused, Place::kLoop},
  };
  // A length run past the end over whole records (the record itself, for
  // the last one) is damage, not a tear: a crash cuts only the last record.
  const std::pair<const char*, std::function<uint32_t(uint32_t len, size_t left)>> pastTheEnd[] = {
      {"FileSize", [&](uint32_t, size_t) { return static_cast<uint32_t>(o.journal.size()); }},
      {"OnePast", [](uint32_t, size_t left) { return static_cast<uint32_t>(left - 7); }},
      {"BitFlip", [](uint32_t len, size_t) { return len ^ (1u << 20); }},
  };
  for (int k = 0; k <= last; ++k) {
    for (const auto& [how, length] : pastTheEnd) {
      v.push_back({"RecordLength" + std::to_string(k) + "PastTheEnd" + how, "01.sbj",
                   [=](std::string* b) {
                     uint32_t len;
                     std::memcpy(&len, b->data() + RecordAt(k), 4);
                     Put32(b, RecordAt(k), length(len, b->size() - RecordAt(k)));
                   },
                   Outcome::kRebuild});
    }
  }
  for (int e = 0; e < 4; ++e) {
    const uint32_t x = kExtreme32[e];
    const std::string n = kExtremeNames[e];
    // Lengths no writer makes, in the first, a middle and the last record.
    for (int k : {0, 2, last}) {
      v.push_back({"RecordLength" + std::to_string(k) + n, "01.sbj",
                   [=](std::string* b) { Put32(b, RecordAt(k), x); }, Outcome::kRebuild});
    }
    // Record 0 indexes (1, 4): its unit count no longer fits the record;
    // other ids are whole records of their own.
    v.push_back({"RecordUnits" + n, "01.sbj", SetRecordField(0, 9, x), Outcome::kRebuild});
    const int32_t id = static_cast<int32_t>(x);
    v.push_back({"RecordLibId" + n, "01.sbj", SetRecordField(0, 1, x), Outcome::kSound,
                 Place::kBytes, HoldsId(false, id)});
    v.push_back({"RecordEntryId" + n, "01.sbj", SetRecordField(0, 5, x), Outcome::kSound,
                 Place::kBytes, HoldsId(true, id)});
    v.push_back({"JournalGeneration" + n, "01.sbj", SetGeneration(uint64_t{x} | (e == 3 ? ~uint64_t{0} : 0)),
                 e == 2 ? Outcome::kStale : Outcome::kRebuild});
    // Every count of the snapshot header; the checksum does not cover
    // these first, the sizes do.
    for (size_t field = 24; field <= 56; field += 8) {
      const uint64_t wide = e == 0 ? uint64_t{0xFFFFFFFF80000000} : e == 3 ? ~uint64_t{0} : x;
      v.push_back({"SnapshotCount" + std::to_string(field) + n, "01.sbs",
                   [=](std::string* b) { Put64(b, field, wide); }, Outcome::kRebuild});
    }
    // Per-document fields with the checksum sealed again. Any library or
    // entry id is sound; offsets must rise, token ids stay below the count.
    v.push_back({"SnapshotLibId" + n, "01.sbs", SetSnapField(&SnapLayout::libs, 0, 4, x),
                 Outcome::kSound, Place::kBytes, HoldsId(false, id)});
    v.push_back({"SnapshotEntryId" + n, "01.sbs", SetSnapField(&SnapLayout::entries, 0, 4, x),
                 Outcome::kSound, Place::kBytes, HoldsId(true, id)});
    v.push_back({"SnapshotTokenOffset" + n, "01.sbs", SetSnapField(&SnapLayout::tokOff, 1, 4, x),
                 Outcome::kRebuild});
    v.push_back({"SnapshotTextOffset" + n, "01.sbs",
                 SetSnapField(&SnapLayout::textOff, 1, 8, e == 3 ? ~uint64_t{0} : x),
                 Outcome::kRebuild});
    v.push_back({"SnapshotTokenId" + n, "01.sbs", SetSnapField(&SnapLayout::toks, 1, 4, x),
                 e == 2 ? Outcome::kSound : Outcome::kRebuild});
    v.push_back({"SnapshotVocabOffset" + n, "01.sbs", SetSnapField(&SnapLayout::tokenOff, 1, 4, x),
                 e == 2 ? Outcome::kSound : Outcome::kRebuild});
  }
  return v;
}

// Opens the files with a text of the snapshot damaged. The open finds
// nothing and changes nothing; the first match that reads the text fails
// and gives nothing: a reader's, which then refuses the files as they are,
// and the writer's, which keeps them aside at once. Returns what the writer
// did.
Outcome ReadDamagedText(const Damage& d) {
  TempDir dir;
  const Original& o = Made();
  std::string snap = o.snap;
  d.apply(&snap);
  WriteFile(dir.path() + "/01.sbs", snap);
  WriteFile(dir.path() + "/01.sbj", o.journal);
  WriteFile(dir.path() + "/01.lock", "");
  const Listing before = List(dir.path());
  Store r(dir.path(), "01", NeverCompact());
  Store w(dir.path(), "01", NeverCompact());
  EXPECT_TRUE(r.Refresh());
  EXPECT_TRUE(w.AttachWriter());
  EXPECT_EQ(List(dir.path()), before) << "the open changed the files";
  // The live text of the snapshot, and the deleted ones.
  const std::u16string texts[] = {u"save the file", u"open the file", u"中文 text"};
  auto firstFailure = [&](Store* s) {
    for (const std::u16string& t : texts) {
      std::vector<sembrit::Hit> hits{{1, 1, 1}};
      if (!s->Search(t.c_str(), t.size(), {1, 2, 3}, 1, 10, &hits)) return hits.empty();
    }
    ADD_FAILURE() << "no match read the damaged text";
    return false;
  };
  EXPECT_TRUE(firstFailure(&r)) << "a failed match gave hits";
  EXPECT_FALSE(r.Refresh());
  EXPECT_EQ(List(dir.path()), before) << "a reader changed the files";
  EXPECT_TRUE(firstFailure(&w)) << "a failed match gave hits";
  const Outcome got = Judge(before, List(dir.path()), Dump(w.index()));
  EXPECT_TRUE(r.Refresh()) << "the files set aside, a reader takes the new ones";
  EXPECT_TRUE(Dump(r.index()).empty());
  sembrit_test::ExpectNextOpenSees(&w, dir.path(), State{});
  return got;
}

// A rewrite of the snapshot reads every live text: one that does not check
// out fails it, and the writer keeps the files aside (compact_test.cc: the
// same in the background).
TEST(DamageTest, RewriteFindsADamagedText) {
  TempDir dir;
  const Original& o = Made();
  std::string snap = o.snap;
  Flip(&snap, Layout(snap).text + 3);
  WriteFile(dir.path() + "/01.sbs", snap);
  WriteFile(dir.path() + "/01.sbj", o.journal);
  WriteFile(dir.path() + "/01.lock", "");
  const Listing before = List(dir.path());
  sembrit::StoreOptions always;
  always.minCompactBytes = 0;
  Store w(dir.path(), "01", always);
  ASSERT_TRUE(w.AttachWriter());
  EXPECT_EQ(List(dir.path()), before) << "the open changed the files";
  w.Flush();  // rewrites the snapshot, reading its texts
  EXPECT_EQ(Name(Judge(before, List(dir.path()), Dump(w.index()))), Name(Outcome::kRebuild));
}

class DamageTest : public ::testing::TestWithParam<Damage> {};

TEST_P(DamageTest, IsRefusedOrRecoveredWithoutLoss) {
  EXPECT_EQ(Name(OpenDamaged(GetParam())), Name(GetParam().want));
}

INSTANTIATE_TEST_SUITE_P(Files, DamageTest, ::testing::ValuesIn(Damages()),
                         [](const auto& info) { return info.param.name; });

// Cut anywhere: a snapshot is damaged; a journal is damaged inside its
// header, sound at a record end and torn elsewhere.
TEST(DamageSweep, EveryTruncation) {
  const Original& o = Made();
  for (size_t cut = 0; cut < o.snap.size(); ++cut) {
    const Damage d{"", "01.sbs", [=](std::string* b) { b->resize(cut); }, Outcome::kRebuild};
    ASSERT_EQ(Name(OpenDamaged(d)), Name(Outcome::kRebuild)) << "snapshot cut " << cut;
  }
  for (size_t cut = 0; cut < o.journal.size(); ++cut) {
    const bool atEnd = std::find(o.ends.begin(), o.ends.end(), cut) != o.ends.end();
    const Outcome want = cut < sembrit::kJournalHeaderSize ? Outcome::kRebuild
                         : atEnd                           ? Outcome::kSound
                                                           : Outcome::kTorn;
    const Damage d{"", "01.sbj", [=](std::string* b) { b->resize(cut); }, want};
    ASSERT_EQ(Name(OpenDamaged(d)), Name(want)) << "journal cut " << cut;
  }
}

// A flipped bit anywhere: the checksums find it in the snapshot, at the open
// or, in a text, when a match first reads it. In the journal it is damage, also when it lengthens a record past the end, since
// whole records lie behind that length; only the four zero bytes that end
// the journal header carry nothing.
TEST(DamageSweep, EveryFlippedByte) {
  const Original& o = Made();
  const SnapLayout l = Layout(o.snap);
  for (size_t at = 0; at < o.snap.size(); ++at) {
    const Damage d{"", "01.sbs", [=](std::string* b) { (*b)[at] ^= static_cast<char>(1 << (at % 8)); },
                   Outcome::kRebuild};
    const bool text = at >= l.text && at < l.blocks;
    ASSERT_EQ(Name(text ? ReadDamagedText(d) : OpenDamaged(d)), Name(Outcome::kRebuild))
        << "snapshot byte " << at;
  }
  for (size_t at = 0; at < o.journal.size(); ++at) {
    const Damage d{"", "01.sbj", [=](std::string* b) { (*b)[at] ^= static_cast<char>(1 << (at % 8)); },
                   Outcome::kRebuild};
    const Outcome got = OpenDamaged(d);
    if (at >= 20 && at < sembrit::kJournalHeaderSize) {
      ASSERT_EQ(Name(got), Name(Outcome::kSound)) << "header padding byte " << at;
      continue;
    }
    ASSERT_EQ(Name(got), Name(Outcome::kRebuild)) << "journal byte " << at;
  }
}

// Neither a reader nor a second writer turns damage into loss: only the
// writer that holds the lock moves the files aside, once.
TEST(DamageTest, SecondWriterAndReaderChangeNothing) {
  TempDir dir;
  const Original& o = Made();
  std::string journal = o.journal;
  Flip(&journal, RecordAt(1) + 10);
  WriteFile(dir.path() + "/01.sbs", o.snap);
  WriteFile(dir.path() + "/01.sbj", journal);
  Store first(dir.path(), "01", NeverCompact());
  Store second(dir.path(), "01", NeverCompact());
  Store reader(dir.path(), "01", NeverCompact());
  EXPECT_FALSE(reader.Refresh());
  ASSERT_TRUE(first.AttachWriter());
  const Listing aside = List(dir.path());
  EXPECT_EQ(aside.at("01.sbj.kept-1"), journal);
  EXPECT_EQ(aside.at("01.sbs.kept-1"), o.snap);
  EXPECT_FALSE(second.AttachWriter());
  EXPECT_TRUE(reader.Refresh());
  EXPECT_TRUE(Dump(reader.index()).empty());
  ASSERT_EQ(first.Add(7, 7, u"new text", 8), 1);
  first.DetachWriter();
  ASSERT_TRUE(second.AttachWriter());
  Listing now = List(dir.path());
  EXPECT_EQ(now.at("01.rebuild"), aside.at("01.rebuild"));
  EXPECT_EQ(now.at("01.sbj.kept-1"), journal);
  EXPECT_EQ(now.count("01.sbj.kept-2"), 0u);
  EXPECT_EQ(Dump(second.index()), (State{{7, 7, u"new text"}}));
}

// A marker already there is added to, not replaced: the caller may not have
// read it yet.
TEST(DamageTest, MarkerGrowsWithEachDamage) {
  TempDir dir;
  const Original& o = Made();
  for (int round = 1; round <= 2; ++round) {
    WriteFile(dir.path() + "/01.sbj", o.journal.substr(0, 10));
    Store w(dir.path(), "01", NeverCompact());
    ASSERT_TRUE(w.AttachWriter());
  }
  EXPECT_EQ(ReadFile(dir.path() + "/01.rebuild"), "01.sbj.kept-1\n01.sbj.kept-2\n");
}

}  // namespace

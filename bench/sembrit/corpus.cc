/*
 * Builds the benchmark's sides and derives queries from them. BuildCorpus reads the catalogues
 * first, then fills up with generated sentences, and last derives the frequent words and library
 * ids from the result. MakeQueries needs that finished corpus, since it draws on its sides, its
 * English vocabulary and its common words. The random generators have fixed or caller-given seeds,
 * so the order of the draws is part of the result: an added or moved draw changes what follows it.
 */
#include "bench/sembrit/corpus.h"

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <unordered_map>

#include "bench/sembrit/mo_reader.h"
#include "corvasse/textrules/utf_convert.h"
#include "testing/zipf.h"

namespace bench_sembrit {

namespace {

// Strict UTF-8 to UTF-16; false on invalid input and on a NUL, which
// separates the plural forms of a catalogue's message.
bool FromUtf8(const std::string& s, std::u16string* out) {
  return sembrit::Utf8ToUtf16(s, out) && out->find(u'\0') == std::u16string::npos;
}

// Names are sorted because readdir promises no order. A directory that cannot be opened gives an
// empty list, so a language without LC_MESSAGES simply adds no files.
std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::u16string> Words(const std::string& path, size_t limit, uint32_t seed) {
  std::ifstream in(path);
  std::vector<std::u16string> words;
  std::string line;
  std::u16string w;
  while (std::getline(in, line)) {
    if (line.empty() || line.find('\'') != std::string::npos) continue;
    if (FromUtf8(line, &w)) words.push_back(w);
  }
  std::mt19937 rng(seed);
  // Shuffling comes before the cut, so the kept words come from the whole dictionary, and a word's
  // Zipf rank does not follow the alphabet.
  std::shuffle(words.begin(), words.end(), rng);
  if (words.size() > limit) words.resize(limit);
  // The fallback keeps the vocabulary non-empty when the dictionary is absent, so a Zipf draw has
  // a word to pick.
  if (words.empty()) words.push_back(u"word");
  return words;
}

using ts_testing::Zipf;

std::u16string Sentence(const std::vector<std::u16string>& vocab, const Zipf& zipf,
                        std::mt19937& rng, int minWords, int maxWords) {
  // Both bounds are inclusive and minWords must not exceed maxWords: 4 and 18 give 15 possible
  // lengths.
  const int n = minWords + static_cast<int>(rng() % (maxWords - minWords + 1));
  std::u16string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += (rng() % 12 == 0) ? u", " : u" ";
    std::u16string w = vocab[zipf(rng)];
    // Only ASCII letters are capitalised, by the distance of 32 between the cases. w is a copy, so
    // the vocabulary keeps its spelling.
    if (i == 0 && !w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char16_t>(w[0] - 32);
    s += w;
  }
  if (rng() % 3) s += u".";
  return s;
}

// Splits at blanks only, so punctuation stays attached to its word. Runs of blanks yield no empty
// words.
std::vector<std::u16string> SplitBlank(const std::u16string& s) {
  std::vector<std::u16string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t sp = s.find(u' ', start);
    if (sp == std::u16string::npos) sp = s.size();
    if (sp > start) out.push_back(s.substr(start, sp - start));
    start = sp + 1;
  }
  return out;
}

}  // namespace

std::string ToUtf8(const std::u16string& s) { return sembrit::Utf16ToUtf8(s); }

std::vector<std::string> MoFiles() {
  std::vector<std::string> files;
  const std::string root = "/usr/share/locale";
  for (const std::string& lang : ListDir(root)) {
    const std::string dir = root + "/" + lang + "/LC_MESSAGES";
    for (const std::string& f : ListDir(dir)) {
      if (f.size() > 3 && f.compare(f.size() - 3, 3, ".mo") == 0) files.push_back(dir + "/" + f);
    }
  }
  return files;
}

Corpus BuildCorpus(size_t total, size_t moCap) {
  Corpus c;
  std::map<std::string, int32_t> langLib;
  int32_t entry = 1;
  std::u16string a, b;
  // Catalogues are taken round-robin over languages, so that a small cap
  // still holds many languages.
  std::vector<std::string> files = MoFiles();
  // The key is the file name from its last slash on, so the same catalogue of all languages stands
  // together. Stability keeps the languages in sorted order within such a group.
  std::stable_sort(files.begin(), files.end(), [](const std::string& x, const std::string& y) {
    return x.substr(x.rfind('/')) < y.substr(y.rfind('/'));
  });
  for (const std::string& path : files) {
    // Sides are added in pairs, so there must be room for two: a cap of 5 stops at 4.
    if (c.sides.size() + 2 > moCap) break;
    const size_t at = std::string("/usr/share/locale/").size();
    const std::string lang = path.substr(at, path.find('/', at) - at);
    auto it = langLib.find(lang);
    if (it == langLib.end()) {
      // Ids run from 1 to 32 in order of first appearance and then wrap, so the 33rd language
      // shares id 1 with the first.
      it = langLib.emplace(lang, 1 + static_cast<int32_t>(langLib.size() % 32)).first;
    }
    std::vector<MoMessage> msgs;
    if (!ReadMo(path, &msgs)) continue;
    ++c.moFiles;
    for (const MoMessage& m : msgs) {
      if (c.sides.size() + 2 > moCap) break;
      // In a gettext catalogue the empty original is the header entry, not a message.
      if (m.original.empty() || m.translation.empty()) continue;
      if (!FromUtf8(m.original, &a) || !FromUtf8(m.translation, &b)) continue;
      if (a.size() > 1000 || b.size() > 1000) continue;
      // Both sides of a pair carry the same entry number, which runs on into the synthetic pairs.
      c.sides.push_back({a, it->second, entry});
      c.sides.push_back({b, it->second, entry});
      c.utf8Bytes += m.original.size() + m.translation.size();
      ++entry;
    }
  }
  // Sides from this index on are synthetic.
  c.moSides = c.sides.size();

  c.english = Words("/usr/share/dict/american-english-huge", 60000, 1);
  const std::vector<std::u16string> german = Words("/usr/share/dict/ngerman", 60000, 2);
  const Zipf zipfE(c.english.size()), zipfG(german.size());
  std::mt19937 rng(42);
  // Catalogue sides are never trimmed: if they already reach total, no pair is generated.
  while (c.sides.size() + 2 <= total) {
    const std::u16string s = Sentence(c.english, zipfE, rng, 4, 18);
    const std::u16string t = Sentence(german, zipfG, rng, 4, 18);
    c.sides.push_back({s, 33, entry});
    c.sides.push_back({t, 33, entry});
    c.utf8Bytes += ToUtf8(s).size() + ToUtf8(t).size();
    ++entry;
  }

  std::unordered_map<std::u16string, uint32_t> freq;
  // One side in seven is enough for a frequency estimate. The odd step alternates between the
  // first and second sides of the pairs.
  for (size_t i = 0; i < c.sides.size(); i += 7) {
    for (const auto& w : SplitBlank(c.sides[i].text)) ++freq[w];
  }
  std::vector<std::pair<uint32_t, std::u16string>> byFreq;
  for (auto& [w, n] : freq) byFreq.push_back({n, w});
  // Reverse iterators sort in descending order; equal counts fall back to the word, so the hash
  // map's order has no influence.
  std::sort(byFreq.rbegin(), byFreq.rend());
  for (size_t i = 0; i < byFreq.size() && i < 40; ++i) c.common.push_back(byFreq[i].second);
  for (const auto& [lang, lib] : langLib) c.libs.push_back(lib);
  c.libs.push_back(33);
  // Sorting must precede unique, which removes only adjacent repeats, and wrapped ids do repeat.
  std::sort(c.libs.begin(), c.libs.end());
  c.libs.erase(std::unique(c.libs.begin(), c.libs.end()), c.libs.end());
  return c;
}

const char* MixName(Mix mix) {
  switch (mix) {
    case Mix::kNearDuplicate:
      return "near_duplicate";
    case Mix::kRandom:
      return "random";
    default:
      return "common_words";
  }
}

std::vector<std::u16string> MakeQueries(const Corpus& c, Mix mix, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  const Zipf zipf(c.english.size());
  std::vector<std::u16string> out;
  while (out.size() < n) {
    if (mix == Mix::kNearDuplicate) {
      std::vector<std::u16string> w = SplitBlank(c.sides[rng() % c.sides.size()].text);
      if (w.empty()) continue;
      for (int k = 0, edits = 1 + static_cast<int>(rng() % 2); k < edits; ++k) {
        // The position is drawn anew for each edit, because the one before may have changed the
        // word count.
        const size_t at = rng() % w.size();
        switch (rng() % 4) {
          case 0:
            // The last remaining word is never deleted, so the query cannot become empty and the
            // next modulo stays valid.
            if (w.size() > 1) w.erase(w.begin() + at);
            break;
          case 1:
            w.insert(w.begin() + at, c.english[zipf(rng)]);
            break;
          case 2:
            w[at] = c.english[zipf(rng)];
            break;
          default:
            w[at] += u",";
        }
      }
      std::u16string q;
      for (size_t i = 0; i < w.size(); ++i) q += (i ? u" " : u"") + w[i];
      out.push_back(q);
    } else if (mix == Mix::kRandom) {
      out.push_back(Sentence(c.english, zipf, rng, 6, 14));
    } else {
      std::u16string q;
      const int words = 8 + static_cast<int>(rng() % 5);
      for (int i = 0; i < words; ++i) {
        q += i ? u" " : u"";
        // About three words in four come from the common list, the rest from the Zipf vocabulary.
        q += rng() % 4 ? c.common[rng() % c.common.size()] : c.english[zipf(rng)];
      }
      out.push_back(q);
    }
  }
  return out;
}

}  // namespace bench_sembrit

// The sentence index is asked with the request's minimum instead of the
// fixed 0, which only leaves out of its search what the servant would drop:
// over a table of libraries and queries, every reply of SingleMatch,
// GeneralMatch and SpecialMatch is byte for byte the one the fixed 0 gives.
#include <rapidjson/document.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tessarin/indexer/index_writer.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/model_library.h"
#include "tessarin/model/user_key.h"
#include "tessarin/svc_inf_impl/tests/servant_fixture.h"
#include "testing/entry_batch.h"
#include "testing/log_capture.h"

namespace servant_test {
namespace {

constexpr char kEmptyRemote[] = R"({"result":true,"data":{"match_term":[],"match_sent":[]}})";
constexpr int kSrc = 2, kTar = 1;

// Words of a text: a vocabulary of `size` made-up words, some written in
// capitals or followed by a comma, so that folding matters.
std::string Word(std::mt19937& rng, int size) {
  const int n = static_cast<int>(rng() % size);
  std::string word = "w" + std::to_string(n) + std::string(1, static_cast<char>('a' + n % 26));
  if (rng() % 9 == 0) word[0] = 'W';
  if (rng() % 13 == 0) word += ',';
  return word;
}

std::vector<std::string> Words(std::mt19937& rng, int count, int vocabulary) {
  std::vector<std::string> words;
  for (int i = 0; i < count; ++i) words.push_back(Word(rng, vocabulary));
  return words;
}

std::string Join(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// A sentence library of one category, the texts it holds and the queries
// asked of it.
struct Library {
  std::string category;
  std::vector<std::pair<std::string, std::string>> pairs;
  std::vector<std::string> queries;
  int id = 0;
};

// `count` pairs of `lo` to `hi` words of a vocabulary; queries: some of
// the sources with a share of their words replaced (none, a fifth, half,
// seven in ten), and one text that shares no word with the library.
Library RandomLibrary(const std::string& category, int count, int lo, int hi, int vocabulary,
                      unsigned seed) {
  std::mt19937 rng(seed);
  Library lib;
  lib.category = category;
  std::vector<std::vector<std::string>> sources;
  for (int i = 0; i < count; ++i) {
    const int words = lo + static_cast<int>(rng() % (hi - lo + 1));
    sources.push_back(Words(rng, words, vocabulary));
    lib.pairs.emplace_back(Join(sources.back()), Join(Words(rng, words, vocabulary)));
  }
  const int tenths[] = {0, 2, 5, 7};
  for (int q = 0; q < 4; ++q) {
    std::vector<std::string> words = sources[(q * 7) % count];
    for (std::string& w : words)
      if (static_cast<int>(rng() % 10) < tenths[q]) w = "other" + std::to_string(rng() % 50);
    lib.queries.push_back(Join(words));
  }
  lib.queries.push_back("nothing here is in any library at all");
  return lib;
}

// More texts rating alike (95) against the base sentence than one reply of
// the index holds, so that which of them a reply lists depends on which the
// index finds first, and that can depend on the minimum. The base's first
// word is the query's rarest: a high minimum looks only at texts of about
// the base's length and verifies the few of them that hold it at once; a
// low one also takes in the long texts that hold it, and counts instead.
// The entries that lack it have the lowest ids.
Library TiesLibrary() {
  std::mt19937 rng(99);
  Library lib;
  lib.category = "ties";
  std::vector<std::string> base;
  for (int i = 0; i < 20; ++i) base.push_back("base" + std::to_string(i));
  auto varied = [&](int at, const std::string& word) {
    std::vector<std::string> words = base;
    words[at] = word;
    return Join(words);
  };
  auto long_text = [&](int first, int last) {
    std::vector<std::string> words(base.begin() + first, base.begin() + last);
    const size_t length = 40 + rng() % 60;
    while (words.size() < length) words.push_back("fill" + std::to_string(rng() % 300));
    return Join(words);
  };
  for (int i = 0; i < 40; ++i) lib.pairs.emplace_back(varied(0, "first" + std::to_string(i)), "a");
  for (int i = 0; i < 40; ++i)
    lib.pairs.emplace_back(varied(1 + i % 19, "later" + std::to_string(i)), "b");
  for (int i = 0; i < 40; ++i) lib.pairs.emplace_back(long_text(0, 1), "c");
  for (int i = 0; i < 30; ++i) lib.pairs.emplace_back(long_text(1, 20), "d");
  lib.queries = {Join(base), Join(std::vector<std::string>(base.begin(), base.begin() + 17))};
  return lib;
}

// Repeated words: a vocabulary of five.
Library RepeatedLibrary() {
  Library lib = RandomLibrary("repeated", 40, 5, 30, 5, 7);
  lib.queries.push_back("w1b w1b w1b w1b w1b w1b");
  return lib;
}

// Texts enough for the index to write a snapshot, which orders its texts
// by length; no query is asked of it.
Library FillerLibrary() {
  std::mt19937 rng(5);
  Library lib;
  lib.category = "filler";
  for (int i = 0; i < 5000; ++i) {
    std::vector<std::string> words;
    for (int w = 0; w < 60 + i % 40; ++w) words.push_back("fw" + std::to_string(rng() % 2000));
    lib.pairs.emplace_back(Join(words), "f");
  }
  return lib;
}

std::vector<Library> Libraries() {
  return {TiesLibrary(), RandomLibrary("short", 60, 3, 8, 25, 1),
          RandomLibrary("long", 25, 120, 300, 400, 2), RepeatedLibrary(), FillerLibrary()};
}

// Minima around the index's floor of 30, the rates the ties share, the top
// rate and beyond both ends.
const int kMinima[] = {-5, 0, 25, 30, 31, 45, 50, 60, 75, 92, 95, 99, 100, 101};

class IndexMinimumTest : public ServantTest {
 protected:
  void SetUp() override {
    fake_.SetPathReply("/procer/matchtext", ScriptedReply::Json(kEmptyRemote));
    ASSERT_EQ(SignIn("u1"), 0);
    libraries_ = Libraries();
    term_lib_ = AddLibrary(1, "short");
    AddTerms();
    for (Library& lib : libraries_) {
      lib.id = AddLibrary(2, lib.category);
      AddSentences(lib);
    }
    WaitForSnapshot();
  }

  // Flushes until the index's rewrite of its snapshot is in place (a
  // journal of its header alone), for at most a minute.
  void WaitForSnapshot() {
    const std::string folder =
        GetWorkPath() + "/" + tessarin::MakeUserKey("u1QVTessarin") + "/sent_indexes/";
    tessarin::SentIndex& index = servant().Environment().sent_index();
    for (int i = 0; i < 6000; ++i) {
      {
        std::lock_guard<std::mutex> lock(index.mutex);
        ASSERT_EQ(tessarin::SentWriter(index).Flush(), 0);
      }
      struct stat snapshot, journal;
      if (::stat((folder + "01.sbs").c_str(), &snapshot) == 0 &&
          ::stat((folder + "01.sbj").c_str(), &journal) == 0 && journal.st_size < 4096)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "the index wrote no snapshot";
  }

  int AddLibrary(int type, const std::string& category) {
    LibraryRecord r;
    r.LibraryName = category + std::to_string(type);
    r.LibraryType = type;
    r.SrcLangID = kSrc;
    r.TarLangID = kTar;
    r.CateName = category;
    EXPECT_EQ(CModelLibrary::Instance()->AddLibrary(r, false, false), 1);
    return r.LocalID;
  }

  // Entries stored, then indexed through the servant's own writer.
  void AddTerms() {
    CModelCorpus corpus;
    auto source = [](int i) { return "w" + std::to_string(i) + std::string(1, 'a' + i % 26); };
    const std::vector<int> ids = model_test::BatchPutEntries(
        corpus, term_lib_, 1, 12, source, [](int i) { return "term" + std::to_string(i); });
    tessarin::TermIndex& index = servant().Environment().term_index();
    std::lock_guard<std::mutex> lock(index.mutex);
    tessarin::TermWriter writer(index, *CModelLibrary::Instance());
    for (size_t i = 0; i < ids.size(); ++i)
      ASSERT_EQ(writer.Add(Entry(term_lib_, ids[i], source(i), "term" + std::to_string(i))), 0);
    ASSERT_EQ(writer.Flush(), 0);
  }

  void AddSentences(const Library& lib) {
    CModelCorpus corpus;
    const std::vector<int> ids = model_test::BatchPutEntries(
        corpus, lib.id, 2, static_cast<int>(lib.pairs.size()),
        [&](int i) { return lib.pairs[i].first; }, [&](int i) { return lib.pairs[i].second; });
    tessarin::SentIndex& index = servant().Environment().sent_index();
    std::lock_guard<std::mutex> lock(index.mutex);
    tessarin::SentWriter writer(index);
    for (size_t i = 0; i < ids.size(); ++i)
      ASSERT_EQ(writer.Add(Entry(lib.id, ids[i], lib.pairs[i].first, lib.pairs[i].second)), 0);
    ASSERT_EQ(writer.Flush(), 0);
  }

  static CorpusRecord Entry(int lib, int id, const std::string& source, const std::string& target) {
    CorpusRecord r;
    r.LibraryLocalID = lib;
    r.LocalID = id;
    r.Source = source;
    r.Target = target;
    return r;
  }

  // The reply of one operation to `query` of `lib`: SingleMatch over
  // every library of the pair, GeneralMatch over the query's own library,
  // SpecialMatch over its category.
  std::string Match(int op, const Library& lib, const std::string& query, int min_rate) {
    std::string json;
    int rc;
    if (op == 0) {
      rc = servant().SingleMatch("u1", "0", "0", kSrc, kTar, min_rate, 3, query, json, current_);
    } else if (op == 1) {
      rc = servant().GeneralMatch("u1", std::to_string(term_lib_), std::to_string(lib.id), kSrc,
                                  kTar, min_rate, 3, query, json, current_);
    } else {
      rc = servant().SpecialMatch("u1", lib.category, kSrc, kTar, min_rate, 3, query, json,
                                  current_);
    }
    EXPECT_EQ(rc, 0);
    return json;
  }

  std::vector<Library> libraries_;
  int term_lib_ = 0;
};

// The rates of a reply's sentence hits, in order.
std::vector<int> SentRates(const std::string& json) {
  rapidjson::Document doc;
  doc.Parse(json.c_str());
  std::vector<int> rates;
  if (doc.HasParseError() || !doc.IsObject()) return rates;
  for (const auto& hit : doc["data"]["match_sent"].GetArray()) rates.push_back(hit["match_rate"].GetInt());
  return rates;
}

TEST_F(IndexMinimumTest, RepliesAreThoseOfTheFixedMinimum) {
  // Quiet: the table makes some thousand matches.
  SetLogLevel(2);
  // What shows the table reaches the cases it is meant for.
  size_t most_hits = 0;
  bool all_below = false, at_the_minimum = false;
  for (const Library& lib : libraries_) {
    for (const std::string& query : lib.queries) {
      std::vector<int> hits_at_zero[3];
      for (int min_rate : kMinima) {
        for (int op = 0; op < 3; ++op) {
          servant().UseFixedIndexMinimum(true);
          const std::string fixed = Match(op, lib, query, min_rate);
          servant().UseFixedIndexMinimum(false);
          const std::string given = Match(op, lib, query, min_rate);
          ASSERT_EQ(given, fixed) << lib.category << " op " << op << " minimum " << min_rate
                                  << " query: " << query;
          const std::vector<int> rates = SentRates(given);
          if (min_rate == 0) hits_at_zero[op] = rates;
          most_hits = std::max(most_hits, rates.size());
          if (rates.empty() && !hits_at_zero[op].empty()) all_below = true;
          if (std::find(rates.begin(), rates.end(), min_rate) != rates.end()) at_the_minimum = true;
        }
      }
    }
  }
  EXPECT_GE(most_hits, 30u) << "a reply cut by the index's buffer";
  EXPECT_TRUE(all_below) << "a query whose hits all rate below the minimum";
  EXPECT_TRUE(at_the_minimum) << "a hit rating the minimum exactly";
}

// The index itself is asked with the minimum: its reply lists nothing below
// it, while with the fixed 0 it does.
TEST_F(IndexMinimumTest, TheIndexIsAskedWithTheRequestsMinimum) {
  const Library& lib = libraries_[1];
  ASSERT_EQ(lib.category, "short");
  ts_testing::LogCapture log;
  auto lowest_index_rate = [&](bool fixed) {
    servant().UseFixedIndexMinimum(fixed);
    log.Clear();
    Match(2, lib, lib.queries[1], 60);
    int lowest = 101;
    for (const auto& line : log.Lines()) {
      const size_t at = line.text.find(" MatchSent rejson:");
      if (at == std::string::npos) continue;
      for (size_t r = line.text.find("\"rate\":", at); r != std::string::npos;
           r = line.text.find("\"rate\":", r + 1))
        lowest = std::min(lowest, std::atoi(line.text.c_str() + r + 7));
    }
    return lowest;
  };
  EXPECT_LT(lowest_index_rate(true), 60);
  const int given = lowest_index_rate(false);
  EXPECT_GE(given, 60);
  EXPECT_LE(given, 100) << "the index found something";
}

}  // namespace
}  // namespace servant_test

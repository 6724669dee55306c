// The to-translate build with matches from the agent, against its parts.
//
// The source: the first 100 pages of bench/wyvrel_docs's book, some 5000
// sentences (50 with --tiny). The agent: Tessarin on the user world of
// bench/agent, 100 000 term and 500 000 sentence entries from English to
// German (1000 and 2000 with --tiny), run from a copy in the user's work
// directory, which also stands for the client's folder, and signed in.
//
//   BM_WtdBuildWithMatches  Wyvrel's build of the source with both libraries
//                           (its library side asks the agent once per unique
//                           sentence), against the sum of its parts: the bare
//                           walk and segmentation of the book's document.xml,
//                           and the same GeneralMatch calls, for the build's
//                           own unique sentences, made by a plain C++ Ice
//                           client. Alternating rounds; ours_ms, walk_ms and
//                           match_ms are medians, ratio = ours / (walk +
//                           match).
#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bare_walk.h"
#include "bench_main.h"
#include "bench_stats.h"
#include "book.h"
#include "library.h"
#include "platform/json_parse.h"
#include "sentences.h"
#include "source_document.h"
#include "testing/file_bytes.h"
#include "testing/temp_dir.h"
#include "user_world.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kEnglish = 1033, kGerman = 1031;        // language ids of the project
constexpr int32_t kEnglishNumber = 2, kGermanNumber = 5;  // their platform numbers
constexpr int32_t kMinRate = 50;                          // Wyvrel.cfg's default
constexpr int32_t kBoth = 3;                              // terms and sentences

class NullProgress : public IBuilderProgress {
 public:
  WyvrelStatus progressFunc(int32_t, int32_t, int32_t, int32_t) override { return {}; }
  WyvrelStatus complateFunc(const std::string& text, const std::string& error) override {
    analysis = text;
    errors = error;
    return {};
  }
  std::string analysis, errors;
};

struct World {
  agent_bench::UserData user{bench::Size(1000, 100000), bench::Size(2000, 500000), kEnglishNumber,
                             kGermanNumber};
  agent_bench::Agent agent{user};
  ts_testing::TempDir dir;
  bench::Book book = bench::MakeBook(bench::Size(50, 5000));
  std::string source = dir.Sub("book.docx");
  wyvrel::WyvrelLibrary library{wyvrel::MakeAgentBackend(user.work())};
  std::unique_ptr<icu::BreakIterator> breaker;
  std::vector<std::string> unique;  // what the build asks the agent about
  std::string options;
  int32_t terms = 0, corpus = 0;  // what the last build found

  World() {
    ts_testing::WriteBytes(source, book.docx);
    agent.Start(false);
    // The agent answers just before it writes config.check.
    const std::string check = user.work() + "/conf/config.check";
    for (int i = 0; ts_testing::ReadBytes(check).find("finish=true") == std::string::npos; ++i) {
      if (i == 5000) std::abort();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool signed_in = false;
    if (!library.HandleAll("bench", "pw", &signed_in).ok() || !signed_in) std::abort();
    UErrorCode status = U_ZERO_ERROR;
    breaker.reset(icu::BreakIterator::createSentenceInstance(icu::Locale("en"), status));
    options = R"({"od_lang": )" + std::to_string(kEnglish) + R"(, "wtd_lang": )" +
              std::to_string(kGerman) + R"(, "default_corpus": "corpus://Tarmek?term_lib_id=)" +
              std::to_string(user.term_lib()) +
              "&corpus_lib_id=" + std::to_string(user.sent_lib()) + R"(", "wtd_save_dir": ")" +
              dir.Sub("wtds") + R"("})";
    CollectUnique();
  }

  // The unique sentences in the order the build meets them.
  void CollectUnique() {
    std::unique_ptr<wyvrel::SourceDocument> doc;
    if (!wyvrel::SourceDocument::Open(source, &doc).ok()) std::abort();
    wyvrel::Segmenter segmenter("en");
    std::set<uint64_t> seen;
    for (const auto& paragraph : wyvrel::SentencesOf(*doc, &segmenter))
      for (const auto& s : paragraph)
        if (seen.insert(s.key).second) unique.push_back(s.text);
  }

  bool Ours() {
    IWtdBuilder* builder = nullptr;
    library.GetWtdBuilder(&builder);
    NullProgress progress;
    if (!builder->Build("[\"" + source + "\"]", options, &progress).ok() ||
        !progress.errors.empty())
      return false;
    rapidjson::Document doc;
    ts_platform::ParseJson(progress.analysis.data(), progress.analysis.size(), &doc);
    const auto& total = doc["TransSentenceAnalyzeData"];
    terms = total["AccTeamNumber"].GetInt();
    corpus = total["AccCorpusNumber"].GetInt();
    return terms >= 0 && corpus >= 0;
  }

  double Walk() {
    const auto start = Clock::now();
    bench::BareWalk(book.document_xml, breaker.get());
    return bench::Ms(start, Clock::now());
  }

  double Matches() {
    const std::string term_ids = std::to_string(user.term_lib());
    const std::string corpus_ids = std::to_string(user.sent_lib());
    const auto start = Clock::now();
    for (const std::string& sentence : unique) {
      std::string json;
      if (agent.proxy().GeneralMatch(agent_bench::kUser, term_ids, corpus_ids, kEnglishNumber,
                                     kGermanNumber, kMinRate, kBoth, sentence, json) != 0)
        std::abort();
    }
    return bench::Ms(start, Clock::now());
  }
};

void BM_WtdBuildWithMatches(benchmark::State& state) {
  static World world;
  std::vector<double> ours, walk, match, anchor;
  for (auto _ : state) {
    // Alternating, so that neither side always finds the agent's caches
    // warmed by the other.
    const bool ours_first = ours.size() % 2 == 0;
    double w = 0, m = 0;
    if (!ours_first) w = world.Walk(), m = world.Matches();
    const auto start = Clock::now();
    if (!world.Ours()) {
      state.SkipWithError("the build failed or matched nothing");
      return;
    }
    ours.push_back(bench::Ms(start, Clock::now()));
    if (ours_first) w = world.Walk(), m = world.Matches();
    walk.push_back(w), match.push_back(m), anchor.push_back(w + m);
    state.SetIterationTime(ours.back() / 1000);
  }
  const double o = bench::Median(ours), a = bench::Median(anchor);
  state.counters["sentences"] = static_cast<double>(world.book.sentences);
  state.counters["unique"] = static_cast<double>(world.unique.size());
  state.counters["term_hits"] = world.terms;
  state.counters["corpus_hits"] = world.corpus;
  state.counters["ours_ms"] = o;
  state.counters["walk_ms"] = bench::Median(walk);
  state.counters["match_ms"] = bench::Median(match);
  state.counters["ratio"] = a > 0 ? o / a : 0;
}
BENCHMARK(BM_WtdBuildWithMatches)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// Both builds of Wyvrel on a generated book (about 25 000 sentences, some
// 500 pages; 500 with --tiny), each timed against the same anchor in the
// same run: a bare libxml2 walk of the book's document.xml, collecting each
// paragraph's w:t text, plus ICU's sentence BreakIterator over it.
//   BM_WtdBuild  the to-translate build: one DOCX source to its draft;
//   BM_FdBuild   the final build: the source and its draft, every row
//                translated, to the final draft (replace mode).
// Both sides run in alternating rounds; ours_ms and anchor_ms are medians,
// ratio = ours / anchor.
#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>

#include <chrono>
#include <memory>
#include <set>
#include <vector>

#include "bench_main.h"
#include "bench_stats.h"
#include "bare_walk.h"
#include "book.h"
#include "draft.h"
#include "library.h"
#include "null_progress.h"
#include "sentences.h"
#include "testing/file_bytes.h"
#include "testing/temp_dir.h"
#include "zip_package.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Fixture {
  ts_testing::TempDir dir;
  bench::Book book;
  std::string source, draft;
  std::unique_ptr<icu::BreakIterator> breaker;
  // Nobody signs in: the builds match nothing and never ask the agent.
  wyvrel::WyvrelLibrary lib{wyvrel::MakeAgentBackend(dir.path())};

  Fixture() : book(bench::MakeBook(bench::Size(500, 25000))) {
    source = dir.Sub("book.docx");
    ts_testing::WriteBytes(source, book.docx);
    UErrorCode status = U_ZERO_ERROR;
    breaker.reset(icu::BreakIterator::createSentenceInstance(icu::Locale("en"), status));
    MakeFilledDraft();
  }

  // The draft as a translator gives it back: every row translated.
  void MakeFilledDraft() {
    std::unique_ptr<wyvrel::SourceDocument> doc;
    wyvrel::SourceDocument::Open(source, &doc);
    wyvrel::Segmenter segmenter("en");
    std::vector<wyvrel::DraftRow> rows;
    std::set<uint64_t> seen;
    for (const auto& paragraph : wyvrel::SentencesOf(*doc, &segmenter))
      for (const auto& s : paragraph)
        if (seen.insert(s.key).second) rows.push_back({s.key, s.text, "译文：" + s.text, {}});
    std::string package;
    wyvrel::MakeDraft("en", rows, &package);
    draft = dir.Sub("book-translated.docx");
    ts_testing::WriteBytes(draft, package);
  }

  bool Wtd() {
    IWtdBuilder* builder = nullptr;
    lib.GetWtdBuilder(&builder);
    bench::NullProgress progress;
    const bool ok = builder->Build("[\"" + source + "\"]",
                                   "{\"od_lang\": 1033, \"wtd_save_dir\": \"" + dir.Sub("wtds") + "\"}",
                                   &progress).ok();
    return ok && !progress.failed;
  }

  bool Fd() {
    IFdBuilder* builder = nullptr;
    lib.GetFdBuilder(&builder);
    bench::NullProgress progress;
    const bool ok = builder->Build("[\"" + source + "\"]", "[\"" + draft + "\"]",
                                   "{\"od_lang\": 1033, \"fd_mode\": \"replace\", \"fd_save_dir\": \"" +
                                       dir.Sub("fds") + "\"}",
                                   &progress).ok();
    return ok && !progress.failed;
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

template <typename Ours>
void Compare(benchmark::State& state, Ours ours) {
  Fixture& f = Shared();
  std::vector<double> ours_ms, anchor_ms;
  long sentences = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!ours()) {
      state.SkipWithError("the build failed");
      return;
    }
    const auto t1 = Clock::now();
    sentences = bench::BareWalk(f.book.document_xml, f.breaker.get());
    const auto t2 = Clock::now();
    ours_ms.push_back(bench::Ms(t0, t1));
    anchor_ms.push_back(bench::Ms(t1, t2));
  }
  const double o = bench::Median(ours_ms), a = bench::Median(anchor_ms);
  state.counters["sentences"] = static_cast<double>(f.book.sentences);
  state.counters["anchor_sentences"] = static_cast<double>(sentences);
  state.counters["xml_mb"] = static_cast<double>(f.book.document_xml.size()) / (1 << 20);
  state.counters["ours_ms"] = o;
  state.counters["anchor_ms"] = a;
  state.counters["ratio"] = a > 0 ? o / a : 0;
}

void BM_WtdBuild(benchmark::State& state) { Compare(state, [] { return Shared().Wtd(); }); }
void BM_FdBuild(benchmark::State& state) { Compare(state, [] { return Shared().Fd(); }); }

BENCHMARK(BM_WtdBuild)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FdBuild)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

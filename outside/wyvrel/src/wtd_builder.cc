/*
 * Turns a list of source files into to-translate drafts and a JSON analysis. Each source is cut
 * into sentences, and only the first sentence with a given key enters a run-wide list, which
 * matching and draft writing then work from. Sentences refer to their file, and keys to their
 * sentence, by index, so both vectors must keep their order during a run. Errors gather in one
 * log, and once a build has started its outcome reaches the caller through the completion
 * callback, not through the returned status.
 */
#include "wtd_builder.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <set>
#include <unordered_set>

#include "build_options.h"
#include "build_support.h"
#include "client/quillon/biz/lang_utils.h"
#include "draft.h"
#include "sentences.h"
#include "zip_package.h"

namespace wyvrel {

namespace {

// A status that is not ok keeps the file out of the totals of the analysis.
struct FileState {
  std::string path;
  WyvrelStatus status;
  int64_t all_words = 0;
  // Words of the sentences that first appear in this file; a repeat adds to all_words only.
  int64_t wait_words = 0;
  // Sentences with at least one corpus hit, not the number of hits.
  int64_t corpus = 0;
  std::set<std::string> terms;  // the term entries found in it
  std::string draft;  // the draft written for it; empty when none
};

struct UniqueSentence {
  // Index of the source where the sentence first appeared; later sources that repeat it are not
  // recorded.
  size_t file;
  int32_t words;
  DraftRow row;
};

class WtdRun {
 public:
  // errors_ is declared before counter_ and progress_, which take its address. The options are
  // held by reference and must outlive the run.
  WtdRun(LibraryContext* library, const WtdOptions& options, IBuilderProgress* progress)
      : library_(*library),
        options_(options),
        counter_(library->word_counter(), &errors_),
        progress_(progress, &errors_) {}

  // The order is fixed: matching needs the full list of unique sentences, and the drafts carry
  // what matching put into the rows.
  void Run(const std::vector<std::string>& paths) {
    // Every entry exists before the first source is read, because progress reports files_.size()
    // as the total.
    for (const std::string& path : paths) files_.push_back(FileState{path, {}, 0, 0, 0, {}, {}});
    Segmenter segmenter(IsoOfLanguage(options_.od_lang));
    for (size_t i = 0; i < files_.size(); ++i) ReadSource(i, &segmenter);
    Match();
    WriteDrafts();
    progress_.Complete(Analysis(), errors_.Text());
  }

  // When the run itself fails: every file counts as failed.
  void Abort(const std::string& why) {
    errors_.Add(why);
    failed_ = true;
    progress_.Complete(Analysis(), errors_.Text());
  }

 private:
  void ReadSource(size_t i, Segmenter* segmenter) {
    FileState& f = files_[i];
    std::unique_ptr<SourceDocument> doc;
    f.status = SourceDocument::Open(f.path, &doc);
    if (f.status.ok()) {
      for (const auto& paragraph : SentencesOf(*doc, segmenter))
        for (const SourceSentence& s : paragraph) Add(i, s);
    } else {
      errors_.AddFile(f.path, f.status);
    }
    progress_.Report(static_cast<int32_t>(files_.size()), static_cast<int32_t>(i),
                     static_cast<int32_t>(i + 1), 0);
  }

  // A repeat takes the word count stored at the first occurrence. A sentence of 3 words that
  // occurs twice in one file gives all_words 6 and wait_words 3; in a second file it adds 3 to
  // all_words and nothing to wait_words.
  void Add(size_t file, const SourceSentence& s) {
    // unique_.size() is the index the sentence gets if its key is new; emplace leaves an existing
    // entry as it is.
    auto [it, first] = seen_.emplace(s.key, unique_.size());
    if (first) {
      unique_.push_back(UniqueSentence{file, counter_.Count(s.text), DraftRow{s.key, s.text, {}, {}}});
      files_[file].wait_words += unique_.back().words;
    }
    files_[file].all_words += unique_[it->second].words;
  }

  // can_match_ also steers Analysis(): false turns the term and corpus numbers into -1 for
  // unknown, while a build without a target language leaves it true and reports 0.
  void Match() {
    Backend& backend = library_.backend();
    // Without a target language there is nothing to look up, and the
    // library side is not asked at all.
    can_match_ = options_.wtd_lang == 0 || backend.CanMatch();
    if (!can_match_ || options_.wtd_lang == 0) return;
    const MatchScope scope{lang::TLangUtils::BrenuxLangFromLcid(options_.od_lang),
                           lang::TLangUtils::BrenuxLangFromLcid(options_.wtd_lang),
                           options_.term_lib_ids, options_.corpus_lib_ids};
    const auto total = static_cast<int32_t>(unique_.size());
    // Failures of single sentences are logged once, so that a long run does not flood the log.
    bool failed_once = false;
    // Counted over the whole run, not in a row: the first two time-outs are treated like other
    // single failures, the third stops the matching.
    int timeouts = 0;
    for (int32_t j = 0; j < total; ++j) {
      UniqueSentence& u = unique_[j];
      SentenceHits hits;
      // After a stop the loop goes on without asking the backend: empty hits change nothing, and
      // progress still reaches the total.
      WyvrelStatus s = can_match_ ? backend.Match(scope, u.row.source, &hits) : WyvrelStatus();
      if (s.ok()) {
        Apply(hits, &u);
      } else if (s.code == kNoAgent || s.code == kNotSignedIn ||
                 (s.code == kAgentTimeout && ++timeouts == kMaxMatchTimeouts)) {
        // Every further sentence would fail the same way, or wait for its
        // whole time-out; the counts are unknown.
        errors_.Add(std::string("matching stopped: ") + s.text);
        can_match_ = false;
      } else if (!failed_once) {
        errors_.Add(std::string("matching failed: ") + s.text);
        failed_once = true;
      }
      progress_.Report(total, static_cast<int32_t>(u.file), j + 1, j + 1);
    }
  }

  // A slow sentence may time out once in a while; an agent that keeps
  // timing out is as good as gone.
  static constexpr int kMaxMatchTimeouts = 3;

  // The first corpus hit of 100 or more with a non-empty target becomes the translation. Of the
  // hits below 100 only the highest is kept as a reference, the earlier one on a tie. Rates 80, 95
  // and 100 give the translation of the 100 and one reference that starts with "95%: ", followed
  // by the terms.
  void Apply(const SentenceHits& hits, UniqueSentence* u) {
    const CorpusHit* best_lower = nullptr;
    for (const CorpusHit& h : hits.corpus) {
      if (h.rate >= 100 && u->row.translation.empty()) u->row.translation = h.target;
      if (h.rate < 100 && (!best_lower || h.rate > best_lower->rate)) best_lower = &h;
    }
    if (best_lower)
      u->row.references.push_back(std::to_string(best_lower->rate) + "%: " + best_lower->target);
    for (const TermHit& t : hits.terms) u->row.references.push_back(t.source + " = " + t.target);
    FileState& f = files_[u->file];
    f.corpus += hits.corpus.empty() ? 0 : 1;
    // The set counts an entry once per file however many sentences contain it; a hit without an
    // entry is told apart by its source and target.
    for (const TermHit& t : hits.terms)
      f.terms.insert(t.entry.empty() ? "=" + t.source + "\n" + t.target : t.entry);
  }

  void WriteDrafts() {
    // Without the folder no draft can be written, so the whole build is marked as failed instead
    // of single files.
    WyvrelStatus folder = MakeFolder(options_.save_dir);
    if (!folder.ok()) {
      errors_.Add(folder.text);
      failed_ = true;
      return;
    }
    if (options_.merge) {
      WriteMerged();
      return;
    }
    // Each row goes to the file where its sentence first appeared. A readable file that holds
    // nothing but repeats still gets a draft, with no rows.
    std::vector<std::vector<DraftRow>> rows(files_.size());
    for (const UniqueSentence& u : unique_) rows[u.file].push_back(u.row);
    std::set<std::string> names;
    for (size_t i = 0; i < files_.size(); ++i) {
      if (!files_[i].status.ok()) continue;
      const std::string path = JoinPath(options_.save_dir, DraftName(files_[i].path, &names));
      WyvrelStatus s = Write(path, rows[i]);
      if (s.ok()) files_[i].draft = path;
      else Fail(i, s);
    }
  }

  // When no source could be read, nothing is written and failed_ stays unset, since each file
  // already carries its own error.
  void WriteMerged() {
    bool any = false;
    for (const FileState& f : files_) any = any || f.status.ok();
    if (!any) return;
    std::vector<DraftRow> rows;
    rows.reserve(unique_.size());
    for (const UniqueSentence& u : unique_) rows.push_back(u.row);
    const std::string path = JoinPath(options_.save_dir, options_.merge_filename + ".docx");
    WyvrelStatus s = Write(path, rows);
    if (s.ok()) {
      merged_draft_ = path;
      return;
    }
    errors_.AddFile(path, s);
    failed_ = true;
  }

  WyvrelStatus Write(const std::string& path, const std::vector<DraftRow>& rows) {
    std::string package;
    WyvrelStatus s = MakeDraft(IsoOfLanguage(options_.od_lang), rows, &package);
    return s.ok() ? WriteWholeFile(path, package) : s;
  }

  // Replaces the ok status from reading, so a file whose draft could not be written also leaves
  // the totals.
  void Fail(size_t i, const WyvrelStatus& s) {
    files_[i].status = s;
    errors_.AddFile(files_[i].path, s);
  }

  // "<stem>.docx"; the whole name + ".docx" when another source of the
  // build has the same stem, and a number beyond that.
  static std::string DraftName(const std::string& source, std::set<std::string>* taken) {
    // Sources one/a.txt, two/a.txt and three/a.txt become a.docx, a.txt.docx and "a (2).docx", in
    // that order.
    std::string name = StemPart(source) + ".docx";
    if (taken->count(name)) name = FileNamePart(source) + ".docx";
    for (int n = 2; taken->count(name); ++n)
      name = StemPart(source) + " (" + std::to_string(n) + ").docx";
    taken->insert(name);
    return name;
  }

  std::string Analysis() const;

  LibraryContext& library_;
  const WtdOptions& options_;
  ErrorLog errors_;
  WordCounter counter_;
  ProgressReporter progress_;
  std::vector<FileState> files_;
  std::vector<UniqueSentence> unique_;
  std::unordered_map<uint64_t, size_t> seen_;
  bool can_match_ = false;
  bool failed_ = false;
  std::string merged_draft_;
};

// A failed run marks every file as failed with zero numbers; otherwise only the failed files show
// zeros and are skipped in the sums. The term total adds up the counts of the files, so an entry
// found in two files counts twice.
std::string WtdRun::Analysis() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  const auto counts = [this](int64_t n) { return can_match_ ? Clamp32(n) : -1; };
  int64_t all = 0, wait = 0, terms = 0, corpus = 0;
  bool error = failed_;
  w.StartObject();
  w.Key("OrginDraftAnalyzeDataList");
  w.StartArray();
  for (const FileState& f : files_) {
    const bool ok = f.status.ok() && !failed_;
    error = error || !ok;
    w.StartObject();
    w.Key("FileName"), w.String(f.path.c_str());
    w.Key("Error"), w.Bool(!ok);
    w.Key("AllSentenceWordNumber"), w.Int(ok ? Clamp32(f.all_words) : 0);
    w.Key("WaitTransSentenceWordNumber"), w.Int(ok ? Clamp32(f.wait_words) : 0);
    const auto file_terms = static_cast<int64_t>(f.terms.size());
    w.Key("TermNumber"), w.Int(ok ? counts(file_terms) : 0);
    w.Key("CorpusNumber"), w.Int(ok ? counts(f.corpus) : 0);
    w.EndObject();
    if (!ok) continue;
    all += f.all_words, wait += f.wait_words, terms += file_terms, corpus += f.corpus;
  }
  w.EndArray();
  int64_t sentences = 0;
  for (const UniqueSentence& u : unique_) sentences += files_[u.file].status.ok() ? 1 : 0;
  w.Key("TransSentenceAnalyzeData");
  w.StartObject();
  w.Key("Error"), w.Bool(error);
  w.Key("WaitTransDraftFileNames");
  w.StartArray();
  if (!merged_draft_.empty()) w.String(merged_draft_.c_str());
  for (const FileState& f : files_)
    if (!f.draft.empty()) w.String(f.draft.c_str());
  w.EndArray();
  w.Key("AccAllSentenceWordNumber"), w.Int(Clamp32(all));
  w.Key("AccWaitTransSentenceWordNumber"), w.Int(Clamp32(wait));
  w.Key("SentenceNumber"), w.Int(Clamp32(sentences));
  w.Key("AccTeamNumber"), w.Int(counts(terms));
  w.Key("AccCorpusNumber"), w.Int(counts(corpus));
  w.EndObject();
  w.EndObject();
  return buffer.GetString();
}

}  // namespace

// A missing callback object, a bad file list or bad options come back as a status before any
// callback is made.
WyvrelStatus WtdBuilder::Build(const std::string& files, const std::string& options,
                               IBuilderProgress* progress) {
  if (!progress) return {kBadArgument, "no progress callbacks"};
  std::vector<std::string> paths;
  WyvrelStatus s = ParseFileList(files, &paths);
  WtdOptions parsed;
  if (s.ok()) s = ParseWtdOptions(options, &parsed);
  if (!s.ok()) return s;
  WtdRun run(library_, parsed, progress);
  try {
    run.Run(paths);
  } catch (const std::exception& e) {
    run.Abort(std::string("the build failed: ") + e.what());
  }
  return {};
}

}  // namespace wyvrel

/*
 * Builds the final drafts from sources and translated drafts. Build checks its arguments and hands
 * over to FdRun, which first gathers the translations of all drafts by key, then takes each source
 * through sentence splitting, Decide and the document's own WriteFinal. Errors of single files are
 * logged and the run goes on; the outcome reaches the caller through the progress callbacks, as
 * JSON from Analysis plus the error text.
 */
#include "fd_builder.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "build_options.h"
#include "build_support.h"
#include "corvasse/textrules/utf_convert.h"
#include "draft.h"
#include "sentences.h"

namespace wyvrel {

namespace {

struct FinalFile {
  std::string path;
  WyvrelStatus status;
  std::string final_path;
};

class FdRun {
 public:
  FdRun(const FdOptions& options, IBuilderProgress* progress)
      : options_(options), progress_(progress, &errors_) {}

  void Run(const std::vector<std::string>& sources, const std::vector<std::string>& drafts) {
    for (const std::string& path : drafts) ReadTranslations(path);
    // Listed before anything can abort the run, so that Analysis names each source, also those
    // never reached.
    for (const std::string& path : sources) files_.push_back(FinalFile{path, {}, {}});
    WyvrelStatus folder = MakeFolder(options_.save_dir);
    if (!folder.ok()) return Abort(folder.text);
    Segmenter segmenter(IsoOfLanguage(options_.od_lang));
    for (size_t i = 0; i < files_.size(); ++i) {
      WriteFinal(&files_[i], &segmenter);
      progress_.Report(static_cast<int32_t>(files_.size()), static_cast<int32_t>(i),
                       static_cast<int32_t>(i + 1), sentences_);
    }
    progress_.Complete(Analysis(), errors_.Text());
  }

  void Abort(const std::string& why) {
    errors_.Add(why);
    failed_ = true;
    progress_.Complete(Analysis(), errors_.Text());
  }

 private:
  void ReadTranslations(const std::string& path) {
    DraftTranslations draft;
    WyvrelStatus s = ReadDraft(path, &draft);
    if (!s.ok()) {
      errors_.AddFile(path, s);
      failed_ = true;
      // An unreadable draft marks the whole run as failed, but the sources are still written with
      // what the other drafts give.
      return;
    }
    // The first translation of a key wins; an empty one gives way.
    for (auto& [key, text] : draft.rows) {
      // emplace copies text, so it is still whole for the move below. Drafts giving "", "A" and
      // "B" for one key end with "A".
      auto [it, inserted] = translations_.emplace(key, text);
      if (!inserted && it->second.empty()) it->second = std::move(text);
    }
  }

  // A key without a translation counts as an empty cell. Under kEmpty an empty cell removes the
  // sentence and "-" is a plain translation; under kMinusEmpty "-" removes it and an empty cell
  // keeps the source text.
  SentenceOut Decide(const std::u16string& paragraph, const SourceSentence& s) {
    SentenceOut out;
    out.span = s.span;
    const std::u16string_view source =
        std::u16string_view(paragraph).substr(s.span.begin, s.span.end - s.span.begin);
    auto it = translations_.find(s.key);
    const std::u16string empty;
    const std::u16string& t = it == translations_.end() ? empty : it->second;
    const bool minus = options_.empty_mode == EmptyCellMode::kMinusEmpty && t == u"-";
    if (minus || (t.empty() && options_.empty_mode == EmptyCellMode::kEmpty)) {
      out.changed = true;  // nothing in its place
    } else if (t.empty()) {
      out.text = std::u16string(source);
    } else {
      out.text = t;
      // A translation equal to the source needs no edit, yet it still counts as translated and is
      // paired.
      out.changed = t != source;
      out.translated = true;
      // A sentence that recurs, in this file or a later one, is paired once, at its first use.
      if (paired_.insert(s.key).second) pairs_.emplace_back(s.text, Utf16ToUtf8(t));
    }
    return out;
  }

  void WriteFinal(FinalFile* f, Segmenter* segmenter) {
    std::unique_ptr<SourceDocument> doc;
    f->status = SourceDocument::Open(f->path, &doc);
    const std::string target = JoinPath(options_.save_dir, FileNamePart(f->path));
    std::error_code ec;
    // Compares the files themselves, so a source reached by another path or a link is caught too.
    // If the target does not exist yet, the call sets ec and returns false, and writing goes on.
    if (f->status.ok() && std::filesystem::equivalent(f->path, target, ec))
      f->status = {kWriteFailed, "the final draft would replace its source"};
    if (!f->status.ok()) return errors_.AddFile(f->path, f->status);
    std::vector<ParagraphOutputs> outputs;
    const DocumentSentences sentences = SentencesOf(*doc, segmenter);
    outputs.reserve(sentences.size());
    for (size_t i = 0; i < sentences.size(); ++i) {
      // Paragraphs without sentences get an empty entry too, which keeps outputs in step with the
      // paragraph indexes.
      outputs.emplace_back();
      for (const SourceSentence& s : sentences[i])
        outputs.back().push_back(Decide(doc->ParagraphText(i), s));
      sentences_ += static_cast<int32_t>(sentences[i].size());
    }
    const FinalStyle style{options_.contrast ? FinalMode::kContrast : FinalMode::kReplace,
                           options_.font};
    f->status = doc->WriteFinal(target, outputs, style);
    if (f->status.ok()) f->final_path = target;
    else errors_.AddFile(f->path, f->status);
  }

  std::string Analysis() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    bool error = failed_;
    w.StartObject();
    w.Key("OrginDraftTransAnalyzeDataList");
    w.StartArray();
    for (const FinalFile& f : files_) {
      // A file the run never reached has no error status either; its empty final_path shows that
      // it was not written.
      const bool ok = f.status.ok() && !f.final_path.empty();
      error = error || !ok;
      w.StartObject();
      w.Key("FinalDraftFileName"), w.String(f.final_path.c_str());
      w.Key("FileName"), w.String(f.path.c_str());
      w.Key("Error"), w.Bool(!ok);
      w.EndObject();
    }
    w.EndArray();
    w.Key("TotalOrginDraftTransAnalyzeData");
    w.StartObject();
    w.Key("Error"), w.Bool(error);
    w.Key("OrginTransSentences");
    w.StartArray();
    // A flat array of source and target in turn: two pairs make four strings.
    for (const auto& [source, target] : pairs_) w.String(source.c_str()), w.String(target.c_str());
    w.EndArray();
    w.EndObject();
    w.EndObject();
    return buffer.GetString();
  }

  const FdOptions& options_;
  // Declared before progress_, which keeps its address, so it is built first and destroyed last.
  ErrorLog errors_;
  ProgressReporter progress_;
  std::unordered_map<uint64_t, std::u16string> translations_;
  std::vector<FinalFile> files_;
  std::unordered_set<uint64_t> paired_;
  std::vector<std::pair<std::string, std::string>> pairs_;
  int32_t sentences_ = 0;
  bool failed_ = false;
};

}  // namespace

// Bad arguments come back as the status, without a callback. Once the run has begun its failures
// go to progress, and the status returned is a success.
WyvrelStatus FdBuilder::Build(const std::string& files, const std::string& translated_files,
                              const std::string& options, IBuilderProgress* progress) {
  if (!progress) return {kBadArgument, "no progress callbacks"};
  std::vector<std::string> sources, drafts;
  WyvrelStatus s = ParseFileList(files, &sources);
  if (s.ok()) s = ParseFileList(translated_files, &drafts);
  FdOptions parsed;
  if (s.ok()) s = ParseFdOptions(options, &parsed);
  if (!s.ok()) return s;
  // The run refers to parsed without copying it, so parsed must live as long.
  FdRun run(parsed, progress);
  try {
    run.Run(sources, drafts);
  } catch (const std::exception& e) {
    run.Abort(std::string("the build failed: ") + e.what());
  }
  return {};
}

}  // namespace wyvrel

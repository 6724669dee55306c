/*
 * Keeps a build going when single steps fail: faults are gathered as lines of an ErrorLog, and the
 * wrappers around the client's word counter and progress callbacks write their failures there
 * instead of returning them. Both wrappers hold a plain pointer to the log, so it must outlive
 * them. The path and number helpers keep no state.
 */
#include "build_support.h"

#include <climits>
#include <filesystem>
#include <system_error>

#include "client/quillon/biz/lang_utils.h"

namespace wyvrel {

void ErrorLog::Add(const std::string& line) {
  // Past 200 lines only a count is kept, so 203 faults end in "(3 more)".
  if (lines_.size() < 200) lines_.push_back(line);
  else ++dropped_;
}

void ErrorLog::AddFile(const std::string& path, const WyvrelStatus& status) {
  Add(path + ": " + WyvrelCodeName(status.code) + ": " + status.text);
}

std::string ErrorLog::Text() const {
  std::string text;
  for (const std::string& line : lines_) text += (text.empty() ? "" : "\n") + line;
  if (dropped_) text += "\n(" + std::to_string(dropped_) + " more)";
  return text;
}

int32_t WordCounter::Count(const std::string& text) {
  if (counter_) {
    int32_t count = 0;
    WyvrelStatus s = counter_->calc(text, &count);
    // A negative count is treated as a failure too. The counter is asked again for the next text;
    // only the log line is limited to one.
    if (s.ok() && count >= 0) return count;
    if (!failed_once_) {
      log_->Add("word counter failed (" + s.text + "); counting with the built-in rule");
      failed_once_ = true;
    }
  }
  int32_t cn = 0, en = 0;
  lang::TWordCountCls::WordCount(text, &cn, &en);
  return cn + en;
}

void ProgressReporter::Note(const WyvrelStatus& s, const char* which) {
  // The flag is shared by both callbacks, so they add one line at most between them.
  if (s.ok() || failed_once_) return;
  failed_once_ = true;
  log_->Add(std::string(which) + " answered " + WyvrelCodeName(s.code) + ": " + s.text);
}

void ProgressReporter::Report(int32_t total, int32_t file, int32_t done, int32_t sentence) {
  if (sentence < highest_sentence_) sentence = highest_sentence_;
  // With a total of 2000 the step is 4: after a report at 1, the next comes at 5. A changed total,
  // or reaching the total, is reported regardless.
  const int32_t step = total > 500 ? total / 500 : 1;
  const bool new_phase = total != last_total_;
  if (!new_phase && done != total && done - last_done_ < step) return;
  last_total_ = total;
  last_done_ = done;
  highest_sentence_ = sentence;
  Note(progress_->progressFunc(total, file, done, sentence), "progressFunc");
}

void ProgressReporter::Complete(const std::string& analysis, const std::string& error) {
  if (completed_) return;
  completed_ = true;
  Note(progress_->complateFunc(analysis, error), "complateFunc");
}

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StemPart(const std::string& path) {
  const std::string name = FileNamePart(path);
  const size_t dot = name.rfind('.');
  // A leading dot starts no extension: ".txt" stays whole, and "a.b.docx" gives "a.b".
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

WyvrelStatus MakeFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec))
    return {kWriteFailed, "cannot make the folder " + folder};
  return {};
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // An empty folder adds no slash, which would turn a relative name into an absolute path.
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

int32_t Clamp32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

}  // namespace wyvrel

// What both builders share: the error text of a build, the word counter,
// the progress calls, and small path helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "wyvrel_library.h"

namespace wyvrel {

// The build's error text: one line per fault, the first 200 kept.
class ErrorLog {
 public:
  void Add(const std::string& line);
  // "<file>: <code name>: <text>"
  void AddFile(const std::string& path, const WyvrelStatus& status);
  std::string Text() const;
  bool empty() const { return lines_.empty(); }

 private:
  std::vector<std::string> lines_;
  size_t dropped_ = 0;
};

// Counts words through the client's counter when one is set; a counter
// that fails, or none, leaves the count to the built-in word count.
class WordCounter {
 public:
  WordCounter(std::shared_ptr<ICalcTextWordNumber> counter, ErrorLog* log)
      : counter_(std::move(counter)), log_(log) {}
  int32_t Count(const std::string& text);

 private:
  std::shared_ptr<ICalcTextWordNumber> counter_;
  ErrorLog* log_;
  bool failed_once_ = false;
};

// The build's calls of progressFunc: at most about 500 per phase, the
// sentence number never lower than the one before. A failing callback is
// noted once and the build goes on.
class ProgressReporter {
 public:
  ProgressReporter(IBuilderProgress* progress, ErrorLog* log) : progress_(progress), log_(log) {}

  // (total, file, done, sentence)
  void Report(int32_t total, int32_t file, int32_t done, int32_t sentence);
  // Calls complateFunc, once per build whatever happens after.
  void Complete(const std::string& analysis, const std::string& error);

 private:
  void Note(const WyvrelStatus& s, const char* which);

  IBuilderProgress* progress_;
  ErrorLog* log_;
  int32_t last_total_ = -1, last_done_ = -1, highest_sentence_ = 0;
  bool failed_once_ = false;
  bool completed_ = false;
};

// The part after the last '/'.
std::string FileNamePart(const std::string& path);
// The file name without its last extension.
std::string StemPart(const std::string& path);
// Makes the folder and its parents; kWriteFailed when it cannot.
WyvrelStatus MakeFolder(const std::string& folder);
// `folder` + "/" + `name`.
std::string JoinPath(const std::string& folder, const std::string& name);

// Numbers as the analysis holds them: 32-bit, clamped.
int32_t Clamp32(int64_t v);

}  // namespace wyvrel

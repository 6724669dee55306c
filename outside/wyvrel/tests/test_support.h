// Shared pieces of Wyvrel's tests: the python-docx tool, a recording
// IBuilderProgress, a backend with scripted matches, and JSON access.
#pragma once

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "library.h"
#include "testing/file_bytes.h"
#include "testing/temp_dir.h"
#include "wyvrel_library.h"

namespace wyvrel::testing {

// Quotes a word for /bin/sh.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs docx_tool.py with Debian's python3 (which has python-docx); its
// standard output, and whether it ended with 0.
inline bool RunTool(const std::vector<std::string>& args, std::string* out = nullptr) {
  const char* tool = std::getenv("WYVREL_DOCX_TOOL");
  if (!tool) {
    ADD_FAILURE() << "WYVREL_DOCX_TOOL is not set";
    return false;
  }
  std::string cmd = "/usr/bin/python3 " + Quote(tool);
  for (const std::string& a : args) cmd += " " + Quote(a);
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return false;
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  const int rc = ::pclose(p);
  if (out) *out = text;
  return rc == 0;
}

// Writes a python-docx document made from a JSON layout (see docx_tool.py).
inline void MakeDocx(const ts_testing::TempDir& dir, const std::string& layout,
                     const std::string& path) {
  const std::string layout_path = path + ".layout.json";
  ASSERT_TRUE(ts_testing::WriteBytes(layout_path, layout));
  ASSERT_TRUE(RunTool({"make", layout_path, path})) << layout;
  (void)dir;
}

inline rapidjson::Document ParseJsonText(const std::string& text) {
  rapidjson::Document doc;
  doc.Parse(text.c_str(), text.size());
  EXPECT_FALSE(doc.HasParseError()) << text;
  return doc;
}

// Records every callback; answers with `answer` when it is set.
class RecordingProgress : public IBuilderProgress {
 public:
  struct Call {
    int32_t total, file, done, sentence;
  };

  WyvrelStatus progressFunc(int32_t p1, int32_t p2, int32_t p3, int32_t p4) override {
    calls.push_back({p1, p2, p3, p4});
    return answer;
  }
  WyvrelStatus complateFunc(const std::string& a, const std::string& e) override {
    ++completions;
    analysis = a;
    error = e;
    return answer;
  }

  std::vector<Call> calls;
  int completions = 0;
  std::string analysis, error;
  WyvrelStatus answer;
};

// Answers each sentence with the hits scripted for it, and nothing for
// the others, or fails every match; records what it was asked.
class ScriptedBackend : public Backend {
 public:
  std::map<std::string, SentenceHits> hits;
  std::vector<std::string> asked;
  MatchScope scope;
  int fail_code = kOk;  // when set, every match fails with it

  bool CanMatch() override { return true; }
  WyvrelStatus Match(const MatchScope& s, const std::string& sentence,
                     SentenceHits* out) override {
    scope = s;
    asked.push_back(sentence);
    if (fail_code != kOk) return {fail_code, "scripted failure"};
    auto it = hits.find(sentence);
    *out = it == hits.end() ? SentenceHits() : it->second;
    return {};
  }
  WyvrelStatus GetLibList(int32_t, int32_t, std::string* l) override { return *l = "[]", WyvrelStatus(); }
  WyvrelStatus CreateCloudLib(const std::string&, const std::string&, const std::string&, int32_t,
                              int32_t, bool* c) override { return *c = false, WyvrelStatus(); }
  WyvrelStatus SaveCorpusToCloud(const std::string&, const std::string&, const std::string&,
                                 const std::string&, int32_t, int32_t, const std::string&,
                                 bool* s) override { return *s = false, WyvrelStatus(); }
  WyvrelStatus SyncLib(const std::string&, bool) override { return {}; }
  WyvrelStatus GetLibSyncInfo(const std::string&, bool, int32_t*, int32_t*, bool*) override { return {}; }
  WyvrelStatus GetLibLocalSyncInfo(const std::string&, bool, int32_t*, bool*) override { return {}; }
  WyvrelStatus TriggerSync() override { return {}; }
  WyvrelStatus HandleAll(const std::string&, const std::string&, bool* s) override { return *s = false, WyvrelStatus(); }
};

}  // namespace wyvrel::testing

namespace wyvrel::testing {

// A JSON array of the paths.
inline std::string JsonList(const std::vector<std::string>& paths) {
  std::string out = "[";
  for (const std::string& p : paths) out += (out.size() > 1 ? ",\"" : "\"") + p + "\"";
  return out + "]";
}

// The three sources of a small project, with repeats inside a file
// ("The first sentence.") and across files ("Shared across files.", and
// "The second sentence." with other blanks in c.txt).
inline std::vector<std::string> MakeProject(const ts_testing::TempDir& dir) {
  const std::string ods = dir.Sub("ods");
  std::filesystem::create_directories(ods);
  MakeDocx(dir, R"({"body": [
      "The first sentence. The second sentence.",
      "The first sentence.",
      {"table": [["Shared across files.", ""]]}]})", ods + "/a.docx");
  MakeDocx(dir, R"({"body": ["Shared across files.", "Only in b."]})", ods + "/b.docx");
  EXPECT_TRUE(ts_testing::WriteBytes(ods + "/c.txt", "Only in c. The second   sentence.\r\n"));
  return {ods + "/a.docx", ods + "/b.docx", ods + "/c.txt"};
}

struct BuildRun {
  WyvrelStatus status;
  std::unique_ptr<RecordingProgress> progress = std::make_unique<RecordingProgress>();
  rapidjson::Document analysis;
};

inline BuildRun RunWtd(IWyvrelLibrary* lib, const std::vector<std::string>& files,
                       const std::string& options) {
  BuildRun run;
  IWtdBuilder* builder = nullptr;
  EXPECT_TRUE(lib->GetWtdBuilder(&builder).ok());
  run.status = builder->Build(JsonList(files), options, run.progress.get());
  if (run.progress->completions) run.analysis = ParseJsonText(run.progress->analysis);
  return run;
}

inline BuildRun RunFd(IWyvrelLibrary* lib, const std::vector<std::string>& files,
                      const std::vector<std::string>& drafts, const std::string& options) {
  BuildRun run;
  IFdBuilder* builder = nullptr;
  EXPECT_TRUE(lib->GetFdBuilder(&builder).ok());
  run.status = builder->Build(JsonList(files), JsonList(drafts), options, run.progress.get());
  if (run.progress->completions) run.analysis = ParseJsonText(run.progress->analysis);
  return run;
}

// The rows of a draft as python-docx reads them: each row's four cells.
inline std::vector<std::vector<std::string>> DraftRows(const std::string& path,
                                                       std::string* marker = nullptr) {
  std::string out;
  EXPECT_TRUE(RunTool({"read", path}, &out)) << path;
  rapidjson::Document doc = ParseJsonText(out);
  std::vector<std::vector<std::string>> rows;
  if (!doc.IsObject()) return rows;
  if (marker) *marker = doc["marker"].GetString();
  for (const auto& row : doc["rows"].GetArray()) {
    rows.emplace_back();
    for (const auto& cell : row.GetArray()) rows.back().push_back(cell.GetString());
  }
  return rows;
}

}  // namespace wyvrel::testing

// What the client reads in the analysis JSON that a build hands back
// (outside/wyvrel/FORMATS.md): whether the build failed, the analysis rows
// kept in the project, the names of the drafts made, the usage figures.
//
// The analysis comes from outside the client: every member's kind is
// checked, and a member of the wrong kind counts as missing. Numbers are
// 32-bit integers; another number counts as missing too.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/framework/cvariant.h"

namespace quillon {

enum class TBuildKind {
  kWtd,  // to-translate drafts
  kFd,   // final drafts
};

// Says whether a build failed, in `aLines` (lines joined by CR LF): a null
// analysis "有错误发生！"; a total whose Error is true, missing or no
// Boolean "生成待译稿发生错误！" (to-translate) or "还原译稿发生错误！"
// (final); then, for the drafts whose Error is so, a heading line and one
// line per draft, two blanks and its file name. True when there is a line.
bool CheckBuildResult(TBuildKind aKind, const rapidjson::Value* aAnalysis, std::string& aLines);

// What follows the last '/' of a path.
std::string FileNamePart(std::string_view aPath);

// Member `key` of `object` when it is an object or an array; null otherwise
// (also when `object` is no object).
const rapidjson::Value* ObjectMember(const rapidjson::Value& object, const char* key);
const rapidjson::Value* ArrayMember(const rapidjson::Value& object, const char* key);

// The file names of the drafts a to-translate build made
// (TransSentenceAnalyzeData.WaitTransDraftFileNames), in order, leaving out
// entries that give no plain file name. False when the analysis has no
// such array: the build then changes nothing.
bool WtdDraftNames(const rapidjson::Value& aAnalysis, std::vector<std::string>& aNames);

// The project's oda list: one map per entry of OrginDraftAnalyzeDataList
// with filename, allSentenceWordNumber (-1 when missing),
// repeatSentenceWordNumber (-1 when either count is unknown, 0 when fewer
// words are in all than still to translate, else the difference),
// termNumber and corpusNumber (-1 when missing).
CVariant OdaRows(const rapidjson::Value& aAnalysis);

// The figures of the to-translate usage event, from
// TransSentenceAnalyzeData; each 0 when missing. The repeated words are -1
// when a count is negative or more words are still to translate than in
// all.
struct TWtdUsageFigures {
  int64_t all_words = 0;
  int64_t repeated_words = 0;
  int64_t sentences = 0;
  int64_t term_matches = 0;
  int64_t corpus_matches = 0;
};
TWtdUsageFigures WtdUsageFigures(const rapidjson::Value& aAnalysis);

// The figures of the final usage event, from the report's total row texts:
// a text that is no whole number ("-", an unknown total) reads as -1, and
// the words not repeated are then -1 too.
struct TFdUsageFigures {
  int64_t all_words = -1;
  int64_t repeated_words = -1;
  int64_t unrepeated_words = -1;
};
TFdUsageFigures FdUsageFigures(const std::string& aAllWords, const std::string& aRepeatedWords);

// The final drafts' file names (FinalDraftFileName of each entry of
// OrginDraftTransAnalyzeDataList), in order, leaving out empty ones, in
// `aNames`, and in `aAllGood` whether no entry's Error is true. False when
// the analysis has no such array. Throws std::runtime_error when an entry
// has no FinalDraftFileName text, before anything is given back.
bool FdDraftNames(const rapidjson::Value& aAnalysis, std::vector<std::string>& aNames,
                  bool& aAllGood);

}  // namespace quillon

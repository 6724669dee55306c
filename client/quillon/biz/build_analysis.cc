/*
 * Turns the JSON result of a build into error lines, draft names, table rows and word counts.
 * TextsOf picks the keys and messages for the kind of build, and the lookup helpers answer a
 * missing or wrongly typed entry with null or a default, so that partial results can still be
 * read. FdDraftNames is stricter and throws for a draft without a file name. Pointers handed out
 * by ObjectMember and ArrayMember point into the caller's JSON value and must not outlive it.
 */
#include "client/quillon/biz/build_analysis.h"

#include <charconv>
#include <stdexcept>

#include "client/quillon/biz/file_names.h"

namespace quillon {

namespace {

// The keys and messages that vary with the kind of build, so that CheckBuildResult has one path
// for them all.
struct KindTexts {
  const char* total;  // the object of the whole build
  const char* list;   // the array of per-draft objects
  const char* total_failed;
  const char* drafts_failed;
};

const KindTexts& TextsOf(TBuildKind kind) {
  static const KindTexts kWtd = {"TransSentenceAnalyzeData", "OrginDraftAnalyzeDataList",
                                 "生成待译稿发生错误！",
                                 "以下文件提取时发生错误，请移除它们再提取！"};
  static const KindTexts kFd = {"TotalOrginDraftTransAnalyzeData", "OrginDraftTransAnalyzeDataList",
                                "还原译稿发生错误！", "以下文件还原时发生错误，请移除它们再还原！"};
  return kind == TBuildKind::kWtd ? kWtd : kFd;
}

const rapidjson::Value* Member(const rapidjson::Value& object, const char* key) {
  // FindMember may be called only on an object, so anything else is answered here as if the key
  // were missing.
  if (!object.IsObject()) return nullptr;
  const auto it = object.FindMember(key);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

// Error counts as raised unless it is the Boolean false.
bool Failed(const rapidjson::Value& object) {
  const rapidjson::Value* error = Member(object, "Error");
  // A missing Error, a 0 or a null therefore counts as raised, and so does an entry that is no
  // object, since Member gives null for it.
  return !error || !error->IsBool() || error->GetBool();
}

std::string TextMember(const rapidjson::Value& object, const char* key) {
  const rapidjson::Value* v = Member(object, key);
  return v && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : std::string();
}

int64_t IntMember(const rapidjson::Value& object, const char* key, int64_t missing) {
  const rapidjson::Value* v = Member(object, key);
  // IsInt holds only for whole numbers within 32 bits: 3000000000, 1.5 and "5" all give `missing`.
  return v && v->IsInt() ? v->GetInt() : missing;
}

void AddLine(std::string& lines, const std::string& line) {
  if (!lines.empty()) lines += "\r\n";
  lines += line;
}

}  // namespace

const rapidjson::Value* ObjectMember(const rapidjson::Value& object, const char* key) {
  const rapidjson::Value* v = Member(object, key);
  return v && v->IsObject() ? v : nullptr;
}

const rapidjson::Value* ArrayMember(const rapidjson::Value& object, const char* key) {
  const rapidjson::Value* v = Member(object, key);
  return v && v->IsArray() ? v : nullptr;
}

std::string FileNamePart(std::string_view aPath) {
  const size_t slash = aPath.rfind('/');
  // Only '/' separates: "a/b.docx" gives "b.docx", and "a/" gives an empty name.
  return std::string(slash == std::string_view::npos ? aPath : aPath.substr(slash + 1));
}

bool CheckBuildResult(TBuildKind aKind, const rapidjson::Value* aAnalysis, std::string& aLines) {
  aLines.clear();
  if (!aAnalysis) {
    aLines = "有错误发生！";
    return true;
  }
  const KindTexts& texts = TextsOf(aKind);
  const rapidjson::Value* total = Member(*aAnalysis, texts.total);
  // A missing total object counts as a failed build, while a missing list of drafts adds no line.
  if (!total || Failed(*total)) AddLine(aLines, texts.total_failed);
  bool headed = false;
  if (const rapidjson::Value* drafts = ArrayMember(*aAnalysis, texts.list)) {
    for (const rapidjson::Value& draft : drafts->GetArray()) {
      if (!Failed(draft)) continue;
      // The heading goes in once, before the first failed draft. A failed total and one failed
      // draft thus give three lines: the total's message, the heading and the indented name.
      if (!headed) AddLine(aLines, texts.drafts_failed);
      headed = true;
      AddLine(aLines, "  " + FileNamePart(TextMember(draft, "FileName")));
    }
  }
  return !aLines.empty();
}

bool WtdDraftNames(const rapidjson::Value& aAnalysis, std::vector<std::string>& aNames) {
  aNames.clear();
  const rapidjson::Value* total = ObjectMember(aAnalysis, "TransSentenceAnalyzeData");
  const rapidjson::Value* drafts = total ? ArrayMember(*total, "WaitTransDraftFileNames") : nullptr;
  // False means that there is no list; an empty list gives true with no names. Entries that are
  // not text or fail IsPlainFileName are skipped, so aNames can be shorter than the list.
  if (!drafts) return false;
  for (const rapidjson::Value& path : drafts->GetArray()) {
    if (!path.IsString()) continue;
    std::string name = FileNamePart(std::string_view(path.GetString(), path.GetStringLength()));
    if (IsPlainFileName(name)) aNames.push_back(std::move(name));
  }
  return true;
}

CVariant OdaRows(const rapidjson::Value& aAnalysis) {
  CVariant rows = CVariant::NewList();
  const rapidjson::Value* drafts = ArrayMember(aAnalysis, "OrginDraftAnalyzeDataList");
  if (!drafts) return rows;
  for (const rapidjson::Value& draft : drafts->GetArray()) {
    const int64_t all = IntMember(draft, "AllSentenceWordNumber", -1);
    const int64_t waiting = IntMember(draft, "WaitTransSentenceWordNumber", 0);
    // -1 marks an unknown count. With 100 words in all, 30 waiting give 70 repeated and 130
    // waiting give 0. A missing waiting count is read as 0, which makes all 100 repeated.
    const int64_t repeated = waiting < 0 || all < 0 ? -1 : all < waiting ? 0 : all - waiting;
    CVariant row = CVariant::NewMap();
    CVariant::Map& m = *row.map();
    m.Set("filename", FileNamePart(TextMember(draft, "FileName")));
    m.Set("allSentenceWordNumber", all);
    m.Set("repeatSentenceWordNumber", repeated);
    m.Set("termNumber", IntMember(draft, "TermNumber", -1));
    m.Set("corpusNumber", IntMember(draft, "CorpusNumber", -1));
    rows.list()->push_back(row);
  }
  return rows;
}

TWtdUsageFigures WtdUsageFigures(const rapidjson::Value& aAnalysis) {
  // An empty object takes the place of a missing total, so the lookups below fall to their
  // defaults and each figure comes out as 0.
  static const rapidjson::Value kNone(rapidjson::kObjectType);
  const rapidjson::Value* found = ObjectMember(aAnalysis, "TransSentenceAnalyzeData");
  const rapidjson::Value& total = found ? *found : kNone;
  TWtdUsageFigures f;
  f.all_words = IntMember(total, "AccAllSentenceWordNumber", 0);
  const int64_t waiting = IntMember(total, "AccWaitTransSentenceWordNumber", 0);
  // Unlike in OdaRows, more words waiting than there are in all gives -1 here, not 0: 100 and 130
  // give -1, 100 and 30 give 70.
  f.repeated_words =
      waiting < 0 || f.all_words < 0 || f.all_words < waiting ? -1 : f.all_words - waiting;
  f.sentences = IntMember(total, "SentenceNumber", 0);
  f.term_matches = IntMember(total, "AccTeamNumber", 0);
  f.corpus_matches = IntMember(total, "AccCorpusNumber", 0);
  return f;
}

TFdUsageFigures FdUsageFigures(const std::string& aAllWords, const std::string& aRepeatedWords) {
  auto read = [](const std::string& text) -> int64_t {
    int64_t n = 0;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, n);
    // The whole text has to be one number within 64 bits: "", "12a" and " 12" give -1. A "-5" does
    // come through as -5, which the sign test below keeps out of the subtraction.
    return ec == std::errc() && at == end && !text.empty() ? n : -1;
  };
  TFdUsageFigures f;
  f.all_words = read(aAllWords);
  f.repeated_words = read(aRepeatedWords);
  if (f.all_words >= 0 && f.repeated_words >= 0)
    f.unrepeated_words = f.all_words - f.repeated_words;
  return f;
}

bool FdDraftNames(const rapidjson::Value& aAnalysis, std::vector<std::string>& aNames,
                  bool& aAllGood) {
  const rapidjson::Value* drafts = ArrayMember(aAnalysis, "OrginDraftTransAnalyzeDataList");
  if (!drafts) {
    aNames.clear();
    aAllGood = true;
    return false;
  }
  // Collected in locals, so that the throw below leaves the caller's aNames and aAllGood
  // untouched.
  std::vector<std::string> names;
  bool all_good = true;
  for (const rapidjson::Value& draft : drafts->GetArray()) {
    const rapidjson::Value* path = Member(draft, "FinalDraftFileName");
    if (!path || !path->IsString()) throw std::runtime_error("终稿分析结果缺少 FinalDraftFileName");
    std::string name = FileNamePart(std::string_view(path->GetString(), path->GetStringLength()));
    if (IsPlainFileName(name)) names.push_back(std::move(name));
    const rapidjson::Value* error = Member(draft, "Error");
    // Only an explicit true counts against the build here; a missing Error does not, unlike in
    // Failed. The failed draft's name stays in the list.
    if (error && error->IsTrue()) all_good = false;
  }
  aNames = std::move(names);
  aAllGood = all_good;
  return true;
}

}  // namespace quillon

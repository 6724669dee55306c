// The to-translate draft: a DOCX package whose body is a hidden marker
// paragraph ("WYVREL-WTD 1 <source ISO code>") and one table of
// 序号 | 原文 | 译文 | 参考, a row per unique sentence, the sentence's key
// hidden in its first cell. FORMATS.md states the format.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "wyvrel_library.h"

namespace wyvrel {

inline constexpr char kDraftMarker[] = "WYVREL-WTD 1";

struct DraftRow {
  uint64_t key = 0;
  std::string source;                   // UTF-8
  std::string translation;              // from a 100% hit, or empty
  std::vector<std::string> references;  // one paragraph each
};

// The draft package's bytes.
WyvrelStatus MakeDraft(const std::string& source_iso, const std::vector<DraftRow>& rows,
                       std::string* package);

// A translated draft: its marker's ISO code and each row's translation
// (the 译文 cell's paragraphs joined by a blank, trimmed), by key.
struct DraftTranslations {
  std::string source_iso;
  std::vector<std::pair<uint64_t, std::u16string>> rows;  // in draft order
};

// kNotDraft when the package has no marker; the reading errors of a
// source draft otherwise.
WyvrelStatus ReadDraft(const std::string& path, DraftTranslations* out);

}  // namespace wyvrel

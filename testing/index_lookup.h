// Looking entries up in the two indexes the way the servant's queries do,
// for tests: term extraction in a Dorvane dictionary, and a Sembrit match of
// the folded text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvasse/textrules/utf_convert.h"
#include "dorvane.h"
#include "sembrit.h"
#include "tessarin/indexer/index_text.h"

namespace index_test {

// Whether term extraction on `text` finds a term of `library` whose
// strings name the entry.
inline bool TermFound(DatrieHandle dict, const std::string& text, int library, int local_id) {
  const std::string want = std::to_string(library) + "_" + std::to_string(local_id);
  std::vector<TermHit> hits(16);
  int n = datrie_dict_get_terms(dict, text.c_str(), std::to_string(library).c_str(), hits.data(),
                                static_cast<int>(hits.size()));
  for (int i = 0; i < n; ++i) {
    std::string ext = hits[i].ext;
    for (size_t at = 0; at < ext.size();) {
      size_t end = ext.find('\n', at);
      if (end == std::string::npos) end = ext.size();
      if (ext.compare(at, end - at, want) == 0) return true;
      at = end + 1;
    }
  }
  return false;
}

// Whether a query of `text` (folded, as the servant sends it) on `matcher`
// finds the entry of `library`.
inline bool SentFound(SembritHandle matcher, const std::string& text, int library, int local_id) {
  const std::u16string query = tessarin::FoldedUtf16(text);
  std::vector<char16_t> result(2048);
  int n = MatchSent(matcher, 0, std::to_string(library).c_str(), query.c_str(), u"",
                    result.data(), static_cast<int>(result.size()), 1);
  EXPECT_GE(n, 0);
  const std::string json = tessarin::Utf16ToUtf8(result.data());
  return json.find("\"sent_id\":\"" + std::to_string(local_id) + "\"") != std::string::npos;
}

// The same with a matcher of its own on the index "01" in `folder`.
inline bool SentFound(const std::string& folder, const std::string& text, int library,
                      int local_id) {
  SembritHandle matcher = CreateMatcher(tessarin::Utf8ToUtf16(folder).c_str(), u"01");
  EXPECT_NE(matcher, 0);
  const bool found = SentFound(matcher, text, library, local_id);
  DestoryMatcher(matcher);
  return found;
}

}  // namespace index_test

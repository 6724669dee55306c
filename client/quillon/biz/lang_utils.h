// The client's language table and word counter.
//
// Projects keep language ids (Windows LCIDs, with stand-ins for languages
// that have none); the platform and the document library speak platform
// numbers. Every lookup takes the first row that matches, so the order of
// the table decides between rows that share an id, a number or an ISO code.
//
// Plain C++ without Qt: the document library compiles this file too, into a
// namespace of its own (QUILLON_LANG_NS), so that a program may link both
// copies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#ifndef QUILLON_LANG_NS
#define QUILLON_LANG_NS quillon
#endif

namespace QUILLON_LANG_NS {

class TLangUtils {
 public:
  struct TLang {
    const char* CnCaption;
    const char* CnShortCaption;
    int32_t BrenuxLang;  // the platform's language number
    int32_t LcidLang;    // the language id kept in projects
    const char* Iso639;  // empty when the language has none
  };

  // The id of the first row with this platform number; 0 when none.
  static int32_t LcidFromBrenuxLang(int32_t brenux_lang);
  // The platform number of the first row with this id; 0 when none.
  static int32_t BrenuxLangFromLcid(int32_t lcid);
  // The caption or short caption of the first row with this id; `def` when
  // none.
  static std::string CnCaptionFromLcid(int32_t lcid, const std::string& def);
  static std::string CnShortCaptionFromLcid(int32_t lcid, const std::string& def);
  // The ISO code of the first row with this id; empty when none.
  static std::string Iso639FromLcid(int32_t lcid);
  // Every id, in table order.
  static std::vector<int32_t> Lcids();
  // The rows, in table order.
  static const std::vector<TLang>& Rows();
};

class TWordCountCls {
 public:
  // Counts the CJK characters of a UTF-8 text (U+3000 not among them) and
  // its other words: runs of characters that are neither CJK nor blank
  // (U+0020 or below). Bytes that are not UTF-8 count as word characters.
  static void WordCount(std::string_view text, int32_t* cn_count, int32_t* en_count);
};

}  // namespace QUILLON_LANG_NS

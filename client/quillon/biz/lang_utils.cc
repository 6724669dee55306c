#include "client/quillon/biz/lang_utils.h"

namespace QUILLON_LANG_NS {

namespace {

// Ids 9001 to 9005 stand for languages without an LCID; a negative id is
// minus the platform number.
const std::vector<TLangUtils::TLang> kRows = {
    {"简体中文", "中", 1, 2052, "zh-CN"},
    {"英文", "英", 2, 1033, "en"},
    {"日文", "日", 3, 1041, "ja"},
    {"法文", "法", 4, 1036, "fr"},
    {"德文", "德", 5, 1031, "de"},
    {"俄文", "俄", 6, 1049, "ru"},
    {"韩文", "韩", 7, 1042, "ko"},
    {"繁体中文", "繁", 8, 1028, "zh-CHT"},
    {"西班牙语", "西", 11, 3082, "es"},
    {"荷兰语", "荷", 9, 1043, "nl"},
    {"意大利语", "意", 10, 1040, "it"},
    {"葡萄牙语", "葡", 12, 1046, "pt"},
    {"土耳其语", "土", 14, 1055, "tr"},
    {"维吾尔语", "維", 15, 9001, "ug"},
    {"波斯语", "波", 16, 1065, "fa"},
    {"蒙古语", "蒙", 17, 1104, "mn"},
    {"印尼语", "印尼", 18, 1057, "id"},
    {"马来语", "马", 19, 1086, "ms"},
    {"越南语", "越", 21, 1066, "vi"},
    {"老挝语", "老", 22, 9002, "lo"},
    {"印度语", "印度", 23, 9003, "hi"},
    {"孟加拉语", "孟", 24, 1093, "bn"},
    {"柬埔寨语", "柬", 25, 9004, "km"},
    {"尼泊尔语", "尼", 26, 1121, "ne"},
    {"乌克兰语", "乌", 27, 1058, "uk"},
    {"丹麦语", "丹", 28, 1030, "da"},
    {"挪威语", "挪", 29, 1044, "no"},
    {"芬兰语", "芬", 30, 1035, "fi"},
    {"希腊语", "希", 31, 1032, "el"},
    {"波兰语", "波兰", 32, 1045, "pl"},
    {"罗马尼亚语", "罗", 33, 1048, "ro"},
    {"保加利亚语", "保", 34, 1026, "bg"},
    {"捷克语", "捷", 35, 1029, "cs"},
    {"斯洛伐克语", "斯", 36, 1051, "sk"},
    {"匈牙利语", "匈", 37, 1038, "hu"},
    {"拉丁语", "拉", 38, 2074, "la"},
    {"希伯莱语", "希伯莱", 39, 1037, "he"},
    {"依地语", "依地", 40, 9005, "yi"},
    {"瑞典语", "瑞", 41, 1053, "sv"},
    {"克罗地亚语", "克", 42, 1050, "hr"},
    {"阿尔巴尼亚", "阿尔", 43, 1052, "sq"},
    {"中文繁体(台湾)", "繁(台湾)", 45, -45, "zh-TW"},
    {"中文繁体(香港)", "繁(香港)", 46, 3076, "zh-HK"},
    {"朝鲜语", "朝鲜", 47, -47, "ko-KP"},
    {"塔路加族语", "塔路加", 48, -48, "tl"},
    {"哈萨克斯坦语", "哈萨克", 49, 1087, "kk"},
    {"苗族语", "苗", 50, -50, ""},
    {"高棉语", "高棉", 51, 1107, "km"},
    {"索马里语", "索马里", 52, 1143, "so"},
    {"塞尔维亚语", "塞", 53, 3098, "sr"},
    {"乌兹别克斯坦语", "乌兹别克", 54, -54, "uz"},
    {"斯洛文尼亚语", "斯洛文尼亚", 55, 1060, "sl"},
    {"南非荷兰语", "南非荷兰", 56, 1078, "af"},
    {"葡萄牙语(巴西)", "巴葡", 57, -57, "pt-BR"},
};

const TLangUtils::TLang* FindLcid(int32_t lcid) {
  for (const auto& row : kRows)
    if (row.LcidLang == lcid) return &row;
  return nullptr;
}

// The CJK ranges of the word count, code points inclusive.
bool IsCjk(uint32_t c) {
  return (c >= 0x201C && c <= 0xA4CF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) ||
         (c >= 0xAC00 && c <= 0xD7AF);
}

// Decodes one UTF-8 sequence leniently: a byte that starts no valid
// sequence stands for itself (a non-CJK, non-blank character).
uint32_t NextCodePoint(std::string_view s, size_t* i) {
  const auto b = static_cast<unsigned char>(s[*i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || *i + len > s.size()) {
    ++*i;
    return 0xFFFD;
  }
  uint32_t cp = len == 1 ? b : b & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[*i + k]);
    if ((c & 0xC0) != 0x80) {
      ++*i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  *i += len;
  return cp;
}

}  // namespace

const std::vector<TLangUtils::TLang>& TLangUtils::Rows() { return kRows; }

int32_t TLangUtils::LcidFromBrenuxLang(int32_t brenux_lang) {
  for (const auto& row : kRows)
    if (row.BrenuxLang == brenux_lang) return row.LcidLang;
  return 0;
}

int32_t TLangUtils::BrenuxLangFromLcid(int32_t lcid) {
  const TLang* row = FindLcid(lcid);
  return row ? row->BrenuxLang : 0;
}

std::string TLangUtils::CnCaptionFromLcid(int32_t lcid, const std::string& def) {
  const TLang* row = FindLcid(lcid);
  return row ? row->CnCaption : def;
}

std::string TLangUtils::CnShortCaptionFromLcid(int32_t lcid, const std::string& def) {
  const TLang* row = FindLcid(lcid);
  return row ? row->CnShortCaption : def;
}

std::string TLangUtils::Iso639FromLcid(int32_t lcid) {
  const TLang* row = FindLcid(lcid);
  return row ? row->Iso639 : "";
}

std::vector<int32_t> TLangUtils::Lcids() {
  std::vector<int32_t> ids;
  ids.reserve(kRows.size());
  for (const auto& row : kRows) ids.push_back(row.LcidLang);
  return ids;
}

void TWordCountCls::WordCount(std::string_view text, int32_t* cn_count, int32_t* en_count) {
  int32_t cn = 0, en = 0;
  bool in_word = false;
  for (size_t i = 0; i < text.size();) {
    const uint32_t c = NextCodePoint(text, &i);
    const bool cjk = IsCjk(c);
    if (cjk || c <= 0x20) {
      if (in_word) ++en;
      in_word = false;
      if (cjk && c != 0x3000) ++cn;
    } else {
      in_word = true;
    }
  }
  if (in_word) ++en;
  *cn_count = cn;
  *en_count = en;
}

}  // namespace QUILLON_LANG_NS

// Language file loading, language detection and ISO code lookup. The
// language data is process-wide, so the tests of this file run in order.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "corvasse.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::u16string U16(const std::string& s) {
  std::u16string out;
  for (unsigned char c : s) out += static_cast<char16_t>(c);  // ASCII paths only
  return out;
}

class LangFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SetConfigPath(U16(dir_.string()).c_str()), 0); }

  int Load(const std::string& text) {
    std::ofstream(dir_ / "lang_info.cfg", std::ios::binary) << text;
    return LoadLangData();
  }

  // Loads a known table: 'a'..'c' English (weight 5) and German (weight 3),
  // 'x' Russian.
  void LoadKnown() {
    ASSERT_EQ(Load(R"([{"lang_id":2,"weight":5,"letter":"Latin","start":97,"end":99},
                       {"lang_id":5,"weight":3,"start":97,"end":99},
                       {"lang_id":6,"weight":1,"start":120,"end":120}])"),
              0);
  }

  ts_testing::TempDir temp_;
  fs::path dir_ = temp_.path();
};

TEST(LangData, LoadBeforeConfigPath) { EXPECT_EQ(LoadLangData(), -2); }

TEST(LangData, NothingListedBeforeLoad) {
  LangCount out[4];
  EXPECT_EQ(DetectLang(u"abc", 3, out, 4), 0);
  EXPECT_EQ(IsLangOfChar(2, 'a'), 0);
}

TEST(LangData, Arguments) {
  LangCount out[2];
  EXPECT_EQ(SetConfigPath(nullptr), -1);
  EXPECT_EQ(DetectLang(nullptr, 3, out, 2), -1);
  EXPECT_EQ(DetectLang(u"abc", 0, out, 2), -1);
  EXPECT_EQ(DetectLang(u"abc", 3, nullptr, 2), -1);
  EXPECT_EQ(DetectLang(u"abc", 3, out, 0), -1);
  EXPECT_EQ(SetConfigPath(u""), 0);  // "/lang_info.cfg" does not exist
  EXPECT_EQ(LoadLangData(), -2);
}

TEST_F(LangFile, MissingFileKeepsData) {
  LoadKnown();
  fs::remove(dir_ / "lang_info.cfg");
  EXPECT_EQ(LoadLangData(), -2);
  fs::create_directory(dir_ / "lang_info.cfg");  // a folder is no file
  EXPECT_EQ(LoadLangData(), -2);
  fs::remove(dir_ / "lang_info.cfg");
  fs::create_symlink("lang_info.cfg", dir_ / "lang_info.cfg");  // a loop
  EXPECT_EQ(LoadLangData(), -2);
  EXPECT_EQ(IsLangOfChar(2, 'a'), 1);
}

// Every bad file leaves the data of the last good load in place.
TEST_F(LangFile, BadFilesKeepData) {
  struct Case {
    std::string text;
    int rc;
  };
  const std::string deep(1000000, '[');
  const Case cases[] = {
      {"", -3},
      {deep, -5},
      {R"([{"lang_id":2,"letter":)" + deep, -5},
      {deep + std::string(1000000, ']'), -5},
      {R"({"lang_id":2})", -5},
      {R"([{"lang_id":2,)", -5},
      {"[] []", -5},
      {"\"text\"", -5},
      {R"([{"lang_id":"2","start":1,"end":2}])", -5},
      {R"([{"lang_id":2,"weight":1.5}])", -5},
      {R"([{"lang_id":2,"letter":7}])", -5},
      {R"([{"lang_id":2,"start":true,"end":3}])", -5},
      {R"([{"lang_id":2,"start":null}])", -5},
      {R"([{"lang_id":2,"start":0,"end":65536}])", -5},
      {R"([{"lang_id":2,"start":-1,"end":5}])", -5},
      {R"([{"lang_id":2,"start":-2147483648,"end":2147483647}])", -5},
      {R"([{"lang_id":2,"start":0,"end":18446744073709551615}])", -5},
      {R"([{"lang_id":2,"start":0,"end":1e300}])", -5},
      {R"([{"lang_id":70000,"start":1,"end":2}])", -5},
      {R"([{"lang_id":-1,"start":1,"end":2}])", -5},
      {R"([{"lang_id":7,"weight":9,"start":1,"end":2}, {"lang_id":2,"end":99999}])", -5},
  };
  for (const Case& c : cases) {
    const std::string shown = c.text.substr(0, 80);
    LoadKnown();
    EXPECT_EQ(Load(c.text), c.rc) << shown;
    EXPECT_EQ(IsLangOfChar(2, 'a'), 1) << shown;
    EXPECT_EQ(IsLangOfChar(7, 1), 0) << shown;
    LangCount out[2];
    ASSERT_EQ(DetectLang(u"a", 1, out, 2), 2) << shown;
    EXPECT_EQ(out[0].lang_id, 5) << "weights kept: " << shown;
  }
}

// The shipped file cut short anywhere before its closing bracket is
// refused; with a flipped bit it loads or is refused. A refusal keeps the
// data of the last good load.
TEST_F(LangFile, DamagedShippedFile) {
  std::ifstream in(std::string(CORVASSE_LIB_DIR) + "/lang_info.cfg", std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = good.rfind(']');
  ASSERT_NE(close, std::string::npos);
  auto keeps_data = [&](const std::string& what) {
    EXPECT_EQ(IsLangOfChar(2, 'a'), 1) << what;
    EXPECT_EQ(IsLangOfChar(1, 0x4E2D), 0) << what;
  };
  // Each good load builds a table of 65536 entries: load the known table
  // again only when one replaced it.
  LoadKnown();
  for (size_t cut = 1; cut <= close; cut += cut + 64 < close ? 31 : 1) {
    ASSERT_EQ(Load(good.substr(0, cut)), -5) << "cut " << cut;
    keeps_data("cut " + std::to_string(cut));
  }
  for (size_t at = 0; at < good.size(); at += 97) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(bytes[at] ^ (1 << (at % 8)));
    const int rc = Load(bytes);
    ASSERT_TRUE(rc == 0 || rc == -5) << "flip at " << at;
    if (rc == 0) {
      LoadKnown();
    } else {
      keeps_data("flip at " + std::to_string(at));
    }
  }
}

TEST_F(LangFile, MembersAndDefaults) {
  // No start and end: the id is listed under U+0000 only. Non-objects are
  // skipped; an id of 0 lists nothing; end below start lists nothing.
  ASSERT_EQ(Load(R"([{"lang_id":9}, 5, "x", [1], null,
                     {"lang_id":0,"start":1,"end":9},
                     {"lang_id":10,"start":50,"end":40},
                     {"lang_id":11,"start":65535,"end":65535}])"),
            0);
  EXPECT_EQ(IsLangOfChar(9, 0), 1);
  EXPECT_EQ(IsLangOfChar(9, 1), 0);
  EXPECT_EQ(IsLangOfChar(0, 1), 0);
  EXPECT_EQ(IsLangOfChar(10, 45), 0);
  EXPECT_EQ(IsLangOfChar(11, 0xFFFF), 1);
  EXPECT_EQ(IsLangOfChar(11, 0x1FFFF), 1);  // low 16 bits of ch
  EXPECT_EQ(Load("[]"), 0);                 // a good empty file clears the table
  EXPECT_EQ(IsLangOfChar(9, 0), 0);
}

TEST_F(LangFile, OverlapsAndFullLists) {
  // Overlapping ranges of one id list it once; 70 ids on one unit keep 64.
  std::string text = R"([{"lang_id":3,"start":10,"end":20},{"lang_id":3,"start":15,"end":30})";
  for (int id = 100; id < 170; ++id) {
    text += ",{\"lang_id\":" + std::to_string(id) + ",\"start\":40,\"end\":40}";
  }
  text += ",{\"lang_id\":2,\"start\":15,\"end\":15}]";
  ASSERT_EQ(Load(text), 0);
  LangCount out[4];
  ASSERT_EQ(DetectLang(u"\x0F", 1, out, 4), 2);  // U+000F: ids 3 and 2
  EXPECT_EQ(out[0].count, 1);
  EXPECT_EQ(out[1].count, 1);
  EXPECT_EQ(IsLangOfChar(163, 40), 1);
  EXPECT_EQ(IsLangOfChar(164, 40), 0);
}

TEST_F(LangFile, Detection) {
  LoadKnown();
  LangCount out[4];
  // Same count: the smaller weight (German, 3) ranks first.
  ASSERT_EQ(DetectLang(u"abc", 10, out, 4), 2);
  EXPECT_EQ(out[0].lang_id, 5);
  EXPECT_EQ(out[0].count, 3);
  EXPECT_EQ(out[1].lang_id, 2);
  ASSERT_EQ(DetectLang(u"xxxxab", 10, out, 1), 1);
  EXPECT_EQ(out[0].lang_id, 6);
  EXPECT_EQ(out[0].count, 4);
  // maxLen 3 counts only "xxx".
  ASSERT_EQ(DetectLang(u"xxxab", 3, out, 4), 1);
  EXPECT_EQ(out[0].count, 3);
  EXPECT_EQ(DetectLang(u"zzz 123", 10, out, 4), 0);
}

TEST_F(LangFile, DetectionSkipsHighIds) {
  // 64 is passed over; an id above 64 ends the walk of the unit's list.
  ASSERT_EQ(Load(R"([{"lang_id":64,"start":97,"end":98},{"lang_id":2,"start":97,"end":97},
                     {"lang_id":65,"start":98,"end":98},{"lang_id":5,"start":98,"end":98}])"),
            0);
  LangCount out[4];
  ASSERT_EQ(DetectLang(u"ab", 2, out, 4), 1);
  EXPECT_EQ(out[0].lang_id, 2);
  EXPECT_EQ(IsLangOfChar(5, 'b'), 1);
}

TEST(LangData, ShippedFile) {
  const std::string dir = CORVASSE_LIB_DIR;
  ASSERT_EQ(SetConfigPath(U16(dir).c_str()), 0);
  ASSERT_EQ(LoadLangData(), 0);
  struct Case {
    const char16_t* text;
    int best;
  };
  const Case cases[] = {{u"The quick brown fox", 2},
                        {u"中文文本", 1},
                        {u"ひらがなと漢字", 3},
                        {u"Привет мир", 6},
                        {u"안녕하세요", 7},
                        {u"สวัสดี", 20},
                        {u"Γειά σου", 31},
                        {u"שלום", 39},
                        {u"مرحبا", 13},
                        {u"नमस्ते", 23}};
  for (const Case& c : cases) {
    LangCount out[3];
    ASSERT_GE(DetectLang(c.text, 100, out, 3), 1);
    EXPECT_EQ(out[0].lang_id, c.best);
  }
}

TEST(LangData, IsoCodes) {
  struct Case {
    const char16_t* code;
    int id;
  };
  const Case cases[] = {{u"zh-CN", 1}, {u"ZH-TW", 45}, {u"zh", 1},    {u"zh-sg", 1},
                        {u"en-us", 2}, {u"pt-BR", 12}, {u"sl", 55},   {u"e", 0},
                        {u"xx", 0},    {u"", -1},      {u"zh-HK", 8}, {u"so", 52}};
  for (const Case& c : cases) EXPECT_EQ(GetLangIDByISOCode(c.code), c.id);
  EXPECT_EQ(GetLangIDByISOCode(nullptr), -1);
  const std::u16string longCode = u"en" + std::u16string(300, u'x');
  EXPECT_EQ(GetLangIDByISOCode(longCode.c_str()), 2);
}

}  // namespace

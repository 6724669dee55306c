#include "client/quillon/biz/variant_path.h"

#include <gtest/gtest.h>

#include "client/quillon/biz/tests/yaml_text.h"
#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace quillon {
namespace {

using quillon_test::Yaml;

TEST(VariantPathTest, APathMakesMissingMapsAndSharesThem) {
  CVariant config = CVariant::NewMap();
  CVariant login = VarPath(config, {"app", "login"});
  VarSetItem(login, "user", "alice");
  EXPECT_EQ(VarAsText(VarItem(config, {"app", "login", "user"})), "alice");
  EXPECT_TRUE(VarPath(config, {}).SameObject(config));
  // Reading never makes anything.
  EXPECT_TRUE(VarIsNull(VarItem(config, {"nothing", "here"})));
  EXPECT_EQ(config.map()->Find("nothing"), nullptr);
}

TEST(VariantPathTest, ALevelThatIsNoMapIsRefusedAndKept) {
  CVariant config = Yaml("login: alice\nlist: [1, 2]\n");
  for (auto keys : {std::initializer_list<std::string_view>{"login", "user"},
                    std::initializer_list<std::string_view>{"list"}}) {
    try {
      VarPath(config, keys);
      ADD_FAILURE() << "no exception";
    } catch (const EVariantPath& e) {
      EXPECT_STREQ(e.what(), "Not an array being indexed");
    }
  }
  EXPECT_THROW(VarPath(CVariant("text"), {}), EVariantPath);
  EXPECT_THROW(VarSetItem(CVariant::NewList(), "k", 1), EVariantPath);
  EXPECT_EQ(VarAsText(VarItem(config, "login")), "alice");
}

struct ConversionCase {
  const char* yaml;  // the value of "v"
  bool as_bool;
  int64_t as_int;
  const char* as_text;
};

TEST(VariantPathTest, ConversionsOfEveryKind) {
  const ConversionCase cases[] = {
      {"~", false, 0, ""},
      {"true", true, 1, "true"},
      {"false", false, 0, "false"},
      {"42", true, 42, "42"},
      {"-1", true, -1, "-1"},
      {"2.5", true, 2, "2.5"},
      {"1.0e300", true, 0, "1e+300"},
      {"'2024'", true, 2024, "2024"},
      {"'True'", true, 0, "True"},
      {"'12 apples'", false, 0, "12 apples"},
      {"[1]", false, 0, ""},
      {"{a: 1}", false, 0, ""},
  };
  for (const ConversionCase& c : cases) {
    const CVariant v = VarItem(Yaml((std::string("v: ") + c.yaml).c_str()), "v");
    EXPECT_EQ(VarAsBool(v), c.as_bool) << c.yaml;
    EXPECT_EQ(VarAsInt(v), c.as_int) << c.yaml;
    EXPECT_EQ(VarAsText(v), c.as_text) << c.yaml;
  }
  EXPECT_EQ(VarAsInt32(CVariant(int64_t{1} << 40), -1), -1);
  EXPECT_EQ(VarAsInt32(CVariant(-7), -1), -7);
}

TEST(VariantPathTest, AMergeReplacesAndAddsKeysAndMergesNestedMaps) {
  struct Case {
    const char* target;
    const char* source;
    const char* merged;
  };
  const Case cases[] = {
      {"{name: a, state: noStart}", "{name: b, baseDir: /p}", "{name: b, state: noStart, baseDir: /p}"},
      {"{zjtds: {a.docx: {state: 1}}, ods: [x, y]}", "{zjtds: {b.docx: {state: 2}}, ods: [z]}",
       "{zjtds: {a.docx: {state: 1}, b.docx: {state: 2}}, ods: [z]}"},
      {"{zjtds: {a: 1}}", "{zjtds: none}", "{zjtds: none}"},
      {"{zjtds: none}", "{zjtds: {a: 1}}", "{zjtds: {a: 1}}"},
      {"{name: a}", "[not, a, map]", "{name: a}"},
  };
  for (const Case& c : cases) {
    const CVariant target = Yaml(c.target);
    VarMergeMap(target, Yaml(c.source));
    EXPECT_EQ(target, Yaml(c.merged)) << c.target << " + " << c.source;
  }
  // A map merged into itself stays as it is.
  const CVariant same = Yaml("{a: {b: 1}}");
  VarMergeMap(same, same);
  EXPECT_EQ(same, Yaml("{a: {b: 1}}"));
}

TEST(VariantPathTest, ForEachWalksListsOnlyAndIndexFindsTheFirst) {
  std::vector<std::string> seen;
  CVariant list = Yaml("[a, b, c]");
  VarForEach(list, [&](const CVariant& item) {
    seen.push_back(VarAsText(item));
    if (seen.size() == 1) list.list()->push_back("d");  // the walk sees it
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "d"}));
  VarForEach(Yaml("{a: 1}"), [&](const CVariant&) { ADD_FAILURE(); });
  VarForEach(CVariant(), [&](const CVariant&) { ADD_FAILURE(); });

  const std::vector<std::string> names = {"x.doc", "y.txt", "z.txt"};
  auto txt = [](const std::string& s) { return s.size() > 4 && s.substr(s.size() - 4) == ".txt"; };
  EXPECT_EQ(IndexOfString(names, txt), 1);
  EXPECT_EQ(IndexOfString(names, [](const std::string&) { return false; }), -1);
}

TEST(VariantPathTest, AFileIsReadByteForByte) {
  ts_testing::TempDir dir;
  const std::string bytes("\xEF\xBB\xBF" "a\0b\r\n\xFF", 9);
  ASSERT_TRUE(ts_testing::WriteBytes(dir.Sub("f"), bytes));
  EXPECT_EQ(ReadFileBytes(dir.Sub("f")), bytes);
  ASSERT_TRUE(ts_testing::WriteBytes(dir.Sub("empty"), ""));
  EXPECT_EQ(ReadFileBytes(dir.Sub("empty")), "");
  EXPECT_THROW(ReadFileBytes(dir.Sub("missing")), std::runtime_error);
}

}  // namespace
}  // namespace quillon

#include "client/framework/cvariant_yaml.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace {

using ts_client::DumpYaml;
using ts_client::ParseYaml;

CVariant RoundTrip(const CVariant& value, std::string* text = nullptr) {
  std::string yaml, error;
  EXPECT_TRUE(DumpYaml(value, &yaml, &error)) << error;
  CVariant back;
  EXPECT_TRUE(ParseYaml(yaml, &back, &error)) << error << "\n" << yaml;
  if (text) *text = yaml;
  return back;
}

// Texts that a careless writer would let read back as another kind, or
// that plain style cannot hold.
const char* const kTexts[] = {
    "true",
    "no",
    "Yes",
    "OFF",
    "007",
    "1e3",
    "0x1F",
    "0o17",
    "-12",
    "+3",
    "1.",
    ".5",
    ".inf",
    "-.Inf",
    ".NaN",
    "~",
    "null",
    "NULL",
    "",
    "a: b",
    "{GUID}",
    "[x]",
    "- item",
    "#hash",
    "a #b",
    " lead",
    "trail ",
    "'",
    "\"",
    "@at",
    "`tick",
    "%pct",
    "!bang",
    "&amp",
    "*star",
    "|",
    ">",
    "?",
    "-",
    ":",
    "key:",
    "line one\nline two",
    "\n",
    "ends\n",
    "\r\n",
    "tab\there",
    "\x01\x7F",
    "简体中文",
    "中文: 引号'\"",
    "9223372036854775808",
    "1e400",
    "yEs",
    "plain text",
    "C:\\dir\\f",
    "\xEF\xBB\xBF"
    "bom inside",
};

TEST(CVariantYamlTest, TextsReadBackAsTexts) {
  for (const char* text : kTexts) {
    CVariant back = RoundTrip(CVariant(text));
    EXPECT_EQ(back.kind(), CVariant::Kind::kText) << "[" << text << "]";
    EXPECT_EQ(back.AsText(), text);
    CVariant m = CVariant::NewMap();  // as a key and as a value in a map
    m.map()->Set(text, text);
    back = RoundTrip(m);
    ASSERT_TRUE(back.IsMap());
    ASSERT_EQ(back.map()->size(), 1u) << "[" << text << "]";
    EXPECT_EQ(back.map()->entries()[0].first, text);
    EXPECT_EQ(back.map()->entries()[0].second.AsText(), text);
  }
  std::string long_text(5000, 'w');
  for (size_t i = 7; i < long_text.size(); i += 8) long_text[i] = ' ';
  EXPECT_EQ(RoundTrip(CVariant(long_text)).AsText(), long_text);
}

TEST(CVariantYamlTest, NumbersAndOtherKindsKeepKindAndValue) {
  const CVariant values[] = {
      CVariant(),
      CVariant(true),
      CVariant(false),
      CVariant(0),
      CVariant(-1),
      CVariant(std::numeric_limits<int64_t>::min()),
      CVariant(std::numeric_limits<int64_t>::max()),
      CVariant(1.0),
      CVariant(-0.5),
      CVariant(3.141592653589793),
      CVariant(1e300),
      CVariant(-2.5e-300),
      CVariant(1e20),
      CVariant(std::numeric_limits<double>::infinity()),
      CVariant(-std::numeric_limits<double>::infinity()),
      CVariant::NewList(),
      CVariant::NewMap(),
  };
  for (const CVariant& v : values) {
    std::string text;
    CVariant back = RoundTrip(v, &text);
    EXPECT_TRUE(back == v) << text;
  }
  CVariant nan = RoundTrip(CVariant(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(nan.kind(), CVariant::Kind::kFloat);
  EXPECT_TRUE(std::isnan(nan.AsFloat()));
}

TEST(CVariantYamlTest, NestingAndKeyOrderRoundTrip) {
  CVariant root = CVariant::NewMap();
  CVariant list = CVariant::NewList();
  for (int i = 0; i < 3; ++i) {
    CVariant project = CVariant::NewMap();
    for (const char* key : {"zeta", "id", "alpha", "name", "ods", "oda"})
      project.map()->Set(key, i);
    project.map()->Set("name", "项目 " + std::to_string(i));
    CVariant files = CVariant::NewList();
    files.list()->push_back("原稿.docx");
    files.list()->push_back(CVariant::NewList());
    project.map()->Set("ods", files);
    project.map()->Set("oda", CVariant::NewMap());
    list.list()->push_back(project);
  }
  root.map()->Set("list", list);
  root.map()->Set("other", "kept");
  std::string text;
  CVariant back = RoundTrip(root, &text);
  EXPECT_TRUE(back == root) << text;
  EXPECT_EQ(back.map()->entries()[0].first, "list");
  const auto& keys = back.map()->Find("list")->list()->at(2).map()->entries();
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[0].first, "zeta");
  EXPECT_EQ(keys[2].first, "alpha");
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_NE(text.find("项目 2"), std::string::npos);  // written as it is, not escaped
}

struct ReadCase {
  const char* yaml;
  CVariant expected;
};

TEST(CVariantYamlTest, PlainScalarsReadByKind) {
  const ReadCase cases[] = {
      {"007", CVariant(7)},
      {"0x1F", CVariant(31)},
      {"0o17", CVariant(15)},
      {"-9223372036854775808", CVariant(std::numeric_limits<int64_t>::min())},
      {"9223372036854775808", CVariant("9223372036854775808")},
      {"1e3", CVariant(1000.0)},
      {"-.5", CVariant(-0.5)},
      {"yes", CVariant(true)},
      {"Off", CVariant(false)},
      {"'yes'", CVariant("yes")},
      {"\"12\"", CVariant("12")},
      {"!!str 12", CVariant("12")},
      {"!!int '12'", CVariant(12)},
      {"~", CVariant()},
      {"", CVariant()},
      {"|\n  two\n  lines\n", CVariant("two\nlines\n")},
      {"a: \n1: x\ntrue: y", CVariant()},  // checked below
  };
  for (const auto& c : cases) {
    CVariant v;
    std::string error;
    ASSERT_TRUE(ParseYaml(c.yaml, &v, &error)) << c.yaml << ": " << error;
    if (v.IsMap()) {
      EXPECT_TRUE(v.map()->Find("a")->IsNull());
      EXPECT_EQ(v.map()->Find("1")->AsText(), "x");  // keys are texts
      EXPECT_EQ(v.map()->Find("true")->AsText(), "y");
      continue;
    }
    EXPECT_TRUE(v == c.expected) << c.yaml;
  }
}

std::string Utf16(const std::u16string& text, bool little) {
  std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t u : text) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    bytes += little ? lo : hi;
    bytes += little ? hi : lo;
  }
  return bytes;
}

TEST(CVariantYamlTest, ReadsByByteOrderMark) {
  const std::u16string text = u"setup:\r\n  version: 2.1.0\r\n  name: 简体中文\r\n";
  const std::string utf8 = "setup:\n  version: 2.1.0\n  name: 简体中文\n";
  for (const std::string& bytes :
       {utf8, "\xEF\xBB\xBF" + utf8, Utf16(text, true), Utf16(text, false)}) {
    CVariant v;
    std::string error;
    ASSERT_TRUE(ParseYaml(bytes, &v, &error)) << error;
    const CVariant* setup = v.map() ? v.map()->Find("setup") : nullptr;
    ASSERT_TRUE(setup && setup->IsMap());
    EXPECT_EQ(setup->map()->Find("version")->AsText(), "2.1.0");
    EXPECT_EQ(setup->map()->Find("name")->AsText(), "简体中文");
  }
}

TEST(CVariantYamlTest, RefusesDamagedText) {
  const std::string deep_ok = std::string(64, '[') + std::string(64, ']');
  const std::string deep_bad = std::string(65, '[') + std::string(65, ']');
  const char* const bad[] = {
      "a: [1, 2",         "a: {b: 1", "a: 'open",       "- a\nb: c",    "a: *x",
      "a: &x [1]\nb: *x", "&a [*a]",  "--- a\n--- b\n", "? [a]\n: b\n", "{[a]: b}",
      "a: \xFF\xFE\x01",  "\ta: 1",   "a: b: c",        "key: \"\\q\"", "\x01",
  };
  for (const std::string text : bad) {
    CVariant v = CVariant("untouched");
    std::string error;
    EXPECT_FALSE(ParseYaml(text, &v, &error)) << text;
    EXPECT_TRUE(v.IsNull());
    EXPECT_NE(error.find("line "), std::string::npos) << text << ": " << error;
  }
  CVariant v;
  std::string error;
  EXPECT_TRUE(ParseYaml(deep_ok, &v, &error)) << error;
  EXPECT_FALSE(ParseYaml(deep_bad, &v, &error));
  EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
  EXPECT_FALSE(ParseYaml(std::string(ts_client::kMaxYamlBytes + 1, ' '), &v, &error));
  for (size_t cut = 1; cut < 40; cut += 3) {  // every cut of a document is an error or a value
    const std::string whole = "list:\n  - name: 'a: b'\n    ods: [x, y]\n";
    error.clear();
    if (!ParseYaml(whole.substr(0, cut), &v, &error)) {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(CVariantYamlTest, DumpRefusesWhatCannotBeWritten) {
  CVariant self = CVariant::NewList();
  self.list()->push_back(self);  // put inside itself
  std::string text, error;
  EXPECT_FALSE(DumpYaml(self, &text, &error));
  EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
  self.list()->clear();  // lets it go
  EXPECT_FALSE(DumpYaml(CVariant("\xC3"), &text, &error));
  EXPECT_TRUE(text.empty());
}

TEST(CVariantYamlTest, SaveReplacesWholeWithTheModeOrLeavesTheOldFile) {
  ts_testing::TempDir dir;
  const std::string path = dir.Sub("AppConfig.yaml");
  CVariant config = CVariant::NewMap();
  config.map()->Set("user", "译者");
  std::string error;
  ASSERT_TRUE(ts_client::SaveYamlFile(path, config, 0600, &error)) << error;
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string saved = ts_testing::ReadBytes(path);

  CVariant loaded;
  ASSERT_EQ(ts_client::LoadYamlFile(path, &loaded, &error), ts_client::YamlLoad::kOk) << error;
  EXPECT_TRUE(loaded == config);

  config.map()->Set("user", "other");
  CVariant self = CVariant::NewMap();
  self.map()->Set("me", self);
  config.map()->Set("loop", self);
  EXPECT_FALSE(ts_client::SaveYamlFile(path, config, 0600, &error));
  self.map()->Erase("me");
  ASSERT_EQ(::mkdir((path + ".tmp").c_str(), 0700), 0);  // the replacement cannot be made
  EXPECT_FALSE(ts_client::SaveYamlFile(path, config, 0600, &error));
  EXPECT_EQ(ts_testing::ReadBytes(path), saved);

  EXPECT_EQ(ts_client::LoadYamlFile(dir.Sub("none.yaml"), &loaded, &error),
            ts_client::YamlLoad::kNoFile);
  ASSERT_TRUE(ts_testing::WriteBytes(dir.Sub("bad.yaml"), "a: [1"));
  EXPECT_EQ(ts_client::LoadYamlFile(dir.Sub("bad.yaml"), &loaded, &error),
            ts_client::YamlLoad::kFailed);
  EXPECT_NE(error.find("bad.yaml"), std::string::npos) << error;
  EXPECT_EQ(ts_client::LoadYamlFile(dir.path(), &loaded, &error), ts_client::YamlLoad::kFailed);
}

rapidjson::Value ToJson(const CVariant& v, rapidjson::Document::AllocatorType& a) {
  rapidjson::Value out;
  switch (v.kind()) {
    case CVariant::Kind::kNull:
      break;
    case CVariant::Kind::kBool:
      out.SetBool(v.AsBool());
      break;
    case CVariant::Kind::kInt:
      out.SetInt64(v.AsInt());
      break;
    case CVariant::Kind::kFloat:
      out.SetDouble(v.AsFloat());
      break;
    case CVariant::Kind::kText:
      out.SetString(v.AsText().data(), v.AsText().size(), a);
      break;
    case CVariant::Kind::kList:
      out.SetArray();
      for (const CVariant& item : *v.list()) out.PushBack(ToJson(item, a), a);
      break;
    case CVariant::Kind::kMap:
      out.SetObject();
      for (const auto& [key, item] : *v.map())
        out.AddMember(rapidjson::Value(key.data(), key.size(), a), ToJson(item, a), a);
      break;
  }
  return out;
}

// PyYAML, a reader of YAML 1.1, reads what we write with the same kinds,
// values and key order.
TEST(CVariantYamlTest, AnIndependentReaderReadsTheSameValues) {
  const char* peer = std::getenv("TS_YAML_PEER");
  ASSERT_NE(peer, nullptr) << "TS_YAML_PEER names the peer script";
  CVariant root = CVariant::NewMap();
  CVariant texts = CVariant::NewList();
  for (const char* text : kTexts) texts.list()->push_back(text);
  for (const char* text : {"1_000", "1:30", "2020-01-02", "y", "N", "=", "<<", "2.1.0"})
    texts.list()->push_back(text);
  root.map()->Set("texts", texts);
  CVariant numbers = CVariant::NewList();
  for (CVariant n : {CVariant(0), CVariant(-7), CVariant(std::numeric_limits<int64_t>::min()),
                     CVariant(std::numeric_limits<int64_t>::max()), CVariant(1.0), CVariant(1e20),
                     CVariant(-2.5e-300), CVariant(0.1), CVariant(true), CVariant()})
    numbers.list()->push_back(n);
  root.map()->Set("numbers", numbers);
  CVariant keyed = CVariant::NewMap();
  for (const char* key : {"zeta", "true", "007", "", "a: b", "中文"}) keyed.map()->Set(key, key);
  root.map()->Set("keys", keyed);

  ts_testing::TempDir dir;
  std::string error;
  ASSERT_TRUE(ts_client::SaveYamlFile(dir.Sub("v.yaml"), root, 0600, &error)) << error;
  rapidjson::Document json;
  static_cast<rapidjson::Value&>(json) = ToJson(root, json.GetAllocator());
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  json.Accept(writer);
  ASSERT_TRUE(ts_testing::WriteBytes(dir.Sub("v.json"), buffer.GetString()));

  const std::string cmd = "/usr/bin/python3 '" + std::string(peer) + "' '" + dir.Sub("v.yaml") +
                          "' '" + dir.Sub("v.json") + "' 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char chunk[512];
  for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), p)) > 0;) out.append(chunk, n);
  EXPECT_EQ(::pclose(p), 0) << out << ts_testing::ReadBytes(dir.Sub("v.yaml"));
}

}  // namespace

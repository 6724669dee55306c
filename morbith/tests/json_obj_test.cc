#include "morbith/json_obj.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <vector>

#include "morbith/upgrade_params.h"
#include "platform/json_parse.h"
#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace {

// One object with a member of every kind the getters meet.
class JsonObjTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string text = R"({
      "s": "text", "n5": 5, "half": 1.5, "neg": -3.9, "big": 5000000000,
      "huge": 1e300, "t": true, "f": false, "nul": null, "zero": 0, "two": 2,
      "pointfive": 0.5, "arr": [1, "a", [2], {"k": 1}], "obj": {"k": 1},
      "TRUE": "TRUE", "yes": "yes", "s42": "42", "sx": "x", "sempty": "", "sneg": "-7",
      "splus": "+8", "s11": "99999999999", "s64max": "9223372036854775807",
      "s64over": "9223372036854775808", "sdouble": "2.25", "dup": "first", "dup": "second",
      "objects": [{"a": 1}, {"b": 2}], "mixed": [{"a": 1}, 3, {"c": 1}]})";
    ASSERT_EQ(ts_platform::ParseJson(text.data(), text.size(), &doc_), ts_platform::JsonParse::kOk);
  }

  rapidjson::Document doc_;
  const TJsonObj json_;
};

TEST_F(JsonObjTest, OptStringGivesEveryValueAsText) {
  const std::pair<const char*, const char*> cases[] = {
      {"s", "text"},       {"n5", "5"},         {"half", "1.5"},
      {"t", "true"},       {"f", "false"},      {"nul", ""},
      {"missing", ""},     {"obj", R"({"k":1})"}, {"arr", R"([1,"a",[2],{"k":1}])"},
      {"dup", "first"},
  };
  for (const auto& [key, text] : cases) EXPECT_EQ(json_.OptString(&doc_, key), text) << key;
  EXPECT_EQ(json_.OptString(nullptr, "s"), "");
  EXPECT_EQ(json_.OptString(&doc_["arr"], "s"), "") << "a root that is no object";
  EXPECT_EQ(json_.OptAsString(&doc_["n5"]), "5");
}

TEST_F(JsonObjTest, NumbersAndBooleansConvertOrGiveNeutralValues) {
  struct Case {
    const char* key;
    bool boolean;
    int32_t i32;
    int64_t i64;
    double d;
  };
  const Case cases[] = {
      {"TRUE", true, 0, 0, 0},           {"yes", false, 0, 0, 0},
      {"zero", false, 0, 0, 0},          {"two", true, 2, 2, 2},
      {"pointfive", false, 0, 0, 0.5},   {"neg", true, -3, -3, -3.9},
      {"s42", false, 42, 42, 42},        {"sx", false, 0, 0, 0},
      {"sempty", false, 0, 0, 0},        {"sneg", false, -7, -7, -7},
      {"splus", false, 8, 8, 8},         {"big", true, 0, 5000000000, 5e9},
      {"s11", false, 0, 99999999999, 99999999999},
      {"s64max", false, 0, INT64_MAX, 9223372036854775807.0},
      {"s64over", false, 0, 0, 9223372036854775808.0},
      {"huge", true, 0, 0, 1e300},       {"sdouble", false, 0, 0, 2.25},
      {"t", true, 1, 1, 1},              {"f", false, 0, 0, 0},
      {"nul", false, 0, 0, 0},           {"obj", false, 0, 0, 0},
      {"arr", false, 0, 0, 0},           {"missing", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(json_.OptBoolean(&doc_, c.key), c.boolean);
    EXPECT_EQ(json_.OptInt(&doc_, c.key), c.i32);
    EXPECT_EQ(json_.OptInt64(&doc_, c.key), c.i64);
    EXPECT_DOUBLE_EQ(json_.OptDouble(&doc_, c.key), c.d);
  }
}

TEST(JsonObjDateTest, DatesFromNumbersIsoTextsAndTheThreeFormats) {
  const QDateTime utc_may(QDate(2020, 5, 1), QTime(10, 0), Qt::UTC);
  struct Case {
    const char* json;
    QDateTime expected;  // invalid: the neutral value
  };
  const Case cases[] = {
      {"0", QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC)},
      {"1588327200", utc_may},
      {"1588327200.5", utc_may.addMSecs(500)},
      {R"("2020-05-01T10:00:00Z")", utc_may},
      {R"("2020-05-01T10:00:00")", utc_may},
      {R"("2020-05-01T12:00:00+02:00")", utc_may},
      {R"("2020-05-01 10:00:00")", QDateTime(QDate(2020, 5, 1), QTime(10, 0))},
      {R"("2020/05/01 10:00:00")", QDateTime(QDate(2020, 5, 1), QTime(10, 0))},
      {R"("2020.5.1 9:05:07")", QDateTime(QDate(2020, 5, 1), QTime(9, 5, 7))},
      {"1e20", QDateTime()},
      {"true", QDateTime()},
      {"null", QDateTime()},
      {"[1]", QDateTime()},
  };
  const TJsonObj json;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    rapidjson::Document doc;
    const std::string text = std::string(R"({"d":)") + c.json + "}";
    ASSERT_EQ(ts_platform::ParseJson(text.data(), text.size(), &doc), ts_platform::JsonParse::kOk);
    const QDateTime got = json.OptDate(&doc, "d");
    EXPECT_EQ(got.isValid(), c.expected.isValid());
    if (c.expected.isValid()) {
      EXPECT_EQ(got, c.expected) << got.toString(Qt::ISODateWithMs).toStdString();
      EXPECT_EQ(got.timeSpec(), c.expected.timeSpec());
    }
  }
  rapidjson::Document doc;
  doc.Parse(R"({"d": "no date at all"})");
  // Unreadable text gives the current time.
  EXPECT_LT(std::abs(json.OptDate(&doc, "d").secsTo(QDateTime::currentDateTime())), 60);
  EXPECT_FALSE(json.OptDate(&doc, "missing").isValid());
}

TEST_F(JsonObjTest, ArraysAsListsAndElementByElement) {
  const auto strings = json_.OptStrings(&doc_, "arr");
  ASSERT_TRUE(strings);
  EXPECT_EQ(*strings, (std::vector<std::string>{"1", "a", "[2]", R"({"k":1})"}));
  EXPECT_EQ(json_.OptStrings(&doc_, "obj"), nullptr);
  EXPECT_EQ(json_.OptStrings(&doc_, "missing"), nullptr);
  EXPECT_EQ(json_.OptArray(&doc_, "arr"), &doc_["arr"]);
  EXPECT_EQ(json_.OptArray(&doc_, "s"), nullptr);

  struct Case {
    const char* key;
    bool all;
    int calls;
  };
  const Case cases[] = {{"objects", true, 2}, {"mixed", false, 1}, {"obj", false, 0},
                        {"missing", false, 0}};
  for (const Case& c : cases) {
    int calls = 0;
    EXPECT_EQ(json_.OptObjectArray(&doc_, c.key, [&](const rapidjson::Value&) { ++calls; }), c.all)
        << c.key;
    EXPECT_EQ(calls, c.calls) << c.key;
  }
  std::vector<std::string> texts;
  EXPECT_TRUE(json_.OptStringArray(&doc_, "arr", [&](const std::string& t) { texts.push_back(t); }));
  EXPECT_EQ(texts.size(), 4u);
  EXPECT_FALSE(json_.OptStringArray(&doc_, "s", nullptr));
}

std::string Utf16(const std::string& ascii_and_utf8, bool big_endian) {
  std::u16string units = u"\uFEFF";
  const QString text = QString::fromUtf8(ascii_and_utf8.c_str());
  for (QChar c : text) units.push_back(c.unicode());
  std::string bytes;
  for (char16_t u : units) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    bytes += big_endian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return bytes;
}

TEST(LoadUpgradeParamsTest, JobsAndNoJobs) {
  const std::string job =
      R"({"Version": "2.1", "Url": "http://h/dl/安装.deb", "SavePath": "/tmp/下载", "Sha256": "ab"})";
  std::string deep = R"({"Url": "http://h/a", "SavePath": "/tmp", "x": )";
  deep += std::string(100, '[') + std::string(100, ']') + "}";
  struct Case {
    const char* name;
    std::string bytes;  // "<none>": no file
    bool job;
    std::string url, save_path;
  };
  const Case cases[] = {
      {"a job", job, true, "http://h/dl/安装.deb", "/tmp/下载"},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + job, true, "http://h/dl/安装.deb", "/tmp/下载"},
      {"UTF-16 little-endian", Utf16(job, false), true, "http://h/dl/安装.deb", "/tmp/下载"},
      {"UTF-16 big-endian", Utf16(job, true), true, "http://h/dl/安装.deb", "/tmp/下载"},
      {"no Version", R"({"Url": "http://h/a", "SavePath": "/tmp"})", true, "http://h/a", "/tmp"},
      {"values kept untrimmed", R"({"Url": " http://h/a ", "SavePath": "/tmp "})", true,
       " http://h/a ", "/tmp "},
      {"SavePath of blanks", R"({"Url": "http://h/a", "SavePath": "  \t"})", false, "", ""},
      {"no Url", R"({"SavePath": "/tmp"})", false, "", ""},
      {"no file", "<none>", false, "", ""},
      {"an array", R"([{"Url": "http://h/a", "SavePath": "/tmp"}])", false, "", ""},
      {"broken text", R"({"Url": "http://h/a", "SavePath": )", false, "", ""},
      {"cut half-way", job.substr(0, job.size() / 2), false, "", ""},
      {"nested too deep", deep, false, "", ""},
      {"too large", R"({"Url": "http://h/a", "SavePath": "/tmp", "pad": ")" +
                        std::string(morbith::kMaxJobFileBytes, 'p') + "\"}",
       false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ts_testing::TempDir dir;
    const std::string path = dir.Sub("Morbith.json");
    if (c.bytes != "<none>") {
      ASSERT_TRUE(ts_testing::WriteBytes(path, c.bytes));
    }
    TUpgradeParams params;
    params.SetUpUrl = "stale";
    EXPECT_EQ(LoadUpgradeParams(path, &params), c.job);
    EXPECT_EQ(params.SetUpUrl, c.url);
    EXPECT_EQ(params.SavePath, c.save_path);
    if (c.job && c.bytes.find("Sha256") != std::string::npos) {
      EXPECT_EQ(params.Version, "2.1");
      EXPECT_EQ(params.Sha256, "ab");
    }
  }
}

}  // namespace

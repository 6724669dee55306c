/*
 * Runs ParseJson over a table of texts and limits, then looks closely at the content of one parsed
 * document. Each ParseCase carries its own text, limits and expected status, and one parameterized
 * body checks them all, so a new input needs only a new row. Nested builds the deep texts and
 * Limits the bounds that differ from the default; together they probe both sides of the depth and
 * size limits.
 */
#include "platform/json_parse.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using ts_platform::JsonLimits;
using ts_platform::JsonParse;
using ts_platform::ParseJson;

// The parts may be empty, which also gives unfinished texts: depth 2 with "[", "1" and "]" is
// "[[1]]", while an empty `close` leaves "[[1".
std::string Nested(size_t depth, const std::string& open, const std::string& inner,
                   const std::string& close) {
  std::string s;
  s.reserve(depth * (open.size() + close.size()) + inner.size());
  for (size_t i = 0; i < depth; ++i) s += open;
  s += inner;
  for (size_t i = 0; i < depth; ++i) s += close;
  return s;
}

JsonLimits Limits(size_t max_bytes, unsigned max_depth) {
  JsonLimits l;
  l.max_bytes = max_bytes;
  l.max_depth = max_depth;
  return l;
}

struct ParseCase {
  const char* name;
  std::string text;
  JsonLimits limits;
  JsonParse want;
};

class ParseJsonTest : public ::testing::TestWithParam<ParseCase> {};

// A refused text leaves the document null, whatever it held before.
TEST_P(ParseJsonTest, GivesStatusAndNullOnRefusal) {
  const ParseCase& c = GetParam();
  rapidjson::Document doc;
  // A new Document is already null, so it is made an object first; otherwise the null check below
  // would pass even if ParseJson never touched it.
  doc.SetObject();
  // The size is passed along with the pointer, so the text with a NUL inside reaches the parser
  // whole.
  EXPECT_EQ(ParseJson(c.text.data(), c.text.size(), &doc, c.limits), c.want);
  if (c.want != JsonParse::kOk) {
    EXPECT_TRUE(doc.IsNull());
  }
}

const JsonLimits kDefault;
const size_t kMillion = 1000000;

// The default depth limit is 64: 64 nested arrays pass and 65 do not. The million open brackets
// are also unfinished, yet kTooDeep is expected, so depth must be refused before the end of the
// text is reached. The size limit counts trailing space: "[1, 2]" has 6 bytes and passes at limit
// 6, and one more space makes it too large.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseJsonTest,
    ::testing::Values(
        ParseCase{"Object", R"({"a":[1,"x",null,true,-2.5e3],"b":{}})", kDefault, JsonParse::kOk},
        ParseCase{"Scalar", "7", kDefault, JsonParse::kOk},
        ParseCase{"TrailingSpace", "[] \r\n", kDefault, JsonParse::kOk},
        ParseCase{"Empty", "", kDefault, JsonParse::kMalformed},
        ParseCase{"TrailingValue", "[] []", kDefault, JsonParse::kMalformed},
        ParseCase{"Truncated", R"({"a":[1,2)", kDefault, JsonParse::kMalformed},
        ParseCase{"TrailingComma", "[1,]", kDefault, JsonParse::kMalformed},
        ParseCase{"NulInside", std::string("[1\0]", 4), kDefault, JsonParse::kMalformed},
        ParseCase{"AtDepthLimit", Nested(64, "[", "1", "]"), kDefault, JsonParse::kOk},
        ParseCase{"BeyondDepthLimit", Nested(65, "[", "1", "]"), kDefault, JsonParse::kTooDeep},
        ParseCase{"ObjectsBeyondDepthLimit", Nested(65, R"({"k":)", "1", "}"), kDefault,
                  JsonParse::kTooDeep},
        ParseCase{"MillionOpenArrays", std::string(kMillion, '['), kDefault, JsonParse::kTooDeep},
        ParseCase{"MillionOpenObjects", Nested(kMillion, R"({"k":)", "", ""), kDefault,
                  JsonParse::kTooDeep},
        // Without a depth limit the parse still takes no stack per level.
        ParseCase{"MillionOpenArraysUnbounded", std::string(kMillion, '['),
                  Limits(SIZE_MAX, UINT_MAX), JsonParse::kMalformed},
        ParseCase{"MillionLevelsUnbounded", Nested(kMillion, "[", "", "]"),
                  Limits(SIZE_MAX, UINT_MAX), JsonParse::kOk},
        ParseCase{"AtSizeLimit", "[1, 2]", Limits(6, 64), JsonParse::kOk},
        ParseCase{"BeyondSizeLimit", "[1, 2] ", Limits(6, 64), JsonParse::kTooLarge}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseJson, KeepsValuesAndMemberOrder) {
  const std::string text = R"({"z":1,"a":"文","m":[1,{"x":9}]})";
  rapidjson::Document doc;
  ASSERT_EQ(ParseJson(text.data(), text.size(), &doc), JsonParse::kOk);
  ASSERT_TRUE(doc.IsObject());
  auto it = doc.MemberBegin();
  EXPECT_STREQ(it->name.GetString(), "z");
  // The increment moves `it` itself, so the value check that follows reads the member "a".
  EXPECT_STREQ((++it)->name.GetString(), "a");
  EXPECT_STREQ(it->value.GetString(), "文");
  EXPECT_EQ(doc["m"][1]["x"].GetInt(), 9);
}

}  // namespace

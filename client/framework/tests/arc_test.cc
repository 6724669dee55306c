#include "client/framework/arc.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <typeinfo>

#include "client/framework/error.h"
#include "client/framework/framework_codes.h"

namespace {

struct MakeJsonCase {
  const char* text;
  bool object;
  size_t members;
};

TEST(ArcTest, MakeJSONObjectGivesObjectsOnly) {
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  const MakeJsonCase cases[] = {
      {"{}", true, 0},        {R"( {"a":1,"b":{"c":[1,2,{"d":null}]}} )", true, 2},
      {"[]", false, 0},       {"x", false, 0},
      {"1", false, 0},        {R"("text")", false, 0},
      {"true", false, 0},     {"null", false, 0},
      {"", false, 0},         {R"({"a":1} trailing)", false, 0},
      {R"({"a":)", false, 0}, {deep.c_str(), false, 0},
  };
  for (const auto& c : cases) {
    IArcWarpper<TJSONObject> json = TArcMake::MakeJSONObject(c.text);
    ASSERT_EQ(json != nullptr, c.object) << c.text;
    if (json) {
      EXPECT_TRUE(json->IsObject());
      EXPECT_EQ(json->MemberCount(), c.members) << c.text;
    }
  }
  IArcWarpper<TJSONObject> empty = TArcMake::MakeJSONObject();
  ASSERT_TRUE(empty && empty->IsObject());
  empty->AddMember("k", rapidjson::Value("v"), empty->GetAllocator());
  EXPECT_EQ(JSONText(*empty), R"({"k":"v"})");
}

struct Counted {
  explicit Counted(int* frees) : frees(frees) {}
  ~Counted() { ++*frees; }
  int* frees;
};

TEST(ArcTest, WarpOwnsAndFreesOnce) {
  int frees = 0;
  {
    IArcWarpper<Counted> first = TArc::Warp(std::make_unique<Counted>(&frees));
    IArcWarpper<Counted> second = first;
    first.reset();
    EXPECT_EQ(frees, 0);
  }
  EXPECT_EQ(frees, 1);
  try {
    TArc::Warp(std::unique_ptr<Counted>());
    FAIL() << "null was wrapped";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "被包装对象不能是 nil");
  }
}

// A cast view and its source released in either order: the object stays
// whole while one of them is held (AddressSanitizer sees any early free).
TEST(ArcTest, CastViewKeepsItsSourceAlive) {
  for (bool view_first : {true, false}) {
    auto source = std::make_shared<TJSONValue>();
    source->Parse(R"({"name":"术语","n":3})");
    IArcWarpper<TJSONObject> view = TArc::WarpForCast(source);
    EXPECT_EQ(view.get(), source.get());
    EXPECT_EQ(source.use_count(), 2);
    if (view_first) {
      view.reset();
      EXPECT_STREQ((*source)["name"].GetString(), "术语");
    } else {
      source.reset();
      EXPECT_EQ((*view)["n"].GetInt(), 3);
      EXPECT_EQ(view.use_count(), 1);
    }
  }
  auto array = std::make_shared<TJSONValue>();
  array->Parse("[1]");
  EXPECT_THROW(TArc::WarpForCast(array), std::bad_cast);
  EXPECT_THROW(TArc::WarpForCast(nullptr), std::invalid_argument);
}

TEST(ArcTest, MadeListsAreEmptyWithTheirCapacity) {
  EXPECT_TRUE(TArcMake::MakeListString(16)->empty());
  EXPECT_GE(TArcMake::MakeListString(16)->capacity(), 16u);
  EXPECT_GE(TArcMake::MakeListInteger(5)->capacity(), 5u);
  EXPECT_GE(TArcMake::MakeListObject(3)->capacity(), 3u);
  EXPECT_GE(TArcMake::MakeStringBuilder(512)->capacity(), 512u);
}

TEST(ErrorTest, SlotHelpers) {
  IError slot;
  TError::SetErrorIfNil(&slot, std::make_shared<TError>(ts_client::kHttpTimedOut));
  TError::SetErrorIfNil(&slot, std::make_shared<TError>(ts_client::kHttpBadReply));
  ASSERT_TRUE(TError::HasError(&slot));
  EXPECT_EQ(slot->Code(), ts_client::kHttpTimedOut);
  TError::SetError(&slot, std::make_shared<TError>(ts_client::kHttpBadReply, "late"));
  EXPECT_EQ(slot->Code(), ts_client::kHttpBadReply);
  EXPECT_EQ(slot->Message(), "late");
  EXPECT_EQ(slot->Error(), nullptr);
  TError::SetError(&slot, nullptr);
  EXPECT_FALSE(TError::HasError(&slot));

  PtrError none = nullptr;
  TError::SetError(none, std::make_shared<TError>(1));
  TError::SetErrorIfNil(none, std::make_shared<TError>(1));
  EXPECT_FALSE(TError::HasError(none));
  EXPECT_FALSE(TError::HasError(nullptr));
  EXPECT_TRUE(TError::HasError(std::make_shared<TError>(1)));
  EXPECT_STREQ(ts_client::CodeName(ts_client::kHttpNotFound), "kHttpNotFound");
  EXPECT_STREQ(ts_client::CodeName(7), "unknown");
}

TEST(ErrorTest, KeepsTheExceptionsMessageAndTypeAfterItIsGone) {
  IError error;
  try {
    throw std::out_of_range("index 7");
  } catch (const std::exception& e) {
    error = std::make_shared<TError>(ts_client::kHttpRequestFailed, e, "request");
  }
  ASSERT_NE(error->Error(), nullptr);
  EXPECT_EQ(error->Error()->ExceptionMessage(), "index 7");
  EXPECT_EQ(error->Error()->ExceptionClassName(), "std::out_of_range");
  EXPECT_EQ(error->Message(), "request");
}

}  // namespace

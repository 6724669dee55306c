/*
 * Checks Base64Encode and Base64Decode against known pairs in both directions, and that malformed
 * text is refused with the output left empty.
 */
#include "tessarin/common/base64.h"

#include <gtest/gtest.h>

using tessarin::Base64Decode;
using tessarin::Base64Encode;

namespace {

TEST(Base64Test, StandardVectors) {
  // The last pair states its length, since a plain literal would end at its leading zero byte.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"}};
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(Base64Encode(bytes), text);
    std::string back;
    ASSERT_TRUE(Base64Decode(text, &back)) << text;
    EXPECT_EQ(back, bytes);
  }
}

TEST(Base64Test, RefusesWhatIsNotStrictBase64) {
  std::string out;
  // "c800a9" has only valid characters, but six is no multiple of four.
  for (const char* bad : {"Zg=", "Zg", "Z===", "Zm9v\n", "Zm=v", "Zg==Zg==", "c800a9", "Zm9*"}) {
    EXPECT_FALSE(Base64Decode(bad, &out)) << bad;
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace

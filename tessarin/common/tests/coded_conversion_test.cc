/*
 * Checks the text form in which token fields are stored, in both directions. Encode's output goes
 * straight back through Decode, while an older form made of six-digit hex groups is only fed to
 * Decode, from fixed vectors and from Scramble. The fixtures share a key folder, and the last test
 * loosens the mode of its key file to make Encode fail.
 */
#include "tessarin/common/coded_conversion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "corvasse/textrules/utf_convert.h"
#include "platform/protect.h"
#include "testing/log_capture.h"
#include "testing/token_test_support.h"

using tessarin::Utf8ToUtf16;

namespace {

class CodedConversionTest : public ::testing::Test {
 protected:
  ScopedKeyFolder keys_;
  CCodedConversion conv_;
};

TEST_F(CodedConversionTest, ProtectedFieldsRoundTrip) {
  for (const std::u16string& text : {std::u16string(u"10086"), std::u16string(u"令牌Token"),
                                    std::u16string(u"\U0001F600x"), std::u16string(300, u'k')}) {
    const std::u16string field = conv_.Encode(text);
    ASSERT_FALSE(field.empty());
    EXPECT_EQ(field.find(text), std::u16string::npos);
    EXPECT_EQ(field.find_first_not_of(
                  u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::u16string::npos);
    EXPECT_EQ(conv_.Decode(field), text);
  }
  // Equal texts give different fields, so two fields can't be compared to tell whether their texts
  // match.
  EXPECT_NE(conv_.Encode(u"same"), conv_.Encode(u"same"));
}

struct OldFormCase {
  std::u16string field;
  std::u16string text;
};

class OldFormTest : public CodedConversionTest,
                    public ::testing::WithParamInterface<OldFormCase> {};

TEST_P(OldFormTest, ReadsTheScrambledForm) {
  EXPECT_EQ(conv_.Decode(GetParam().field), GetParam().text);
}

// The first two digits give a shift, taken modulo 128, and the last four the shifted unit: c8 is
// 200, which leaves 72, and 0xa9 - 72 is 97, 'a'. Each group has its own shift, as c800a9000062
// shows. A tail of zero units is ignored.
INSTANTIATE_TEST_SUITE_P(
    Vectors, OldFormTest,
    ::testing::Values(OldFormCase{u"c800a9", u"a"}, OldFormCase{u"000061", u"a"},
                      OldFormCase{u"C800A9", u"a"}, OldFormCase{u"c800a9000062", u"ab"},
                      OldFormCase{u"ff007f", std::u16string(1, u'\0')},  // 0x7f - 127
                      OldFormCase{std::u16string(u"000061\0\0\0\0\0\0", 12), u"a"},
                      OldFormCase{u"c800a91", u""},       // seven digits
                      OldFormCase{u"zz00a9", u""},        // not hex
                      OldFormCase{u"c800a9-00061", u""},  // one bad group spoils the field
                      OldFormCase{u"", u""}));

TEST_F(CodedConversionTest, ScrambledCjkReadsBack) {
  const std::u16string text = u"用户\U0001F600 42";
  EXPECT_EQ(conv_.Decode(Utf8ToUtf16(Scramble(text, 200))), text);
  EXPECT_EQ(conv_.Decode(Utf8ToUtf16(Scramble(text, 0))), text);
}

TEST_F(CodedConversionTest, RefusedKeyGivesEmptyFieldAndLogs) {
  // Encode has to work first, so that the failure below comes from the changed file mode.
  ASSERT_FALSE(conv_.Encode(u"x").empty());
  ASSERT_EQ(::chmod((keys_.path() + "/key").c_str(), 0644), 0);
  ts_testing::LogCapture log;
  EXPECT_TRUE(conv_.Encode(u"secret").empty());
  EXPECT_TRUE(log.Contains("protect token field failed"));
  EXPECT_FALSE(log.Contains("secret"));
}

}  // namespace

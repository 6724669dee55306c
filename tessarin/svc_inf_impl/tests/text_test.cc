// The servant's text helpers.
#include <gtest/gtest.h>

#include "tessarin/svc_inf_impl/qv_tessarin_i.h"

namespace {

using QVCLI_AGENT::QVTessarinI;

struct TrimCase {
  const char* text;
  const char* trimmed;
};

class TrimTextTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimTextTest, RemovesTheSetFromBothEnds) {
  EXPECT_EQ(QVTessarinI::TrimText(GetParam().text), GetParam().trimmed);
}

// In the third case the bell, backspace and vertical tab go along with the ordinary blanks,
// whatever order they come in. The U+00A0 literals are split before the letter a, since a hex
// escape would take that letter as a further digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimTextTest,
    ::testing::Values(TrimCase{"", ""}, TrimCase{"  a b  ", "a b"},
                      TrimCase{"\r\n\t\v\f\b\a x \a\b\f\v\t\n\r", "x"},
                      // U+3000, the ideographic space, on both ends; inside it stays.
                      TrimCase{"\xE3\x80\x80\xE4\xB8\xAD\xE3\x80\x80\xE6\x96\x87\xE3\x80\x80",
                               "\xE4\xB8\xAD\xE3\x80\x80\xE6\x96\x87"},
                      // Other blanks are kept: U+00A0, U+2003.
                      TrimCase{"\xC2\xA0" "a\xE2\x80\x83", "\xC2\xA0" "a\xE2\x80\x83"},
                      TrimCase{" \t\r\n", ""}));

TEST(LowerCaseTextTest, FoldsLettersAndKeepsBrackets) {
  std::string text = "\xC3\x84rger (ABC) [X]";
  std::u16string wide;
  // Both outputs are checked: text is folded in place, its bytes C3 84 turning into C3 A4, and
  // wide gets the same folded text in UTF-16.
  QVTessarinI::LowerCaseText(text, &wide);
  EXPECT_EQ(text, "\xC3\xA4rger (abc) [x]");
  EXPECT_EQ(wide, u"\u00e4rger (abc) [x]");
}

}  // namespace

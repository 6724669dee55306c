// Text signatures: MD5 of UTF-16LE text, checked against md5sum.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "corvasse.h"

namespace {

// The '#' fill shows up in the result if CalcTextSign leaves out its NUL, since the returned copy
// ends at the first NUL found.
std::u16string Sign(const char16_t* text, int mode, int flags, int outLen = 40) {
  std::u16string out(outLen, u'#');
  EXPECT_EQ(CalcTextSign(text, out.data(), outLen, mode, flags), 0);
  return std::u16string(out.c_str());
}

// Widens byte by byte, which is right only for ASCII such as hex digits.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The digest that md5sum gives for the UTF-16LE bytes of text.
std::string Md5sum(const std::u16string& text) {
  // mkstemp writes the chosen name over the X's, so this has to be a writable array.
  char path[] = "/tmp/corvasse_sign_XXXXXX";
  const int fd = mkstemp(path);
  // An empty result stands for any failure here; AgreesWithMd5sum stops on it through its size
  // check.
  if (fd < 0) return "";
  FILE* f = fdopen(fd, "wb");
  for (char16_t c : text) {
    // Low byte first on any host: u'a' (0x0061) goes out as 61 00.
    std::fputc(c & 0xFF, f);
    std::fputc(c >> 8, f);
  }
  // Closing flushes the buffered bytes, so it must come before md5sum opens the file.
  std::fclose(f);
  const std::string cmd = std::string("md5sum ") + path;
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[128] = {};
    // md5sum prints the 32 hex digits first and the file name after them.
    if (std::fgets(buf, sizeof buf, p)) out = std::string(buf).substr(0, 32);
    pclose(p);
  }
  std::remove(path);
  // md5sum prints lower-case digits, while the signatures compared here are upper case.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

TEST(TextSign, AgreesWithMd5sum) {
  const char16_t* texts[] = {u"abc", u"", u"中文 text\uFFFF", u"Hello, World",
                             u"\xD800\xDC00 surrogates \xDFFF"};
  for (const char16_t* t : texts) {
    const std::string want = Md5sum(t);
    ASSERT_EQ(want.size(), 32u);
    EXPECT_EQ(Sign(t, 0, 0), Ascii(want));
  }
  EXPECT_EQ(Sign(u"abc", 0, 0), u"CE1473CF80C6B3FDA8E3DFC006ADC315");
}

TEST(TextSign, FilteredMode) {
  EXPECT_NE(Sign(u"abc", 0, 0), Sign(u"a b c", 0, 0));
  // Folding and the split bring both texts to the tokens "a" and "b", signed as "a b".
  EXPECT_EQ(Sign(u"A b", 1, SPLIT_LOWERCASE), Sign(u"a  b", 1, SPLIT_LOWERCASE));
  EXPECT_EQ(Sign(u"A b", 1, SPLIT_LOWERCASE), Ascii(Md5sum(u"a b")));
  EXPECT_EQ(Sign(u"a  b", 1, SPLIT_KEEP_SPACE), Sign(u"a b", 1, SPLIT_KEEP_SPACE));
  // With SPLIT_KEEP_SPACE the gap becomes a blank plus the token separator, which the signed text
  // shows as two spaces.
  EXPECT_EQ(Sign(u"a b", 1, SPLIT_KEEP_SPACE), Ascii(Md5sum(u"a  b")));
  // Any mode other than 1 signs the raw text.
  EXPECT_EQ(Sign(u"A b", 7, SPLIT_LOWERCASE), Ascii(Md5sum(u"A b")));
}

TEST(TextSign, EmptyAndNullTexts) {
  const std::u16string empty = u"D41D8CD98F00B204E9800998ECF8427E";
  EXPECT_EQ(Sign(u"", 0, 0), empty);
  EXPECT_EQ(Sign(u"", 1, 0), empty);
  // Blanks alone give no tokens, so nothing is left to sign.
  EXPECT_EQ(Sign(u"   ", 1, 0), empty);
  // A null text writes an empty signature.
  std::u16string out(40, u'#');
  EXPECT_EQ(CalcTextSign(nullptr, out.data(), 40, 1, 0), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(CalcTextSign(u"abc", nullptr, 40, 0, 0), 0);
}

// The digits stop once outLen - 4 units are written; nothing is ever written
// past outLen.
TEST(TextSign, OutputLengthSweep) {
  const std::u16string full = Sign(u"abc", 0, 0);
  ASSERT_EQ(full.size(), 32u);
  for (int n = 1; n <= 40; ++n) {
    // The extra unit at buf[n] is the canary behind the room that CalcTextSign is told about.
    auto buf = std::make_unique<char16_t[]>(n + 1);
    std::fill(buf.get(), buf.get() + n + 1, u'#');
    EXPECT_EQ(CalcTextSign(u"abc", buf.get(), n, 0, 0), 0);
    ASSERT_EQ(buf[n], u'#') << "canary overwritten, outLen " << n;
    const std::u16string got(buf.get());
    // Digits come in pairs, with the limit tested before each pair. For outLen 35 the limit is 31,
    // so 30 digits still get the last pair and make 32; for 33 it is 29, so 28 grow to 30 and
    // stop.
    size_t want = 0;
    while (static_cast<int>(want) < n - 4 && want < 32) want += 2;
    EXPECT_EQ(got, full.substr(0, want)) << "outLen " << n;
  }
  EXPECT_EQ(Sign(u"abc", 0, 0, 35).size(), 32u);
  EXPECT_EQ(Sign(u"abc", 0, 0, 34).size(), 30u);
  EXPECT_EQ(Sign(u"abc", 0, 0, 33).size(), 30u);
  EXPECT_EQ(Sign(u"abc", 0, 0, 4).size(), 0u);
}

}  // namespace

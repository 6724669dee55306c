// Reading sources: TXT in every encoding, DOCX made by python-docx, hostile
// files, and the sentences ICU finds in them.
#include <unicode/ucnv.h>

#include "corvasse/textrules/utf_convert.h"
#include "segmenter.h"
#include "sentence_key.h"
#include "sentences.h"
#include "source_document.h"
#include "test_support.h"
#include "text_file.h"

namespace wyvrel {
namespace {

// Converts with ICU directly, so the expected bytes do not come from the EncodeText that the test
// checks.
std::string Gb18030(const std::string& utf8) {
  UErrorCode status = U_ZERO_ERROR;
  // A character takes at most four bytes in GB18030 and at least one in UTF-8, so four times the
  // input is enough. The extra four leave room for ICU's terminating zero and keep the buffer
  // non-empty for empty input.
  std::string out(4 * utf8.size() + 4, '\0');
  const int32_t n = ucnv_convert("GB18030", "UTF-8", out.data(), static_cast<int32_t>(out.size()),
                                 utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  EXPECT_TRUE(U_SUCCESS(status));
  // ucnv_convert returns the length without the terminator, so this cuts off the unused rest.
  out.resize(n);
  return out;
}

std::string Utf16(const std::string& utf8, bool big) {
  std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
  // Works on code units, not characters, so a surrogate pair is written as two units in order.
  // U+1F600 is D83D DE00, which gives D8 3D DE 00 in big-endian and 3D D8 00 DE in little-endian.
  for (char16_t u : Utf8ToUtf16(utf8)) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += big ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// Mixes a CRLF, a bare LF, an empty line and a last line without an end. The emoji needs a
// surrogate pair in UTF-16 and four bytes in UTF-8 and GB18030.
const char kText[] = "第一行，English too.\r\n第二行。\n\nLast 行\U0001F600";

struct TextCase {
  const char* name;
  std::string bytes;
  TextEncoding encoding;
};

class TextFileTest : public ::testing::TestWithParam<TextCase> {};

// Each line keeps its own end in ends, at the same index. That is what lets EncodeText restore
// mixed line ends, and the mark if there was one, byte for byte.
TEST_P(TextFileTest, DecodesByMarkOrContentAndWritesTheSameBytes) {
  TextLines lines;
  ASSERT_TRUE(DecodeText(GetParam().bytes, &lines).ok());
  EXPECT_EQ(lines.encoding, GetParam().encoding);
  ASSERT_EQ(lines.lines.size(), 4u);
  EXPECT_EQ(Utf16ToUtf8(lines.lines[0]), "第一行，English too.");
  EXPECT_EQ(Utf16ToUtf8(lines.ends[0]), "\r\n");
  EXPECT_EQ(Utf16ToUtf8(lines.lines[2]), "");
  EXPECT_EQ(Utf16ToUtf8(lines.lines[3]), "Last 行\U0001F600");
  EXPECT_EQ(Utf16ToUtf8(lines.ends[3]), "");
  std::string again;
  ASSERT_TRUE(EncodeText(lines, &again).ok());
  EXPECT_EQ(again, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, TextFileTest,
    ::testing::Values(TextCase{"utf8", kText, TextEncoding::kUtf8},
                      TextCase{"utf8bom", std::string("\xEF\xBB\xBF") + kText, TextEncoding::kUtf8Bom},
                      TextCase{"utf16le", Utf16(kText, false), TextEncoding::kUtf16Le},
                      TextCase{"utf16be", Utf16(kText, true), TextEncoding::kUtf16Be},
                      TextCase{"gb18030", Gb18030(kText), TextEncoding::kGb18030}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST can share this name because the parameterised suite is registered as
// Encodings/TextFileTest.
TEST(TextFileTest, RefusesBytesThatConvertToNoUnicode) {
  // Literals are split after some escapes because a following letter such as a would be read as
  // another hex digit. The surrogate row gives its length explicitly, since its zero bytes would
  // otherwise end the string early.
  const std::string bad[] = {
      "\xEF\xBB\xBF" "ok \xC3 broken",        // UTF-8 mark, then invalid UTF-8
      "\xFF\xFE" "a\0b",                      // UTF-16 of an odd length
      std::string("\xFF\xFE\x00\xD8\x41\x00", 6),  // a lone high surrogate
      "\x80\xFF\x80",                         // neither UTF-8 nor GB18030
      "abc \x81",                             // a GB18030 lead byte cut off
  };
  for (const std::string& bytes : bad) {
    TextLines lines;
    EXPECT_EQ(DecodeText(bytes, &lines).code, kBadEncoding) << ::testing::PrintToString(bytes);
  }
}

// iso chooses the locale of the segmenter and may be empty; sentences lists the trimmed pieces in
// order.
struct SplitCase {
  const char* iso;
  const char* text;
  std::vector<std::string> sentences;
};

class SegmenterTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SegmenterTest, SplitsAndTrims) {
  Segmenter seg(GetParam().iso);
  const std::u16string text = Utf8ToUtf16(GetParam().text);
  std::vector<std::string> got;
  // A span is half open and counts UTF-16 units of the text passed to Split, so it must be cut
  // from that same string before converting to UTF-8.
  for (const Span& s : seg.Split(text)) got.push_back(Utf16ToUtf8(text.substr(s.begin, s.end - s.begin)));
  EXPECT_EQ(got, GetParam().sentences);
}

// Abbreviations such as Dr., Prof. and a.m. and the point in 3.5 must not end a sentence, while
// Chinese and Japanese full stops end one without a blank after them.
INSTANTIATE_TEST_SUITE_P(
    Languages, SegmenterTest,
    ::testing::Values(
        SplitCase{"en", "  Dr. Smith paid 3.5 dollars. He left!  ",
                  {"Dr. Smith paid 3.5 dollars.", "He left!"}},
        SplitCase{"en", "Mr. Brown met Prof. Green at 10 a.m. today. Fine?",
                  {"Mr. Brown met Prof. Green at 10 a.m. today.", "Fine?"}},
        SplitCase{"de", "Herr Dr. Müller zahlte 3.5 Euro. Er blieb.",
                  {"Herr Dr. Müller zahlte 3.5 Euro.", "Er blieb."}},
        SplitCase{"zh-CN", "价格是3.5元。你好！今天好吗？", {"价格是3.5元。", "你好！", "今天好吗？"}},
        SplitCase{"ja", "東京へ行きました。とても楽しかった！", {"東京へ行きました。", "とても楽しかった！"}},
        // Pieces without a letter or a digit are no sentences.
        SplitCase{"en", "Fine. *** ", {"Fine."}}, SplitCase{"en", " … \t ", {}},
        SplitCase{"", "No locale. Still split.", {"No locale.", "Still split."}}));

TEST(SentenceKeyTest, NormalisesBeforeHashing) {
  // NFC, runs of blanks, and the ends do not change the key.
  EXPECT_EQ(NormaliseSentence(u"Cafe\u0301  au\u3000lait "), "Caf\u00e9 au lait");
  // With no bytes to mix in, FNV-1a returns its 64-bit offset basis unchanged.
  EXPECT_EQ(Fnv1a64(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(KeyText(Fnv1a64("a")), "af63dc4c8601ec8c");
  uint64_t key = 0;
  // KeyText writes lower-case hex, but parsing also accepts upper case.
  EXPECT_TRUE(ParseKeyText("AF63DC4C8601EC8C", &key));
  EXPECT_EQ(key, Fnv1a64("a"));
  // A key text is exactly 16 hex digits: refused are the empty text, 15 digits, 17 digits and a
  // non-hex first character.
  for (const char* bad : {"", "af63dc4c8601ec8", "af63dc4c8601ec8cc", "xf63dc4c8601ec8c"})
    EXPECT_FALSE(ParseKeyText(bad, &key)) << bad;
}

class DocxReaderTest : public ::testing::Test {
 protected:
  // Builds a DOCX from the JSON layout and returns its paragraphs as UTF-8. Each call writes to
  // the same path, so a second call in one test replaces the first document.
  std::vector<std::string> Paragraphs(const std::string& layout) {
    const std::string path = dir_.Sub("doc.docx");
    testing::MakeDocx(dir_, layout, path);
    std::unique_ptr<SourceDocument> doc;
    WyvrelStatus s = SourceDocument::Open(path, &doc);
    EXPECT_TRUE(s.ok()) << s.text;
    std::vector<std::string> out;
    // EXPECT_TRUE does not leave the function when Open fails, so the loop checks doc before using
    // it.
    for (size_t i = 0; doc && i < doc->ParagraphCount(); ++i)
      out.push_back(Utf16ToUtf8(doc->ParagraphText(i)));
    return out;
  }

  ts_testing::TempDir dir_;
};

// The runs of a paragraph are joined into one text with a tab as \t, table cells follow row by
// row, and an empty cell still gives an empty paragraph. A field contributes its result, here 7,
// and not its code.
TEST_F(DocxReaderTest, ReadsBodyAndTablesWithoutDeletedTextAndFieldCodes) {
  const auto got = Paragraphs(R"({"body": [
      "Plain one.",
      [{"text": "Split "}, {"text": "mid", "bold": true}, "dle. Tab", {"tab": true}, "here."],
      {"table": [["Cell one.", "Cell two."], ["", "Cell four."]]},
      ["Kept ", {"deleted": "Gone text. "}, "end."],
      ["Page ", {"field": " PAGE ", "result": "7"}, " of it."]]})");
  const std::vector<std::string> want = {"Plain one.", "Split middle. Tab\there.", "Cell one.",
                                         "Cell two.",  "",  "Cell four.", "Kept end.",
                                         "Page 7 of it."};
  EXPECT_EQ(got, want);
}

struct HostileCase {
  const char* kind;
  int code;
};

class HostileFileTest : public ::testing::TestWithParam<HostileCase> {};

// The kind names both the file that the tool makes and the test. Every file ends in .docx, so each
// failure arises from the content and not from the file type. On failure doc must stay empty.
TEST_P(HostileFileTest, GivesItsOwnErrorCode) {
  ts_testing::TempDir dir;
  const std::string path = dir.Sub(std::string(GetParam().kind) + ".docx");
  ASSERT_TRUE(testing::RunTool({"hostile", GetParam().kind, path}));
  std::unique_ptr<SourceDocument> doc;
  const WyvrelStatus s = SourceDocument::Open(path, &doc);
  EXPECT_EQ(s.code, GetParam().code) << WyvrelCodeName(s.code) << ": " << s.text;
  EXPECT_FALSE(doc);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileFileTest,
                         ::testing::Values(HostileCase{"bomb", kFileTooLarge},
                                           HostileCase{"entity", kBadXml},
                                           HostileCase{"nodoc", kNoDocumentPart},
                                           HostileCase{"notzip", kNotZip},
                                           HostileCase{"truncated", kNotZip}),
                         [](const auto& info) { return std::string(info.param.kind); });

TEST(SourceFileTest, RefusesWhatIsNoSource) {
  ts_testing::TempDir dir;
  ASSERT_TRUE(ts_testing::WriteBytes(dir.Sub("a.pdf"), "%PDF"));
  ASSERT_TRUE(ts_testing::WriteBytes(dir.Sub("deep.docx"), ""));
  // The PDF exists, so its refusal comes from the type alone. No file named just .txt was written,
  // and it is reported as unreadable, not as an unknown type. An empty DOCX fails as no archive.
  struct {
    std::string path;
    int code;
  } cases[] = {{dir.Sub("a.pdf"), kFileTypeUnknown},
               {dir.Sub("missing.txt"), kFileUnreadable},
               {dir.path() + "/.txt", kFileUnreadable},
               {dir.Sub("deep.docx"), kNotZip}};
  for (const auto& c : cases) {
    std::unique_ptr<SourceDocument> doc;
    EXPECT_EQ(SourceDocument::Open(c.path, &doc).code, c.code) << c.path;
  }
}

}  // namespace
}  // namespace wyvrel

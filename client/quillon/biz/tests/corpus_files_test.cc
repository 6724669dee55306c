// Project.tmx and Project.json: their bytes, what readers of other makers
// see in them (xmllint against the TMX 1.4 DTD, translate-toolkit), and
// how they are replaced.
#include "client/quillon/biz/corpus_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "client/framework/arc.h"
#include "platform/paths.h"
#include "testing/file_bytes.h"
#include "testing/peer_run.h"
#include "testing/temp_dir.h"

namespace quillon {
namespace {

// A fixed time keeps the dates in the expected bytes constant; Header has it written out as
// 20170711T083205Z, so documents compared with it must be made for this time.
const std::time_t kJuly11 = 1499761925;  // 2017-07-11 08:32:05 UTC

IArcWarpper<TJSONObject> Json(const std::string& text) {
  auto doc = TArcMake::MakeJSONObject(text);
  EXPECT_NE(doc, nullptr) << text;
  return doc;
}

// XML 1.0 allows tab, LF and CR below U+0020, and excludes surrogates, U+FFFE and U+FFFF. Such
// characters cannot be written as references either, so they have to be dropped rather than
// escaped. U+007F is allowed and stays.
TEST(XmlCharactersTest, DropsWhatXmlCannotCarry) {
  struct Case {
    std::string in, out;
  };
  // The members are std::string so that a case can hold a NUL, given with its length. The bars
  // show that the text between dropped characters survives, and U+FFFD and U+D7FF are the last
  // allowed ones before their gaps. In the broken UTF-8 case, C0 AF is an overlong slash and E4 B8
  // lacks its third byte.
  const Case cases[] = {
      {"a\vb", "ab"},  // U+000B
      {"tab\t lf\n cr\r", "tab\t lf\n cr\r"},
      {std::string("\x00\x01\x1F\x7F", 4), "\x7F"},
      {"\xEF\xBF\xBE|\xEF\xBF\xBF|\xEF\xBF\xBD", "||\xEF\xBF\xBD"},      // U+FFFE, U+FFFF, U+FFFD
      {"\xED\xA0\x80|\xED\xBF\xBF|\xED\x9F\xBF", "||\xED\x9F\xBF"},      // surrogates, U+D7FF
      {"\xFF\xC0\xAF|\xE4\xB8", "|"},                                    // no UTF-8, cut
      {"中文\xC2\x85\xF0\x9F\x98\x80", "中文\xC2\x85\xF0\x9F\x98\x80"},  // NEL, an emoji
  };
  for (const Case& c : cases) EXPECT_EQ(XmlCharacters(c.in), c.out) << c.in;
}

TEST(TmxDateTest, UtcInTheBasicForm) {
  EXPECT_EQ(TmxDate(kJuly11), "20170711T083205Z");
  EXPECT_EQ(TmxDate(0), "19700101T000000Z");
}

// The expected start of a document up to its header. The program version is asked for at run time,
// so a new version does not change the expectation.
std::string Header(const std::string& srclang) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
             "<tmx version=\"1.4\">\n"
             "  <header creationtool=\"Wyvrel\" creationtoolversion=\"") +
         ts_platform::ProgramVersion() +
         "\" segtype=\"sentence\" o-tmf=\"Wyvrel\" adminlang=\"en-US\" srclang=\"" + srclang +
         "\" datatype=\"rtf\" creationdate=\"20170711T083205Z\" creationid=\"WYVREL\"/>\n";
}

TEST(TmxDocumentTest, GoldenBytes) {
  // The array is flat: source, target, source, target. The first two pairs become units, the
  // second with its U+000B removed. The third pair is 7 and "lost"; as 7 is no text, the whole
  // pair is left out, so that "lost" does not slip into another unit.
  const auto sentences = Json(R"({"s":["你好","Hello & <b>","a\u000bb","x",7,"lost"]})");
  const std::string tu =
      "    <tu creationdate=\"20170711T083205Z\" creationid=\"WYVREL\">\n"
      "      <tuv xml:lang=\"zh-CN\">\n"
      "        <seg>你好</seg>\n"
      "      </tuv>\n"
      "      <tuv xml:lang=\"en\">\n"
      "        <seg>Hello &amp; &lt;b&gt;</seg>\n"
      "      </tuv>\n"
      "    </tu>\n"
      "    <tu creationdate=\"20170711T083205Z\" creationid=\"WYVREL\">\n"
      "      <tuv xml:lang=\"zh-CN\">\n"
      "        <seg>ab</seg>\n"
      "      </tuv>\n"
      "      <tuv xml:lang=\"en\">\n"
      "        <seg>x</seg>\n"
      "      </tuv>\n"
      "    </tu>\n";
  EXPECT_EQ(TmxDocument(&(*sentences)["s"], "zh-CN", "en", TmxDate(kJuly11)),
            Header("zh-CN") + "  <body>\n" + tu + "  </body>\n</tmx>\n");
  // No array at all and an array without elements give the same document, with a self-closing
  // body.
  const std::string empty = Header("ja") + "  <body/>\n</tmx>\n";
  EXPECT_EQ(TmxDocument(nullptr, "ja", "en", TmxDate(kJuly11)), empty);
  const auto none = Json(R"({"s":[]})");
  EXPECT_EQ(TmxDocument(&(*none)["s"], "ja", "en", TmxDate(kJuly11)), empty);
}

// Unlike the TMX file, the JSON keeps U+000B, since JSON can carry it as an escape. Slashes and
// Chinese characters go unescaped, and the text ends in CRLF.
TEST(ProjectJsonTest, CompactWithAByteOrderMarkAndCrLf) {
  const auto doc = Json(R"({"a":["中文", "say \"hi\"/", "tab\tvt\u000b"], "b":[]})");
  EXPECT_EQ(ProjectJsonBytes((*doc)["a"]),
            "\xEF\xBB\xBF[\"中文\",\"say \\\"hi\\\"/\",\"tab\\tvt\\u000B\"]\r\n");
  EXPECT_EQ(ProjectJsonBytes((*doc)["b"]), "\xEF\xBB\xBF[]\r\n");
}

class CorpusFilesTest : public testing::Test {
 protected:
  std::string Analyze() const { return dir_.Sub("proj/Log"); }
  std::string Tmx() const { return Analyze() + "/Project.tmx"; }
  std::string JsonFile() const { return Analyze() + "/Project.json"; }
  bool Exists(const std::string& path) const {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }

  // Writes the files for `total`; gives the debug texts.
  std::string Write(const std::string& total, int32_t source = 2052, int32_t target = 1033) {
    const auto doc = Json(total);
    // WriteCorpusFiles is checked here through what it prints to stderr and the files it leaves.
    // googletest allows one stderr capture at a time, so the text is fetched before another call
    // can start one.
    testing::internal::CaptureStderr();
    WriteCorpusFiles(*doc, source, target, Analyze(), kJuly11);
    return testing::internal::GetCapturedStderr();
  }

  // What the peer reads in `path`: a JSON line per unit.
  static std::string Peer(const std::string& path) {
    const char* peer = std::getenv("TS_TMX_PEER");
    const char* dtd = std::getenv("TS_TMX_DTD");
    // A text that no test expects, so a missing variable fails the comparison instead of passing
    // as a file without units.
    if (!peer || !dtd) return "no TS_TMX_PEER or TS_TMX_DTD";
    std::string out;
    return ts_testing::RunPeer(peer, {dtd, path}, &out) ? out : "peer failed: " + out;
  }

  ts_testing::TempDir dir_;
};

TEST_F(CorpusFilesTest, ReadersOfOtherMakersSeeThePairs) {
  // Seven sentences make three pairs, and the last one has no partner and is left out. An XML
  // parser turns a literal CRLF into LF, so the peer sees \r\n only if the CR is written as a
  // character reference. Blanks at both ends have to survive as well.
  const std::string log =
      Write(R"({"Error":false,"OrginTransSentences":["合同 & <条款>","Contract & <terms>",)"
            R"("a\u000bb\r\nc","ab\r\nc","  blanks  ","' \" quotes","odd one out"]})");
  EXPECT_EQ(log, "");
  EXPECT_EQ(Peer(Tmx()),
            "[\"合同 & <条款>\", \"Contract & <terms>\"]\n"
            "[\"ab\\r\\nc\", \"ab\\r\\nc\"]\n"
            "[\"  blanks  \", \"' \\\" quotes\"]\n");
  const std::string tmx = ts_testing::ReadBytes(Tmx());
  EXPECT_EQ(tmx.rfind("<?xml", 0), 0u) << "no byte-order mark before the declaration";
}

// Shows that the peer really validates: a reader that accepted everything would also pass the
// other tests. In a document declared standalone="yes", XML forbids white space between elements
// whose content is declared in an external DTD, so the indentation alone makes it invalid.
TEST_F(CorpusFilesTest, TheDtdHoldsTheHeaderToWhatItRequires) {
  Write(R"({"OrginTransSentences":["s","t"]})");
  const std::string tmx = ts_testing::ReadBytes(Tmx());
  // The header as it was before the tool's version and format were added,
  // and the document declared standalone with its indentation.
  const struct {
    std::string from, to;
  } damages[] = {
      {" o-tmf=\"Wyvrel\"", ""},
      {std::string(" creationtoolversion=\"") + ts_platform::ProgramVersion() + "\"", ""},
      {"standalone=\"no\"", "standalone=\"yes\""},
  };
  for (const auto& d : damages) {
    std::string damaged = tmx;
    const size_t at = damaged.find(d.from);
    // If the header changes and the text is no longer found, the test stops here; replace at npos
    // would throw.
    ASSERT_NE(at, std::string::npos) << d.from;
    damaged.replace(at, d.from.size(), d.to);
    ASSERT_TRUE(ts_testing::WriteBytes(dir_.Sub("damaged.tmx"), damaged));
    // "invalid: " after the failure prefix tells a refused document from a peer that could not run
    // at all.
    EXPECT_EQ(Peer(dir_.Sub("damaged.tmx")).rfind("peer failed: invalid: ", 0), 0u) << d.from;
  }
}

// An empty text from Peer means that the file was read without an error and holds no units; a
// failed run would give "peer failed: ".
TEST_F(CorpusFilesTest, NoPairsGiveAnEmptyBodyAndAnEmptyArray) {
  Write(R"({"Error":false,"OrginTransSentences":[]})");
  EXPECT_EQ(Peer(Tmx()), "");
  EXPECT_EQ(ts_testing::ReadBytes(JsonFile()), "\xEF\xBB\xBF[]\r\n");
  // Without the array the TMX file is still written, Project.json not.
  ts_testing::TempDir other;
  // A second folder is needed because the first one already has a Project.json, which would hide
  // that this call writes none.
  const auto doc = Json(R"({"Error":false})");
  WriteCorpusFiles(*doc, 2052, 1033, other.path(), kJuly11);
  EXPECT_EQ(Peer(other.Sub("Project.tmx")), "");
  EXPECT_FALSE(Exists(other.Sub("Project.json")));
}

// Either side alone is enough to stop the TMX file: -50 as source, 0 as target. The two files are
// independent, so Project.json, which holds no language, is still written.
TEST_F(CorpusFilesTest, ALanguageWithoutIsoCodeGivesNoTmxButTheJson) {
  struct Case {
    int32_t source, target;
    const char* log;
  };
  const Case cases[] = {
      {-50, 1033, "生成 TMX 失败: 生成 TMX 碰到无法转换为 ISO 的语种 -50 -> 1033"},
      {2052, 0, "生成 TMX 失败: 生成 TMX 碰到无法转换为 ISO 的语种 2052 -> 0"},
  };
  for (const Case& c : cases) {
    // Each case has its own folder, so a missing Project.tmx can be put down to this call.
    ts_testing::TempDir dir;
    const auto doc = Json(R"({"OrginTransSentences":["s","t"]})");
    testing::internal::CaptureStderr();
    WriteCorpusFiles(*doc, c.source, c.target, dir.Sub("Log"), kJuly11);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.log), std::string::npos) << c.log;
    EXPECT_FALSE(Exists(dir.Sub("Log/Project.tmx")));
    EXPECT_EQ(ts_testing::ReadBytes(dir.Sub("Log/Project.json")), "\xEF\xBB\xBF[\"s\",\"t\"]\r\n");
  }
}

TEST_F(CorpusFilesTest, AFailedWriteKeepsTheLastGoodFiles) {
  Write(R"({"OrginTransSentences":["old","alt"]})");
  const std::string old_tmx = ts_testing::ReadBytes(Tmx());
  // A folder where the replacement's temporary file would go: the write
  // fails before anything is replaced.
  ASSERT_EQ(::mkdir((Tmx() + ".tmp").c_str(), 0700), 0);
  // A directory under the temporary name makes opening it for writing fail even for root, for whom
  // taking away permissions would not do.
  ASSERT_EQ(::mkdir((JsonFile() + ".tmp").c_str(), 0700), 0);
  const std::string log = Write(R"({"OrginTransSentences":["new","neu"]})");
  // Both messages appear, so a failed TMX file does not keep Project.json from being tried. The
  // bytes from the first write are still in place afterwards, because the target is touched only
  // once its replacement is complete.
  EXPECT_NE(log.find("生成 TMX 失败: "), std::string::npos) << log;
  EXPECT_NE(log.find("生成 Project.json 失败: "), std::string::npos) << log;
  EXPECT_EQ(ts_testing::ReadBytes(Tmx()), old_tmx);
  EXPECT_EQ(Peer(Tmx()), "[\"old\", \"alt\"]\n");
  EXPECT_EQ(ts_testing::ReadBytes(JsonFile()), "\xEF\xBB\xBF[\"old\",\"alt\"]\r\n");
}

}  // namespace
}  // namespace quillon

// What the library side reads without an agent: the agent's list and match
// replies (damaged ones too), library ids and Wyvrel.cfg.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside/wyvrel/agent/agent_replies.h"
#include "outside/wyvrel/agent/agent_settings.h"
#include "outside/wyvrel/agent/lib_ids.h"
#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace wyvrel {
namespace {

// The values are pasted in unescaped, so an argument must hold no quote or backslash. The name is
// the id behind an L: id 3 gives the name L3.
std::string Library(const std::string& id, const std::string& type, const std::string& src = "2",
                    const std::string& tgt = "1") {
  return R"({"library_local_id":")" + id + R"(","library_name":"L)" + id + R"(","type":")" + type +
         R"(","source_language_id":")" + src + R"(","target_language_id":")" + tgt + R"("})";
}

// The items arrive already joined by commas, so a list can also hold values that are no library
// object, such as 17 or null.
std::string List(const std::string& items) {
  return R"({"data":[)" + items + R"(],"page_info":{"page_total":1},"result":true,"errno":0})";
}

TEST(LibraryListTest, ReadsTheLibrariesAndLeavesOutItemsOfTheWrongShape) {
  // Of these ten items the ids 3, 4 and 8 survive. Dropped are the id 5 given as a JSON number,
  // the id 0, the type x, a source language and an id beyond signed 32 bits, and the bare 17 and
  // null. A bad item costs only itself, not the whole reply.
  const std::string items =
      Library("3", "1") + "," + Library("4", "2", "1", "2") + "," +
      R"({"library_local_id":5,"library_name":"n","type":"1","source_language_id":"2","target_language_id":"1"},)" +
      Library("0", "1") + "," + Library("6", "x") + "," + Library("7", "2", "99999999999") + "," +
      Library("2147483648", "1") + ",17,null," + Library("8", "3");
  std::vector<ListedLibrary> libs;
  ASSERT_TRUE(ParseLibraryList(List(items), &libs));
  // The third one is library 8 of type 3: the parser keeps it, and it is LibListJson that leaves
  // it out further down.
  ASSERT_EQ(libs.size(), 3u);
  EXPECT_EQ(libs[0].local_id, 3);
  EXPECT_EQ(libs[0].name, "L3");
  EXPECT_EQ(libs[1].type, 2);
  // Library 4 was written with source 1 and target 2, so a pair is found in the reverse direction
  // too, while 2 with 2 is not.
  EXPECT_TRUE(libs[1].HasPair(2, 1));
  EXPECT_FALSE(libs[1].HasPair(2, 2));
  // Only term and corpus libraries are offered, as {"id", "name", "isTerm"}.
  EXPECT_EQ(LibListJson(libs),
            R"([{"id":"3","name":"L3","isTerm":true},{"id":"4","name":"L4","isTerm":false}])");
}

TEST(LibraryListTest, RefusesRepliesOfTheWrongShape) {
  // The brackets balance, so this is well-formed JSON, nested 200 arrays deep.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::string full = List(Library("3", "1"));
  for (const std::string& reply :
       {std::string(), std::string("null"), std::string("[]"), std::string(R"({"data":{}})"),
        std::string(R"({"result":true})"), full.substr(0, full.size() / 2), full + "x",
        R"({"data":)" + deep + "}"}) {
    // Starts with one element, so the check for empty shows that a refused reply clears the list
    // rather than leaving old libraries in it.
    std::vector<ListedLibrary> libs(1);
    EXPECT_FALSE(ParseLibraryList(reply, &libs)) << reply;
    EXPECT_TRUE(libs.empty());
  }
}

TEST(MatchReplyTest, ReadsTermsAndSentencesWithTheirEntries) {
  // A non-zero local_id names the entry by library and number (L3:17), even when an id is there
  // too; with local_id 0 the id does it (S3:s9). An empty id or missing members leave the entry
  // empty but keep the term. A source that is no string, or an item that is no object, is dropped.
  const std::string reply = R"({"data":{"match_term":[
      {"source":"apple","target":"Apfel","lib_id":3,"local_id":17,"creator":"u","id":"s1","is_check":false},
      {"source":"pear","target":"Birne","lib_id":3,"local_id":0,"creator":"u","id":"s9","is_check":true},
      {"source":"plum","target":"Pflaume","lib_id":"3","local_id":0,"id":""},
      {"source":"fig","target":"Feige"},
      {"source":1,"target":"x"}, "junk"],
    "match_sent":[
      {"source":"An apple.","target":"Ein Apfel.","lib_id":4,"local_id":2,"match_rate":92},
      {"source":"A pear.","target":"Eine Birne.","match_rate":"70"},
      {"source":"No rate.","target":"Kein Wert."},
      {"source":"Big.","target":"Groß.","match_rate":4294967296}]},
    "result":true,"errno":0,"msg":"success"})";
  SentenceHits hits;
  ASSERT_TRUE(ParseMatchReply(reply, &hits));
  ASSERT_EQ(hits.terms.size(), 4u);
  EXPECT_EQ(hits.terms[0].entry, "L3:17");
  EXPECT_EQ(hits.terms[1].entry, "S3:s9");  // a hit of the platform's own
  EXPECT_EQ(hits.terms[2].entry, "");
  EXPECT_EQ(hits.terms[3].entry, "");  // known by its texts
  EXPECT_EQ(hits.terms[3].target, "Feige");
  // The quoted rate 70 is read like a number. A sentence without a rate is dropped, and so is one
  // with 4294967296, which would become 0 if cut to 32 bits.
  ASSERT_EQ(hits.corpus.size(), 2u);
  EXPECT_EQ(hits.corpus[0].rate, 92);
  EXPECT_EQ(hits.corpus[1].rate, 70);
  EXPECT_EQ(hits.corpus[1].target, "Eine Birne.");
}

TEST(MatchReplyTest, RefusesRepliesWithoutBothLists) {
  for (const char* reply : {"", "{}", R"({"data":[]})", R"({"data":{"match_term":[]}})",
                            R"({"data":{"match_term":[],"match_sent":{}}})",
                            R"({"data":{"match_term":[],"match_sent":[)"}) {
    SentenceHits hits;
    // An old hit is planted so that the test can tell a cleared result from an untouched one.
    hits.terms.push_back({"a", "b", ""});
    EXPECT_FALSE(ParseMatchReply(reply, &hits)) << reply;
    EXPECT_TRUE(hits.terms.empty());
  }
}

// Zero stands for "no id", so every refused text answers 0. Blanks around the digits are allowed,
// but not between them, and neither a sign nor a hex prefix is; 2147483647 is the last value that
// fits.
TEST(LibIdsTest, TakesPositiveDecimalIdsOnly) {
  const struct {
    const char* text;
    int32_t id;
  } cases[] = {{"5", 5},
               {" 12 ", 12},
               {"0", 0},
               {"", 0},
               {"-3", 0},
               {"+3", 0},
               {"3a", 0},
               {"0x10", 0},
               {"2147483647", 2147483647},
               {"2147483648", 0},
               {"99999999999999999999", 0},
               {"1 2", 0}};
  for (const auto& c : cases) EXPECT_EQ(ParseLibId(c.text), c.id) << c.text;
  // Blanks, empty pieces, x and 0 fall out, and 07 is rewritten as 7.
  EXPECT_EQ(NormalizeLibIds("3, 5,,x,0, 07"), "3,5,7");
  EXPECT_EQ(NormalizeLibIds("0"), "");
  EXPECT_EQ(NormalizeLibIds(""), "");
}

TEST(AgentSettingsTest, ReadsWyvrelCfgBesideTheClient) {
  ts_testing::TempDir dir;
  // No Wyvrel.cfg has been written yet, so this covers the missing file.
  AgentSettings defaults = LoadAgentSettings(dir.path());
  EXPECT_EQ(defaults.config_check, dir.Sub("conf/config.check"));
  EXPECT_EQ(defaults.min_rate, kDefaultMinRate);
  const struct {
    const char* cfg;
    std::string check;
    int32_t min_rate;
  } cases[] = {
      {"[Agent]\r\nConfigCheck=/opt/agent/conf/config.check\r\nMinRate=70\r\n",
       "/opt/agent/conf/config.check", 70},
      {"[agent]\nconfigcheck=agent/conf/config.check\nminrate=0\n",
       dir.Sub("agent/conf/config.check"), 0},
      {"[Agent]\nMinRate=101\n", dir.Sub("conf/config.check"), kDefaultMinRate},
      {"[Agent]\nMinRate=-1\n", dir.Sub("conf/config.check"), kDefaultMinRate},
      {"[Agent]\nMinRate=60%\n", dir.Sub("conf/config.check"), kDefaultMinRate},
      {"[Agent]\nMinRate=99999999999999999999\n", dir.Sub("conf/config.check"), kDefaultMinRate},
      {"[Other]\nConfigCheck=x\nMinRate=10\n", dir.Sub("conf/config.check"), kDefaultMinRate},
  };
  // The same file is rewritten for each case, so the settings must be read anew on every load.
  // Section and key names match in either case, a relative ConfigCheck is taken from the client
  // folder, and MinRate counts only as a whole number within 0 to 100: 0 is kept, while 101, -1
  // and 60% fall back to the default.
  for (const auto& c : cases) {
    ASSERT_TRUE(ts_testing::WriteBytes(dir.Sub("Wyvrel.cfg"), c.cfg));
    const AgentSettings s = LoadAgentSettings(dir.path());
    EXPECT_EQ(s.config_check, c.check) << c.cfg;
    EXPECT_EQ(s.min_rate, c.min_rate) << c.cfg;
  }
}

}  // namespace
}  // namespace wyvrel

// Reading what the two local indexes answer: the term dictionary's extra
// information and the sentence matcher's JSON reply, sound and damaged.
#include "tessarin/svc_inf_impl/match_candidates.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tessarin/common/result_codes.h"

namespace {

using tessarin::IndexedEntry;
using Entries = std::vector<std::pair<std::string, int>>;

// Feeds index answers as text to the two parsers and compares the return code and the resulting
// entries, table by table. Flat turns the entries into plain pairs of library id and local id,
// which gtest can compare and print. Both tests start from a list with a stale entry, so the
// expected lists also show that a parser empties its output first, on failure as well as on
// success. The library id stays text throughout, while the local id becomes an int.
Entries Flat(const std::vector<IndexedEntry>& entries) {
  Entries flat;
  for (const IndexedEntry& e : entries) flat.emplace_back(e.lib_id, e.local_id);
  return flat;
}

// The text holds one "library_entry" piece per line; entries is what must remain after the call,
// which is nothing when rc is an error.
struct ExtCase {
  const char* name;
  std::string ext;
  int rc;
  Entries entries;
};

class TermExtInfo : public ::testing::TestWithParam<ExtCase> {};

TEST_P(TermExtInfo, Reads) {
  std::vector<IndexedEntry> entries{{"stale", 1}};
  EXPECT_EQ(tessarin::ParseTermExtInfo(GetParam().ext, entries), GetParam().rc);
  EXPECT_EQ(Flat(entries), GetParam().entries);
}

// Empty lines are skipped and the last line needs no line end. An id that cannot be read is no
// error here: "3_1_7" splits at the first underscore into "3" and "1_7", which is no number, so
// the entry stays with local id 0. A missing underscore, in contrast, fails the whole text.
INSTANTIATE_TEST_SUITE_P(
    Cases, TermExtInfo,
    ::testing::Values(
        ExtCase{"OnePiece", "3_17\n", 0, {{"3", 17}}},
        ExtCase{"TwoPiecesAndEmptyOnes", "\n3_17\n\n4_7\n", 0, {{"3", 17}, {"4", 7}}},
        ExtCase{"NoLineEnd", "3_17", 0, {{"3", 17}}},
        ExtCase{"Empty", "", 0, {}},
        ExtCase{"FirstUnderscoreSplits", "3_1_7\n", 0, {{"3", 0}}},
        ExtCase{"IdNotANumber", "3_x\n", 0, {{"3", 0}}},
        ExtCase{"IdBeyond32Bits", "3_4294967296\n", 0, {{"3", 0}}},
        // One piece without "_" spoils the whole hit list.
        ExtCase{"PieceWithoutUnderscore", "3_17\n17\n4_7\n", ILLEGAL_DATA_ERROR, {}}),
    [](const ::testing::TestParamInfo<ExtCase>& info) { return info.param.name; });

struct ReplyCase {
  const char* name;
  std::string reply;
  int rc;
  Entries entries;
};

class SentCandidates : public ::testing::TestWithParam<ReplyCase> {};

// The rate is not part of what Flat shows, so these cases check it through the return code alone.
TEST_P(SentCandidates, Reads) {
  std::vector<IndexedEntry> entries{{"stale", 1}};
  EXPECT_EQ(tessarin::ParseSentCandidates(GetParam().reply, entries), GetParam().rc);
  EXPECT_EQ(Flat(entries), GetParam().entries);
}

// A reply that is no JSON object with a "result" array gives JSON_PARSE_ERROR; a bad item inside a
// sound array gives ILLEGAL_DATA_ERROR. One bad item discards the good ones before it, as
// "NoSentId" shows. The sent_id must be decimal text within int, so 2147483648 is one too many,
// and the rate must be a number, where 31.5 is fine. The lib_id is treated more mildly: missing or
// mistyped, it becomes empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, SentCandidates,
    ::testing::Values(
        ReplyCase{"Two", R"({"result":[{"sent_id":"17","lib_id":"3","rate":88},{"sent_id":"2","lib_id":"4","rate":31.5}]})",
                  0, {{"3", 17}, {"4", 2}}},
        ReplyCase{"None", R"({"result":[]})", 0, {}},
        // lib_id of another type names no requested library.
        ReplyCase{"LibIdNumber", R"({"result":[{"sent_id":"17","lib_id":3,"rate":88}]})", 0, {{"", 17}}},
        ReplyCase{"NoLibId", R"({"result":[{"sent_id":"17","rate":88}]})", 0, {{"", 17}}},
        ReplyCase{"NotJson", "garbage", JSON_PARSE_ERROR, {}},
        ReplyCase{"Empty", "", JSON_PARSE_ERROR, {}},
        ReplyCase{"Truncated", R"({"result":[{"sent_id":"17","lib_id":"3","ra)", JSON_PARSE_ERROR, {}},
        ReplyCase{"ArrayAtTop", R"([{"sent_id":"17","lib_id":"3","rate":88}])", JSON_PARSE_ERROR, {}},
        ReplyCase{"NoResult", R"({"items":[]})", JSON_PARSE_ERROR, {}},
        ReplyCase{"ResultNotArray", R"({"result":{"sent_id":"17"}})", JSON_PARSE_ERROR, {}},
        ReplyCase{"DeepNesting", std::string(5000, '[') + std::string(5000, ']'), JSON_PARSE_ERROR, {}},
        ReplyCase{"NoSentId", R"({"result":[{"sent_id":"1","lib_id":"3","rate":88},{"lib_id":"3","rate":88}]})",
                  ILLEGAL_DATA_ERROR, {}},
        ReplyCase{"NoRate", R"({"result":[{"sent_id":"17","lib_id":"3"}]})", ILLEGAL_DATA_ERROR, {}},
        ReplyCase{"RateText", R"({"result":[{"sent_id":"17","lib_id":"3","rate":"88"}]})", ILLEGAL_DATA_ERROR, {}},
        ReplyCase{"SentIdNumber", R"({"result":[{"sent_id":17,"lib_id":"3","rate":88}]})", ILLEGAL_DATA_ERROR, {}},
        ReplyCase{"SentIdNotDecimal", R"({"result":[{"sent_id":"1 7","lib_id":"3","rate":88}]})", ILLEGAL_DATA_ERROR, {}},
        ReplyCase{"SentIdBeyond32Bits", R"({"result":[{"sent_id":"2147483648","lib_id":"3","rate":88}]})", ILLEGAL_DATA_ERROR, {}},
        ReplyCase{"ItemNotObject", R"({"result":[17]})", ILLEGAL_DATA_ERROR, {}}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

// A reply has room for one more item of the longest kind, 60 units, and
// its NUL, or it may have been cut. The sizes are of the reply alone.
struct FullCase {
  const char* name;
  size_t written;  // units before the NUL; none when beyond units
  size_t units;
  bool may_be_cut;
};

class SentReplyFull : public ::testing::TestWithParam<FullCase> {};

TEST_P(SentReplyFull, Decides) {
  const FullCase& c = GetParam();
  std::u16string buffer(c.units, u'x');
  if (c.written < c.units) buffer[c.written] = u'\0';
  EXPECT_EQ(tessarin::SentReplyMayBeCut(buffer.data(), buffer.size()), c.may_be_cut);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SentReplyFull,
    ::testing::Values(FullCase{"Empty", 13, 2048, false},
                      FullCase{"RoomForOneMore", 2048 - 61, 2048, false},
                      FullCase{"OneUnitShort", 2048 - 60, 2048, true},
                      FullCase{"Full", 2047, 2048, true},
                      FullCase{"NoTerminator", 2048, 2048, true},
                      FullCase{"TinyBuffer", 13, 16, true}),
    [](const ::testing::TestParamInfo<FullCase>& info) { return info.param.name; });

}  // namespace

// Damaged and malformed update replies: each fails the update with its log
// line, stores nothing of the page and leaves the fetched-version mark.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/sync_fixture.h"

namespace sync_test {
namespace {

using ts_testing::BsonFromJson;
using ts_testing::ScriptedReply;

// A good entry, then `bad` as the next element of "data".
std::string PageWith(const std::string& bad) {
  std::string json = PageJson(Entries(1, 1));
  json.insert(json.size() - 2, "," + bad);
  return json;
}

std::string Zipped(const std::string& bson) { return ScriptedReply::ZippedBson(bson).body; }

// The page's BSON with the length prefix one more than its size.
std::string WrongPrefix() {
  std::string bytes = BsonFromJson(PageJson(Entries(1, 1)));
  uint32_t length = 0;
  std::memcpy(&length, bytes.data(), 4);
  ++length;
  std::memcpy(bytes.data(), &length, 4);
  return Zipped(bytes);
}

// A page whose second entry's element type byte is no BSON type.
std::string DamagedElement() {
  std::string bytes = BsonFromJson(PageWith(R"({"_id":"s2"})"));
  const size_t at = bytes.rfind(std::string("\x03" "1\0", 3));
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) bytes[at] = '\x55';
  return Zipped(bytes);
}

// More than the 5 MiB work buffer once unzipped.
std::string TooLarge() {
  const std::string filler(CModelSync::kBufferSize + 1024, 'x');
  return Zipped(BsonFromJson(R"({"result":true,"data":[],"filler":")" + filler + "\"}"));
}

std::string Truncated() {
  const std::string zipped = Zipped(BsonFromJson(PageJson(Entries(1, 50))));
  return zipped.substr(0, zipped.size() / 2);
}

// The zlib stream of a good page with its closing checksum damaged.
std::string BadChecksum() {
  std::string zipped = Zipped(BsonFromJson(PageJson(Entries(1, 3))));
  zipped.back() = static_cast<char>(zipped.back() ^ 0x5a);
  return zipped;
}

struct ReplyCase {
  const char* name;
  std::string body;  // as sent
  const char* logged;
};

std::vector<ReplyCase> Cases() {
  auto bson = [](const std::string& json) { return Zipped(BsonFromJson(json)); };
  return {
      {"ResultNotBool", bson(R"({"result":1,"data":[]})"),
       "Parse BSON failed! ErrMsg=\"result\" is not bool type"},
      {"ResultMissing", bson(R"({"data":[]})"), "\"result\" is not bool type"},
      {"DataNotArray", bson(R"({"result":true,"data":{"0":{}}})"), "\"data\" is not array type"},
      {"DataMissing", bson(R"({"result":true})"), "\"data\" is not array type"},
      {"ErrnoNotInt", bson(R"({"result":false,"errno":"5","msg":"m"})"),
       "\"errno\" is not int type"},
      {"ErrnoInt64", bson(R"({"result":false,"errno":{"$numberLong":"5"},"msg":"m"})"),
       "\"errno\" is not int type"},
      {"MsgNotString", bson(R"({"result":false,"errno":5,"msg":5})"),
       "\"msg\" is not string type"},
      {"NotZlib", "not zipped at all", "DoUpdate unzip failed! Errno = -3 not zipped at all"},
      {"TruncatedZlib", Truncated(), "DoUpdate unzip failed! Errno = "},
      {"BadZlibChecksum", BadChecksum(), "DoUpdate unzip failed! Errno = -3"},
      {"LargerThanTheBuffer", TooLarge(), "DoUpdate unzip failed! Errno = -5"},
      {"WrongLengthPrefix", WrongPrefix(), "the length prefix does not match"},
      {"ZippedNothing", Zipped(""), "the length prefix does not match"},
      {"DamagedElement", DamagedElement(), "damaged BSON document"},
      {"EntryNotADocument", bson(PageWith(R"("s2")")),
       "DealUpdateResponse analyze single data failed!"},
      {"MissingId",
       bson(PageWith(R"({"library_id":"P-A","source":"a","target":"b","del":"1","version":"2"})")),
       "parse \"_id\" data is not string type"},
      {"Int64Version",
       bson(PageWith(R"({"_id":"s2","library_id":"P-A","source":"a","target":"b","del":"1",)"
                     R"("version":{"$numberLong":"2"}})")),
       "parse \"version\" data is not string type"},
      {"UnknownLibrary",
       bson(PageWith(
           R"({"_id":"s2","library_id":"P-X","source":"a","target":"b","del":"1","version":"2"})")),
       "Library P-X has no local_id!"},
      {"AnotherLibrarysEntry",
       bson(PageWith(
           R"({"_id":"s2","library_id":"P-B","source":"a","target":"b","del":"1","version":"2"})")),
       "belongs to library"},
  };
}

class UpdateReplyTest : public SyncFixture, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(UpdateReplyTest, FailsAndKeepsNothing) {
  AddLibrary("B", 1, 32, "P-B");
  ScriptedReply reply = ScriptedReply::Status(200, GetParam().body);
  reply.content_type = "application/octet-stream";
  fake_.SetReply("Entry", "sync_entry_update", reply);
  ts_testing::LogCapture log;
  EXPECT_FALSE(Update());
  EXPECT_TRUE(log.Contains(GetParam().logged)) << GetParam().name;
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Mark(lib_a_), 0);
  EXPECT_EQ(library_->GetLibraryCount(lib_a_), 0);
  EXPECT_TRUE(posted_.empty());
}

INSTANTIATE_TEST_SUITE_P(Replies, UpdateReplyTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes of a document nested `depth` levels under the key "a".
std::string Nested(int depth) {
  std::string head, tail;
  uint32_t length = 5 + 8u * depth;
  for (int i = 0; i < depth; ++i, length -= 8) {
    head.append(reinterpret_cast<const char*>(&length), 4);
    head.append("\x03" "a", 3);
    tail += '\0';
  }
  return head + std::string("\x05\0\0\0\0", 5) + tail;
}

class DeepReplyTest : public SyncFixture {
 protected:
  // The page of one good entry with `member` under `key` of the top level,
  // or as a second element of "data" when `key` is null.
  std::string ZippedWith(const char* key, const std::string& member) {
    const std::string page = BsonFromJson(PageJson(Entries(1, 1)));
    bson_t inner;
    EXPECT_TRUE(bson_init_static(&inner, reinterpret_cast<const uint8_t*>(member.data()),
                                 member.size()));
    bson_t out = BSON_INITIALIZER;
    bson_t view;
    EXPECT_TRUE(bson_init_static(&view, reinterpret_cast<const uint8_t*>(page.data()),
                                 page.size()));
    bson_iter_t it;
    bson_iter_init(&it, &view);
    while (bson_iter_next(&it)) {
      if (key || std::string(bson_iter_key(&it)) != "data") {
        bson_append_iter(&out, nullptr, 0, &it);
        continue;
      }
      bson_t data;
      bson_append_array_begin(&out, "data", -1, &data);
      bson_iter_t entries;
      bson_iter_recurse(&it, &entries);
      bson_iter_next(&entries);
      bson_append_iter(&data, "0", -1, &entries);
      bson_append_document(&data, "1", -1, &inner);
      bson_append_array_end(&out, &data);
    }
    if (key) bson_append_document(&out, key, -1, &inner);
    std::string bytes(reinterpret_cast<const char*>(bson_get_data(&out)), out.len);
    bson_destroy(&out);
    return Zipped(bytes);
  }
  void Serve(const std::string& zipped) {
    ScriptedReply reply = ScriptedReply::Status(200, zipped);
    reply.content_type = "application/octet-stream";
    fake_.SetReply("Entry", "sync_entry_update", reply);
  }
};

// Members the protocol does not read are never walked, however deep.
TEST_F(DeepReplyTest, ADeepMemberBesideThePageIsLeftAlone) {
  Serve(ZippedWith("deep", Nested(400000)));
  EXPECT_TRUE(Update());
  EXPECT_EQ(Rows().size(), 1u);
}

// An entry is read by its keys, never walked into.
TEST_F(DeepReplyTest, ADeepEntryIsABadEntry) {
  Serve(ZippedWith(nullptr, Nested(400000)));
  ts_testing::LogCapture log;
  EXPECT_FALSE(Update());
  EXPECT_TRUE(log.Contains("parse \"_id\" data is not string type"));
  EXPECT_TRUE(Rows().empty());
}

}  // namespace
}  // namespace sync_test

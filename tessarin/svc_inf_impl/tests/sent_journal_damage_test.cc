// A sentence index whose journal has a record length damaged to run past the
// end, met when the user's environment starts again. Whole records lie
// behind that length, which no crash leaves, so Sembrit keeps the journal
// aside and marks the index for a rebuild; the environment's pass then
// finds every entry again, those behind the damaged record included.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "corvasse/textrules/utf_convert.h"
#include "sembrit.h"
#include "tessarin/model/user_key.h"
#include "tessarin/svc_inf_impl/tests/servant_fixture.h"
#include "testing/file_bytes.h"

namespace servant_test {
namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 3;
constexpr size_t kJournalHeader = 24;

std::string Source(int i) { return "the valve number " + std::to_string(i) + " opens slowly"; }
std::string Target(int i) { return "das ventil " + std::to_string(i) + " oeffnet langsam"; }

std::string SentFolder(const std::string& work, const std::string& user) {
  return work + "/" + tessarin::MakeUserKey(user + "QVTessarin") + "/sent_indexes";
}

// Where each record of the journal starts.
std::vector<size_t> RecordStarts(const std::string& journal) {
  std::vector<size_t> starts;
  for (size_t at = kJournalHeader; at + 8 <= journal.size();) {
    uint32_t len;
    std::memcpy(&len, journal.data() + at, 4);
    starts.push_back(at);
    at += 8 + len;
  }
  return starts;
}

// The entry's local id from the reply of AddSent.
int LocalId(const std::string& reply) {
  const std::string key = "\"local_id\":\"";
  const size_t at = reply.find(key);
  return at == std::string::npos ? 0 : std::atoi(reply.c_str() + at + key.size());
}

// Whether a match of `text` in the index finds the entry of `library` as
// stored; other entries rate below 99 against it.
bool Found(const std::string& folder, const std::string& text, int library, int entry) {
  const SembritHandle matcher = CreateMatcher(tessarin::Utf8ToUtf16(folder).c_str(), u"01");
  if (matcher == 0) return false;
  std::vector<char16_t> result(2048);
  const std::u16string query = tessarin::Utf8ToUtf16(text);
  const int n = MatchSent(matcher, 99, std::to_string(library).c_str(), query.c_str(), u"",
                          result.data(), static_cast<int>(result.size()), 1);
  DestoryMatcher(matcher);
  const std::string want = "\"sent_id\":\"" + std::to_string(entry) + "\",\"lib_id\":\"" +
                           std::to_string(library) + "\"";
  return n > 0 && tessarin::Utf16ToUtf8(result.data()).find(want) != std::string::npos;
}

bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 3000 && !done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

class SentJournalDamage : public ServantTest, public ::testing::WithParamInterface<int> {
 protected:
  // Every entry found by both its texts.
  bool AllFound(const std::string& folder) const {
    for (int i = 0; i < kEntries; ++i) {
      if (!Found(folder, Source(i), library_, entries_[i]) ||
          !Found(folder, Target(i), library_, entries_[i])) {
        return false;
      }
    }
    return true;
  }

  int library_ = 0;
  std::vector<int> entries_;
};

TEST_P(SentJournalDamage, EntriesBehindTheRecordAreFoundAfterTheRebuild) {
  ASSERT_EQ(SignIn("u1"), 0);
  QVCLIAGENT::LibInfo info;
  ASSERT_EQ(servant().AddSentLibInfo("Sentences", 2, 1, "u1", info, current_), 0);
  library_ = info.LocalID;
  for (int i = 0; i < kEntries; ++i) {
    std::string reply;
    ASSERT_GT(servant().AddSent("u1", library_, Source(i), Target(i), reply, current_), 0);
    entries_.push_back(LocalId(reply));
    ASSERT_GT(entries_.back(), 0) << reply;
  }
  DropServant();

  // Each entry is two records, its source and its target.
  const std::string folder = SentFolder(work_.path(), "u1");
  const std::string path = folder + "/01.sbj";
  std::string journal = ts_testing::ReadBytes(path);
  const std::vector<size_t> starts = RecordStarts(journal);
  ASSERT_EQ(starts.size(), 2u * kEntries);
  const uint32_t past = static_cast<uint32_t>(journal.size());
  std::memcpy(&journal[starts[GetParam()]], &past, 4);
  ASSERT_TRUE(ts_testing::WriteBytes(path, journal));

  fake_.SetReply("UserCenter", "get_user_baseinfo", ScriptedReply::Json(BaseInfoReply("Nick")));
  MakeServant();
  ASSERT_EQ(servant().Init(), 0);
  ASSERT_TRUE(servant().EnvironmentRunning());
  EXPECT_TRUE(Eventually([&] { return AllFound(folder); })) << "entries lost behind the record";
  EXPECT_EQ(ts_testing::ReadBytes(path + ".kept-1"), journal);
  EXPECT_FALSE(fs::exists(folder + "/01.rebuild"));
}

INSTANTIATE_TEST_SUITE_P(EachRecord, SentJournalDamage, ::testing::Range(0, 2 * kEntries));

}  // namespace
}  // namespace servant_test

// A dictionary whose flushes are cut short by SIGKILL: every reload finds
// each file whole, the trie as of the last flush or the one after, and
// ext.txt at most one flush behind the trie (it is written second).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "dorvane.h"
#include "testing/kill_loop.h"
#include "testing/temp_dir.h"

namespace {

constexpr int kBaseTerms = 20000;  // makes each flush write about 1 MB

std::string StepTerm(int64_t k) { return "step " + std::to_string(k); }
std::string StepExt(int64_t k) { return "1_" + std::to_string(k); }
std::string BaseTerm(int i) { return "base term " + std::to_string(i); }
std::string BaseExt(int i) { return "2_" + std::to_string(i); }

// The first string of term, or null when term is absent.
bool Lookup(DatrieHandle h, const std::string& term, std::string* ext) {
  TermLookup lookup{};
  if (datrie_dict_exactsearch(h, term.c_str(), &lookup) != 1) return false;
  *ext = lookup.ext;
  return true;
}

class FlushKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    folder_ = dir_.Sub("dict");
    DatrieHandle h = datrie_dict_create(1 << 30, folder_.c_str());
    ASSERT_EQ(datrie_dict_load(h), 0);
    for (int i = 0; i < kBaseTerms; ++i) {
      ASSERT_GT(datrie_dict_add(h, BaseTerm(i).c_str(), BaseExt(i).c_str(), 0), 0);
    }
    ASSERT_EQ(datrie_dict_flush(h), 0);
    datrie_dict_delete(h);
  }

  // Step k adds its term with its string and flushes. The child keeps one
  // handle for all its steps, as the agent does.
  bool Step(int64_t k) {
    if (child_ == nullptr) {
      child_ = datrie_dict_create(1 << 30, folder_.c_str());
      if (child_ == nullptr || datrie_dict_load(child_) != 0) return false;
    }
    if (datrie_dict_add(child_, StepTerm(k).c_str(), StepExt(k).c_str(), 0) <= 0) return false;
    return datrie_dict_flush(child_) == 0;
  }

  // The step ext.txt holds; -1 when the files are not a state that some
  // sequence of whole-file replacements could leave.
  int64_t Check() {
    std::ifstream in(folder_ + "/ext.txt", std::ios::binary);
    const std::string ext_txt{std::istreambuf_iterator<char>(in), {}};
    if (ext_txt.size() < 2 || ext_txt.compare(ext_txt.size() - 2, 2, "\r\n") != 0) return -1;
    DatrieHandle h = datrie_dict_create(1 << 30, folder_.c_str());
    const int64_t held = h != nullptr && datrie_dict_load(h) == 0 ? Held(h) : -1;
    datrie_dict_delete(h);
    return held;
  }

  int64_t Held(DatrieHandle h) {
    std::string ext;
    for (int i = 0; i < kBaseTerms; i += 97) {
      if (!Lookup(h, BaseTerm(i), &ext) || ext != BaseExt(i)) return -1;
    }
    int64_t with_ext = 0, in_trie = 0;
    while (Lookup(h, StepTerm(in_trie + 1), &ext)) {
      ++in_trie;
      if (ext == StepExt(in_trie) && with_ext == in_trie - 1) {
        with_ext = in_trie;
      } else if (!ext.empty()) {
        return -1;  // a string that no flush wrote
      }
    }
    return in_trie - with_ext <= 1 ? with_ext : -1;
  }

  ts_testing::TempDir dir_;
  std::string folder_;
  DatrieHandle child_ = nullptr;
};

TEST_F(FlushKillTest, EveryReloadFindsWholeFiles) {
  ts_testing::KillLoopOptions options;
  options.seed = 20240611;
  options.max_delay_us = 60000;
  ts_testing::ExpectWholeAfterKills(
      options, [this](int64_t k) { return Step(k); }, [this] { return Check(); });
}

}  // namespace

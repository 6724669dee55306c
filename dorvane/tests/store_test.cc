#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "dorvane/src/ext_store.h"
#include "testing/temp_dir.h"

namespace {

using dorvane::ExtStore;

std::vector<std::string> Of(const ExtStore& s, int id) {
  const ExtStore::Strings* list = s.strings(id);
  return list ? *list : std::vector<std::string>{};
}

TEST(ExtStore, AddRemoveReplace) {
  ExtStore s;
  s.add_unique(3, "3_1");
  s.add_unique(3, "3_1");
  s.add(3, "3_2");
  s.add(3, "3_1");
  EXPECT_EQ(Of(s, 3), (std::vector<std::string>{"3_1", "3_2", "3_1"}));
  s.remove(3, "3_1");
  EXPECT_EQ(Of(s, 3), (std::vector<std::string>{"3_2"}));
  s.remove(3, "3_2");
  EXPECT_EQ(s.strings(3), nullptr);
  s.remove(99, "x");
  s.replace(4, "a");
  s.replace(4, "b");
  EXPECT_EQ(Of(s, 4), (std::vector<std::string>{"b"}));
}

// Ids far apart, negative or huge, as a file may hold them, are kept and
// written in ascending order; a later id can bring a far one into reach.
TEST(ExtStore, FarIdsRoundTripInOrder) {
  ts_testing::TempDir dir;
  ExtStore s;
  const int ids[] = {INT_MAX, 70000, -5, 2, 5000, 1, 9000, INT_MIN};
  for (int id : ids) s.add(id, "v" + std::to_string(id));
  for (int id : ids) EXPECT_EQ(Of(s, id), (std::vector<std::string>{"v" + std::to_string(id)})) << id;
  for (int i = 10; i < 12000; ++i) s.add(i, "n");  // the vector grows over 5000 and 9000
  EXPECT_EQ(Of(s, 9000), (std::vector<std::string>{"v9000", "n"}));
  ASSERT_TRUE(s.write_file(dir.Sub("ext.txt")));
  ExtStore t;
  t.read_file(dir.Sub("ext.txt"));
  for (int id : ids) EXPECT_EQ(Of(t, id), Of(s, id)) << id;

  ExtStore order;
  order.add(70000, "c");
  order.add(-1, "a");
  order.add(1, "b");
  ASSERT_TRUE(order.write_file(dir.Sub("o.txt")));
  std::FILE* f = std::fopen(dir.Sub("o.txt").c_str(), "rb");
  char buf[64] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "-1 a\r\n1 b\r\n70000 c\r\n");
}

// ext.txt is written in pieces: lines that end on, straddle or outgrow a
// piece come out whole, and a string stops at a NUL as a C string does.
TEST(ExtStore, LinesOfAnyLengthAcrossPieces) {
  ts_testing::TempDir dir;
  ExtStore s;
  std::string want;
  int id = 1;
  for (size_t len : {0u, 1u, 65530u, 65536u, 200000u, 7u, 65535u, 3u}) {
    const std::string text(len, static_cast<char>('a' + id % 26));
    s.add(id, text);
    want += std::to_string(id) + " " + text + "\r\n";
    ++id;
  }
  s.add(id, std::string("before\0after", 12));
  want += std::to_string(id) + " before\r\n";
  ASSERT_TRUE(s.write_file(dir.Sub("ext.txt")));
  std::FILE* f = std::fopen(dir.Sub("ext.txt").c_str(), "rb");
  std::string got(want.size() + 1, '\0');
  got.resize(std::fread(got.data(), 1, got.size(), f));
  std::fclose(f);
  EXPECT_EQ(got, want);
}

// The one-string record the filter reads agrees with the list through every
// change: adds, removals, replacements, empty and long strings, and ids that
// move from the map into the vector.
TEST(ExtStore, OnlyStringFollowsTheList) {
  ExtStore s;
  std::mt19937 rng(11);
  const std::string values[] = {"", "3_10", "4_7", "12_1234567890ab", "12_1234567890abc", "x"};
  const int ids[] = {0, 1, 2, 7, 6000, 9000, -3};
  for (int step = 0; step < 4000; ++step) {
    const int id = step == 3000 ? 8999 : ids[rng() % 7];
    const std::string& v = values[rng() % 6];
    switch (rng() % 4) {
      case 0: s.add(id, v); break;
      case 1: s.add_unique(id, v); break;
      case 2: s.remove(id, v); break;
      default: s.replace(id, v);
    }
    if (step == 2000) {
      for (int i = 10; i < 9500; ++i) s.add(i, "n");  // 6000 and 9000 come into the vector
    }
    for (int check : ids) {
      const std::vector<std::string> list = Of(s, check);
      std::string_view only;
      const bool one = list.size() == 1 && list[0].size() <= 15;
      ASSERT_EQ(s.only_string(check, &only), one) << "step " << step << " id " << check;
      if (one) {
        ASSERT_EQ(only, list[0]) << "step " << step << " id " << check;
      }
    }
  }
}

}  // namespace

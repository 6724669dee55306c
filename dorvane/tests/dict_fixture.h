// A dictionary in a fresh folder, driven through the exported functions,
// with helpers that turn hit records into comparable values.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "dorvane.h"
#include "testing/temp_dir.h"

namespace dorvane_test {

using Hit = std::pair<std::string, std::string>;  // term, ext

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs f with standard output captured; returns what it printed.
template <typename F>
std::string Stdout(F&& f) {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

class DictTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(1 << 30); }
  void TearDown() override { datrie_dict_delete(h_); }

  // Drops the current handle (unsaved) and loads a new one from the folder.
  void Open(int max_bytes, const std::string& sub = "dict") {
    datrie_dict_delete(h_);
    folder_ = dir_.Sub(sub);
    h_ = datrie_dict_create(max_bytes, folder_.c_str());
    ASSERT_NE(h_, nullptr);
    ASSERT_EQ(datrie_dict_load(h_), 0);
  }

  int Add(const char* term, const char* ext) { return datrie_dict_add(h_, term, ext, 0); }

  std::vector<Hit> Terms(const char* text, const char* libs, int max = 100) {
    std::vector<TermHit> hits(max);
    const int n = datrie_dict_get_terms(h_, text, libs, hits.data(), max);
    return ToHits(hits, n);
  }

  std::vector<Hit> Prefix(const char* prefix, int max = 100) {
    std::vector<TermHit> hits(max);
    const int n = datrie_dict_prefixsearch(h_, prefix, hits.data(), max);
    return ToHits(hits, n);
  }

  // The ext of an exact search, or "<absent>".
  std::string Exact(const char* term) {
    TermLookup lookup{};
    if (datrie_dict_exactsearch(h_, term, &lookup) != 1) return "<absent>";
    return lookup.ext;
  }

  std::string file(const std::string& name) const { return folder_ + "/" + name; }

  static std::vector<Hit> ToHits(const std::vector<TermHit>& hits, int n) {
    std::vector<Hit> out;
    for (int i = 0; i < n; ++i) out.emplace_back(hits[i].term, hits[i].ext);
    return out;
  }

  ts_testing::TempDir dir_;
  std::string folder_;
  DatrieHandle h_ = nullptr;
};

}  // namespace dorvane_test

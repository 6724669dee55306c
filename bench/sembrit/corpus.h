// The benchmark corpus: source/translation pairs from the installed gettext
// catalogues, topped up with Zipf-distributed synthetic pairs, and the three
// query mixes.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace bench_sembrit {

struct Side {
  std::u16string text;
  int32_t lib;
  int32_t entry;
};

struct Corpus {
  std::vector<Side> sides;
  size_t moSides = 0;
  size_t moFiles = 0;
  uint64_t utf8Bytes = 0;
  std::vector<std::u16string> english;  // synthetic vocabulary, by Zipf rank
  std::vector<std::u16string> common;   // most frequent corpus words
  std::vector<int32_t> libs;            // every library id used
};

// moCap bounds the sides taken from catalogues; synthetic pairs fill up to
// total sides.
Corpus BuildCorpus(size_t total, size_t moCap);

enum class Mix { kNearDuplicate, kRandom, kCommonWords };
const char* MixName(Mix mix);
std::vector<std::u16string> MakeQueries(const Corpus& c, Mix mix, size_t n, uint32_t seed);

// The .mo files that BuildCorpus reads, in its order.
std::vector<std::string> MoFiles();

std::string ToUtf8(const std::u16string& s);

}  // namespace bench_sembrit

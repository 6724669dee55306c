/*
 * Checks the dictionary's in-memory behaviour through the exported functions: adding, looking up,
 * replacing and removing strings, and the refusal of bad input. Every test starts with an empty
 * dictionary that the fixture has loaded, so ids can be compared as plain numbers from 1. Terms
 * are folded on the way in and in queries, while strings are kept as given. A prefix hit lists the
 * strings of a term, each followed by a line break; an exact search gives the first string without
 * one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dorvane/tests/dict_fixture.h"

namespace {

using dorvane_test::DictTest;
using dorvane_test::Hit;
using dorvane_test::Stdout;

TEST_F(DictTest, CaseOfAsciiLettersGivesOneId) {
  const int id = Add("Apple", "3_1");
  EXPECT_EQ(id, 1);
  EXPECT_EQ(Add("apple", "3_2"), id);
  EXPECT_EQ(Add("apple", "3_2"), id);  // an equal string is kept once
  EXPECT_EQ(Add("Birne", nullptr), 2);
  EXPECT_EQ(Prefix("app"), (std::vector<Hit>{{"apple", "3_1\n3_2\n"}}));
  // A term without strings gives an empty text, which differs from the fixture's "<absent>" for a
  // term that is not held.
  EXPECT_EQ(Exact("birne"), "");
  EXPECT_EQ(Exact("APPLE"), "3_1");
}

// A null handle gives -1, whereas a null text or a zero hit count on a valid handle gives 0 hits.
TEST_F(DictTest, NullHandleAndNullArguments) {
  TermHit hit;
  TermLookup lookup;
  EXPECT_EQ(datrie_dict_load(nullptr), -1);
  EXPECT_EQ(datrie_dict_add(nullptr, "a", nullptr, 0), -1);
  EXPECT_EQ(datrie_dict_get_terms(nullptr, "a", "0", &hit, 1), -1);
  EXPECT_EQ(datrie_dict_flush(nullptr), -1);
  datrie_dict_delete(nullptr);
  EXPECT_EQ(datrie_dict_create(100, nullptr), nullptr);
  EXPECT_EQ(datrie_dict_create(100, ""), nullptr);

  std::string out = Stdout([&] { EXPECT_EQ(datrie_dict_exactsearch(h_, nullptr, &lookup), 0); });
  // rfind with position 0 tests the beginning of the output; what follows the @@@ is not compared.
  EXPECT_EQ(out.rfind("error:invalid param!@@@", 0), 0u) << out;
  out = Stdout([&] { EXPECT_EQ(datrie_del_extinfo(h_, "a", nullptr), -1); });
  EXPECT_EQ(out.rfind("error:invalid param @@@", 0), 0u) << out;
  out = Stdout([&] { EXPECT_EQ(datrie_set_extinfo(h_, "term", nullptr), -1); });
  EXPECT_EQ(out.rfind("error:invalid param term @@@", 0), 0u) << out;
  EXPECT_EQ(datrie_dict_prefixsearch(h_, nullptr, &hit, 1), 0);
  EXPECT_EQ(datrie_dict_prefixsearch(h_, "a", &hit, 0), 0);
  EXPECT_EQ(datrie_dict_get_terms(h_, nullptr, "0", &hit, 1), 0);
  EXPECT_EQ(datrie_dict_get_terms(h_, "a", nullptr, &hit, 1), 0);
}

TEST_F(DictTest, EmptyTermIsRefused) {
  const std::string out = Stdout([&] { EXPECT_EQ(Add("", "3_1"), -1); });
  EXPECT_EQ(out.rfind("error:term is empty!\nerror:text is empty!@@@", 0), 0u) << out;
  EXPECT_TRUE(Prefix("a").empty());
}

// ext.txt holds one string per line after its id. With a line break inside, "3_1\n5 forged" would
// come back from disk as a string of id 5.
TEST_F(DictTest, LineBreakInStringIsRefused) {
  EXPECT_EQ(Add("cat", "3_1\n5 forged"), -1);
  EXPECT_EQ(Add("cat", "3_1\r"), -1);
  EXPECT_EQ(Exact("cat"), "<absent>");
  // Id 1 shows that the refused adds used up no id.
  ASSERT_EQ(Add("cat", "3_1"), 1);
  EXPECT_EQ(datrie_set_extinfo(h_, "cat", "3_2\r\n1 x"), -1);
  EXPECT_EQ(Exact("cat"), "3_1");
}

// The limit is tested before a new term goes in, and reaching it is enough: at 2048 bytes "one" is
// accepted, at 4096 "two" is refused. Terms already held can still receive strings, since those do
// not enlarge the trie.
TEST_F(DictTest, ByteLimitStopsNewTermsOnly) {
  // An empty trie takes 256 nodes (2048 bytes); the first key makes it 512.
  Open(4096, "small");
  ASSERT_EQ(Add("one", "1_1"), 1);
  const std::string out = Stdout([&] { EXPECT_EQ(Add("two", "1_2"), -1); });
  EXPECT_EQ(out, "over largesize,totalsize:4096, maxsize:4096\nerror:over largesize!\n");
  EXPECT_EQ(Add("ONE", "1_3"), 1);
  EXPECT_EQ(Exact("one"), "1_1");
  EXPECT_EQ(Prefix("one"), (std::vector<Hit>{{"one", "1_1\n1_3\n"}}));
  EXPECT_EQ(Exact("two"), "<absent>");
  EXPECT_EQ(datrie_set_extinfo(h_, "three", "1_4"), -1);  // an add, refused likewise
}

TEST_F(DictTest, ExtraInformationRemovalAndReplacement) {
  // This handle is created but not loaded, so it has no trie and removal fails; on a loaded one,
  // removing from an unknown term gives 0.
  DatrieHandle fresh = datrie_dict_create(1 << 20, dir_.Sub("fresh").c_str());
  EXPECT_EQ(datrie_del_extinfo(fresh, "x", "1_1"), -1);  // no trie yet
  datrie_dict_delete(fresh);

  ASSERT_EQ(Add("cat", "3_1"), 1);
  Add("cat", "3_2");
  EXPECT_EQ(datrie_del_extinfo(h_, "dog", "3_1"), 0);
  EXPECT_EQ(datrie_del_extinfo(h_, "CAT", "3_1"), 0);
  EXPECT_EQ(Prefix("cat"), (std::vector<Hit>{{"cat", "3_2\n"}}));
  // Setting replaces all strings of a term and returns 0. For an unknown term it acts as an add
  // and returns the new id, here 2.
  EXPECT_EQ(datrie_set_extinfo(h_, "cat", "4_9"), 0);
  EXPECT_EQ(Prefix("cat"), (std::vector<Hit>{{"cat", "4_9\n"}}));
  EXPECT_EQ(datrie_set_extinfo(h_, "dog", "4_10"), 2);  // absent: added
  EXPECT_EQ(Exact("dog"), "4_10");
}

// "apply" is added first yet comes second, so hits follow key order, not id order. A limit of 1
// keeps the first in that order.
TEST_F(DictTest, PrefixSearchOrderAndLimit) {
  Add("apply", "1_2");
  Add("apple", "1_1");
  Add("banana", "1_3");
  EXPECT_EQ(Prefix("ap"), (std::vector<Hit>{{"apple", "1_1\n"}, {"apply", "1_2\n"}}));
  EXPECT_EQ(Prefix("ap", 1), (std::vector<Hit>{{"apple", "1_1\n"}}));
  EXPECT_EQ(Prefix("AP", 2).size(), 2u);
  EXPECT_TRUE(Prefix("").empty());
  EXPECT_TRUE(Prefix("x").empty());
}

TEST_F(DictTest, ExtHoldsWholeStringsOnly) {
  const std::string big(2043, 'x');
  Add("term", big.c_str());
  Add("term", "3_123");  // 2044 + 6 bytes would pass the 2047-byte field
  const auto hits = Prefix("term");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_TRUE(hits[0].second == big + "\n") << hits[0].second.size();
  Add("other", "3_5");
  // "3_5\n" takes 4 bytes and the long string 2044 with its line break. The sum of 2048 is one
  // over the field's 2047, so the second string is left out whole.
  Add("other", big.c_str());
  EXPECT_EQ(Prefix("other")[0].second, "3_5\n");
  // The same limit holds in term extraction.
  EXPECT_TRUE(Terms("term", "0") == (std::vector<Hit>{{"term", big + "\n"}}));
}

}  // namespace

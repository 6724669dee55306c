// Structural checker for cedar::da, used by the tests after each phase.
#pragma once

#include <string>

#include "dorvane/src/cedar_da.h"

namespace dorvane_test {

// Returns "" when the trie is sound, else a description of the first fault:
// a child whose check is not the parent whose base XOR label places it; a
// child chain out of order or missing a child; a block's free ring or free
// count wrong; a block on the wrong list, on two lists or on none; block 0
// on a list. Rebuilds the node information first when it is absent.
std::string CheckTrie(cedar::da& trie);

}  // namespace dorvane_test

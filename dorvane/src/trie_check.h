// Structural check of a node array read from a trie file.
//
// A node array that passes can be walked, searched and extended without an
// index leaving the array: the count is a positive multiple of 256; the root
// is node 0 with check -1 and a base inside the array; every used node names
// a used, non-end-of-key parent whose base puts the node in its own block;
// every used node leads up to the root without a cycle; every used node but
// an end-of-key node has a child; the free nodes of each block form one
// consistent ring inside that block.
#pragma once

#include <cstddef>

#include "dorvane/src/cedar_da.h"

namespace dorvane {

bool ValidNodeArray(const cedar::da::node* nodes, size_t count);

}  // namespace dorvane

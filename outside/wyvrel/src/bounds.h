// Bounds on what a build reads, so that a damaged or hostile file costs a
// clear error instead of the machine's memory.
#pragma once

#include <cstddef>

namespace wyvrel {

// A source or translated file as a whole.
constexpr size_t kMaxFileBytes = size_t{512} << 20;
// One part of a package, unpacked (document.xml).
constexpr size_t kMaxPartBytes = size_t{256} << 20;
// Entries of one package.
constexpr long kMaxPackageEntries = 20000;
// Unpacked bytes of one part per packed byte: a zip bomb goes far beyond.
constexpr size_t kMaxPackRatio = 200;

}  // namespace wyvrel

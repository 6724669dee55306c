// Shared entry point of the benchmarks.
//
// Every benchmark binary accepts --tiny, which scripts/test passes so that a
// run takes seconds: benchmarks then pick their smallest sizes. Full runs are
// made by hand (bench/README.md).
#pragma once

namespace bench {

// True when the binary was started with --tiny.
bool Tiny();

// Picks the tiny or the full value of a size.
inline long Size(long tiny, long full) { return Tiny() ? tiny : full; }

}  // namespace bench

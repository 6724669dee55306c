/*
 * Takes --tiny out of the arguments before Google Benchmark parses them, since it would be
 * rejected as unrecognized, and keeps it in the flag that Tiny() returns.
 */
#include "bench_main.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {
bool g_tiny = false;
}

bool bench::Tiny() { return g_tiny; }

int main(int argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tiny") == 0) {
      g_tiny = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

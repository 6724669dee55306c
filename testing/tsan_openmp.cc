// Linked into the ThreadSanitizer build of the thread tests only.
//
// GCC's OpenMP runtime is not built for ThreadSanitizer: the hand-over of a
// parallel region's shared frame to the team, and the join at its end, go
// through futexes that the sanitizer cannot see, so every region reports
// races on its own frame. This wrapper of the region entry point states the
// fork and the join to the sanitizer; races between the team's threads
// inside a region are still reported.
#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

namespace {

using RegionFn = void (*)(void*);
using ParallelFn = void (*)(RegionFn, void*, unsigned, unsigned);

struct Region {
  RegionFn fn;
  void* data;
};

void RunShare(void* p) {
  auto* region = static_cast<Region*>(p);
  __tsan_acquire(region);  // the fork: all the caller wrote before
  region->fn(region->data);
  __tsan_release(region);  // the join: all this thread wrote
}

}  // namespace

extern "C" void GOMP_parallel(RegionFn fn, void* data, unsigned num_threads, unsigned flags) {
  static const auto real = reinterpret_cast<ParallelFn>(dlsym(RTLD_NEXT, "GOMP_parallel"));
  Region region{fn, data};
  __tsan_release(&region);
  real(RunShare, &region, num_threads, flags);
  __tsan_acquire(&region);
}

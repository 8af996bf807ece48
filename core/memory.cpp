#include "core/memory.h"

#include <cstddef>

#ifdef __GLIBC__
#include <malloc.h>
#endif

constexpr std::size_t kLargeBlockBytes = 128 * 1024;
// Free memory kept at the heap's top: well above what the driver frees and
// regrows within one frame (a few megabytes at the finest level with the
// 1024 atlas; 4 MiB still let the heap shrink and grow every frame).
constexpr std::size_t kHeapTrimBytes = 32u << 20;
// Extra memory asked for each time the heap grows, so that growing in
// small steps does not take a system call each.
constexpr std::size_t kHeapTopPadBytes = 1u << 20;

void keepLargeBlocksMapped() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapTrimBytes));
  mallopt(M_TOP_PAD, static_cast<int>(kHeapTopPadBytes));
#endif
}

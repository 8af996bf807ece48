#include "core/memory.h"

#include <cstddef>

#ifdef __GLIBC__
#include <malloc.h>
#endif

constexpr std::size_t kLargeBlockBytes = 128 * 1024;

void keepLargeBlocksMapped() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes));
#endif
}

// keepLargeBlocksMapped: after a large block has been freed (which makes
// glibc raise its own threshold), a block of a megabyte still gets a
// mapping of its own instead of coming from the heap, where blocks of
// changing sizes fragment it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/memory.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PRELUNE_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PRELUNE_OWN_ALLOCATOR 1
#endif

namespace {

#if defined(__GLIBC__) && !defined(PRELUNE_OWN_ALLOCATOR)

void* volatile keep = nullptr;

// Allocates `bytes`, touches them, and returns how many more blocks are
// mapped while the block is held.
long mappedBlocksWhileHolding(std::size_t bytes) {
  const long before = static_cast<long>(mallinfo2().hblks);
  keep = std::malloc(bytes);
  std::memset(keep, 1, bytes);
  const long during = static_cast<long>(mallinfo2().hblks);
  std::free(keep);
  keep = nullptr;
  return during - before;
}

constexpr std::size_t kLarge = 8u << 20;
constexpr std::size_t kMegabyte = 1u << 20;

// In a child process of its own (each starts with glibc's defaults):
// optionally fixes the threshold, frees a mapped 8 MiB block, which lifts
// glibc's own threshold above 8 MiB, and exits with the number of blocks
// a megabyte then adds to the mapped ones.
[[noreturn]] void exitWithMappedMegabytes(bool keepMapped) {
  if (keepMapped) keepLargeBlocksMapped();
  if (mappedBlocksWhileHolding(kLarge) != 1) std::exit(2);
  std::exit(static_cast<int>(mappedBlocksWhileHolding(kMegabyte)));
}

TEST(MemoryDeathTest, LargeBlocksStayMappedAfterALargerBlockWasFreed) {
  EXPECT_EXIT(exitWithMappedMegabytes(true), ::testing::ExitedWithCode(1), "");
  // Without it the megabyte comes from the heap.
  EXPECT_EXIT(exitWithMappedMegabytes(false), ::testing::ExitedWithCode(0), "");
}

#else

TEST(MemoryDeathTest, LargeBlocksStayMappedAfterALargerBlockWasFreed) {
  GTEST_SKIP() << "the allocator is not glibc's (sanitized build or another C library)";
}

#endif

}  // namespace

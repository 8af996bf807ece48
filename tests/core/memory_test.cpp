// keepLargeBlocksMapped: after a large block has been freed (which makes
// glibc raise its own threshold), a block of a megabyte still gets a
// mapping of its own instead of coming from the heap, where blocks of
// changing sizes fragment it; and megabytes of small blocks freed at the
// heap's top stay with the heap instead of being returned and faulted
// back in by the next frame.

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

// What a frame of the GL driver does: 64 blocks of 64 KiB (4 MiB, each
// below the mapping threshold) taken from the heap, then all freed.
constexpr int kFrameBlockCount = 64;
constexpr std::size_t kFrameBlockBytes = 64u << 10;
void* frameBlocks[kFrameBlockCount];

enum class HeapSetting { kProgram, kMappingThresholdOnly };

// In a child process: applies the setting, takes and frees the frame's
// blocks, and exits with 0 when the heap kept its size, 1 when it shrank.
[[noreturn]] void exitWithHeapShrunk(HeapSetting setting) {
  if (setting == HeapSetting::kProgram) {
    keepLargeBlocksMapped();
  } else {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kFrameBlockBytes * 2));
  }
  for (void*& block : frameBlocks) {
    block = std::malloc(kFrameBlockBytes);
    std::memset(block, 1, kFrameBlockBytes);
  }
  const std::size_t held = mallinfo2().arena;
  for (int k = kFrameBlockCount - 1; k >= 0; --k) std::free(frameBlocks[k]);
  std::exit(mallinfo2().arena < held ? 1 : 0);
}

TEST(MemoryDeathTest, FreedFrameBlocksStayWithTheHeap) {
  EXPECT_EXIT(exitWithHeapShrunk(HeapSetting::kProgram), ::testing::ExitedWithCode(0), "");
  // A fixed mapping threshold alone also fixes the trim threshold at its
  // default, and the heap gives the megabytes back.
  EXPECT_EXIT(exitWithHeapShrunk(HeapSetting::kMappingThresholdOnly),
              ::testing::ExitedWithCode(1), "");
}

#else

TEST(MemoryDeathTest, LargeBlocksStayMappedAfterALargerBlockWasFreed) {
  GTEST_SKIP() << "the allocator is not glibc's (sanitized build or another C library)";
}

TEST(MemoryDeathTest, FreedFrameBlocksStayWithTheHeap) {
  GTEST_SKIP() << "the allocator is not glibc's (sanitized build or another C library)";
}

#endif

}  // namespace

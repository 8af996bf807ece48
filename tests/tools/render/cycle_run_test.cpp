/*
 * Checks the size sequence, the memory reading and the text lines used by a cycling run, each
 * through a plain function call.
 */
#include "tools/render/cycle_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(CycleRun, AtlasSizesGoRoundFrom256To1024) {
  struct Case {
    int size;
    int next;
  };
  // Sizes outside the round, such as 300 and 0, lead back to its start.
  static const Case kCases[] = {{256, 512}, {512, 1024}, {1024, 256}, {300, 256}, {0, 256}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(nextCycleAtlasSize(c.size), c.next);
  }
}

TEST(CycleRun, ResidentMemoryGrowsWithTouchedMemory) {
  const long before = readResidentKilobytes();
  ASSERT_GT(before, 0);
  constexpr std::size_t kBytes = 64u << 20;
  std::vector<char> block(kBytes);
  // Writing every byte makes the pages resident; 64 MiB is 65536 kB, and growth of nine tenths,
  // 58982 kB, is enough.
  std::memset(block.data(), 1, block.size());
  const long after = readResidentKilobytes();
  EXPECT_GE(after - before, static_cast<long>(kBytes / 1024) * 9 / 10) << before << " " << after;
  EXPECT_EQ(block[kBytes / 2], 1);
}

TEST(CycleRun, LinesNameFrameAtlasAndMemory) {
  EXPECT_EQ(formatCycleLine(CycleLine::kStart, 250, 512, 81234), "frame 250: atlas 512, resident 81234 kB");
  EXPECT_EQ(formatCycleLine(CycleLine::kEnd, 20000, 1024, 90000),
            "frame 20000 (end): atlas 1024, resident 90000 kB");
}

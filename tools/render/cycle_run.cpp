/*
 * Steps through a fixed ring of atlas sizes, reads the process's resident memory from the Linux
 * proc file system and formats both as a status line.
 */
#include "tools/render/cycle_run.h"

#include <fstream>

namespace {

constexpr int kCycleAtlasSizes[] = {256, 512, 1024};
constexpr const char* kResidentKey = "VmRSS:";

}  // namespace

int nextCycleAtlasSize(int textureSize) {
  constexpr int kCount = static_cast<int>(sizeof kCycleAtlasSizes / sizeof kCycleAtlasSizes[0]);
  // The modulo closes the ring: 1024 sits at index 2, and (2 + 1) % 3 is 0, which gives 256.
  for (int i = 0; i < kCount; ++i) {
    if (kCycleAtlasSizes[i] == textureSize) return kCycleAtlasSizes[(i + 1) % kCount];
  }
  return kCycleAtlasSizes[0];
}

long readResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == kResidentKey) {
      long kilobytes = -1;
      status >> kilobytes;
      // A failed number read also gives -1.
      return status ? kilobytes : -1;
    }
  }
  return -1;
}

std::string formatCycleLine(CycleLine kind, int frame, int textureSize, long residentKilobytes) {
  return "frame " + std::to_string(frame) + (kind == CycleLine::kEnd ? " (end)" : "") + ": atlas " +
         std::to_string(textureSize) + ", resident " + std::to_string(residentKilobytes) + " kB";
}

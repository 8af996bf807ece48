#pragma once

#include <string>

// The long run of prelune-render --cycle: a running morph that starts again
// every N frames with the atlas moved to the next size, watched for GL
// errors and resident memory.

// The atlas size a cycle moves to after `textureSize`: 256, 512, 1024,
// then 256 again. Any other size gives 256.
int nextCycleAtlasSize(int textureSize);

// Resident memory of this process in kB (VmRSS of /proc/self/status), or
// -1 when it cannot be read.
long readResidentKilobytes();

enum class CycleLine {
  kStart, // a cycle starts at `frame`: "frame F: atlas S, resident K kB"
  kEnd,   // after the last frame: "frame F (end): atlas S, resident K kB"
};
std::string formatCycleLine(CycleLine kind, int frame, int textureSize, long residentKilobytes);

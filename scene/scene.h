#pragma once

#include <vector>

#include "core/vec3d.h"
#include "patch/patch.h"

// The keyframed coarse control mesh. Every key holds the same number V of
// control-vertex positions.
struct ControlMesh {
  DoubleArray keyTimes;                // K times, ascending, first <= 0, last == 1
  std::vector<Vec3dArray> keyPositions; // K entries of V points
  std::vector<IntArray> patchCorners;  // P entries of 3 control-vertex indices
};

// Everything a scene file holds: the finest level, one patch per triangle
// of the control mesh (built from its two shape grids), and the keyed
// control mesh. Patches carry no tile coordinates and no display level:
// those belong to whoever draws them.
struct Scene {
  int maxLevel = 0; // L, 0 .. kMaxSupportedLevel
  std::vector<Patch> patches;
  ControlMesh controlMesh;
};

// Number of shapes a scene morphs between; patch vertices hold one shape
// position and one detail vector per shape.
constexpr int kSceneShapeCount = 2;

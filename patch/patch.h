#pragma once

#include <cstdint>

#include "core/triangle_corners.h"
#include "core/vec3d.h"

// Marks a missing link: a corner's parents, the root's parent, a leaf's
// children.
constexpr int kNoIndex = -1;

// Finest subdivision level a patch supports. The split table is sized from
// the level, so this bound only keeps memory sane (L = 8 has 33,153 vertices).
constexpr int kMaxSupportedLevel = 8;

// A patch is a triangle: corners 0, 1 and 2 (core/triangle_corners.h).

// Ints of one split-table record: midpoint, endpoint A, endpoint B.
constexpr int kSplitRecordSize = 3;

struct PatchVertex {
  int index = 0;          // own position in Patch::vertices
  Vec3d pos;              // current position, rebuilt every frame
  std::uint8_t hasParents = 0;
  std::uint8_t isCorner = 0;
  Vec3dArray detail;      // one detail vector per shape
  Vec3dArray shapePos;    // position in each shape, as read
  int parentA = kNoIndex; // endpoints of the edge this vertex splits
  int parentB = kNoIndex;
};

// One triangle of the 4-ary subdivision tree.
struct QuadNode {
  int id = 0;                                                    // position in Patch::nodes
  int parent = kNoIndex;                                         // kNoIndex for the root
  int children[4] = {kNoIndex, kNoIndex, kNoIndex, kNoIndex};    // corner 0, 1, 2, centre
  int corners[kCornersPerTriangle] = {0, 0, 0};                  // vertices of corners 0, 1, 2
};

// One triangular multiresolution patch. Links are indices into the patch's
// own arrays, so a copy shares nothing with its source.
struct Patch {
  std::vector<PatchVertex> vertices;
  std::vector<QuadNode> nodes;
  DoubleArray weights;     // one blend weight per shape
  int maxLevel = 0;        // L
  int nodeCount = 0;       // equals nodes.size()
  IntArray triangles;      // three vertex indices per triangle
  IntArray rowStart;       // first vertex of each grid row, 2^L + 1 entries
  // Split table: records (midpoint, endpoint A, endpoint B) of every level,
  // level k's list contiguous from splitStart[k], splitCount[k] ints long.
  // Levels 0 .. L; level 0 is always empty.
  IntArray splits;
  IntArray splitStart;
  IntArray splitCount;
  DoubleArray texCoords;   // (s, t) per vertex, in vertex order
  Vec3d lightVec{1.0, 0.0, 0.0};
};

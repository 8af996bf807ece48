/*
 * Builds a patch's subdivision tree and its split table in one recursion over grid points.
 * buildTree sizes the table first, because registerSplit only writes into room that is already
 * there. subdivide then adds a node, registers its three edge midpoints and descends into four
 * children. Vertices are reached through rowStart, so the grid must be complete beforehand, and
 * hasParents on a vertex is what keeps a shared edge from being recorded twice.
 */
#include "patch/tree.h"

#include <cassert>
#include <cstddef>

#include "patch/build.h"

constexpr int kChildCount = 4;

static int vertexAt(const Patch& patch, GridPoint point) {
  return patch.rowStart[static_cast<std::size_t>(point.r)] + point.c;
}

// The halves are exact only for even sums, which subdivide checks before it calls this.
static GridPoint midpointOf(GridPoint a, GridPoint b) {
  return GridPoint{(a.c + b.c) / 2, (a.r + b.r) / 2};
}

static bool isOdd(int value) {
  return (value & 1) != 0;
}

// Records made at `level` (1 or more): one per edge of the level - 1
// triangulation, 3 m (m + 1) / 2 with m = 2^(level - 1) segments per edge.
static int countLevelRecords(int level) {
  // Level 2 has m = 2 and so 9 records, one for each distinct edge of the 4 triangles of level 1.
  const int m = 1 << (level - 1);
  return 3 * m * (m + 1) / 2;
}

// Nodes of a full 4-ary tree of depth maxLevel: (4^(L+1) - 1) / 3.
static int countNodes(int maxLevel) {
  return ((1 << (2 * (maxLevel + 1))) - 1) / 3;
}

// Sizes the split table for patch.maxLevel: level k's list gets exactly the
// room its records need, right after level k - 1's, all counts zero.
static void layOutSplitTable(Patch& patch) {
  const std::size_t levelSlots = static_cast<std::size_t>(patch.maxLevel) + 1;
  patch.splitStart.assign(levelSlots, 0);
  patch.splitCount.assign(levelSlots, 0);
  int used = 0;
  for (int level = 1; level <= patch.maxLevel; ++level) {
    // Level 1 starts at 0 with 3 records (9 ints), level 2 at 9 with 9 records (27 ints), and
    // level 3 at 36.
    patch.splitStart[static_cast<std::size_t>(level)] = used;
    used += kSplitRecordSize * countLevelRecords(level);
  }
  patch.splits.assign(static_cast<std::size_t>(used), kNoIndex);
}

// Ints that level `level`'s list may hold.
[[maybe_unused]] static int levelCapacity(int level) {
  return level == 0 ? 0 : kSplitRecordSize * countLevelRecords(level);
}

void buildTree(Patch& patch) {
  assert(patch.nodes.empty() && patch.nodeCount == 0 && "buildTree expects an empty tree");
  const int side = 1 << patch.maxLevel;
  for (int corner = 0; corner < kCornersPerTriangle; ++corner) {
    markCorner(patch.vertices[static_cast<std::size_t>(findCornerVertex(patch, corner))]);
  }
  layOutSplitTable(patch);
  patch.nodes.reserve(static_cast<std::size_t>(countNodes(patch.maxLevel)));
  subdivide(patch, kNoIndex, GridPoint{0, 0}, GridPoint{side, 0}, GridPoint{0, side}, 0);
}

int subdivide(Patch& patch, int parent, GridPoint p0, GridPoint p1, GridPoint p2, int depth) {
  // The id is taken before the recursion, so a parent precedes its children and nodeCount stays
  // equal to nodes.size().
  const int id = patch.nodeCount;
  QuadNode node;
  node.id = id;
  node.parent = parent;
  node.corners[0] = vertexAt(patch, p0);
  node.corners[1] = vertexAt(patch, p1);
  node.corners[2] = vertexAt(patch, p2);
  patch.nodes.push_back(node);
  ++patch.nodeCount;

  // An odd sum means the edge has no grid point halfway, so the triangle is one step wide and
  // stays a leaf, as (0,0), (1,0), (0,1) does.
  if (isOdd(p0.c + p1.c) || isOdd(p1.c + p2.c) || isOdd(p0.c + p2.c) ||
      isOdd(p0.r + p1.r) || isOdd(p1.r + p2.r) || isOdd(p0.r + p2.r)) {
    return id;
  }

  const GridPoint m01 = midpointOf(p0, p1);
  const GridPoint m12 = midpointOf(p1, p2);
  const GridPoint m02 = midpointOf(p0, p2);
  const int level = depth + 1;

  registerSplit(patch, vertexAt(patch, m01), vertexAt(patch, p0), vertexAt(patch, p1), level);
  registerSplit(patch, vertexAt(patch, m12), vertexAt(patch, p1), vertexAt(patch, p2), level);
  registerSplit(patch, vertexAt(patch, m02), vertexAt(patch, p2), vertexAt(patch, p0), level);

  // A braced list is evaluated left to right, which fixes the node numbering. The corner orders
  // given here keep the parent's winding in all four children.
  const int children[kChildCount] = {
      subdivide(patch, id, p0, m01, m02, level),
      subdivide(patch, id, p1, m12, m01, level),
      subdivide(patch, id, p2, m02, m12, level),
      subdivide(patch, id, m01, m12, m02, level),
  };
  // Looked up by index only now, since a push_back in the recursion could have moved a reference
  // taken earlier.
  QuadNode& made = patch.nodes[static_cast<std::size_t>(id)];
  for (int k = 0; k < kChildCount; ++k) made.children[k] = children[k];
  return id;
}

void registerSplit(Patch& patch, int mid, int endA, int endB, int level) {
  PatchVertex& vertex = patch.vertices[static_cast<std::size_t>(mid)];
  // An inner edge is reached from the triangles on both sides; the first visit decides the record
  // and its endpoint order.
  if (vertex.hasParents) return;
  assert(level >= 1 && level <= patch.maxLevel && "split level outside 1..maxLevel");
  const std::size_t slot = static_cast<std::size_t>(level);
  assert(patch.splitCount[slot] + kSplitRecordSize <= levelCapacity(level) && "split list of a level overflows");
  const std::size_t at = static_cast<std::size_t>(patch.splitStart[slot] + patch.splitCount[slot]);
  patch.splits[at] = mid;
  patch.splits[at + 1] = endA;
  patch.splits[at + 2] = endB;
  patch.splitCount[slot] += kSplitRecordSize;
  setParents(vertex, endA, endB);
}

void markCorner(PatchVertex& vertex) {
  vertex.isCorner = 1;
}

void setParents(PatchVertex& vertex, int a, int b) {
  vertex.parentA = a;
  vertex.parentB = b;
  vertex.isCorner = 0;
  vertex.hasParents = 1;
}

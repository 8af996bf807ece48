/*
 * Builds a subdivided triangular patch from two grids of points, one per shape. The vertices lie
 * in rows that shrink by one, and rowStart turns a row and column into an index. makePatch runs
 * the stages in a fixed order: row starts, vertices, tree, details, then the triangle list. The
 * details store each non-corner vertex relative to its parents, so the patch can later be rebuilt
 * from its three corners alone.
 */
#include "patch/build.h"

#include <cassert>
#include <cstddef>

#include "patch/level.h"
#include "patch/tree.h"

constexpr int kCoordsPerPoint = 3;

static Vec3d readGridPoint(const DoubleArray& grid, int index) {
  const std::size_t at = static_cast<std::size_t>(index) * kCoordsPerPoint;
  return Vec3d{grid[at], grid[at + 1], grid[at + 2]};
}

// A vertex whose detail starts as a copy of its shape positions; it is
// neither a corner nor registered as a midpoint yet.
static PatchVertex makePatchVertex(const Vec3dArray& shapePositions, int index) {
  PatchVertex vertex;
  vertex.index = index;
  vertex.shapePos = shapePositions;
  vertex.detail = shapePositions;
  return vertex;
}

Patch makePatch(const DoubleArray& firstGrid, const DoubleArray& secondGrid, int maxLevel) {
  assert(maxLevel >= 0 && maxLevel <= kMaxSupportedLevel && "patch level outside 0..kMaxSupportedLevel");
  const int vertexCount = computeVertexCount(maxLevel);
  // Read only by the assert below, so it counts as unused when NDEBUG removes that.
  [[maybe_unused]] const std::size_t gridSize = static_cast<std::size_t>(vertexCount) * kCoordsPerPoint;
  assert(firstGrid.size() >= gridSize && secondGrid.size() >= gridSize && "grid shorter than 3V doubles");

  Patch patch;
  patch.maxLevel = maxLevel;
  patch.nodeCount = 0;
  buildRowStart(patch);

  patch.vertices.reserve(static_cast<std::size_t>(vertexCount));
  for (int i = 0; i < vertexCount; ++i) {
    const Vec3dArray shapePositions{readGridPoint(firstGrid, i), readGridPoint(secondGrid, i)};
    patch.vertices.push_back(makePatchVertex(shapePositions, i));
  }

  buildTree(patch);
  // Must follow buildTree, which sets the parents that computeDetails reads for every vertex that
  // isn't a corner.
  for (int i = 0; i < vertexCount; ++i) computeDetails(patch.vertices, i);
  selectLevel(patch, maxLevel);
  patch.lightVec = Vec3d{1.0, 0.0, 0.0};
  return patch;
}

int computeEdgeVertexCount(int maxLevel) {
  assert(maxLevel >= 0 && maxLevel <= kMaxSupportedLevel && "patch level outside 0..kMaxSupportedLevel");
  return (1 << maxLevel) + 1;
}

int computeVertexCount(int maxLevel) {
  const int n = computeEdgeVertexCount(maxLevel);
  // The rows hold n, n - 1, ... 1 vertices: level 2 has n = 5 and 15 vertices.
  return n * (n + 1) / 2;
}

int findCornerVertex(const Patch& patch, int corner) {
  const int side = 1 << patch.maxLevel;
  if (corner == 0) return 0;
  if (corner == 1) return side;
  return patch.rowStart[static_cast<std::size_t>(side)];
}

void buildRowStart(Patch& patch) {
  const int n = computeEdgeVertexCount(patch.maxLevel);
  patch.rowStart.clear();
  patch.rowStart.reserve(static_cast<std::size_t>(n));
  int start = 0;
  for (int r = 0; r < n; ++r) {
    patch.rowStart.push_back(start);
    // Row r holds n - r vertices, so at level 2 the starts are 0, 5, 9, 12 and 14; the last row is
    // the single vertex 14.
    start += n - r;
  }
}

void computeDetails(std::vector<PatchVertex>& vertices, int index) {
  PatchVertex& vertex = vertices[static_cast<std::size_t>(index)];
  const std::size_t shapeCount = vertex.shapePos.size();
  vertex.detail.resize(shapeCount);
  if (vertex.isCorner) {
    vertex.detail = vertex.shapePos;
    return;
  }
  assert(vertex.hasParents && "computeDetails needs the parents set by buildTree");
  const PatchVertex& a = vertices[static_cast<std::size_t>(vertex.parentA)];
  const PatchVertex& b = vertices[static_cast<std::size_t>(vertex.parentB)];
  for (std::size_t s = 0; s < shapeCount; ++s) {
    const Vec3d& own = vertex.shapePos[s];
    const Vec3d& pa = a.shapePos[s];
    const Vec3d& pb = b.shapePos[s];
    // Own value 5 between parents at 2 and 4 gives the detail 2; rebuildPositions undoes this by
    // adding the parents' mean back.
    vertex.detail[s] = Vec3d{own.x - (pa.x + pb.x) * 0.5,
                             own.y - (pa.y + pb.y) * 0.5,
                             own.z - (pa.z + pb.z) * 0.5};
  }
}

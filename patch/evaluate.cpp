/*
 * Turns a patch's weights, pinned corners and details into positions, and those into the arrays
 * for drawing. setWeights and pinCorners supply the input, rebuildPositions derives the other
 * vertices from it, and computePatchArrays then reads the finished positions. Calling them out of
 * that order leaves the arrays showing an earlier state.
 */
#include "patch/evaluate.h"

#include <cassert>
#include <cmath>
#include <cstddef>

#include "patch/build.h"

constexpr int kCoordsPerPoint = 3;

// Writes (x, y, z) / |(x, y, z)| to out[0 .. 2], or a zero vector when the
// length is zero (coinciding points), so that no NaN reaches OpenGL.
static void storeUnit(double x, double y, double z, double* out) {
  const double length = std::sqrt(x * x + y * y + z * z);
  // A NaN length fails this test too and so takes the zero branch.
  if (length > 0.0) {
    out[0] = x / length;
    out[1] = y / length;
    out[2] = z / length;
  } else {
    out[0] = 0.0;
    out[1] = 0.0;
    out[2] = 0.0;
  }
}

void setWeights(Patch& patch, const DoubleArray& weights) {
  patch.weights = weights;
}

void pinCorners(Patch& patch, Vec3d c0, Vec3d c1, Vec3d c2) {
  patch.vertices[findCornerVertex(patch, 0)].pos = c0;
  patch.vertices[findCornerVertex(patch, 1)].pos = c1;
  patch.vertices[findCornerVertex(patch, 2)].pos = c2;
}

void rebuildPositions(Patch& patch) {
  const std::size_t shapeCount = patch.weights.size();
  const double* weights = patch.weights.data();
  for (PatchVertex& vertex : patch.vertices) {
    // Corners keep the positions set by pinCorners; they are the fixed points from which the
    // levels below start.
    if (vertex.isCorner) continue;
    assert(vertex.detail.size() >= shapeCount && "fewer details than weights");
    Vec3d sum{0.0, 0.0, 0.0};
    for (std::size_t k = 0; k < shapeCount; ++k) {
      const Vec3d& d = vertex.detail[k];
      sum.x += weights[k] * d.x;
      sum.y += weights[k] * d.y;
      sum.z += weights[k] * d.z;
    }
    vertex.pos = sum;
  }

  PatchVertex* vertices = patch.vertices.data();
  // Coarse levels come first because a finer midpoint averages endpoints that must already hold
  // their final positions, not just their blended details.
  for (int level = 1; level <= patch.maxLevel; ++level) {
    const std::size_t slot = static_cast<std::size_t>(level);
    // Start and count are both measured in ints, not in records, so they are added to the pointer
    // unscaled.
    const int* record = patch.splits.data() + patch.splitStart[slot];
    const int* const end = record + patch.splitCount[slot];
    for (; record != end; record += kSplitRecordSize) {
      Vec3d& mid = vertices[record[0]].pos;
      const Vec3d& a = vertices[record[1]].pos;
      const Vec3d& b = vertices[record[2]].pos;
      // Here mid still holds its blended detail: endpoints at 0 and 4 with a detail of 1 give 3. A
      // midpoint met twice would have a mean added twice.
      mid.x = (a.x + b.x) * 0.5 + mid.x;
      mid.y = (a.y + b.y) * 0.5 + mid.y;
      mid.z = (a.z + b.z) * 0.5 + mid.z;
    }
  }
}

void computePatchArrays(const Patch& patch, bool withLightDirections, PatchArrays& arrays) {
  const std::size_t vertexCount = patch.vertices.size();
  arrays.coords.resize(vertexCount * kCoordsPerPoint);
  double* coords = arrays.coords.data();
  // Covers every vertex, even those a coarse triangle list skips, so that the list's indices
  // address the array directly.
  for (std::size_t i = 0; i < vertexCount; ++i) {
    const Vec3d& p = patch.vertices[i].pos;
    coords[kCoordsPerPoint * i] = kDisplayScale * p.x;
    coords[kCoordsPerPoint * i + 1] = kDisplayScale * p.y;
    coords[kCoordsPerPoint * i + 2] = kDisplayScale * p.z;
  }

  if (withLightDirections) {
    arrays.lightDirections.resize(vertexCount * kCoordsPerPoint);
    double* directions = arrays.lightDirections.data();
    const Vec3d& light = patch.lightVec;
    for (std::size_t i = 0; i < vertexCount; ++i) {
      const Vec3d& p = patch.vertices[i].pos;
      storeUnit(light.x - p.x, light.y - p.y, light.z - p.z, directions + kCoordsPerPoint * i);
    }
  } else {
    arrays.lightDirections.clear();
  }

  const std::size_t triangleCount = patch.triangles.size() / kCornersPerTriangle;
  arrays.faceNormals.resize(triangleCount * kCoordsPerPoint);
  double* normals = arrays.faceNormals.data();
  const int* corner = patch.triangles.data();
  for (std::size_t t = 0; t < triangleCount; ++t, corner += kCornersPerTriangle) {
    const double* a = coords + kCoordsPerPoint * static_cast<std::size_t>(corner[0]);
    const double* b = coords + kCoordsPerPoint * static_cast<std::size_t>(corner[1]);
    const double* c = coords + kCoordsPerPoint * static_cast<std::size_t>(corner[2]);
    const double e1x = b[0] - a[0], e1y = b[1] - a[1], e1z = b[2] - a[2];
    const double e2x = c[0] - a[0], e2y = c[1] - a[1], e2z = c[2] - a[2];
    // The cross product's sign follows the corner order, so reversing a triangle's winding in the
    // list would flip its normal.
    storeUnit(e1y * e2z - e1z * e2y, e1z * e2x - e1x * e2z, e1x * e2y - e1y * e2x,
              normals + kCoordsPerPoint * t);
  }
}

/*
 * Moves one vertex of a spherical map towards the middle of its neighbours, but only where its
 * worst surrounding face improves. moveTowardsRingCentroid gathers the neighbours, then scores the
 * present point and each trial point with computeSmallestRingOrientation. The scoring takes the
 * trial position as an argument, so the shared points stay unchanged until a trial has won.
 */
#include "mesh/sphere_ring.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <limits>

#include "core/orientation.h"
#include "core/triangle_corners.h"
#include "core/vec3d_math.h"

constexpr double kInfinite = std::numeric_limits<double>::infinity();

static int findCorner(const IntArray& triangles, int face, int vertex) {
  for (int k = 0; k < kCornersPerTriangle; ++k) {
    if (triangles[static_cast<size_t>(kCornersPerTriangle) * face + k] == vertex) return k;
  }
  assert(false && "every face around a vertex holds the vertex");
  return 0;
}

double computeSmallestRingOrientation(const Vec3dArray& points, const IntArray& triangles,
                                      FaceRange faces, int vertex, Vec3d q) {
  double smallest = kInfinite;
  for (int face : faces) {
    const int* corner = &triangles[static_cast<size_t>(kCornersPerTriangle) * face];
    const int k = findCorner(triangles, face, vertex);
    const Vec3d& b = points[static_cast<size_t>(corner[(k + 1) % kCornersPerTriangle])];
    const Vec3d& c = points[static_cast<size_t>(corner[(k + 2) % kCornersPerTriangle])];
    const double orientation = computeCertainOrientation(q, b, c);
    // Written as a negated test so that a NaN is turned back along with zero and negative values.
    if (!(orientation > 0.0)) return -kInfinite;
    smallest = std::min(smallest, orientation);
  }
  return smallest;
}

bool moveTowardsRingCentroid(Vec3dArray& points, const IntArray& triangles, FaceRange faces,
                             int vertex, int shareCount, IntArray& ring) {
  ring.clear();
  for (int face : faces) {
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const int w = triangles[static_cast<size_t>(kCornersPerTriangle) * face + k];
      if (w != vertex && std::find(ring.begin(), ring.end(), w) == ring.end()) ring.push_back(w);
    }
  }
  Vec3d sum;
  for (int w : ring) sum += points[static_cast<size_t>(w)];
  if (!(computeLength(sum) > 0.0)) return false;
  const Vec3d target = normalizeVector(sum);
  const Vec3d q = points[static_cast<size_t>(vertex)];
  const double current = computeSmallestRingOrientation(points, triangles, faces, vertex, q);
  double fraction = 1.0;
  for (int share = 0; share < shareCount; ++share, fraction *= 0.5) {
    const Vec3d moved = q + (target - q) * fraction;
    // With the target exactly opposite q, the share 0.5 lands on the origin, which has no
    // direction; the loop then goes on to 0.25.
    if (!(computeLength(moved) > 0.0)) continue;
    const Vec3d candidate = normalizeVector(moved);
    // Strictly greater, so a move that only equals the present score is refused and an accepted
    // move always raises it.
    if (computeSmallestRingOrientation(points, triangles, faces, vertex, candidate) > current) {
      points[static_cast<size_t>(vertex)] = candidate;
      return true;
    }
  }
  return false;
}

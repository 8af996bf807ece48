/*
 * Computes and applies the shift and uniform scale that bring a mesh to a common place and size.
 * The first function only measures the mesh and fills a MeshTransform; the second changes the
 * positions, so a caller can inspect or reuse the transform in between.
 */
#include "mesh/normalise.h"

#include <algorithm>

#include "core/triangle_area.h"
#include "core/vec3d_math.h"

bool computeNormalisingTransform(const std::string& name, const TriangleMesh& mesh,
                                 MeshTransform& transform, std::string& error) {
  // Reset first, so that a failed call leaves the identity rather than an earlier result.
  transform = MeshTransform{};
  if (mesh.positions.empty()) {
    error = "mesh: " + name + ": has no vertices to centre";
    return false;
  }
  // Each face's centroid weighted by its area.
  Vec3d weighted;
  double totalArea = 0.0;
  for (int f = 0; f < countTriangles(mesh); ++f) {
    const Vec3d& a = mesh.positions[mesh.triangles[kCornersPerTriangle * f]];
    const Vec3d& b = mesh.positions[mesh.triangles[kCornersPerTriangle * f + 1]];
    const Vec3d& c = mesh.positions[mesh.triangles[kCornersPerTriangle * f + 2]];
    const double area = computeTriangleArea(a, b, c);
    // A face's centroid is (a + b + c) / 3, so the division by 3 is folded into the area weight.
    weighted += (a + b + c) * (area / 3.0);
    totalArea += area;
  }
  Vec3d centre;
  if (totalArea > 0.0) {
    centre = weighted * (1.0 / totalArea);
  } else {
    for (const Vec3d& p : mesh.positions) centre += p;
    centre = centre * (1.0 / static_cast<double>(mesh.positions.size()));
  }
  double farthest = 0.0;
  for (const Vec3d& p : mesh.positions) {
    farthest = std::max(farthest, computeLength(p - centre));
  }
  if (!(farthest > 0.0)) {
    error = "mesh: " + name + ": every vertex sits at one point";
    return false;
  }
  transform.centre = centre;
  // With the farthest vertex at distance 3, the scale is 0.75 / 3 = 0.25.
  transform.scale = kFramedRadius / farthest;
  return true;
}

void applyTransform(const MeshTransform& transform, TriangleMesh& mesh) {
  for (Vec3d& p : mesh.positions) {
    p = (p - transform.centre) * transform.scale;
  }
}

/*
 * Computes vertex normals by adding each face's unit normal to its three corners, weighted by the
 * corner angle, and then normalising the sums.
 */
#include "mesh/normals.h"

#include <algorithm>
#include <cmath>

#include "core/vec3d_math.h"

// Angle between two edge vectors; 0 when either is zero.
static double computeAngle(Vec3d a, Vec3d b) {
  // The lengths are |a||b|sin and |a||b|cos of the angle, so the common factor cancels in atan2
  // and neither vector needs normalising.
  const double crossLength = computeLength(cross(a, b));
  return std::atan2(crossLength, dot(a, b));
}

void computeVertexNormals(const TriangleMesh& mesh, Vec3dArray& normals) {
  normals.assign(mesh.positions.size(), Vec3d{});
  for (int f = 0; f < countTriangles(mesh); ++f) {
    const int* corner = &mesh.triangles[kCornersPerTriangle * f];
    const Vec3d& a = mesh.positions[corner[0]];
    const Vec3d& b = mesh.positions[corner[1]];
    const Vec3d& c = mesh.positions[corner[2]];
    const Vec3d n = cross(b - a, c - a);
    const double length = computeLength(n);
    // A face without area has no direction, and dividing by its length would spread NaN to its
    // vertices.
    if (!(length > 0.0)) continue;
    const Vec3d unit = n * (1.0 / length);
    const Vec3d points[3] = {a, b, c};
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const Vec3d& p = points[k];
      const double angle = computeAngle(points[(k + 1) % 3] - p, points[(k + 2) % 3] - p);
      // Two triangles meeting at 45 degrees each in a square's corner together weigh as much as
      // one 90 degree corner.
      normals[corner[k]] += unit * angle;
    }
  }
  for (Vec3d& n : normals) {
    const double length = computeLength(n);
    n = length > 0.0 ? n * (1.0 / length) : Vec3d{};
  }
}

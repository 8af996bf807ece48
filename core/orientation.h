#pragma once

#include <cfloat>
#include <cmath>

#include "core/vec3d_math.h"

// The orientation of a triangle (a, b, c) of points around the origin, in
// particular of a face of a map onto the unit sphere: det(a, b, c) =
// a . (b x c), six times the signed volume of the tetrahedron (0, a, b, c).
// Positive when the triangle turns counter-clockwise seen from outside
// (its normal (b - a) x (c - a) points away from the origin). Units: the
// cube of the points' unit. Pure; safe on any number of threads.
inline double computeOrientation(Vec3d a, Vec3d b, Vec3d c) { return dot(a, cross(b, c)); }

// A determinant counts as positive only above this multiple of the
// rounding bound of its terms: its evaluation rounds about five times, so
// a value above it is positive in exact arithmetic too.
constexpr double kOrientationGuard = 8.0 * DBL_EPSILON;

// The one orientation predicate: det(a, b, c) when it is positive beyond
// any rounding of its evaluation, otherwise 0. The guard is relative to
// the permanent of the determinant (the same sum with every product
// taken absolute), so the answer does not depend on the points' scale,
// and a triangle it calls positive is positive in exact arithmetic: a map
// that passes it stays fold-free for every later test of the same points.
// Pure; safe on any number of threads.
inline double computeCertainOrientation(Vec3d a, Vec3d b, Vec3d c) {
  const double det = computeOrientation(a, b, c);
  const double permanent = std::fabs(a.x) * (std::fabs(b.y * c.z) + std::fabs(b.z * c.y)) +
                           std::fabs(a.y) * (std::fabs(b.z * c.x) + std::fabs(b.x * c.z)) +
                           std::fabs(a.z) * (std::fabs(b.x * c.y) + std::fabs(b.y * c.x));
  return det > kOrientationGuard * permanent ? det : 0.0;
}

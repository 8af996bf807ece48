#pragma once

#include <cmath>

#include "core/vec3d_math.h"

// Below this ratio det / (1 + a.b + b.c + c.a) the arc tangent is summed
// as a series (its first omitted term is under 1e-11 of the result).
constexpr double kExcessSeriesLimit = 0.1;

// The spherical excess (below) from its two parts, y = det(a, b, c) and
// x = 1 + a.b + b.c + c.a, for a caller that has them already: the same
// value to the last bit as from the three points.
inline double computeSphericalExcess(double y, double x) {
  if (x > 0.0 && std::fabs(y) < kExcessSeriesLimit * x) {
    const double t = y / x;
    const double t2 = t * t;
    return 2.0 * t * (1.0 - t2 * (1.0 / 3.0 - t2 * (1.0 / 5.0 - t2 * (1.0 / 7.0 - t2 / 9.0))));
  }
  return 2.0 * std::atan2(y, x);
}

// The area of the spherical triangle (a, b, c) on the unit sphere, its
// spherical excess in steradians, from tan(E / 2) = det(a, b, c) / (1 +
// a.b + b.c + c.a) (Van Oosterom and Strackee, "The solid angle of a plane
// triangle", 1983). Signed like computeOrientation: negative for a
// triangle wound clockwise seen from outside. Expects unit vectors. Small
// triangles, all but the coarsest faces of a map, take a short series in
// place of the arc tangent, within 1e-10 of it relative to the result;
// the rounding of the determinant, some 1e-16 absolute, is what limits
// tiny triangles.
// Pure; safe on any number of threads.
inline double computeSphericalExcess(Vec3d a, Vec3d b, Vec3d c) {
  return computeSphericalExcess(dot(a, cross(b, c)), 1.0 + dot(a, b) + dot(b, c) + dot(c, a));
}

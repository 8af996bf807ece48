/*
 * Solves the ellipsoid equation for a point t * unit, so t = 1 / sqrt(sum of (unit / axis)^2):
 * along x with semi-axes 2, 1, 1 it gives 2.
 */
#include "tests/support/ellipsoid.h"

#include <cmath>

#include "core/vec3d_math.h"

static double square(double value) { return value * value; }

double computeEllipsoidRadius(Vec3d semiAxes, Vec3d d) {
  const Vec3d unit = normalizeVector(d);
  return 1.0 / std::sqrt(square(unit.x / semiAxes.x) + square(unit.y / semiAxes.y) +
                         square(unit.z / semiAxes.z));
}

Vec3d computeEllipsoidNormal(Vec3d semiAxes, Vec3d p) {
  return normalizeVector({p.x / square(semiAxes.x), p.y / square(semiAxes.y), p.z / square(semiAxes.z)});
}

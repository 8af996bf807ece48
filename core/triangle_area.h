#pragma once

#include "core/vec3d_math.h"

// Area of the flat triangle (a, b, c), |(b - a) x (c - a)| / 2, in the
// square of the points' unit; 0 for a degenerate triangle, never negative.
// Pure; safe on any number of threads.
inline double computeTriangleArea(Vec3d a, Vec3d b, Vec3d c) {
  return 0.5 * computeLength(cross(b - a, c - a));
}

#pragma once

#include "core/orientation.h"
#include "core/vec3d.h"

// The one fold rule for maps onto the sphere: a face (a, b, c) is folded
// unless computeCertainOrientation finds it positive. Zero-area faces,
// faces wound clockwise seen from outside and faces too thin to tell by
// rounding all count as folded. Pure; safe on any number of threads.
inline bool isFolded(Vec3d a, Vec3d b, Vec3d c) {
  return !(computeCertainOrientation(a, b, c) > 0.0);
}

// Faces of `triangles` (three indices into `points` per face) that
// isFolded. Reads only; safe on any number of threads.
int countFoldedFaces(const Vec3dArray& points, const IntArray& triangles);

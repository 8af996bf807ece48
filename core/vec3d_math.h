#pragma once

#include <cmath>

#include "core/vec3d.h"

constexpr double kPi = 3.14159265358979323846;

// Small vector arithmetic on Vec3d. Every operation works component by
// component in the order x, y, z, so the
// same inputs always give the same bits.

inline Vec3d addVectors(Vec3d a, Vec3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

inline Vec3d subtractVectors(Vec3d a, Vec3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

inline Vec3d scaleVector(Vec3d a, double s) { return {a.x * s, a.y * s, a.z * s}; }

inline double dotVectors(Vec3d a, Vec3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline Vec3d crossVectors(Vec3d a, Vec3d b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline double computeLength(Vec3d a) { return std::sqrt(dotVectors(a, a)); }

// a / |a|; expects a non-zero vector.
inline Vec3d normalizeVector(Vec3d a) { return scaleVector(a, 1.0 / computeLength(a)); }

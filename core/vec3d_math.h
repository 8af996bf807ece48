#pragma once

#include <cmath>

#include "core/vec3d.h"

constexpr double kPi = 3.14159265358979323846;

// Vector arithmetic on Vec3d as values: a + (b - a) * t, dot(n, p - q),
// cross(u, v). Every operation works component by component in the order
// x, y, z with one rounding per operation, so the same inputs always give
// the same bits and a formula gives the bits of the same formula written
// out on the components. All are pure and may run on any number of threads.

inline Vec3d operator+(Vec3d a, Vec3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

inline Vec3d operator-(Vec3d a, Vec3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

inline Vec3d operator-(Vec3d a) { return {-a.x, -a.y, -a.z}; }

inline Vec3d operator*(Vec3d a, double s) { return {a.x * s, a.y * s, a.z * s}; }

inline Vec3d operator*(double s, Vec3d a) { return {s * a.x, s * a.y, s * a.z}; }

// Divides each component by s (not a multiplication by 1 / s, which rounds
// differently).
inline Vec3d operator/(Vec3d a, double s) { return {a.x / s, a.y / s, a.z / s}; }

inline Vec3d& operator+=(Vec3d& a, Vec3d b) { return a = a + b; }

inline Vec3d& operator-=(Vec3d& a, Vec3d b) { return a = a - b; }

inline Vec3d& operator*=(Vec3d& a, double s) { return a = a * s; }

// a.x b.x + a.y b.y + a.z b.z, summed in that order.
inline double dot(Vec3d a, Vec3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Right-handed: cross(x, y) = z.
inline Vec3d cross(Vec3d a, Vec3d b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline double computeLength(Vec3d a) { return std::sqrt(dot(a, a)); }

// a * (1 / |a|); expects a non-zero vector (gives NaNs for the zero vector).
inline Vec3d normalizeVector(Vec3d a) { return a * (1.0 / computeLength(a)); }

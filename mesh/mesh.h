#pragma once

#include "core/triangle_corners.h"
#include "core/vec3d.h"

// A closed triangle mesh: vertex positions and faces as indices into them.
struct TriangleMesh {
  Vec3dArray positions;
  IntArray triangles; // 3 indices into positions per face, counter-clockwise seen from outside
};

// Number of faces: triangles.size() / 3.
inline int countTriangles(const TriangleMesh& mesh) {
  return static_cast<int>(mesh.triangles.size()) / kCornersPerTriangle;
}

inline int countVertices(const TriangleMesh& mesh) {
  return static_cast<int>(mesh.positions.size());
}

#pragma once

#include <string>
#include <vector>

#include "core/vec3d.h"
#include "mesh/mesh.h"

// Landmarks made vertices of their mesh, so that a spherical map carries
// each one as a point of its own.

// The point of triangle (a, b, c) nearest to `p`, and its barycentric
// weights (of a, b, c; each in [0, 1], summing to 1). A triangle of zero
// area gives the nearest point of its longest side.
Vec3d computeNearestTrianglePoint(Vec3d p, Vec3d a, Vec3d b, Vec3d c, double weights[3]);

// Largest distance from its mesh at which a landmark is accepted, and the
// smallest distance between two landmarks of one mesh, both relative to
// the mesh's bounding-box diagonal.
constexpr double kLandmarkReach = 0.02;
constexpr double kLandmarkSeparation = 1e-6;

// What insertLandmarks did with each landmark of one mesh.
struct LandmarkPlacement {
  IntArray vertices;     // per landmark: its vertex in the mesh
  DoubleArray distances; // per landmark: from the given point to the mesh, model units
  double diagonal = 0.0; // of the mesh's bounding box
};

// Moves each of `points` to the nearest point of `mesh` and makes that
// point a vertex: a point inside a face splits it in three, a point on an
// edge (a weight below 1e-9) splits both faces of the edge in two, and a
// point at a vertex (two weights below 1e-9) is that vertex. The new faces
// keep the outward winding; positions of existing vertices are untouched.
// `names` name the points in messages. Returns false, with the mesh as it
// was, and one line "landmarks: MESH: landmark \"NAME\": what" when a
// point lies farther than kLandmarkReach of the diagonal from the mesh or
// two points come closer than kLandmarkSeparation of it.
bool insertLandmarks(const std::string& meshName, const Vec3dArray& points,
                     const std::vector<std::string>& names, TriangleMesh& mesh,
                     LandmarkPlacement& placement, std::string& error);

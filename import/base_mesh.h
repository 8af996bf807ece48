#pragma once

#include <vector>

#include "core/vec3d.h"

// The base meshes that scenes are gridded on. The default scene's: an octahedron whose eight faces are each
// split into four, 32 triangles over 18 vertices. The vertices are the
// control mesh; each triangle is one patch.
//
// Vertices 0 .. 5 are the octahedron's tips +x, -x, +y, -y, +z, -z; 6 .. 17
// are the midpoints of its edges (flat, not on the sphere):
//   6 (+x,+y)   7 (+y,-x)   8 (-x,-y)   9 (-y,+x)      around the equator
//  10 (+y,+z)  11 (+x,+z)  12 (-x,+z)  13 (-y,+z)      towards the viewer
//  14 (+x,-z)  15 (+y,-z)  16 (-x,-z)  17 (-y,-z)      away from it
// so the tracked control vertices 11 and 12 face the default camera on +z.
struct BaseMesh {
  std::vector<Vec3d> vertices; // rest points; the shapes project them radially
  std::vector<int> triangles;  // three vertex indices per triangle, (B-A)x(C-A) outward
};

constexpr int kBaseVertexCount = 18;
constexpr int kBaseTriangleCount = 32;

BaseMesh makeBaseMesh();

// The rest point of grid point (column c, row r) of triangle `triangle`
// gridded at level `maxLevel`: A + c/2^L (B - A) + r/2^L (C - A), with A, B,
// C the triangle's vertices in order, so vertex 0 is A, vertex 2^L is B and
// the last vertex is C. Computed from the integer barycentric numerators of
// the point, summed in increasing vertex-index order and skipping zero
// terms, so a point shared by two triangles (on a common edge or at a
// common vertex) gets exactly the same bits from either; a triangle vertex
// gets its rest point exactly. Expects c, r >= 0 and c + r <= 2^L.
Vec3d computeGridRestPoint(const BaseMesh& mesh, int triangle, int c, int r, int maxLevel);

// The rest point at barycentric weights (1 - u - v, u, v) of triangle
// `triangle`'s vertices; u and v may lie outside [0, 1], extending the
// triangle's plane beyond it.
Vec3d computeRestPoint(const BaseMesh& mesh, int triangle, double u, double v);

// Patch counts of the base meshes on the unit sphere that imported scenes
// use: the octahedron split once, or a tetrahedron split twice (64
// triangles over 34 vertices). Both fill the 8 x 8 tiles of the atlas at
// most.
constexpr int kSphereBasePatchCount = 32;
constexpr int kFineSphereBasePatchCount = 64;

// The base mesh of `patchCount` (kSphereBasePatchCount or
// kFineSphereBasePatchCount) triangles with every vertex on the unit
// sphere, wound outward like makeBaseMesh. With 32 it is makeBaseMesh with
// each vertex normalised, so vertex numbers (and the tracked control
// vertices 11 and 12) are the default scene's. With 64 the tetrahedron's
// faces are split in four twice, each new vertex the normalised sum of its
// edge's ends. Returns an empty mesh for any other count.
BaseMesh makeSphereBaseMesh(int patchCount);

// The grid of triangle `triangle` of a sphere base mesh at level
// `maxLevel`, in patch vertex order (row r = 0 .. 2^L, column c = 0 ..
// 2^L - r; vertex 0 is the triangle's first corner, vertex 2^L its second,
// the last vertex its third): every point is the normalised sum of the two
// ends of the edge it splits, level by level, so each lies on the unit
// sphere and a point on an edge shared by two triangles gets exactly the
// same bits from either. Replaces `points`.
void computeSphereGrid(const BaseMesh& mesh, int triangle, int maxLevel, Vec3dArray& points);

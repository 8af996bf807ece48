#pragma once

#include <limits>
#include <vector>

#include "core/vec3d.h"
#include "import/sampling.h"

// Checks of how well a sampled scene reproduces its two meshes.

// The level-`maxLevel` triangles of patch grids: each grid's points (three
// doubles per vertex in patch vertex order) and the triangles of the
// finest triangle list, wound like the viewer's ((B - A) x (C - A) is the
// drawn normal).
struct SampledSurface {
  Vec3dArray positions;
  IntArray triangles;
};

SampledSurface makeSampledSurface(const std::vector<DoubleArray>& grids, int maxLevel);

// The largest distance from any of `points` to the surface (the nearest
// point of any of its triangles). 0 for no points; infinity for a surface
// without triangles.
double computeLargestDistance(const Vec3dArray& points, const SampledSurface& surface);

// Length of the diagonal of the axis-aligned box of `points`.
double computeBoxDiagonal(const Vec3dArray& points);

// The triangles of a mesh listed by the cells of a uniform grid over its
// box, grown to hold some query points (points outside are found too,
// more slowly), each triangle in every cell its box touches: cell (i, j,
// k) lists cellTriangles from cellStart[c] to cellStart[c + 1], c = (i *
// size[1] + j) * size[2] + k.
struct TriangleGrid {
  Vec3d low;
  double cell = 1.0;
  int size[3] = {1, 1, 1};
  IntArray cellStart;
  IntArray cellTriangles;
};

// The grid of `triangles` (at least one) over `positions`, about two cells
// per triangle, its box grown to hold `points`.
TriangleGrid makeTriangleGrid(const Vec3dArray& positions, const IntArray& triangles, const Vec3dArray& points);

// The point of a grid's triangles nearest to a point: its triangle (-1 for
// none), a + (b - a) weights[0] + (c - a) weights[1] over the triangle's
// corners a, b, c, and its squared distance.
struct NearestPoint {
  int triangle = -1;
  double weights[2] = {0.0, 0.0};
  double squaredDistance = std::numeric_limits<double>::infinity();
};

NearestPoint findNearestPoint(const TriangleGrid& grid, const Vec3dArray& positions, const IntArray& triangles,
                              Vec3d p);

// The shape's interpolated vertex normal (any length) at the point of its
// mesh nearest to p, or, where the corner normals cancel, that face's
// normal; `grid` is over shape.mesh.
Vec3d findNearestNormal(const TriangleGrid& grid, const MappedShape& shape, Vec3d p);

// How many finest-level triangles of the sampled grids of `shape` are
// folded: their drawn normal (zero for a degenerate triangle) does not
// point the way of the shape's normal at the point of its mesh nearest to
// their centre (findNearestNormal), as a check that knows nothing of the
// map sees them. `grids` are the shape's grids over the patches of
// `sampling`.
int countFoldedSamples(const SphereSampling& sampling, const std::vector<DoubleArray>& grids,
                       const MappedShape& shape);

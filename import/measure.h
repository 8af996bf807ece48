#pragma once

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

// A bounding-box tree over the triangles of a surface: each node holds
// the box of its triangles, a leaf a run of `order`, an inner node two
// children stored side by side.
constexpr int kNoChild = -1;

struct SurfaceTreeNode {
  Vec3d low, high;
  int firstChild = kNoChild; // or the first of two children
  int first = 0;             // first entry in order
  int count = 0;             // entries in order
};

struct SurfaceTree {
  std::vector<SurfaceTreeNode> nodes; // nodes[0] is the root; none for no triangles
  IntArray order;                     // triangle indices, each leaf's a run
};

// The tree of the triangles `triangles` (three corners each) over
// `positions`, each node split at the median of its triangles' centres.
SurfaceTree buildSurfaceTree(const Vec3dArray& positions, const IntArray& triangles);

// Length of the diagonal of the axis-aligned box of `points`.
double computeBoxDiagonal(const Vec3dArray& points);

// How many finest-level triangles of the sampled grids of `shape` are
// folded: their drawn normal (zero for a degenerate triangle) does not
// point the way of the shape's interpolated normal at the mesh point
// nearest to their centre: the nearest point of the whole mesh, searched
// from the one the walk of findNearestOnShape reaches from where the map
// puts the mean of their three sphere-grid points.
// `grids` are the shape's grids over the patches of `sampling`;
// `meshTree` is buildSurfaceTree of the shape's mesh (made once: a scan's
// takes about a second).
int countFoldedSamples(const SphereSampling& sampling, const std::vector<DoubleArray>& grids,
                       const MappedShape& shape, const SurfaceTree& meshTree);

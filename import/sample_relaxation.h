#pragma once

#include <vector>

#include "core/vec3d.h"
#include "import/sampling.h"
#include "import/sphere_sampling.h"

// Moving the shared sample points over the sphere so that both shapes are
// sampled evenly and no sample triangle folds on either. A spherical map
// squeezes thin parts (legs, tails, fingers) into small caps of the
// sphere; the regular grid then gives them few, long sample triangles,
// which turn over on the surface. Here the base vertices and grid points
// flow towards where the surfaces are large and bent: each point moves to
// the centroid on the sphere of the sample triangles around it, every
// triangle weighted by its area on A plus its area on B (each over its
// shape's mean, and raised where the triangle's corner normals part),
// which settles where the triangles around a point balance, on both
// shapes at once. The grids are relaxed coarse to fine (a level's points
// give the next level's by normalised midpoints, as computeSphereGrid
// makes them); every level below the finest is then shaped (the points of
// long, thin sample triangles moved to lower their MIPS and area energy)
// and mended before it is refined. A
// move is kept only when it leaves no more bad sample triangles around the
// point than before: a triangle is bad when it turns over on the sphere
// or, on either shape, its drawn normal points against the shape's
// interpolated normal (at its corners while relaxing; at the point the
// map gives for its centre in the last passes that mend what folds
// remain, a cheaper stand-in for the nearest mesh point that
// countFoldedSamples judges by). Every point is stored once for all the patches that share it,
// so neighbouring patches keep sharing their edge points bit for bit.

// A grid point held fixed at a given sphere point (a landmark): at grid
// index `gridIndex` (patch vertex order at the sampling's level) of patch
// `patch`, or, with patch = kNearestGridPoint, the grid point nearest to
// `spherePoint` that is not already pinned.
constexpr int kNearestGridPoint = -1;
struct PinnedSample {
  int patch = kNearestGridPoint;
  int gridIndex = 0;
  Vec3d spherePoint; // unit vector
};

// What relaxSphereSampling did.
struct SampleRelaxationFigures {
  int sweepCount = 0;        // over all levels
  int movedPointCount = 0;   // accepted moves, over all levels
  int mendedPointCount = 0;  // accepted moves of the last, exact passes
  int pinnedCount = 0;
};

// The sampling of `base` at level `maxLevel`, relaxed for the two shapes
// (shape 0 and shape 1 of `shapes`, with their maps turned as they are
// sampled). `pinned` grid points are put on their sphere points and never
// move; indices outside the grids are ignored. The base mesh's vertices
// move with the grid corners. Deterministic: the same inputs give the same
// bits. Runs on one thread and only reads `shapes`.
SphereSampling relaxSphereSampling(const BaseMesh& base, int maxLevel, const MappedShape shapes[2],
                                   const std::vector<PinnedSample>& pinned,
                                   SampleRelaxationFigures& figures);

// Mends the folded sample triangles of `sampling` where they are, as the
// relaxation ends: the points of bad triangles moved one at a time and,
// with `chains`, by chains (a point stepped towards a neighbour, even
// where that alone fares worse, and its neighbours mended after it), each
// kept only when fewer triangles around it are bad. Other points stay;
// neighbouring patches keep sharing their sides bit for bit.
void mendSphereSampling(SphereSampling& sampling, const MappedShape shapes[2], bool chains,
                        SampleRelaxationFigures& figures);

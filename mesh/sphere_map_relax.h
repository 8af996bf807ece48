#pragma once

#include "mesh/sphere_map.h"
#include "mesh/sphere_map_work.h"

// The relaxation of a spherical map: vertices moved over the sphere to
// lower the energy (mesh/sphere_map_energy.h) of their faces, accepting a
// move only when every face around the vertex stays positive (none
// isFolded). `ring` is scratch throughout. Works on one SphereMapWork only.

// Vertex counts below which the ring of a vertex may span more than a
// hemisphere: moves there also push towards the ring's centroid.
constexpr int kCoarseVertexCount = 64;

// The untangling step of the map: moveTowardsRingCentroid of `vertex`
// over its alive faces, taken only when it raises the smallest orientation
// of those faces. Returns whether the vertex moved.
bool raiseSmallestOrientation(SphereMapWork& work, int vertex, IntArray& ring);

// Up to `steps` descent steps of the energy around `vertex` along the
// sphere, each step halved until the energy drops, after a push towards
// the ring's centroid while the mesh is coarse (below kCoarseVertexCount
// vertices). Returns whether the vertex moved by more than a trifle.
bool relaxVertex(SphereMapWork& work, int vertex, IntArray& ring, int steps);

// Sweeps over every alive vertex while the mesh is being refined: as many
// as a fixed budget of vertex moves allows (between 2 and 30), stopping
// once a sweep lowers the total energy by less than 1e-3 of it. A vertex
// that hardly moves rests until a neighbour moves. Returns the sweeps run.
int relaxLevel(SphereMapWork& work, IntArray& ring);

// Faces of the alive mesh that the map has stretched into pleats: a sphere
// chord longer than kPleatEdgeFactor times the side of an equilateral
// face of the current level's mean sphere area, or a share of the sphere
// more than kPleatAreaRatio times the face's (padded) share of the
// surface. Such a face is a sliver folded around the sphere, typically
// in a ring around a thin neck that coarse levels laid across the
// sphere; the energy holds it there (every way out first folds a
// neighbour) and a Moebius transformation bends it over. `pleats` gets
// the faces.
constexpr double kPleatEdgeFactor = 12.0;
constexpr double kPleatAreaRatio = 200.0;
void findPleats(const SphereMapWork& work, IntArray& pleats);

// Mends the pleats of the map: rounds of untangling steps
// (raiseSmallestOrientation) of the corners of every pleat and their
// neighbours, each followed by descent steps of the energy there, until
// no pleat is left or a round mends none. Every move keeps the faces
// positive. Returns the pleats left.
int mendPleats(SphereMapWork& work, IntArray& ring);

// The final sweeps over the whole mesh: between 30 and 150 as a budget of
// vertex moves allows, stopping once a sweep lowers the total energy by
// less than 2e-4 of it. Reports "relaxing" to `progress` (which may be
// empty). Returns the sweeps run.
int relaxFinal(SphereMapWork& work, IntArray& ring, const SphereMapProgress& progress);

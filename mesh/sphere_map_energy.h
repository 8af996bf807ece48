#pragma once

#include "mesh/mesh.h"
#include "mesh/sphere_map_work.h"

// The energy a spherical map lowers, face by face: the L2 stretch of the
// map from the sphere to the surface (Sander, Snyder, Gortler and Hoppe,
// "Texture mapping progressive meshes", 2001), each face's weighted up by
// the surface's curvature there, plus a share of the Dirichlet energy of
// the map from the surface to the sphere.
//
// The stretch alone is indifferent to how much the map spreads a part of
// the surface over the sphere, only not to how much it squeezes it: where
// the sphere must give a thin part more room in one direction than the
// surface has (around a thin neck joining two large parts, across a palm
// between fingers), it leaves the map wavy and strongly anisotropic, and
// sample triangles there come out as folded slivers on the surface. The
// Dirichlet term (the cotangent energy of the sphere points, which
// penalises spreading and, being conformally invariant, not the area
// given to a part as such) smooths those regions. While the mesh is
// refined it has one weight everywhere; in the final sweeps each face
// keeps it in proportion to the share of the sphere it then has for its
// share of the surface, up to 1, so the term stays strong where the map
// spreads the surface and lets the squeezed parts regain area.
//
// The stretch of each face is weighted by how much the surface bends
// there, 1 + c (k R)^2 with k the face's curvature and R the radius of the
// sphere of the surface's area: the sample spacing a part needs shrinks
// with its radius of curvature, and a thin finger or neck gets more of
// the sphere than its area alone would give it.
//
// Every energy is infinite for a face that isFolded, so lowering it never
// folds the map. All functions read or write one SphereMapWork only.

// Sets the surface measures the energy needs, for the faces alive now and
// the sizes of all: work.surfaceArea (of `mesh`, the mesh the work was
// made from), the squared sides and area of every alive face, the area
// floor of the current vertex count, the curvature weights and the
// Dirichlet weights of the refinement.
void setEnergyTerms(SphereMapWork& work, const TriangleMesh& mesh);

// Recomputes the squared sides and the area of `face` on the surface
// `positions` from its current corners (after a split changed them).
void updateFaceMetrics(SphereMapWork& work, const Vec3dArray& positions, int face);

// Sets the padding every face's area gets: a small share of the mean face
// area at the current vertex count, so slivers and zero-area faces still
// resist being squeezed to nothing on the sphere.
void updateFloorArea(SphereMapWork& work);

// Sets the Dirichlet weights of the final sweeps: each face keeps the term
// in proportion to its area ratio (its share of the sphere over its share
// of the surface) at the current map, at most in full. The surface
// measures are final from then on: each vertex's faces and their metrics
// are laid out in work.fans, until setEnergyTerms, updateFaceMetrics or
// updateFloorArea drops them.
void setFinalDirichletWeights(SphereMapWork& work);

// Lays out each vertex's faces, their other corners and their metrics at
// the current surface measures in work.fans, for ring energies while the
// measures and weights stay as they are. setEnergyTerms,
// updateFaceMetrics and updateFloorArea drop the layout.
void layOutFans(SphereMapWork& work);

// Energy of the faces around `vertex` with the vertex at `q`; infinite
// when one of them would be folded.
double computeRingEnergy(const SphereMapWork& work, int vertex, Vec3d q);

// Energy of the faces around `vertex` at its point, and in `gradient` its
// gradient along the sphere (projected onto the tangent plane there); in
// `meanDistance` the mean distance from the point to the next corner of
// each face around it, the scale of a step. Neither is set when the
// energy is infinite.
double computeRingEnergyGradient(const SphereMapWork& work, int vertex, Vec3d& gradient,
                                 double& meanDistance);

// Energy of every alive face.
double computeTotalEnergy(const SphereMapWork& work);

// What updateTotalEnergy keeps between calls: each face's energy and the
// points it was taken at. Empty to start with.
struct TotalEnergyMemo {
  DoubleArray faceEnergy;
  Vec3dArray sphere;
  std::vector<char> moved;  // scratch: points changed since the last call
};

// computeTotalEnergy, to the bit, computing again only the faces with a
// corner that moved since the last call with `memo`. The faces, their
// surface measures and weights must be those of that call: start with an
// empty memo whenever they change.
double updateTotalEnergy(const SphereMapWork& work, TotalEnergyMemo& memo);

#pragma once

#include "mesh/sphere_map.h"
#include "mesh/sphere_map_work.h"

// The refinement of a spherical map: the tetrahedron the simplification
// ends in is placed on the sphere, then the collapses are undone in
// reverse, each restored vertex placed beside its partner so that no face
// folds and its neighbourhood relaxed (mesh/sphere_map_relax.h), with
// sweeps over the whole mesh each time it has grown by a quarter, each
// followed by mending the pleats it left (mendPleats). Works
// on one SphereMapWork only.

// Places the kTetrahedronVertexCount alive vertices of `work` on the
// corners of a regular tetrahedron inscribed in the unit sphere, wound so
// that its faces are positive.
void placeTetrahedron(SphereMapWork& work);

// Undoes every collapse of `work` (made from a mesh with these
// `positions`, its energy terms set), newest first. Each restored vertex
// goes a step from its partner into the wedge where the two faces that
// come back are positive, the step of least energy among those that keep
// every face of the vertex positive; when no step does, the untangling
// step of the relaxation tries the centroid of its ring. Returns false,
// with `unplacedVertex` set to the vertex, when neither keeps its faces
// positive: the map would fold there. Reports "refining" to `progress`
// (which may be empty).
bool refineSphereMap(SphereMapWork& work, const Vec3dArray& positions,
                     const SphereMapProgress& progress, int& unplacedVertex);

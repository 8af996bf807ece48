#pragma once

#include <vector>

#include "mesh/sphere_map.h"
#include "mesh/sphere_map_work.h"

// The collapse hierarchy of a spherical map: the mesh simplified by edge
// collapses down to a tetrahedron, every collapse recorded so that the
// refinement can undo them in reverse. Works on one SphereMapWork only.

// The neighbours of `vertex` over its alive faces, each once, in the
// order first met. Uses the record's scratch marks.
void collectRing(SphereMapWork& work, int vertex, IntArray& ring);

// Collapses edges of `work` (made from a mesh with these `positions`),
// shortest on the surface first, under the link condition (the two ends
// share exactly the two neighbours opposite their edge) and, while
// possible, only where the faces of the removed vertex keep their side
// and do not become much thinner; the end of higher degree is kept.
// Stops at kTetrahedronVertexCount vertices and returns true, or returns
// false when no edge can be collapsed before that (not a sphere-like
// mesh). Appends to work.collapses; reports "simplifying" to `progress`
// (which may be empty).
bool simplifyToTetrahedron(SphereMapWork& work, const Vec3dArray& positions,
                           const SphereMapProgress& progress);

// Undoes `record`, the last collapse not yet undone: its two faces come
// back, the corners it moved hold record.removed again and the faces
// around both ends are updated. The restored vertex has no sphere point
// yet. `changed` is scratch, one flag per face, all 0 and left so.
void splitVertex(SphereMapWork& work, const Collapse& record, std::vector<char>& changed);

#pragma once

#include "mesh/sphere_map_work.h"

// The work record of `mesh` simplified to a tetrahedron, the tetrahedron
// placed on the sphere and the energy terms set: the state the
// refinement starts from.
SphereMapWork makePlacedTetrahedronWork(const TriangleMesh& mesh);

// Faces of the alive part of `work` whose sphere triangle is not
// positive, by the plain determinant (a check apart from the code under
// test).
int countNegativeAliveFaces(const SphereMapWork& work);

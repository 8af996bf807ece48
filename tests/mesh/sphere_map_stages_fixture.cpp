/*
 * Brings a mesh to the state refinement starts from, and counts the faces of a map that do not
 * face outwards.
 */
#include "tests/mesh/sphere_map_stages_fixture.h"

#include "core/vec3d_math.h"
#include "mesh/sphere_map_energy.h"
#include "mesh/sphere_map_hierarchy.h"
#include "mesh/sphere_map_refine.h"

SphereMapWork makePlacedTetrahedronWork(const TriangleMesh& mesh) {
  SphereMapWork work = makeSphereMapWork(mesh);
  simplifyToTetrahedron(work, mesh.positions, {});
  // Needs the simplification first, as it places the vertices that are still alive.
  placeTetrahedron(work);
  setEnergyTerms(work, mesh);
  return work;
}

int countNegativeAliveFaces(const SphereMapWork& work) {
  int negative = 0;
  for (int f = 0; f < static_cast<int>(work.faceAlive.size()); ++f) {
    if (!work.faceAlive[f]) continue;
    const Vec3d& a = work.sphere[faceCorner(work, f, 0)];
    const Vec3d& b = work.sphere[faceCorner(work, f, 1)];
    const Vec3d& c = work.sphere[faceCorner(work, f, 2)];
    // Negated so that a flat face, with determinant zero, counts too.
    if (!(dot(a, cross(b, c)) > 0.0)) ++negative;
  }
  return negative;
}

// The spherical map: simplification by edge collapses to a tetrahedron,
// then refinement by undoing them while relaxing the L2 stretch of the
// faces (Sander, Snyder, Gortler and Hoppe, "Texture mapping progressive
// meshes", 2001; the coarse-to-fine spherical set-up follows Praun and
// Hoppe, "Spherical parametrization and remeshing", 2003), plus a share of
// the Dirichlet energy of the map from the surface to the sphere. Every
// accepted move keeps every face positively oriented under the one guarded
// test (core/fold.h), so the map never folds. The stages live beside this
// driver: mesh/sphere_map_hierarchy (the collapses), mesh/sphere_map_energy
// (what is lowered), mesh/sphere_map_relax (moving vertices) and
// mesh/sphere_map_refine (undoing the collapses).
#include "mesh/sphere_map.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "core/fold.h"
#include "core/spherical_excess.h"
#include "core/triangle_area.h"
#include "core/vec3d_math.h"
#include "mesh/sphere_map_energy.h"
#include "mesh/sphere_map_hierarchy.h"
#include "mesh/sphere_map_refine.h"
#include "mesh/sphere_map_relax.h"
#include "mesh/sphere_map_work.h"

constexpr double kInfinite = std::numeric_limits<double>::infinity();
constexpr double kLowPercentile = 0.01;
constexpr double kHighPercentile = 0.99;

using Clock = std::chrono::steady_clock;

static double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

static double percentile(DoubleArray& values, double fraction) {
  const size_t index =
      std::min(values.size() - 1, static_cast<size_t>(fraction * (values.size() - 1) + 0.5));
  std::nth_element(values.begin(), values.begin() + index, values.end());
  return values[index];
}

bool computeSphereMap(const std::string& name, const TriangleMesh& mesh, Vec3dArray& spherePoints,
                      SphereMapFigures& figures, const SphereMapProgress& progress,
                      std::string& error) {
  figures = SphereMapFigures{};
  const int vertexCount = countVertices(mesh);
  const int faceCount = countTriangles(mesh);
  if (vertexCount < kTetrahedronVertexCount || faceCount != 2 * vertexCount - 4) {
    error = "mesh: " + name + ": cannot be mapped onto the sphere: " + std::to_string(vertexCount) +
            " vertices and " + std::to_string(faceCount) +
            " faces do not close a sphere-like surface";
    return false;
  }
  SphereMapWork work = makeSphereMapWork(mesh);

  // Simplify the mesh by edge collapses down to a tetrahedron.
  Clock::time_point start = Clock::now();
  if (!simplifyToTetrahedron(work, mesh.positions, progress)) {
    error = "mesh: " + name + ": cannot be simplified to a tetrahedron: stopped at " +
            std::to_string(work.aliveCount) + " vertices";
    return false;
  }
  figures.simplifySeconds = secondsSince(start);

  // Place the tetrahedron on the sphere and undo the collapses while
  // lowering the energy, never turning a face over.
  start = Clock::now();
  placeTetrahedron(work);
  setEnergyTerms(work, mesh);
  int unplacedVertex = 0;
  if (!refineSphereMap(work, mesh.positions, progress, unplacedVertex)) {
    error = "mesh: " + name + ": cannot be mapped onto the sphere without folds: vertex " +
            std::to_string(unplacedVertex) + " finds no place where its faces stay positive";
    return false;
  }
  figures.refineSeconds = secondsSince(start);

  // Relax the whole map, the Dirichlet term now weaker where the map
  // squeezes the surface.
  start = Clock::now();
  setFinalDirichletWeights(work);
  IntArray ring;
  figures.relaxSweepCount = relaxFinal(work, ring, progress);
  figures.relaxSeconds = secondsSince(start);

  spherePoints = work.sphere;
  const SphereMapFigures measured = measureSphereMap(mesh, spherePoints);
  figures.flippedFaceCount = measured.flippedFaceCount;
  figures.areaRatioSpread = measured.areaRatioSpread;
  figures.worstAreaRatio = measured.worstAreaRatio;
  return true;
}

SphereMapFigures measureSphereMap(const TriangleMesh& mesh, const Vec3dArray& spherePoints) {
  SphereMapFigures figures;
  const int faceCount = countTriangles(mesh);
  DoubleArray sphereArea(faceCount);
  DoubleArray surfaceArea(faceCount);
  double surfaceTotal = 0.0;
  for (int f = 0; f < faceCount; ++f) {
    const int* corner = &mesh.triangles[kCornersPerTriangle * f];
    const Vec3d& a = spherePoints[corner[0]];
    const Vec3d& b = spherePoints[corner[1]];
    const Vec3d& c = spherePoints[corner[2]];
    if (isFolded(a, b, c)) ++figures.flippedFaceCount;
    sphereArea[f] = std::max(0.0, computeSphericalExcess(a, b, c));
    surfaceArea[f] = computeTriangleArea(mesh.positions[corner[0]], mesh.positions[corner[1]],
                                         mesh.positions[corner[2]]);
    surfaceTotal += surfaceArea[f];
  }
  DoubleArray ratios;
  ratios.reserve(faceCount);
  double worst = 1.0;
  for (int f = 0; f < faceCount; ++f) {
    if (!(surfaceArea[f] > 0.0)) continue;
    const double ratio = (sphereArea[f] / (4.0 * kPi)) / (surfaceArea[f] / surfaceTotal);
    ratios.push_back(ratio);
    worst = std::max(worst, ratio > 0.0 ? std::max(ratio, 1.0 / ratio) : kInfinite);
  }
  if (!ratios.empty()) {
    const double low = percentile(ratios, kLowPercentile);
    const double high = percentile(ratios, kHighPercentile);
    figures.areaRatioSpread = low > 0.0 ? high / low : kInfinite;
  }
  figures.worstAreaRatio = worst;
  return figures;
}

#include "mesh/sphere_map_energy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/vec3d_math.h"
#include "mesh/sphere_map_refine.h"
#include "tests/mesh/sphere_map_stages_fixture.h"
#include "tests/mesh/test_shapes.h"

namespace {

// A refined map of a small drawn shape, every vertex placed.
SphereMapWork makeRefinedWork(const TriangleMesh& mesh) {
  SphereMapWork work = makePlacedTetrahedronWork(mesh);
  int unplaced = 0;
  EXPECT_TRUE(refineSphereMap(work, mesh.positions, {}, unplaced));
  return work;
}

}  // namespace

// The gradient along the sphere against central differences of the ring
// energy in two tangent directions, at every vertex of a refined map.
TEST(ComputeRingEnergyGradient, MatchesFiniteDifferences) {
  const TriangleMesh mesh = makeHand(1);
  const SphereMapWork work = makeRefinedWork(mesh);
  const double h = 1e-6;
  for (int v = 0; v < countVertices(mesh); ++v) {
    SCOPED_TRACE(v);
    Vec3d gradient;
    double meanDistance = -1.0;
    const double energy = computeRingEnergyGradient(work, v, gradient, meanDistance);
    ASSERT_TRUE(std::isfinite(energy));
    const Vec3d q = work.sphere[v];
    // Each neighbour is the next corner after v in exactly one face.
    double distance = 0.0;
    for (int face : work.vertexFaces[v]) {
      for (int k = 0; k < kCornersPerTriangle; ++k) {
        const int w = faceCorner(work, face, k);
        if (w != v) distance += 0.5 * computeLength(work.sphere[w] - q);
      }
    }
    EXPECT_NEAR(meanDistance, distance / work.vertexFaces[v].size(), 1e-12);
    EXPECT_NEAR(dot(gradient, q), 0.0, 1e-9 * (computeLength(gradient) + 1.0));
    const Vec3d t1 =
        normalizeVector(cross(q, std::fabs(q.x) < 0.6 ? Vec3d{1, 0, 0} : Vec3d{0, 1, 0}));
    const Vec3d t2 = cross(q, t1);
    for (const Vec3d& t : {t1, t2}) {
      // Points on the great circle through q along t, h either side.
      const Vec3d ahead = q * std::cos(h) + t * std::sin(h);
      const Vec3d behind = q * std::cos(h) - t * std::sin(h);
      const double slope =
          (computeRingEnergy(work, v, ahead) - computeRingEnergy(work, v, behind)) / (2.0 * h);
      EXPECT_NEAR(dot(gradient, t), slope, 1e-4 * (std::fabs(slope) + energy));
    }
  }
}

TEST(ComputeRingEnergy, IsInfiniteOnceAFaceFolds) {
  const TriangleMesh mesh = makeIcosphere(1);
  const SphereMapWork work = makeRefinedWork(mesh);
  const int v = 0;
  EXPECT_TRUE(std::isfinite(computeRingEnergy(work, v, work.sphere[v])));
  // Across the sphere from its ring every face around it turns over.
  EXPECT_EQ(computeRingEnergy(work, v, -work.sphere[v]), std::numeric_limits<double>::infinity());
}

// The energy depends on the map's shape, not on how the sphere is turned:
// a turned copy of the map has the same total.
TEST(ComputeTotalEnergy, DoesNotChangeWhenTheSphereTurns) {
  const TriangleMesh mesh = makeDumbbell(1);
  SphereMapWork work = makeRefinedWork(mesh);
  const double energy = computeTotalEnergy(work);
  ASSERT_TRUE(std::isfinite(energy));
  const double c = std::cos(0.7), s = std::sin(0.7);
  for (Vec3d& q : work.sphere) q = {c * q.x - s * q.y, s * q.x + c * q.y, q.z};
  EXPECT_NEAR(computeTotalEnergy(work), energy, 1e-9 * energy);
}

// The remembered total is the full total to the bit as points move, a few
// at a time (so most faces are taken from the memo) or all at once.
TEST(UpdateTotalEnergy, EqualsTheFullTotalAsPointsMove) {
  const TriangleMesh mesh = makeHand(1);
  SphereMapWork work = makeRefinedWork(mesh);
  TotalEnergyMemo memo;
  const double start = updateTotalEnergy(work, memo);
  ASSERT_TRUE(std::isfinite(start));
  EXPECT_EQ(start, computeTotalEnergy(work));
  const int vertexCount = countVertices(mesh);
  for (int v : {0, 7, vertexCount / 2, vertexCount - 1}) {
    SCOPED_TRACE(v);
    const double before = computeTotalEnergy(work);
    work.sphere[v] =
        normalizeVector(work.sphere[v] * 0.999 + work.sphere[(v + 1) % vertexCount] * 0.001);
    const double after = computeTotalEnergy(work);
    ASSERT_NE(after, before);
    EXPECT_EQ(updateTotalEnergy(work, memo), after);
  }
  const double c = std::cos(0.3), s = std::sin(0.3);
  for (Vec3d& q : work.sphere) q = {q.x, c * q.y - s * q.z, s * q.y + c * q.z};
  EXPECT_EQ(updateTotalEnergy(work, memo), computeTotalEnergy(work));
}

// Once the weights are final each vertex's faces are laid out side by
// side; the ring energies and gradients from that layout are those from
// the faces themselves, to the bit.
TEST(SetFinalDirichletWeights, LaidOutRingsGiveTheSameEnergies) {
  const TriangleMesh mesh = makeDumbbell(1);
  SphereMapWork work = makeRefinedWork(mesh);
  setFinalDirichletWeights(work);
  ASSERT_FALSE(work.fans.empty());
  SphereMapWork unlaid = work;
  unlaid.fans.clear();
  for (int v = 0; v < countVertices(mesh); ++v) {
    SCOPED_TRACE(v);
    Vec3d gradient, unlaidGradient;
    double mean = 0.0, unlaidMean = 0.0;
    const double energy = computeRingEnergyGradient(work, v, gradient, mean);
    ASSERT_TRUE(std::isfinite(energy));
    EXPECT_EQ(energy, computeRingEnergyGradient(unlaid, v, unlaidGradient, unlaidMean));
    EXPECT_EQ(mean, unlaidMean);
    EXPECT_EQ(gradient.x, unlaidGradient.x);
    EXPECT_EQ(gradient.y, unlaidGradient.y);
    EXPECT_EQ(gradient.z, unlaidGradient.z);
    const Vec3d moved = normalizeVector(work.sphere[v] + gradient * -1e-3);
    EXPECT_EQ(computeRingEnergy(work, v, moved), computeRingEnergy(unlaid, v, moved));
  }
  // A change of the surface measures drops the layout.
  updateFloorArea(work);
  EXPECT_TRUE(work.fans.empty());
}

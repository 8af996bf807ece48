#include "import/sphere_locator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/fold.h"
#include "core/vec3d_math.h"
#include "tests/import/mapped_fixtures.h"

namespace {

double det3(Vec3d a, Vec3d b, Vec3d c) { return dot(a, cross(b, c)); }

// A fold-free map with very uneven faces: the icosphere's points pulled
// towards +z by x -> (x + k) / |x + k| for a pole offset k.
Vec3dArray pullTowardsPole(Vec3dArray points, double k) {
  for (Vec3d& p : points) p = normalizeVector(p + Vec3d{0.0, 0.0, k});
  return points;
}

Vec3d randomDirection(std::mt19937& random) {
  std::normal_distribution<double> normal;
  return normalizeVector({normal(random), normal(random), normal(random)});
}

} // namespace

TEST(SphereLocator, IcosphereFixtureIsFoldFree) {
  const TriangleMesh mesh = makeUnitIcosphere(3);
  EXPECT_EQ(countFoldedFaces(mesh.positions, mesh.triangles), 0);
}

TEST(SphereLocator, RandomDirectionsLieInTheirFaceWithWeightsOfTheRayPoint) {
  struct Case {
    const char* name;
    int splits;
    double pull; // 0: the icosphere itself
  };
  static const Case kCases[] = {
      {"coarse", 0, 0.0}, {"fine", 4, 0.0}, {"uneven", 4, 0.9}, {"crowded towards a pole", 5, 0.999}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const TriangleMesh mesh = makeUnitIcosphere(c.splits);
    const Vec3dArray points = pullTowardsPole(mesh.positions, c.pull);
    ASSERT_EQ(countFoldedFaces(points, mesh.triangles), 0);
    const SphereLocator locator = makeSphereLocator(points, mesh.triangles);
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
      const Vec3d q = randomDirection(random);
      const SpherePosition found = locateOnSphere(locator, q);
      const int* corners = &mesh.triangles[3 * found.face];
      const Vec3d a = points[corners[0]], b = points[corners[1]], d = points[corners[2]];
      ASSERT_GE(det3(q, b, d), 0.0);
      ASSERT_GE(det3(q, d, a), 0.0);
      ASSERT_GE(det3(q, a, b), 0.0);
      EXPECT_NEAR(found.weights[0] + found.weights[1] + found.weights[2], 1.0, 1e-12);
      const Vec3d onPlane = a * found.weights[0] + (b * found.weights[1] + d * found.weights[2]);
      EXPECT_LT(computeLength(cross(normalizeVector(onPlane), q)), 1e-12);
    }
  }
}

TEST(SphereLocator, AMapVertexGetsAllTheWeightOfOneCorner) {
  const TriangleMesh mesh = makeUnitIcosphere(2);
  const SphereLocator locator = makeSphereLocator(mesh.positions, mesh.triangles);
  for (size_t v = 0; v < mesh.positions.size(); v += 7) {
    const SpherePosition found = locateOnSphere(locator, mesh.positions[v]);
    double weightOfV = 0.0;
    for (int k = 0; k < 3; ++k) {
      if (mesh.triangles[3 * found.face + k] == static_cast<int>(v)) weightOfV = found.weights[k];
    }
    EXPECT_NEAR(weightOfV, 1.0, 1e-12) << "vertex " << v;
  }
}

// The same direction at lengths far from 1, and after a call elsewhere:
// the same face and the same weights. Lengths that are not powers of two
// round the direction's coordinates, so the weights may move in the last
// bits.
TEST(SphereLocator, ResultDependsOnlyOnTheDirection) {
  const TriangleMesh mesh = makeUnitIcosphere(3);
  const SphereLocator locator = makeSphereLocator(mesh.positions, mesh.triangles);
  const Vec3d q = normalizeVector({0.3, -0.2, 0.9});
  const SpherePosition first = locateOnSphere(locator, q);
  for (double length : {1e-6, 0.37, 3.0, 1e5}) {
    SCOPED_TRACE(length);
    locateOnSphere(locator, {-1.0, 0.0, 0.0});
    const SpherePosition again = locateOnSphere(locator, q * length);
    EXPECT_EQ(first.face, again.face);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(first.weights[k], again.weights[k], 1e-12);
  }
}

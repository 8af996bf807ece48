#include "import/nearest_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <limits>

#include "core/vec3d_math.h"
#include "import/correspondence.h"
#include "tests/import/mapped_fixtures.h"

namespace {

// Long, steep-sided ends along x: the radial map's point of a point off
// these sides lies faces away from the point's nearest.
double steepRadius(Vec3d d) { return 0.3 + 0.6 * std::pow(std::fabs(d.x), 6.0); }

double squaredDistanceTo(const MappedShape& shape, Vec3d p, const SpherePosition& at) {
  const Vec3d q = samplePosition(shape, at);
  return dot(p - q, p - q);
}

// The nearest point of every face, by brute force: each face's nearest
// point is found by a walk that cannot leave it.
double bruteSquaredDistance(const MappedShape& shape, Vec3d p) {
  double best = std::numeric_limits<double>::infinity();
  MappedShape one;
  one.mesh.positions = shape.mesh.positions;
  one.normals = shape.normals;
  one.locator.neighbours = {-1, -1, -1};
  const size_t faceCount = shape.mesh.triangles.size() / 3;
  for (size_t f = 0; f < faceCount; ++f) {
    one.mesh.triangles.assign(shape.mesh.triangles.begin() + 3 * f, shape.mesh.triangles.begin() + 3 * f + 3);
    SpherePosition start;
    start.face = 0;
    best = std::min(best, squaredDistanceTo(one, p, findNearestOnShape(one, p, start)));
  }
  return best;
}

} // namespace

TEST(NearestPoint, WalkFromTheMapsFaceEndsAtTheNearestPointOfASteepShape) {
  Vec3dArray directions;
  const MappedShape shape = makeMappedShape(makeStarMesh(3, steepRadius, directions), directions);
  struct Case {
    const char* name;
    double alongNormal;
    double alongX;
  };
  static const Case kCases[] = {
      {"on the surface, shifted along the ends", 0.0, 0.03},
      {"just outside", 0.02, 0.0},
      {"outside and shifted", 0.04, -0.02},
      {"just inside", -0.01, 0.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int walked = 0, mismatched = 0;
    for (size_t v = 0; v < shape.mesh.positions.size(); v += 5) {
      const Vec3d p = shape.mesh.positions[v] + shape.normals[v] * c.alongNormal + Vec3d{c.alongX, 0.0, 0.0};
      const SpherePosition start = locateOnShape(shape, p);
      const SpherePosition found = findNearestOnShape(shape, p, start);
      if (found.face != start.face) ++walked;
      EXPECT_LE(squaredDistanceTo(shape, p, found), squaredDistanceTo(shape, p, start) + 1e-20);
      const double weightSum = found.weights[0] + found.weights[1] + found.weights[2];
      EXPECT_NEAR(weightSum, 1.0, 1e-12);
      if (std::fabs(squaredDistanceTo(shape, p, found) - bruteSquaredDistance(shape, p)) > 1e-12) ++mismatched;
    }
    EXPECT_GT(walked, 0) << "the map's face was always the nearest, so no walk is shown";
    EXPECT_EQ(mismatched, 0);
  }
}

TEST(NearestPoint, ExpectedNormalIsTheNormalAtTheNearestPointWhereverTheMapPutsIt) {
  Vec3dArray directions;
  MappedShape shape = makeMappedShape(makeStarMesh(3, steepRadius, directions), directions);
  // A map turned by 6 degrees about y puts each point a little way along
  // the surface from where it is: over the steep sides, onto faces whose
  // normals lean another way.
  shape.directionTurn = makeRotationFromDegrees({0.0, 6.0, 0.0});
  int differing = 0;
  for (size_t v = 0; v < shape.mesh.positions.size(); ++v) {
    const Vec3d n = shape.normals[v];
    const Vec3d p = shape.mesh.positions[v] + n * 0.005;
    EXPECT_GT(dot(findExpectedNormal(shape, p, p), n), 0.95);
    if (dot(sampleNormal(shape, locateOnShape(shape, p)), n) < 0.95) ++differing;
  }
  EXPECT_GT(differing, 0) << "the map's normal was always near enough, so nothing is shown";
}

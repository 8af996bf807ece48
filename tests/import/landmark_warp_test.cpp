#include "import/landmark_warp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "core/fold.h"
#include "core/vec3d_math.h"
#include "import/sphere_locator.h"
#include "tests/import/mapped_fixtures.h"

namespace {

constexpr int kSplits = 4; // 2562 vertices

bool sameBits(Vec3d a, Vec3d b) { return std::memcmp(&a, &b, sizeof a) == 0; }

Vec3d randomDirection(std::mt19937& random) {
  std::normal_distribution<double> normal;
  return normalizeVector({normal(random), normal(random), normal(random)});
}

struct WarpCase {
  const char* name;
  int pairCount;
  double reach; // how far each target lies from its landmark, radians at most
};

// Landmarks are spread vertices of the icosphere; each target is the
// landmark turned by a random angle up to `reach` about a random axis.
TEST(WarpSphereMap, CarriesEveryLandmarkOntoItsTargetWithoutFolds) {
  static const WarpCase kCases[] = {
      {"one pair, far", 1, 2.5},
      {"three pairs", 3, 1.0},
      {"four pairs", 4, 0.8},
      {"32 pairs, short moves", 32, 0.15},
      {"64 pairs, short moves", 64, 0.08},
  };
  const TriangleMesh sphere = makeUnitIcosphere(kSplits);
  for (const WarpCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(7);
    IntArray vertices;
    Vec3dArray targets;
    const int stride = countVertices(sphere) / c.pairCount;
    for (int i = 0; i < c.pairCount; ++i) {
      const int v = i * stride + 1;
      vertices.push_back(v);
      const Vec3d p = sphere.positions[static_cast<size_t>(v)];
      Vec3d side = cross(p, randomDirection(random));
      side = normalizeVector(side);
      const double angle = c.reach * std::uniform_real_distribution<double>(0.3, 1.0)(random);
      targets.push_back(normalizeVector(
          ((p * (std::cos(angle))) + (side * (std::sin(angle))))));
    }
    TriangleMesh mesh = sphere;
    Vec3dArray also = sphere.positions, points = sphere.positions;
    LandmarkWarp warp;
    ASSERT_TRUE(warpSphereMap(mesh, also, vertices, targets, points, warp));
    EXPECT_EQ(warp.failedLandmark, kNoLandmark);
    for (int i = 0; i < c.pairCount; ++i) {
      EXPECT_TRUE(sameBits(points[static_cast<size_t>(vertices[i])], targets[i])) << "landmark " << i;
    }
    EXPECT_EQ(countFoldedFaces(points, mesh.triangles), 0);
    for (const Vec3d& p : points) EXPECT_NEAR(computeLength(p), 1.0, 1e-12);
  }
}

// Two landmarks trading places must pass each other: a map that sends
// them along one great circle would have to squeeze a face flat.
TEST(WarpSphereMap, LandmarksTradingPlacesPassEachOther) {
  const TriangleMesh sphere = makeUnitIcosphere(kSplits);
  // Vertices 0 and 1 are neighbours on the icosahedron; add two more apart.
  const IntArray vertices = {0, 1, 3, 6};
  Vec3dArray targets;
  for (int v : {1, 0, 6, 3}) targets.push_back(sphere.positions[static_cast<size_t>(v)]);
  TriangleMesh mesh = sphere;
  Vec3dArray also = sphere.positions, points = sphere.positions;
  LandmarkWarp warp;
  ASSERT_TRUE(warpSphereMap(mesh, also, vertices, targets, points, warp))
      << warp.stepCount << " steps, " << warp.shortenedCount << " shortened, failed "
      << warp.failedLandmark;
  for (size_t i = 0; i < vertices.size(); ++i) {
    EXPECT_TRUE(sameBits(points[static_cast<size_t>(vertices[i])], targets[i]));
  }
  EXPECT_EQ(countFoldedFaces(points, mesh.triangles), 0);
}

// The point of `points` nearest direction d.
int findNearestPoint(const Vec3dArray& points, Vec3d d) {
  d = normalizeVector(d);
  size_t best = 0;
  for (size_t v = 1; v < points.size(); ++v) {
    if (dot(points[v], d) > dot(points[best], d)) best = v;
  }
  return static_cast<int>(best);
}

// Hooves, nose and tail of a four-legged body laid on the sphere, each
// pair of hooves sent to the other side (left for right), a little off
// the mirror image as two different bodies would be: the map must twist
// between the legs and still come out exact and fold-free.
TEST(WarpSphereMap, HoovesSwappedLeftForRightTwistTheMapWithoutFolds) {
  constexpr int kFineSplits = 5; // 10242 vertices
  const TriangleMesh sphere = makeUnitIcosphere(kFineSplits);
  const Vec3d body[] = {{0.55, -0.75, 0.35}, {0.55, -0.75, -0.35}, {-0.55, -0.75, 0.35},
                        {-0.55, -0.75, -0.35}, {1.0, 0.45, 0.0}, {-1.0, 0.3, 0.0}};
  const int partner[] = {1, 0, 3, 2, 4, 5};
  IntArray vertices;
  Vec3dArray targets;
  for (int i = 0; i < 6; ++i) {
    vertices.push_back(findNearestPoint(sphere.positions, body[i]));
    targets.push_back(normalizeVector(normalizeVector(body[partner[i]]) + Vec3d{0.0, 0.05, 0.02 * i}));
  }
  TriangleMesh mesh = sphere;
  Vec3dArray also = sphere.positions, points = sphere.positions;
  LandmarkWarp warp;
  ASSERT_TRUE(warpSphereMap(mesh, also, vertices, targets, points, warp))
      << warp.stepCount << " steps, " << warp.shortenedCount << " shortened, "
      << warp.splitVertexCount << " split, failed " << warp.failedLandmark;
  for (size_t i = 0; i < vertices.size(); ++i) {
    EXPECT_TRUE(sameBits(points[static_cast<size_t>(vertices[i])], targets[i])) << "landmark " << i;
  }
  EXPECT_EQ(countFoldedFaces(points, mesh.triangles), 0);
  EXPECT_EQ(also.size(), mesh.positions.size());
  EXPECT_EQ(points.size(), mesh.positions.size());
}

TEST(WarpSphereMap, LandmarksAlreadyInPlaceLeaveTheMapAlone) {
  const TriangleMesh sphere = makeUnitIcosphere(2);
  TriangleMesh mesh = sphere;
  Vec3dArray also = sphere.positions, points = sphere.positions;
  const IntArray vertices = {4, 9};
  const Vec3dArray targets = {points[4], points[9]};
  LandmarkWarp warp;
  ASSERT_TRUE(warpSphereMap(mesh, also, vertices, targets, points, warp));
  EXPECT_EQ(countVertices(mesh), countVertices(sphere));
  for (size_t v = 0; v < points.size(); ++v) {
    EXPECT_TRUE(sameBits(points[v], sphere.positions[v])) << "vertex " << v;
  }
}

} // namespace

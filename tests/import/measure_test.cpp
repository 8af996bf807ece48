#include "import/measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/vec3d_math.h"
#include "import/prepare.h"
#include "mesh/sphere_map.h"
#include "patch/build.h"
#include "tests/import/mapped_fixtures.h"
#include "tests/mesh/test_shapes.h"

namespace {

double sphereRadius(Vec3d) { return 0.5; }

} // namespace

TEST(LargestDistance, ToOneTriangleFromAboveBesideAndBeyondACorner) {
  //  (0,1,0)
  //     | `.
  //     |   `.
  //  (0,0,0)--(1,0,0)     in the plane z = 0
  const SampledSurface triangle = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}};
  struct Case {
    const char* name;
    Vec3d point;
    double distance;
  };
  static const Case kCases[] = {
      {"on the face", {0.2, 0.2, 0.0}, 0.0},
      {"above the face", {0.25, 0.25, 0.5}, 0.5},
      {"beyond the long edge", {1.0, 1.0, 0.0}, std::sqrt(0.5)},
      {"beyond a corner", {-3.0, -4.0, 0.0}, 5.0},
      {"below the first edge", {0.5, -2.0, 0.0}, 2.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(computeLargestDistance({c.point}, triangle), c.distance, 1e-15);
  }
  EXPECT_NEAR(computeLargestDistance({{0.2, 0.2, 0.1}, {-3.0, -4.0, 0.0}}, triangle), 5.0, 1e-15);
  EXPECT_EQ(computeLargestDistance({}, triangle), 0.0);
}

TEST(LargestDistance, MatchesASearchOfEveryTriangle) {
  Vec3dArray directions;
  const TriangleMesh mesh = makeStarMesh(2, [](Vec3d d) { return 0.5 + 0.3 * d.x * d.y; },
                                         directions);
  const SampledSurface surface = {mesh.positions, mesh.triangles};
  // Points off the surface, inside and out.
  Vec3dArray points;
  for (size_t v = 0; v < directions.size(); v += 3) {
    points.push_back(directions[v] * (0.3 + 0.1 * (v % 9)));
  }
  const double fast = computeLargestDistance(points, surface);
  double slow = 0.0;
  for (const Vec3d& p : points) {
    double best = 1e300;
    for (size_t t = 0; t < mesh.triangles.size(); t += 3) {
      const SampledSurface one = {{mesh.positions[mesh.triangles[t]],
                                   mesh.positions[mesh.triangles[t + 1]],
                                   mesh.positions[mesh.triangles[t + 2]]},
                                  {0, 1, 2}};
      best = std::min(best, computeLargestDistance({p}, one));
    }
    slow = std::max(slow, best);
  }
  EXPECT_NEAR(fast, slow, 1e-15);
}

// The nearest triangle of each point, searched one triangle at a time.
double searchEveryTriangle(const Vec3dArray& points, const SampledSurface& surface) {
  double largest = 0.0;
  for (const Vec3d& p : points) {
    double best = 1e300;
    for (size_t t = 0; t < surface.triangles.size(); t += 3) {
      const SampledSurface one = {{surface.positions[surface.triangles[t]],
                                   surface.positions[surface.triangles[t + 1]],
                                   surface.positions[surface.triangles[t + 2]]},
                                  {0, 1, 2}};
      best = std::min(best, computeLargestDistance({p}, one));
    }
    largest = std::max(largest, best);
  }
  return largest;
}

// A surface that covers only part of its shape, as a coarse or folded
// sampling does: the hand's triangles on one side of a plane, the points
// its vertices on both sides and some far off, in an order that jumps
// about, with the farthest one first, last or in the middle.
TEST(LargestDistance, MatchesASearchOfEveryTriangleWhereTheSurfaceLeavesPartsBare) {
  const TriangleMesh hand = makeHand(2);
  SampledSurface half = {hand.positions, {}};
  for (size_t t = 0; t < hand.triangles.size(); t += 3) {
    if (hand.positions[hand.triangles[t]].x < 0.1) {
      half.triangles.insert(half.triangles.end(), hand.triangles.begin() + t, hand.triangles.begin() + t + 3);
    }
  }
  ASSERT_GT(half.triangles.size(), 30u);
  ASSERT_LT(half.triangles.size(), hand.triangles.size());
  Vec3dArray scattered;
  for (size_t v = 0; v < hand.positions.size(); ++v) {
    scattered.push_back(hand.positions[(v * 7919) % hand.positions.size()]);
  }
  const Vec3d far = {3.0, -2.0, 1.5};
  struct Case {
    const char* name;
    size_t at; // where the far point goes, in points
  };
  const Case cases[] = {{"farthest first", 0},
                        {"farthest in the middle", scattered.size() / 2},
                        {"farthest last", scattered.size()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec3dArray points = scattered;
    const auto at = points.begin() + static_cast<std::ptrdiff_t>(c.at);
    points.insert(at, far);
    const double slow = searchEveryTriangle(points, half);
    EXPECT_EQ(computeLargestDistance(points, half), slow);
    points.erase(points.begin() + static_cast<std::ptrdiff_t>(c.at));
    EXPECT_EQ(computeLargestDistance(points, half), searchEveryTriangle(points, half));
    EXPECT_LT(computeLargestDistance(points, half), slow);
  }
}

TEST(SampledSurface, GridsBecomeTheFinestTriangleListWoundLikeThePatch) {
  // Level 1 grid: 0 1 2 / 3 4 / 5, laid flat as (c, r, 0).
  const std::vector<DoubleArray> grids = {
      {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0, 0, 2, 0}};
  const SampledSurface surface = makeSampledSurface(grids, 1);
  EXPECT_EQ(surface.positions.size(), 6u);
  EXPECT_EQ(surface.triangles, (IntArray{0, 1, 3, 3, 1, 4, 1, 2, 4, 3, 4, 5}));
  // The viewer's own finest list, at level 3, for two patches.
  std::vector<DoubleArray> two(2, DoubleArray(3 * computeVertexCount(3), 0.0));
  const Patch patch = makePatch(two[0], two[1], 3);
  const SampledSurface level3 = makeSampledSurface(two, 3);
  const IntArray first(level3.triangles.begin(), level3.triangles.begin() + patch.triangles.size());
  EXPECT_EQ(first, patch.triangles);
  EXPECT_EQ(level3.triangles.size(), 2 * patch.triangles.size());
  EXPECT_EQ(level3.triangles[patch.triangles.size()], computeVertexCount(3) + patch.triangles[0]);
}

TEST(FoldedSamples, NoneOnASphereAllWhenTheNormalsPointInward) {
  Vec3dArray directions;
  const TriangleMesh mesh = makeStarMesh(3, sphereRadius, directions);
  MappedShape shape = makeMappedShape(mesh, directions);
  const SphereSampling sampling = makeSphereSampling(makeSphereBaseMesh(kSphereBasePatchCount), 3);
  const MappedShape shapes[2] = {shape, shape};
  const SampledScene scene = sampleScene(sampling, shapes);
  EXPECT_EQ(countMeshFolds(sampling, scene.grids[0], shape), 0);
  for (Vec3d& n : shape.normals) n = n * -1.0;
  EXPECT_EQ(countMeshFolds(sampling, scene.grids[0], shape), kSphereBasePatchCount * 64);
}

// The whole path from two meshes to their level-5 samples, on shapes whose
// thin parts (the dumbbell's neck, the hand's fingers and palm) make the
// sphere give a part far more room in one direction than the surface has.
// A map that only lowers the stretch leaves those regions wavy, and 7.4%
// of the dumbbell's and 9.4% of the hand's sample triangles come out folded
// (now 0 and 1.6%).
TEST(FoldedSamples, FewOnMappedShapesWithThinParts) {
  constexpr int kShapeLevel = 4; // 2,562 vertices
  constexpr int kSceneLevel = 5;
  constexpr double kFoldedGoal = 0.03;
  MappedShape shapes[2];
  std::string error;
  ASSERT_TRUE(prepareDumbbellAndHand(kShapeLevel, shapes, error)) << error;
  const SphereSampling sampling =
      makeSphereSampling(makeSphereBaseMesh(kSphereBasePatchCount), kSceneLevel);
  const SampledScene scene = sampleScene(sampling, shapes);
  const double sampleCount = kSphereBasePatchCount * double(1 << kSceneLevel) * (1 << kSceneLevel);
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(kDumbbellAndHandNames[s]);
    const double folded = countMeshFolds(sampling, scene.grids[s], shapes[s]) / sampleCount;
    EXPECT_LE(folded, kFoldedGoal);
  }
}

TEST(BoxDiagonal, OfACube) {
  EXPECT_NEAR(computeBoxDiagonal({{0, 0, 0}, {1, 2, 2}, {0.5, 0.5, 0.5}}), 3.0, 1e-15);
  EXPECT_EQ(computeBoxDiagonal({}), 0.0);
}

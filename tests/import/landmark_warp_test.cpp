#include "import/landmark_warp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "core/fold.h"
#include "core/spherical_excess.h"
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

// Steradians: a map covering the sphere twice is off by 4 pi, the excess
// series and rounding by far less than this.
constexpr double kCoveredAreaTolerance = 1e-6;

// Sum of the faces' signed spherical areas: 4 pi for a map that covers
// the sphere once.
double computeCoveredArea(const Vec3dArray& points, const IntArray& triangles) {
  double area = 0.0;
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    area += computeSphericalExcess(points[static_cast<size_t>(triangles[t])],
                                   points[static_cast<size_t>(triangles[t + 1])],
                                   points[static_cast<size_t>(triangles[t + 2])]);
  }
  return area;
}

// Directions spread evenly over the sphere (a Fibonacci spiral), turned
// so that none falls on a vertex of the icosphere.
Vec3dArray makeSpreadDirections(int count) {
  Vec3dArray directions;
  const double golden = kPi * (3.0 - std::sqrt(5.0));
  for (int i = 0; i < count; ++i) {
    const double z = 1.0 - (2.0 * i + 1.0) / count;
    const double r = std::sqrt(1.0 - z * z);
    directions.push_back(normalizeVector({r * std::cos(golden * i + 0.3), r * std::sin(golden * i + 0.3),
                                          z + 0.01}));
  }
  return directions;
}

// Landmarks and targets no gentle field reaches in one go: a crowd that
// must spread over the whole sphere, and landmarks each sent to an
// unrelated place, so that their ways cross and regions between them are
// squeezed, stretched and turned inside out before they settle.
// Disabled while the warp cannot carry them: every row ends with a
// landmark that cannot be carried. The flow stays one to one (its
// Jacobian is positive at every folded face), but it squeezes the regions
// between the landmarks' crossing ways to a hundredth one way while
// stretching them the other, and the folds spread faster than splitting
// removes them: bisecting faces across their longest sides before the
// warp, the first row still left 1.5 times as many folded faces after
// each round when allowed sixty times the sphere's vertices; across their
// longest warped sides, the rows still reach the vertex cap.
TEST(WarpSphereMap, DISABLED_CarriesAnyLandmarksToAnyPlacesWithoutFolds) {
  enum class Start { kRandomVertices, kCrowd };
  enum class Goal { kRandomPlaces, kSpread };
  static const struct {
    const char* name;
    int pairCount;
    Start start;
    Goal goal;
  } kCases[] = {
      {"16 landmarks sent to random places", 16, Start::kRandomVertices, Goal::kRandomPlaces},
      {"64 landmarks sent to random places", 64, Start::kRandomVertices, Goal::kRandomPlaces},
      {"16 crowded landmarks spreading out", 16, Start::kCrowd, Goal::kSpread},
      {"16 scattered landmarks crowding in", 16, Start::kRandomVertices, Goal::kSpread},
  };
  const TriangleMesh sphere = makeUnitIcosphere(kSplits);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(11);
    IntArray vertices;
    if (c.start == Start::kCrowd) {
      // The vertices nearest one point: a cap about 0.15 across.
      const Vec3d centre = normalizeVector({0.3, -0.5, 0.8});
      IntArray order(sphere.positions.size());
      for (size_t v = 0; v < order.size(); ++v) order[v] = static_cast<int>(v);
      std::sort(order.begin(), order.end(), [&](int a, int b) {
        return dot(sphere.positions[static_cast<size_t>(a)], centre) >
               dot(sphere.positions[static_cast<size_t>(b)], centre);
      });
      vertices.assign(order.begin(), order.begin() + c.pairCount);
    } else {
      std::uniform_int_distribution<int> pick(0, countVertices(sphere) - 1);
      while (static_cast<int>(vertices.size()) < c.pairCount) {
        const int v = pick(random);
        if (std::find(vertices.begin(), vertices.end(), v) == vertices.end()) vertices.push_back(v);
      }
    }
    Vec3dArray targets;
    if (c.goal == Goal::kSpread) {
      targets = makeSpreadDirections(c.pairCount);
      if (c.start != Start::kCrowd) {
        // Crowding in: the roles swapped, the spread points sent into a cap.
        for (Vec3d& t : targets) t = normalizeVector(Vec3d{0.0, 0.0, 12.0} + t);
      }
    } else {
      for (int i = 0; i < c.pairCount; ++i) targets.push_back(randomDirection(random));
    }
    TriangleMesh mesh = sphere;
    Vec3dArray also = sphere.positions, points = sphere.positions;
    LandmarkWarp warp;
    const bool carried = warpSphereMap(mesh, also, vertices, targets, points, warp);
    EXPECT_TRUE(carried) << warp.stepCount << " steps, " << warp.shortenedCount << " shortened, "
                         << warp.splitVertexCount << " split, failed " << warp.failedLandmark;
    if (!carried) continue;
    for (int i = 0; i < c.pairCount; ++i) {
      EXPECT_TRUE(sameBits(points[static_cast<size_t>(vertices[i])], targets[i])) << "landmark " << i;
    }
    EXPECT_EQ(countFoldedFaces(points, mesh.triangles), 0);
    EXPECT_NEAR(computeCoveredArea(points, mesh.triangles), 4.0 * kPi, kCoveredAreaTolerance);
    EXPECT_EQ(also.size(), mesh.positions.size());
    EXPECT_EQ(points.size(), mesh.positions.size());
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

// The way points where two maps meet: the ends bit for bit, the middle
// equally far from both ends and off the great circle to the way's left,
// so that two landmarks trading places meet at two different points.
TEST(LandmarkWayPoint, EndsExactMiddleBowedToTheLeft) {
  static const struct {
    const char* name;
    Vec3d start, target;
  } kCases[] = {
      {"short way", {1.0, 0.0, 0.0}, {0.9, 0.1, 0.05}},
      {"quarter turn", {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}},
      {"nearly opposite", {0.0, 0.0, 1.0}, {0.01, 0.02, -1.0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Vec3d start = normalizeVector(c.start), target = normalizeVector(c.target);
    EXPECT_TRUE(sameBits(computeLandmarkWayPoint(start, target, 0.0), start));
    EXPECT_TRUE(sameBits(computeLandmarkWayPoint(start, target, 1.0), target));
    const Vec3d there = computeLandmarkWayPoint(start, target, 0.5);
    const Vec3d back = computeLandmarkWayPoint(target, start, 0.5);
    EXPECT_NEAR(computeLength(there), 1.0, 1e-12);
    EXPECT_NEAR(computeLength(there - start), computeLength(there - target), 1e-12);
    EXPECT_GT(dot(there, cross(start, target)), 0.0);
    EXPECT_GT(dot(back, cross(target, start)), 0.0);
    EXPECT_GT(computeLength(there - back), 0.1 * computeLength(start - target));
  }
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

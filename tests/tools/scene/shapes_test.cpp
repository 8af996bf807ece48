/*
 * Checks the two analytic shapes by sampling them over directions on the sphere. Radius, surface
 * point, surface normal and relief normal are tested against each other and against limits on size
 * and tilt. The last test samples the patch grids of the base mesh instead, to compare how well
 * grid vertices predict the smooth normal and the relief normal.
 */
#include "tools/scene/shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "patch/build.h"
#include "import/base_mesh.h"
#include "core/vec3d_math.h"

namespace {

const char* shapeName(int shape) { return shape == kVenusShape ? "venus" : "tiger"; }

// Directions spread over the sphere: a latitude-longitude net, poles included.
std::vector<Vec3d> makeDirections(int rings, int segments) {
  // Gives (rings + 1) * segments unit vectors with y as the polar axis; 12 and 16 give 208. Each
  // pole comes up once per segment, with the same direction to within rounding.
  std::vector<Vec3d> directions;
  const double pi = 3.141592653589793;
  for (int i = 0; i <= rings; ++i) {
    const double polar = pi * i / rings;
    for (int j = 0; j < segments; ++j) {
      const double azimuth = 2.0 * pi * j / segments;
      directions.push_back({std::sin(polar) * std::cos(azimuth), std::cos(polar),
                            std::sin(polar) * std::sin(azimuth)});
    }
  }
  return directions;
}

double angleBetween(Vec3d a, Vec3d b) {
  const double c = dot(normalizeVector(a), normalizeVector(b));
  // Rounding can take the dot product of two unit vectors slightly past 1, where acos returns NaN,
  // so it is clamped first.
  return std::acos(std::min(1.0, std::max(-1.0, c)));
}

// Two unit vectors perpendicular to d and to each other.
void makeTangents(Vec3d d, Vec3d& t1, Vec3d& t2) {
  // The helper must not be nearly parallel to d, or the cross product would shrink towards zero
  // and could not be normalised. At d = (1, 0, 0) the x axis would give exactly zero, so y is
  // used.
  const Vec3d helper = std::fabs(d.x) < 0.9 ? Vec3d{1, 0, 0} : Vec3d{0, 1, 0};
  t1 = normalizeVector(cross(d, helper));
  // In this order t1 x t2 equals d, so a cross product of steps along t1 and t2 points outward.
  t2 = cross(d, t1);
}

} // namespace

TEST(Shapes, SurfaceNormalMatchesTheSurfaceItself) {
  // The analytic normal must be perpendicular to the surface's own
  // tangents, found by moving the direction a little each way.
  const double step = 1e-6;
  for (int shape = 0; shape < kShapeCount; ++shape) {
    for (const Vec3d& d : makeDirections(12, 16)) {
      SCOPED_TRACE(std::string(shapeName(shape)) + " at " + std::to_string(d.x) + " " +
                   std::to_string(d.y) + " " + std::to_string(d.z));
      Vec3d t1, t2;
      makeTangents(d, t1, t2);
      // A central difference: its error falls with the square of the step. It is not divided by 2
      // * step because only the direction of the cross product is used.
      const Vec3d along1 =
          computeShapePoint(shape, d + t1 * step) - computeShapePoint(shape, d - t1 * step);
      const Vec3d along2 =
          computeShapePoint(shape, d + t2 * step) - computeShapePoint(shape, d - t2 * step);
      const Vec3d expected = normalizeVector(cross(along1, along2));
      const Vec3d normal = computeSurfaceNormal(shape, d);
      EXPECT_NEAR(computeLength(normal), 1.0, 1e-12);
      EXPECT_GT(dot(normal, d), 0.0) << "points outward";
      EXPECT_LT(angleBetween(normal, expected), 1e-6);
    }
  }
}

TEST(Shapes, PointLiesOnTheRayAtTheShapeRadius) {
  for (int shape = 0; shape < kShapeCount; ++shape) {
    SCOPED_TRACE(shapeName(shape));
    for (const Vec3d& d : makeDirections(6, 8)) {
      // The direction is made three times too long on purpose: the point must depend on where it
      // points and not on its length.
      const Vec3d toward = d * 3.0;
      const Vec3d p = computeShapePoint(shape, toward);
      EXPECT_NEAR(computeLength(p), computeShapeRadius(shape, d), 1e-14);
      // The cross product of two unit vectors has the sine of their angle as its length, so it
      // vanishes when they are parallel.
      EXPECT_LT(computeLength(cross(normalizeVector(p), d)), 1e-12) << "on the ray";
    }
  }
}

TEST(Shapes, BothShapesFitTheViewAndAreClearlyDifferent) {
  double largestDifference = 0.0;
  for (int shape = 0; shape < kShapeCount; ++shape) {
    double low = 1e9, high = 0.0;
    for (const Vec3d& d : makeDirections(60, 90)) {
      const double r = computeShapeRadius(shape, d);
      low = std::min(low, r);
      high = std::max(high, r);
      const double difference =
          std::fabs(computeShapeRadius(kVenusShape, d) - computeShapeRadius(kTigerShape, d));
      largestDifference = std::max(largestDifference, difference);
    }
    SCOPED_TRACE(shapeName(shape));
    EXPECT_LE(high, kShapeMaxRadius);
    EXPECT_GE(high, 0.6) << "large enough to fill the view";
    EXPECT_GE(low, 0.35) << "no thin waist";
  }
  EXPECT_GT(largestDifference, 0.15);
}

// Tilt is measured in radians against the smooth normal. Each sampled direction must stay below
// 0.5, about 29 degrees, and at least one must pass 0.2, about 11 degrees.
TEST(Shapes, ReliefTiltsTheNormalModerately) {
  for (int shape = 0; shape < kShapeCount; ++shape) {
    SCOPED_TRACE(shapeName(shape));
    double largestTilt = 0.0;
    for (const Vec3d& d : makeDirections(40, 60)) {
      const Vec3d relief = computeReliefNormal(shape, d);
      EXPECT_NEAR(computeLength(relief), 1.0, 1e-12);
      const double tilt = angleBetween(relief, computeSurfaceNormal(shape, d));
      EXPECT_LT(tilt, 0.5);
      largestTilt = std::max(largestTilt, tilt);
    }
    EXPECT_GT(largestTilt, 0.2) << "relief visible under lighting";
  }
}

TEST(Shapes, ReliefIsFinerThanTheFinestGrid) {
  // Along every edge of the level-5 grids of a few patches, the normal at
  // the edge's midpoint is compared with the mean of the normals at its
  // ends. The smooth surface is predicted well from its grid vertices; the
  // relief is not, so per-pixel lighting shows more than the triangles.
  const BaseMesh mesh = makeBaseMesh();
  const int level = 5;
  const int n = computeEdgeVertexCount(level);
  for (int shape = 0; shape < kShapeCount; ++shape) {
    SCOPED_TRACE(shapeName(shape));
    double smoothMiss = 0.0, reliefMiss = 0.0;
    int edgeCount = 0;
    for (int patch : {0, 3, 13, 27}) {
      for (int r = 0; r < n - 1; ++r) {
        // Row r has n - r vertices and so n - 1 - r edges in the c direction, which makes n * (n -
        // 1) / 2 per patch.
        for (int c = 0; c + r < n - 1; ++c) {
          const Vec3d a = computeGridRestPoint(mesh, patch, c, r, level);
          const Vec3d b = computeGridRestPoint(mesh, patch, c + 1, r, level);
          const Vec3d mid = (a + b) * 0.5;
          // The sum of the two end normals stands for their mean, since angleBetween normalises
          // both arguments.
          smoothMiss +=
              angleBetween(computeSurfaceNormal(shape, mid),
                           computeSurfaceNormal(shape, a) + computeSurfaceNormal(shape, b));
          reliefMiss += angleBetween(computeReliefNormal(shape, mid),
                                     computeReliefNormal(shape, a) + computeReliefNormal(shape, b));
          ++edgeCount;
        }
      }
    }
    EXPECT_LT(smoothMiss / edgeCount, 0.003) << "smooth surface well sampled";
    EXPECT_GT(reliefMiss / edgeCount, 0.015) << "relief visible between grid vertices";
    // Both sums cover the same edges, so their ratio is that of the averages. It asks for more
    // than the two limits above, which alone guarantee only a factor of five.
    EXPECT_GT(reliefMiss, 8.0 * smoothMiss);
  }
}

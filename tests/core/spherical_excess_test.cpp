#include "core/spherical_excess.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kDeterminantRounding = 1e-15;

// Girard's theorem, computed apart from the code under test: the angle sum
// of the spherical triangle minus pi, each angle between the tangents of
// its two sides at the corner.
double computeExcessFromAngles(Vec3d a, Vec3d b, Vec3d c) {
  auto angleAt = [](Vec3d p, Vec3d q, Vec3d r) {
    const Vec3d tq = q - p * dot(p, q);
    const Vec3d tr = r - p * dot(p, r);
    return std::atan2(computeLength(cross(tq, tr)), dot(tq, tr));
  };
  return angleAt(a, b, c) + angleAt(b, c, a) + angleAt(c, a, b) - kPi;
}

}  // namespace

TEST(ComputeSphericalExcess, ClosedFormsOfLargeTriangles) {
  const Vec3d x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  // An octant is an eighth of the sphere.
  EXPECT_NEAR(computeSphericalExcess(x, y, z), kPi / 2.0, 1e-15);
  EXPECT_NEAR(computeSphericalExcess(y, x, z), -kPi / 2.0, 1e-15);
  // A face of the inscribed regular tetrahedron is a quarter.
  const double s = 1.0 / std::sqrt(3.0);
  EXPECT_NEAR(computeSphericalExcess({s, s, s}, {s, -s, -s}, {-s, s, -s}), kPi, 1e-14);
  EXPECT_NEAR(computeSphericalExcess({s, s, s}, {-s, s, -s}, {s, -s, -s}), -kPi, 1e-14);
}

// Triangles from a tenth of a radian down to 1e-5 across, on both sides of
// the size where the series takes over, against Girard's theorem and the
// arc tangent the series stands for.
TEST(ComputeSphericalExcess, SmallTrianglesMatchGirardsTheorem) {
  const Vec3d centre = normalizeVector({0.3, -0.5, 0.8});
  const Vec3d u = normalizeVector(cross(centre, {1, 0, 0}));
  const Vec3d v = cross(centre, u);
  for (double size : {0.8, 0.5, 0.3, 0.1, 1e-2, 1e-3, 1e-5}) {
    SCOPED_TRACE(size);
    const Vec3d a = normalizeVector(centre + u * size);
    const Vec3d b = normalizeVector(centre + v * size);
    const Vec3d c = normalizeVector(centre - u * (0.5 * size) - v * (0.7 * size));
    const double excess = computeSphericalExcess(a, b, c);
    const double arcTangent =
        2.0 * std::atan2(dot(a, cross(b, c)), 1.0 + dot(a, b) + dot(b, c) + dot(c, a));
    EXPECT_GT(excess, 0.0);
    EXPECT_NEAR(excess, arcTangent, 1e-10 * arcTangent);
    if (size >= 1e-2) {
      EXPECT_NEAR(excess, computeExcessFromAngles(a, b, c), 1e-9 * excess);
    }
    // Wound the other way: the same area, negative, up to the rounding of
    // the determinant (about 1e-16, which tiny triangles feel).
    EXPECT_NEAR(computeSphericalExcess(b, a, c), -excess, 1e-10 * excess + kDeterminantRounding);
  }
}

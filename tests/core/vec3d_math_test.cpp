#include "core/vec3d_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

bool sameBits(Vec3d a, Vec3d b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

// Each operator against the same formula written out on the components,
// bit for bit, with values that round.
TEST(VectorOperators, GiveTheBitsOfTheComponentFormulas) {
  const Vec3d a{0.1, -0.7, 1.0 / 3.0};
  const Vec3d b{2.0 / 7.0, 0.3, -5.5};
  const double s = 1.0 / 9.0;
  EXPECT_TRUE(sameBits(a + b, {0.1 + 2.0 / 7.0, -0.7 + 0.3, 1.0 / 3.0 + -5.5}));
  EXPECT_TRUE(sameBits(a - b, {0.1 - 2.0 / 7.0, -0.7 - 0.3, 1.0 / 3.0 - -5.5}));
  EXPECT_TRUE(sameBits(-a, {-0.1, 0.7, -1.0 / 3.0}));
  EXPECT_TRUE(sameBits(a * s, {0.1 * s, -0.7 * s, (1.0 / 3.0) * s}));
  EXPECT_TRUE(sameBits(s * a, a * s));
  EXPECT_TRUE(sameBits(a / 3.0, {0.1 / 3.0, -0.7 / 3.0, (1.0 / 3.0) / 3.0}));
  // a + b * s rounds like a.x + (b.x * s), not as one fused step.
  EXPECT_TRUE(sameBits(a + b * s, {0.1 + (2.0 / 7.0) * s, -0.7 + 0.3 * s, 1.0 / 3.0 + -5.5 * s}));
  Vec3d c = a;
  c += b;
  EXPECT_TRUE(sameBits(c, a + b));
  c -= b;
  EXPECT_TRUE(sameBits(c, a + b - b));
  c *= s;
  EXPECT_TRUE(sameBits(c, (a + b - b) * s));
  EXPECT_EQ(dot(a, b), 0.1 * (2.0 / 7.0) + -0.7 * 0.3 + (1.0 / 3.0) * -5.5);
}

TEST(VectorOperators, CrossIsRightHandedAndDotMeasuresLength) {
  const Vec3d x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  EXPECT_TRUE(sameBits(cross(x, y), z));
  EXPECT_TRUE(sameBits(cross(y, z), x));
  EXPECT_TRUE(sameBits(cross(z, x), y));
  EXPECT_TRUE(sameBits(cross(y, x), -z));
  const Vec3d v{3, -4, 12};  // length 13
  EXPECT_EQ(computeLength(v), 13.0);
  EXPECT_EQ(dot(v, v), 169.0);
  const Vec3d unit = normalizeVector(v);
  EXPECT_NEAR(computeLength(unit), 1.0, 1e-15);
  EXPECT_NEAR(unit.z, 12.0 / 13.0, 1e-15);
  // Perpendicular to both factors.
  const Vec3d w{0.5, 2.0, -1.5};
  EXPECT_NEAR(dot(cross(v, w), v), 0.0, 1e-12);
  EXPECT_NEAR(dot(cross(v, w), w), 0.0, 1e-12);
}

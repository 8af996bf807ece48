#include "core/orientation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A generic turn (about (1, 2, 3) by one radian, Rodrigues' formula), so
// that the coordinates of turned points round.
Vec3d turn(Vec3d v) {
  const Vec3d k = normalizeVector({1.0, 2.0, 3.0});
  const double c = std::cos(1.0), s = std::sin(1.0);
  return v * c + cross(k, v) * s + k * (dot(k, v) * (1.0 - c));
}

}  // namespace

// det(a, b, c) is six times the signed volume of (0, a, b, c): the unit
// octant's corner triangle spans 1/6, counter-clockwise seen from outside.
TEST(ComputeOrientation, IsSixTimesTheSignedVolumeFromTheOrigin) {
  const Vec3d x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  EXPECT_EQ(computeOrientation(x, y, z), 1.0);
  EXPECT_EQ(computeOrientation(y, z, x), 1.0);
  EXPECT_EQ(computeOrientation(y, x, z), -1.0);
  EXPECT_EQ(computeOrientation({2, 0, 0}, {0, 3, 0}, {1, 1, 4}), 24.0);
  EXPECT_EQ(computeOrientation(x, y, {1, 1, 0}), 0.0);
}

TEST(ComputeCertainOrientation, KeepsOnlyDeterminantsBeyondRounding) {
  // Corners of a thin spherical triangle: b and c on either side of the
  // great circle through a and m, c lifted off it by `lift`, all turned.
  const Vec3d a = turn({1, 0, 0});
  const Vec3d b = turn({0, 1, 0});
  struct Case {
    const char* name;
    double lift;
    bool certain;
  };
  static const Case kCases[] = {
      {"clearly positive", 1e-3, true},
      {"thin but certain", 1e-9, true},
      {"below rounding", 1e-18, false},
      {"flat", 0.0, false},
      {"clearly negative", -1e-3, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Vec3d m = turn(normalizeVector({1, 1, c.lift}));
    const double det = computeOrientation(a, b, m);
    const double certain = computeCertainOrientation(a, b, m);
    if (c.certain) {
      EXPECT_EQ(certain, det);
      // Closed form: det((1,0,0), (0,1,0), (s, s, lift) / |.|) = lift / |.|.
      EXPECT_NEAR(det, c.lift / std::sqrt(2.0 + c.lift * c.lift), 1e-15);
    } else {
      EXPECT_EQ(certain, 0.0);
    }
  }
}

TEST(ComputeCertainOrientation, DoesNotDependOnScale) {
  const Vec3d a = turn({1, 0, 0}), b = turn({0, 1, 0});
  const Vec3d thin = turn(normalizeVector({1, 1, 1e-9}));
  const Vec3d lost = turn(normalizeVector({1, 1, 1e-18}));
  for (double scale : {1e-80, 1e-3, 1.0, 1e5, 1e80}) {
    SCOPED_TRACE(scale);
    EXPECT_GT(computeCertainOrientation(a * scale, b * scale, thin * scale), 0.0);
    EXPECT_EQ(computeCertainOrientation(a * scale, b * scale, lost * scale), 0.0);
  }
}

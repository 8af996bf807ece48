#include "core/fold.h"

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

// The octahedron on the unit sphere, outward:
//          4 (+z)
//   1 (-x)  2 (+y)  0 (+x)  3 (-y)   around the equator
//          5 (-z)
const Vec3dArray kOctahedronPoints = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                      {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
const IntArray kOctahedronFaces = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4,
                                   2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};

}  // namespace

TEST(IsFolded, AcceptsOnlyFacesCertainlyPositive) {
  const Vec3d x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  struct Case {
    const char* name;
    Vec3d a, b, c;
    bool folded;
  };
  const Case cases[] = {
      {"outward", x, y, z, false},
      {"inward", y, x, z, true},
      {"zero area", x, x, z, true},
      {"on a great circle", x, y, normalizeVector({1, 1, 0}), true},
      {"thin but certain", turn(x), turn(y), turn(normalizeVector({1, 1, 1e-9})), false},
      {"thinner than rounding", turn(x), turn(y), turn(normalizeVector({1, 1, 1e-18})), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isFolded(c.a, c.b, c.c), c.folded);
  }
}

TEST(CountFoldedFaces, CountsTurnedFacesOfAnOctahedron) {
  EXPECT_EQ(countFoldedFaces(kOctahedronPoints, kOctahedronFaces), 0);
  IntArray turned = kOctahedronFaces;
  std::swap(turned[0], turned[1]);  // face 0 wound inward
  std::swap(turned[9], turned[10]); // face 3 too
  EXPECT_EQ(countFoldedFaces(kOctahedronPoints, turned), 2);
  // Vertex 0 dragged over to -x: its four faces fold.
  Vec3dArray dragged = kOctahedronPoints;
  dragged[0] = normalizeVector({-1, 0.1, 0.1});
  EXPECT_EQ(countFoldedFaces(dragged, kOctahedronFaces), 4);
}

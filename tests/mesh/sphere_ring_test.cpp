#include "mesh/sphere_ring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/vec3d_math.h"

namespace {

// The octahedron on the unit sphere, outward, with the four equator
// vertices leaning towards +x so that the ring of vertex 0 (+x) has its
// centroid at +x:
//          4 (+z)
//   2 (+y)  0 (+x)  3 (-y)
//          5 (-z)      and 1 (-x) behind
const IntArray kFaces = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4,
                         2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
const IntArray kFacesOfVertex0 = {0, 3, 4, 7};

Vec3dArray makeLeaningOctahedron() {
  const double lean = 0.3;
  return {{1, 0, 0},
          {-1, 0, 0},
          normalizeVector({lean, 1, 0}),
          normalizeVector({lean, -1, 0}),
          normalizeVector({lean, 0, 1}),
          normalizeVector({lean, 0, -1})};
}

}  // namespace

TEST(ComputeSmallestRingOrientation, SmallestDeterminantOrMinusInfinity) {
  const Vec3dArray points = makeLeaningOctahedron();
  const FaceRange faces = facesOf(kFacesOfVertex0);
  // By symmetry the four faces around +x have one determinant: with
  // n = |(0.3, 1, 0)|, det((1,0,0), (0.3,1,0)/n, (0.3,0,1)/n) = 1 / n^2.
  const double n2 = 0.09 + 1.0;
  EXPECT_NEAR(computeSmallestRingOrientation(points, kFaces, faces, 0, points[0]), 1.0 / n2,
              1e-15);
  EXPECT_EQ(computeSmallestRingOrientation(points, kFaces, faces, 0, {-1, 0, 0}),
            -std::numeric_limits<double>::infinity());
  EXPECT_EQ(computeSmallestRingOrientation(points, kFaces, FaceRange{}, 0, points[0]),
            std::numeric_limits<double>::infinity());
}

TEST(MoveTowardsRingCentroid, UnfoldsARingAndLeavesAnUntanglableOneAlone) {
  const FaceRange faces = facesOf(kFacesOfVertex0);
  IntArray ring;
  // Dragged up past vertex 4: faces fold; the whole way to the ring's
  // centroid, +x, unfolds them all.
  Vec3dArray points = makeLeaningOctahedron();
  points[0] = normalizeVector({-0.2, 0.1, 1.0});
  ASSERT_EQ(computeSmallestRingOrientation(points, kFaces, faces, 0, points[0]),
            -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(moveTowardsRingCentroid(points, kFaces, faces, 0, 8, ring));
  EXPECT_NEAR(points[0].x, 1.0, 1e-15);
  EXPECT_NEAR(points[0].y, 0.0, 1e-15);
  EXPECT_NEAR(points[0].z, 0.0, 1e-15);
  EXPECT_EQ(ring.size(), 4u);
  // Already at the centroid: nothing to raise, no move.
  EXPECT_FALSE(moveTowardsRingCentroid(points, kFaces, faces, 0, 8, ring));
  // The ring turned inside out (every point mirrored, y -> -y): no point
  // of the sphere makes all four faces positive, and the vertex stays.
  Vec3dArray mirrored = makeLeaningOctahedron();
  for (Vec3d& p : mirrored) p.y = -p.y;
  const Vec3d before = mirrored[0];
  EXPECT_FALSE(moveTowardsRingCentroid(mirrored, kFaces, faces, 0, 30, ring));
  EXPECT_EQ(mirrored[0].x, before.x);
  EXPECT_EQ(mirrored[0].y, before.y);
  EXPECT_EQ(mirrored[0].z, before.z);
}

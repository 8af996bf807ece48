#include "import/sphere_sampling.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/vec3d_math.h"

// One record per base mesh and level: a grid per patch of the right size,
// on the unit sphere, cornered on the patch's base vertices, made the way
// every stage used to make it for itself.
TEST(MakeSphereSampling, GridsEveryPatchOnTheSphereFromItsCorners) {
  struct Case {
    const char* name;
    int patchCount;
    int level;
  };
  static const Case kCases[] = {{"octahedron split once, level 2", kSphereBasePatchCount, 2},
                                {"tetrahedron split twice, level 3", kFineSphereBasePatchCount, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const BaseMesh base = makeSphereBaseMesh(c.patchCount);
    const SphereSampling sampling = makeSphereSampling(base, c.level);
    EXPECT_EQ(sampling.maxLevel, c.level);
    EXPECT_EQ(sampling.base.vertices.size(), base.vertices.size());
    ASSERT_EQ(sampling.sphereGrids.size(), static_cast<size_t>(c.patchCount));
    const int steps = 1 << c.level;
    const size_t pointCount = static_cast<size_t>((steps + 1) * (steps + 2) / 2);
    for (int p = 0; p < c.patchCount; ++p) {
      const Vec3dArray& grid = sampling.sphereGrids[static_cast<size_t>(p)];
      ASSERT_EQ(grid.size(), pointCount);
      for (const Vec3d& point : grid) ASSERT_NEAR(computeLength(point), 1.0, 1e-15);
      // Corners in patch vertex order: first, 2^L, last.
      const Vec3d corners[3] = {grid[0], grid[static_cast<size_t>(steps)], grid.back()};
      for (int k = 0; k < 3; ++k) {
        const Vec3d& expected = base.vertices[static_cast<size_t>(base.triangles[3 * p + k])];
        EXPECT_EQ(corners[k].x, expected.x);
        EXPECT_EQ(corners[k].y, expected.y);
        EXPECT_EQ(corners[k].z, expected.z);
      }
      Vec3dArray own;
      computeSphereGrid(base, p, c.level, own);
      for (size_t i = 0; i < pointCount; ++i) {
        ASSERT_EQ(grid[i].x, own[i].x);
        ASSERT_EQ(grid[i].y, own[i].y);
        ASSERT_EQ(grid[i].z, own[i].z);
      }
    }
  }
}

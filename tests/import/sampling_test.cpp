/*
 * Samples two mapped star-shaped meshes over one spherical base mesh and checks the resulting
 * point grids. The fixture builds the shapes, the base and the sampled scene afresh for each test,
 * and the tests then read that scene: points must lie on their mesh, patch corners must equal the
 * control positions exactly, and points must follow the base directions. The suite runs for two
 * base patch counts.
 */
#include "import/sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

#include "core/vec3d_math.h"
#include "import/measure.h"
#include "patch/build.h"
#include "tests/import/mapped_fixtures.h"

namespace {

constexpr int kLevel = 4;

// For unit directions the radius stays between 0.25 and 0.95, so the surface never reaches the
// origin.
double lobedRadius(Vec3d d) { return 0.6 + 0.25 * d.x * d.x * d.x + 0.1 * std::sin(5.0 * d.y); }
double sphereRadius(Vec3d) { return 0.7; }

// The mesh itself as a surface to measure distances to.
SampledSurface surfaceOf(const TriangleMesh& mesh) { return {mesh.positions, mesh.triangles}; }

// Grids are flat x, y, z triples: point 2 occupies entries 6, 7 and 8.
Vec3d gridPoint(const DoubleArray& grid, int v) {
  return {grid[3 * v], grid[3 * v + 1], grid[3 * v + 2]};
}

bool sameBits(Vec3d a, Vec3d b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

class SampleScene : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    Vec3dArray directionsA, directionsB;
    const TriangleMesh a = makeStarMesh(4, lobedRadius, directionsA);
    const TriangleMesh b = makeStarMesh(3, sphereRadius, directionsB);
    shapes[0] = makeMappedShape(a, directionsA);
    shapes[1] = makeMappedShape(b, directionsB);
    base = makeSphereBaseMesh(GetParam());
    scene = sampleScene(makeSphereSampling(base, kLevel), shapes);
  }
  MappedShape shapes[2];
  BaseMesh base;
  SampledScene scene;
};

} // namespace

TEST_P(SampleScene, EveryGridPointLiesOnItsMesh) {
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    ASSERT_EQ(static_cast<int>(scene.grids[s].size()), GetParam());
    Vec3dArray points;
    for (const DoubleArray& grid : scene.grids[s]) {
      ASSERT_EQ(grid.size(), 3u * computeVertexCount(kLevel));
      for (int v = 0; v < computeVertexCount(kLevel); ++v) points.push_back(gridPoint(grid, v));
    }
    EXPECT_LT(computeLargestDistance(points, surfaceOf(shapes[s].mesh)), 1e-12);
  }
}

TEST_P(SampleScene, ControlPositionsAreTheGridCornersBitForBit) {
  const int last = computeVertexCount(kLevel) - 1;
  // Level 4 gives 16 steps per patch side, so the corners of the 153-point grid are points 0, 16
  // and 152, in patch vertex order.
  const int corners[3] = {0, 1 << kLevel, last};
  for (int s = 0; s < 2; ++s) {
    ASSERT_EQ(scene.controlPositions[s].size(), base.vertices.size());
    for (int p = 0; p < GetParam(); ++p) {
      ASSERT_EQ(scene.patchCorners[p], (IntArray{base.triangles[3 * p], base.triangles[3 * p + 1],
                                                 base.triangles[3 * p + 2]}));
      for (int k = 0; k < 3; ++k) {
        // Patches that meet at a base vertex share its control position, so exact equality leaves
        // no gap between their corners.
        EXPECT_TRUE(sameBits(gridPoint(scene.grids[s][p], corners[k]),
                             scene.controlPositions[s][scene.patchCorners[p][k]]))
            << "shape " << s << " patch " << p << " corner " << k;
      }
    }
  }
}

TEST_P(SampleScene, RadialMapsOfStarShapesSampleAlongTheBaseDirections) {
  // With radial maps a grid point lies on the ray through its sphere point.
  Vec3dArray sphereGrid;
  for (int p = 0; p < GetParam(); ++p) {
    computeSphereGrid(base, p, kLevel, sphereGrid);
    for (size_t v = 0; v < sphereGrid.size(); v += 5) {
      const Vec3d sample = gridPoint(scene.grids[1][p], static_cast<int>(v));
      // The cross product of unit vectors has the sine of their angle as its length, so the radius
      // does not affect this bound.
      EXPECT_LT(computeLength(cross(normalizeVector(sample), sphereGrid[v])), 1e-12);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BaseMeshes, SampleScene,
                         testing::Values(kSphereBasePatchCount, kFineSphereBasePatchCount));

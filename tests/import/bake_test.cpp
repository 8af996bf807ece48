#include "import/bake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/vec3d_math.h"
#include "import/atlas_tile.h"
#include "patch/build.h"
#include "patch/tile_coords.h"
#include "tests/import/mapped_fixtures.h"
#include "tests/support/atlas_texels.h"
#include "tests/support/ellipsoid.h"

namespace {

constexpr int kLevel = 3;

// An ellipsoid: its normals are known in closed form everywhere.
constexpr Vec3d kSemiAxes = {0.9, 0.6, 0.4};

double findRadius(Vec3d direction) { return computeEllipsoidRadius(kSemiAxes, direction); }

double degreesBetween(Vec3d a, Vec3d b) {
  const double c = dot(normalizeVector(a), normalizeVector(b));
  return std::acos(std::min(1.0, std::max(-1.0, c))) * 180.0 / kPi;
}

class BakeNormalAtlas : public testing::Test {
 protected:
  void SetUp() override {
    Vec3dArray directions;
    const MappedShape ellipsoid =
        makeMappedShape(makeStarMesh(4, findRadius, directions), directions);
    base = makeSphereBaseMesh(kSphereBasePatchCount);
    const MappedShape both[2] = {ellipsoid, ellipsoid};
    const SampledScene sampled = sampleScene(makeSphereSampling(base, kLevel), both);
    for (const DoubleArray& grid : sampled.grids[0]) {
      Vec3dArray points;
      for (size_t i = 0; i < grid.size(); i += 3) points.push_back({grid[i], grid[i + 1], grid[i + 2]});
      drawnGrids.push_back(points);
    }
    shape = ellipsoid;
  }

  // Checks every texel of every patch's tile (its triangle only, or all of
  // it) against the ellipsoid's normal at the drawn surface point under
  // the nearest point of the triangle.
  void expectClosedFormNormals(int textureSize, bool triangleOnly, double toleranceDegrees) {
    const int interior = textureSize / kAtlasTilesPerRow - 2;
    const TgaImage image =
        bakeNormalAtlas(makeSphereSampling(base, kLevel), shape, textureSize, interior);
    ASSERT_EQ(image.width, textureSize);
    ASSERT_EQ(image.format, kFormatBgr);
    const int pitch = interior + 2;
    for (int patch = 0; patch < kSphereBasePatchCount; ++patch) {
      const PatchTile tile = findPatchTile(patch, kLevel, textureSize, interior);
      const int x0 = (patch % kAtlasTilesPerRow) * pitch, y0 = (patch / kAtlasTilesPerRow) * pitch;
      int checked = 0;
      for (int y = y0; y < y0 + pitch; ++y) {
        for (int x = x0; x < x0 + pitch; ++x) {
          double u = 0.0, v = 0.0;
          findTileWeights(tile, x + 0.5, y + 0.5, u, v);
          const bool inside = u >= 0.0 && v >= 0.0 && u + v <= 1.0;
          if (triangleOnly && !inside) continue;
          clampToTriangle(u, v);
          const Vec3d expected =
              computeEllipsoidNormal(kSemiAxes, findDrawnPoint(drawnGrids[patch], kLevel, u, v));
          ASSERT_LT(degreesBetween(decodeAtlasTexel(image, x, y), expected), toleranceDegrees)
              << "size " << textureSize << " patch " << patch << " texel " << x << ", " << y;
          ++checked;
        }
      }
      ASSERT_GT(checked, interior * interior / 3) << "the tile of patch " << patch << " was not found";
    }
  }

  MappedShape shape;
  BaseMesh base;
  std::vector<Vec3dArray> drawnGrids;  // the sampled surface per patch, as drawn
};

} // namespace

// The texel under each drawn point holds the ellipsoid's normal there, up
// to the facets of the mesh (2,562 vertices) and of the level-3 grid and
// the byte rounding.
TEST_F(BakeNormalAtlas, TexelsInsideATriangleHoldTheNormalOfTheirPlace) {
  for (int size : {256, 1024}) expectClosedFormNormals(size, true, 3.0);
}

// Every texel of a tile, inside or not, is close to the normal at the
// nearest point of its own triangle: nothing of the background or of
// another patch leaks in (a copied texel sits up to a texel and a half
// from that point).
TEST_F(BakeNormalAtlas, OutsideHalfAndBorderCopyTheNearestSurfaceNormal) {
  for (int size : {256, 512}) expectClosedFormNormals(size, false, 5.0);
}

TEST_F(BakeNormalAtlas, TilesWithoutAPatchHoldTheFlatNormal) {
  const TgaImage image = bakeNormalAtlas(makeSphereSampling(base, kLevel), shape, 256, 30);
  for (int y = 4 * 32; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const std::uint8_t* texel = &image.pixels[(static_cast<size_t>(y) * 256 + x) * 3];
      ASSERT_TRUE(std::equal(texel, texel + 3, kNeutralNormalBgr)) << x << ", " << y;
    }
  }
}

TEST(InterpolateSphereGrid, GridPointsComeBackAndTheTriangleIsClamped) {
  const BaseMesh base = makeSphereBaseMesh(kSphereBasePatchCount);
  Vec3dArray grid;
  computeSphereGrid(base, 5, 2, grid);
  // Level 2, vertex order: rows of 5, 4, 3, 2, 1.
  struct Case {
    const char* name;
    double u;
    double v;
    int vertex;
  };
  static const Case kCases[] = {{"first corner", 0.0, 0.0, 0},  {"second corner", 1.0, 0.0, 4},
                                {"third corner", 0.0, 1.0, 14}, {"inner point", 0.25, 0.5, 10},
                                {"on the far edge", 0.5, 0.5, 11}, {"beyond the far edge", 0.75, 0.75, 11},
                                {"before the first edge", 0.5, -0.5, 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Vec3d p = interpolateSphereGrid(grid, 2, c.u, c.v);
    EXPECT_NEAR(p.x, grid[c.vertex].x, 1e-15);
    EXPECT_NEAR(p.y, grid[c.vertex].y, 1e-15);
    EXPECT_NEAR(p.z, grid[c.vertex].z, 1e-15);
  }
}

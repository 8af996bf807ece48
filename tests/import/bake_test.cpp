#include "import/bake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/vec3d_math.h"
#include "import/atlas_tile.h"
#include "patch/build.h"
#include "patch/tile_coords.h"
#include "tests/import/mapped_fixtures.h"

namespace {

constexpr int kLevel = 3;

double lumpyRadius(Vec3d d) { return 0.6 + 0.2 * d.x * d.y + 0.1 * d.z * d.z * d.z; }

Vec3d decodeTexel(const TgaImage& image, int x, int y) {
  const std::uint8_t* texel = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
  auto decode = [](std::uint8_t b) { return b / 255.0 * 2.0 - 1.0; };
  return {decode(texel[2]), decode(texel[1]), decode(texel[0])};
}

double degreesBetween(Vec3d a, Vec3d b) {
  const double c = dotVectors(normalizeVector(a), normalizeVector(b));
  return std::acos(std::min(1.0, std::max(-1.0, c))) * 180.0 / 3.141592653589793;
}

class BakeNormalAtlas : public testing::Test {
 protected:
  void SetUp() override {
    Vec3dArray directions;
    shape = makeMappedShape(makeStarMesh(4, lumpyRadius, directions), directions);
    base = makeSphereBaseMesh(kSphereBasePatchCount);
  }
  MappedShape shape;
  BaseMesh base;
};

} // namespace

TEST_F(BakeNormalAtlas, TexelsInsideATriangleHoldTheNormalOfTheirPlace) {
  const TgaImage image = bakeNormalAtlas(makeSphereSampling(base, kLevel), shape, 256, 30);
  ASSERT_EQ(image.width, 256);
  ASSERT_EQ(image.format, kFormatBgr);
  Vec3dArray sphereGrid;
  for (int patch = 0; patch < kSphereBasePatchCount; ++patch) {
    computeSphereGrid(base, patch, kLevel, sphereGrid);
    const TileFrame frame = makeTileFrame(patch, kLevel, 256, 30);
    for (int y = frame.firstY; y <= frame.lastY; ++y) {
      for (int x = frame.firstX; x <= frame.lastX; ++x) {
        double u = 0.0, v = 0.0;
        computeTexelWeights(frame, x, y, u, v);
        if (u < 0.0 || v < 0.0 || u + v > 1.0) continue;
        const Vec3d direction = interpolateSphereGrid(sphereGrid, kLevel, u, v);
        const Vec3d expected = sampleNormal(shape, locateOnShape(shape, direction));
        ASSERT_LT(degreesBetween(decodeTexel(image, x, y), expected), 1.0)
            << "patch " << patch << " texel " << x << ", " << y;
      }
    }
  }
}

TEST_F(BakeNormalAtlas, OutsideHalfAndBorderCopyTheNearestSurfaceNormal) {
  // Every texel of a tile, inside or not, is close to the normal at the
  // nearest point of its own triangle: nothing of the background or of
  // another patch leaks in.
  for (int size : {256, 512}) {
    const int interior = size / 8 - 2;
    const TgaImage image = bakeNormalAtlas(makeSphereSampling(base, kLevel), shape, size, interior);
    Vec3dArray sphereGrid;
    for (int patch = 0; patch < kSphereBasePatchCount; ++patch) {
      computeSphereGrid(base, patch, kLevel, sphereGrid);
      const TileFrame frame = makeTileFrame(patch, kLevel, size, interior);
      for (int y = frame.firstY; y <= frame.lastY; ++y) {
        for (int x = frame.firstX; x <= frame.lastX; ++x) {
          double u = 0.0, v = 0.0;
          computeTexelWeights(frame, x, y, u, v);
          const Vec3d nearest = sampleNormal(
              shape, locateOnShape(shape, interpolateSphereGrid(sphereGrid, kLevel, u, v)));
          ASSERT_LT(degreesBetween(decodeTexel(image, x, y), nearest), 12.0)
              << "size " << size << " patch " << patch << " texel " << x << ", " << y;
        }
      }
    }
  }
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

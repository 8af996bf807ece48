/*
 * Checks the normal atlas that paintNormalAtlas makes from the base mesh: its format, the normals
 * at known grid points, the transition across tile borders and the filling of unused tiles. Tiles
 * lie row by row, patch p in column p % kAtlasTilesPerRow and row p / kAtlasTilesPerRow. Their
 * pitch is the interior plus a border texel on either side. decodeTexel turns stored bytes back
 * into vectors where normals are compared.
 */
#include "tools/scene/atlas_painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "import/atlas_tile.h"
#include "patch/build.h"
#include "render/atlas.h"
#include "tools/scene/shapes.h"
#include "core/vec3d_math.h"

namespace {

// This level splits a patch edge into 32 steps, the divisor in the fractions below.
constexpr int kLevel = 5;

Vec3d decodeTexel(const TgaImage& image, int x, int y) {
  const std::uint8_t* texel = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
  auto decode = [](std::uint8_t b) { return b / 255.0 * 2.0 - 1.0; };
  // Bytes are stored B, G, R, so x comes from the third; byte 0 decodes to -1 and 255 to 1.
  return {decode(texel[2]), decode(texel[1]), decode(texel[0])};
}

double angleBetween(Vec3d a, Vec3d b) {
  const double c = dot(normalizeVector(a), normalizeVector(b));
  // Rounding can push the cosine of two equal directions just past 1, where acos returns NaN.
  return std::acos(std::min(1.0, std::max(-1.0, c)));
}

} // namespace

TEST(AtlasPainter, ImageIsASquareBgrAtlasOfTheRequestedSize) {
  const BaseMesh mesh = makeBaseMesh();
  const TgaImage image = paintNormalAtlas(mesh, kVenusShape, kLevel, 256, 30);
  EXPECT_EQ(image.width, 256);
  EXPECT_EQ(image.height, 256);
  EXPECT_EQ(image.components, 3);
  EXPECT_EQ(image.format, kFormatBgr);
  EXPECT_EQ(image.pixels.size(), 256u * 256u * 3u);
}

TEST(AtlasPainter, TexelAtAGridVertexHoldsTheSurfaceNormalThere) {
  // At grid points (c, r) = (8, 8), (24, 8) and (8, 24) the tile
  // coordinates fall on texel centres at every atlas size (r h + 1/2 is an
  // integer for h = 30/32, 62/32, 126/32), so the texel there holds exactly
  // that point's normal, up to the byte rounding.
  static const int kGridPoints[][2] = {{8, 8}, {24, 8}, {8, 24}};
  const BaseMesh mesh = makeBaseMesh();
  const int n = computeEdgeVertexCount(kLevel);
  for (int shape = 0; shape < kShapeCount; ++shape) {
    for (const AtlasSize& size : kAtlasSizes) {
      const TgaImage image =
          paintNormalAtlas(mesh, shape, kLevel, size.textureSize, size.tileInterior);
      for (int patch : {0, 5, 9, 20, 31}) {
        DoubleArray coords;
        computeTileCoords(n, patch, coords, size.textureSize, size.tileInterior);
        for (const auto& point : kGridPoints) {
          const int c = point[0], r = point[1];
          SCOPED_TRACE("shape " + std::to_string(shape) + " size " +
                       std::to_string(size.textureSize) + " patch " + std::to_string(patch) +
                       " c " + std::to_string(c) + " r " + std::to_string(r));
          // Row k holds n - k vertices. With n = 33, row 8 starts at 33 + 32 + ... + 26 = 236, so
          // point (8, 8) is vertex 244.
          int rowStart = 0;
          for (int row = 0; row < r; ++row) rowStart += n - row;
          const size_t vertex = static_cast<size_t>(rowStart + c);
          // Tile coordinates are fractions of the whole texture, stored as x, y pairs. For
          // interior 30, column 8 lies 8 * 30 / 32 = 7.5 texels into the tile interior, so its
          // position ends in .5 and floor gives the texel index.
          const double x = coords[2 * vertex] * size.textureSize;
          const double y = coords[2 * vertex + 1] * size.textureSize;
          ASSERT_EQ(x - std::floor(x), 0.5) << "on a texel centre";
          ASSERT_EQ(y - std::floor(y), 0.5) << "on a texel centre";
          const Vec3d expected =
              computeReliefNormal(shape, computeGridRestPoint(mesh, patch, c, r, kLevel));
          const Vec3d stored =
              decodeTexel(image, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
          // One byte step is 2/255 after decoding, so rounding to the nearest byte is off by at
          // most 1/255; the rest absorbs floating-point noise.
          const double quantum = 1.0 / 255.0 + 1e-12;
          EXPECT_NEAR(stored.x, expected.x, quantum);
          EXPECT_NEAR(stored.y, expected.y, quantum);
          EXPECT_NEAR(stored.z, expected.z, quantum);
        }
      }
    }
  }
}

TEST(AtlasPainter, BorderAndOuterHalfContinueTheSurface) {
  // Every texel of a used tile holds an outward unit normal, and along each
  // edge of the tile the border texel is close to the texel inside it, so
  // filtering across the tile edge mixes nothing foreign in.
  const BaseMesh mesh = makeBaseMesh();
  const int textureSize = 1024, tileInterior = 126, pitch = tileInterior + 2;
  for (int shape = 0; shape < kShapeCount; ++shape) {
    const TgaImage image = paintNormalAtlas(mesh, shape, kLevel, textureSize, tileInterior);
    for (int patch = 0; patch < kBaseTriangleCount; ++patch) {
      SCOPED_TRACE("shape " + std::to_string(shape) + " patch " + std::to_string(patch));
      const int x0 = (patch % kAtlasTilesPerRow) * pitch;
      const int y0 = (patch / kAtlasTilesPerRow) * pitch;
      // The worst values over a tile are collected first, so a bad patch gives at most two
      // messages instead of thousands.
      double worstLength = 0.0, worstStep = 0.0;
      for (int i = 0; i < pitch; ++i) {
        for (int j = 0; j < pitch; ++j) {
          worstLength = std::max(
              worstLength, std::fabs(computeLength(decodeTexel(image, x0 + i, y0 + j)) - 1.0));
        }
        // Clamped to the interior, 1 to 126: a corner texel is compared with the texel diagonally
        // inside it.
        const int inner = std::min(std::max(i, 1), pitch - 2);
        worstStep = std::max({worstStep,
                              angleBetween(decodeTexel(image, x0, y0 + i),
                                           decodeTexel(image, x0 + 1, y0 + inner)),
                              angleBetween(decodeTexel(image, x0 + pitch - 1, y0 + i),
                                           decodeTexel(image, x0 + pitch - 2, y0 + inner)),
                              angleBetween(decodeTexel(image, x0 + i, y0),
                                           decodeTexel(image, x0 + inner, y0 + 1)),
                              angleBetween(decodeTexel(image, x0 + i, y0 + pitch - 1),
                                           decodeTexel(image, x0 + inner, y0 + pitch - 2))});
      }
      // Byte rounding moves a unit vector by at most sqrt(3) / 255, about 0.007, which stays under
      // this limit.
      EXPECT_LT(worstLength, 0.01);
      EXPECT_LT(worstStep, 0.3);
    }
  }
}

TEST(AtlasPainter, TilesWithoutAPatchHoldTheFlatNormal) {
  const BaseMesh mesh = makeBaseMesh();
  const int textureSize = 256, pitch = 32;
  const TgaImage image = paintNormalAtlas(mesh, kTigerShape, kLevel, textureSize, pitch - 2);
  for (int tile = kBaseTriangleCount; tile < kAtlasTilesPerRow * kAtlasTilesPerRow; ++tile) {
    const int x0 = (tile % kAtlasTilesPerRow) * pitch;
    const int y0 = (tile / kAtlasTilesPerRow) * pitch;
    for (int j = 0; j < pitch; ++j) {
      for (int i = 0; i < pitch; ++i) {
        const std::uint8_t* texel =
            &image.pixels[(static_cast<size_t>(y0 + j) * textureSize + x0 + i) * 3];
        // ASSERT stops at the first wrong texel; a tile holds 32 * 32 = 1024 of them.
        ASSERT_EQ(texel[0], kNeutralNormalBgr[0]) << "tile " << tile;
        ASSERT_EQ(texel[1], kNeutralNormalBgr[1]) << "tile " << tile;
        ASSERT_EQ(texel[2], kNeutralNormalBgr[2]) << "tile " << tile;
      }
    }
  }
}

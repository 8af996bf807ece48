/*
 * Checks the pieces that atlas tiles are made of: the packing of a normal into bytes, the neutral
 * background, and the frame that leads from texel positions back to a patch's grid weights. The
 * frame test feeds the output of computeTileCoords through makeTileFrame, so the two have to agree
 * on tile placement.
 */
#include "import/atlas_tile.h"

#include <gtest/gtest.h>

#include "patch/build.h"
#include "patch/tile_coords.h"

namespace {

struct EncodeCase {
  double n;
  int byte;
};

} // namespace

// The values fit (n + 1) / 2 * 255, rounded and clamped: 0.5 gives 191.25 and so 191, while 0
// gives 127.5 and so 128.
TEST(AtlasTile, EncodeNormalComponentMapsMinusOneToOneOntoBytes) {
  static const EncodeCase kCases[] = {{-1.0, 0},   {1.0, 255},  {0.0, 128}, {-0.5, 64},
                                      {0.5, 191},  {-2.0, 0},   {3.0, 255}, {0.999, 255},
                                      {-0.999, 0}, {0.2, 153}};
  for (const EncodeCase& c : kCases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(encodeNormalComponent(c.n), c.byte);
  }
}

TEST(AtlasTile, StoreNormalTexelWritesBlueGreenRedAsZYX) {
  std::uint8_t texel[3] = {0, 0, 0};
  storeNormalTexel({1.0, 0.0, -1.0}, texel);
  EXPECT_EQ(texel[0], 0);   // z
  EXPECT_EQ(texel[1], 128); // y
  EXPECT_EQ(texel[2], 255); // x
}

TEST(AtlasTile, NeutralAtlasIsSquareBgrFlatNormal) {
  const TgaImage image = makeNeutralAtlas(256);
  EXPECT_EQ(image.width, 256);
  EXPECT_EQ(image.height, 256);
  EXPECT_EQ(image.components, 3);
  EXPECT_EQ(image.format, kFormatBgr);
  ASSERT_EQ(image.pixels.size(), 256u * 256u * 3u);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    ASSERT_EQ(image.pixels[i], kNeutralNormalBgr[i % 3]) << "byte " << i;
  }
}

// The frame inverts computeTileCoords: every grid vertex's (s, t) maps
// back to its own barycentric weights (c / 2^L, r / 2^L).
TEST(AtlasTile, FrameMapsTileCoordinatesBackToGridWeights) {
  struct Case {
    int patch;
    int level;
    int textureSize;
    int tileInterior;
  };
  // The interior plus a border of 2 fills an eighth of the texture: 30 + 2 = 256 / 8. Patch 9 is
  // in column 1, row 1, so with pitch 64 it spans texels 64 to 127; patch 63 is the last tile.
  static const Case kCases[] = {{0, 2, 256, 30}, {9, 3, 512, 62}, {63, 5, 1024, 126}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.patch);
    const TileFrame frame = makeTileFrame(c.patch, c.level, c.textureSize, c.tileInterior);
    DoubleArray coords;
    const int n = computeEdgeVertexCount(c.level);
    computeTileCoords(n, c.patch, coords, c.textureSize, c.tileInterior);
    size_t index = 0;
    for (int r = 0; r < n; ++r) {
      // index follows the vertex order, in which row r has n - r points.
      for (int col = 0; col < n - r; ++col, ++index) {
        // A texel centre sits half a texel past the texel's corner.
        const double x = coords[2 * index] * c.textureSize - frame.originX;
        const double y = coords[2 * index + 1] * c.textureSize - frame.originY;
        const double u = frame.inverse[0][0] * x + frame.inverse[0][1] * y;
        const double v = frame.inverse[1][0] * x + frame.inverse[1][1] * y;
        EXPECT_NEAR(u, col / double(n - 1), 1e-12);
        EXPECT_NEAR(v, r / double(n - 1), 1e-12);
      }
    }
    const int pitch = c.tileInterior + 2;
    EXPECT_EQ(frame.firstX, (c.patch % 8) * pitch);
    EXPECT_EQ(frame.lastX, (c.patch % 8) * pitch + pitch - 1);
    EXPECT_EQ(frame.firstY, (c.patch / 8) * pitch);
    EXPECT_EQ(frame.lastY, (c.patch / 8) * pitch + pitch - 1);
  }
}

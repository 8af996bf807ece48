/*
 * Pins down the texture coordinates computeTileCoords gives the vertices of a triangular patch in
 * an atlas of 8 x 8 tiles. The tests append a patch to an array and read chosen pairs back through
 * pairIndex, which turns a row and column into a place in the flat array. Expected values are
 * built in texels from a tile pitch of the interior plus two, then related to the texture size.
 */
#include "patch/tile_coords.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// Coordinates of vertex (row r, column c) in the order computeTileCoords
// writes them.
size_t pairIndex(int edgeVertices, int r, int c) {
  // Row r holds edgeVertices - r pairs, so with 17 the last row starts at 17 + 16 + ... + 2 = 152.
  // Callers double the result, as a pair takes two doubles.
  size_t index = 0;
  for (int row = 0; row < r; ++row) index += static_cast<size_t>(edgeVertices - row);
  return index + static_cast<size_t>(c);
}

} // namespace

TEST(ComputeTileCoords, PatchNineOfTheStartupAtlas) {
  DoubleArray coords;
  computeTileCoords(17, 9, coords, 256, 30);
  ASSERT_EQ(coords.size(), 2u * 17 * 18 / 2);
  // Patch 9 sits in tile column 1, row 1: 1 * 32 + 1 = 33, and 33 / 256 = 0.12890625. Sixteen rows
  // on, the first coordinate is 33 + 30 = 63 texels.
  EXPECT_DOUBLE_EQ(coords[0], 0.12890625);
  EXPECT_DOUBLE_EQ(coords[1], 0.12890625);
  const size_t row16 = pairIndex(17, 16, 0);
  EXPECT_DOUBLE_EQ(coords[2 * row16], 0.24609375);
  EXPECT_DOUBLE_EQ(coords[2 * row16 + 1], 0.12890625);
}

TEST(ComputeTileCoords, CornersLandOnTheTileInteriorCorners) {
  struct Case {
    int edgeVertices;
    int patchIndex;
    int textureSize;
    int tileInterior;
  };
  static const Case cases[] = {
      {17, 0, 256, 30}, {17, 9, 256, 30}, {5, 63, 512, 62}, {9, 20, 1024, 126}, {2, 7, 256, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "patch " << c.patchIndex << ", size " << c.textureSize);
    DoubleArray coords;
    computeTileCoords(c.edgeVertices, c.patchIndex, coords, c.textureSize, c.tileInterior);
    const int n = c.edgeVertices;
    ASSERT_EQ(coords.size(), static_cast<size_t>(n) * (n + 1));
    // One texel of margin on either side of the interior: patch 63 at size 512 spans 7 * 64 + 1 =
    // 449 to 511.
    const int pitch = c.tileInterior + 2;
    const double col0 = (c.patchIndex % 8) * pitch + 1;
    const double row0 = (c.patchIndex / 8) * pitch + 1;
    const double size = c.textureSize;
    const size_t first = pairIndex(n, 0, 0);
    const size_t alongColumn = pairIndex(n, 0, n - 1);
    const size_t alongRow = pairIndex(n, n - 1, 0);
    EXPECT_DOUBLE_EQ(coords[2 * first] * size, col0);
    EXPECT_DOUBLE_EQ(coords[2 * first + 1] * size, row0);
    EXPECT_DOUBLE_EQ(coords[2 * alongColumn] * size, col0);
    EXPECT_DOUBLE_EQ(coords[2 * alongColumn + 1] * size, row0 + c.tileInterior);
    EXPECT_DOUBLE_EQ(coords[2 * alongRow] * size, col0 + c.tileInterior);
    EXPECT_DOUBLE_EQ(coords[2 * alongRow + 1] * size, row0);
  }
}

TEST(ComputeTileCoords, PatchZeroStartsOneTexelIn) {
  for (int size : {256, 512, 1024}) {
    SCOPED_TRACE(size);
    DoubleArray coords;
    computeTileCoords(9, 0, coords, size, size / 8 - 2);
    EXPECT_DOUBLE_EQ(coords[0], 1.0 / size);
    EXPECT_DOUBLE_EQ(coords[1], 1.0 / size);
  }
}

TEST(ComputeTileCoords, PatchSixtyFourAndBeyondLieOutsideTheAtlas) {
  DoubleArray coords;
  computeTileCoords(17, 64, coords, 256, 30);
  // The index is not wrapped: 64 / 8 gives tile row 8, which starts at 8 * 32 + 1 = 257 texels.
  EXPECT_DOUBLE_EQ(coords[0], 1.0 / 256);
  EXPECT_DOUBLE_EQ(coords[1], 257.0 / 256);
  for (size_t i = 1; i < coords.size(); i += 2) EXPECT_GT(coords[i], 1.0);
}

TEST(ComputeTileCoords, AppendsToWhatTheArrayHolds) {
  DoubleArray coords = {-1.0, -2.0};
  computeTileCoords(3, 1, coords, 256, 30);
  // Three edge vertices make 3 + 2 + 1 = 6 pairs, hence 12 new doubles after the two already
  // there.
  ASSERT_EQ(coords.size(), 2u + 12u);
  EXPECT_EQ(coords[0], -1.0);
  EXPECT_EQ(coords[1], -2.0);
  EXPECT_DOUBLE_EQ(coords[2], 33.0 / 256);
}

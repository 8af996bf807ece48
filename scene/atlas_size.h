#pragma once

#include <cstdint>

#include "patch/tile_coords.h" // kAtlasTilesPerRow: the tile layout lives with the tile coordinates

// The atlas sizes by size index, on their own so that the program state,
// the size menu and the tools can name them without the renderer.

constexpr int kAtlasSizeCount = 3;
// Size index of the 256-texel pair that start-up loads, and of the largest.
constexpr int kStartupAtlasSizeIndex = 2;
constexpr int kLargestAtlasSizeIndex = 0;

// Edge of the atlas and of one tile's interior in texels, by size index;
// the interior is always textureSize / 8 - 2.
struct AtlasSize {
  int textureSize;
  int tileInterior;
};
constexpr AtlasSize kAtlasSizes[kAtlasSizeCount] = {{1024, 126}, {512, 62}, {256, 30}};
constexpr int kNoAtlasSize = -1;
// Pixel limit for decoding an atlas image: the largest atlas in the table.
constexpr std::uint64_t kAtlasMaxPixels =
    static_cast<std::uint64_t>(kAtlasSizes[kLargestAtlasSizeIndex].textureSize) *
    kAtlasSizes[kLargestAtlasSizeIndex].textureSize;

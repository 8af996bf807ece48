#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/vec3d.h"
#include "image/tga.h"

constexpr int kAtlasTilesPerRow = 8;
constexpr int kAtlasSizeCount = 3;

// The renderer's atlas record: the two decoded images of the current size
// and the blend of them that is uploaded.
struct AtlasState {
  bool loaded = false;
  TgaImage startMap;
  TgaImage endMap;
  std::vector<std::uint8_t> blendBuffer;
};

extern AtlasState atlas;

// Atlas file names of size index 0 (1024), 1 (512) and 2 (256 and any other).
const char* startAtlasFileName(int sizeIndex);
const char* endAtlasFileName(int sizeIndex);

// Reads the pair of one size, blends it at appState.morphT and builds the
// texture with its mipmaps. Ends the program when an image cannot be
// opened or decoded, when the two differ in layout, or when memory runs out.
void loadNormalMaps(int sizeIndex);

// Refreshes level 0 of the atlas texture; remakes the blend first while the
// morph runs.
void updateNormalMapTexture(double t);

// Frees both images and the blend buffer.
void releaseNormalMaps();

// Opens `path` and decodes it; ends the program when it cannot be opened
// or decoded.
TgaImage readImageFile(const char* path);

// blend[i] = trunc(start[i] * (1 - t) + end[i] * t), byte by byte, equal to
// the double-precision formula for every t in [0, 1].
void blendBytes(const std::uint8_t* start, const std::uint8_t* end, double t,
                std::uint8_t* out, std::size_t count);

// Appends the atlas (s, t) of every grid vertex of patch `patchIndex` to
// `out`, in vertex order.
void computeTileCoords(int edgeVertices, int patchIndex, DoubleArray& out,
                       int textureSize, int tileInterior);

// Recomputes texCoords of every patch of appState.
void updateAllTileCoords(int textureSize, int tileInterior);

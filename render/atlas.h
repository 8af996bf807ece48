#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/vec3d.h"
#include "image/tga.h"
#include "patch/tile_coords.h"
#include "render/atlas_size.h"

// Size index of the atlas whose edge is `textureSize` texels, or
// kNoAtlasSize when no atlas has that size.
int findAtlasSizeIndex(int textureSize);

// Atlas file names of size index 0 (1024), 1 (512) and 2 (256 and any other).
const char* startAtlasFileName(int sizeIndex);
const char* endAtlasFileName(int sizeIndex);

// The two images of one atlas size, read and checked: both square
// true-colour images of the size's textureSize texels, in the same layout.
struct AtlasPair {
  TgaImage startMap;
  TgaImage endMap;
};

// The path of an atlas file in `folder`: the bare file name for an empty
// folder (the working directory), else folder/name.
std::string atlasFilePath(const std::string& folder, const char* fileName);

// Opens `path` ("rb"), reads its header and, only when the header describes
// a square true-colour image (24 or 32 bits) of textureSize x textureSize
// pixels, decodes it into `image`. Otherwise returns false with one line in
// `error`: "ostavik: could not open \"PATH\"", "ostavik: could not decode
// \"PATH\" (REASON)" or the line of describeAtlasShape. Never prints.
bool readImageFile(const std::string& path, int textureSize, TgaImage& image,
                   std::string& error);

// Reads and checks the pair of size index `sizeIndex` (any index outside
// the table gives the 256 pair) from `folder` (see atlasFilePath): the
// start image first, so when both are unusable the start image is named,
// then the end image, then that the two share their layout. Returns false
// with the one line of the first problem in `error`. Never prints.
bool readAtlasPair(int sizeIndex, const std::string& folder, AtlasPair& pair,
                   std::string& error);

// Reads the pair of one size from the working directory (readAtlasPair),
// blends it at appState.morphT, builds the texture renderer.normalMapTexture
// with its mipmaps on unit 0 (GL_CLAMP, GL_LINEAR) and leaves it bound
// there. Expects no images to be held. Ends the program with the line of
// readAtlasPair on stdout when the pair cannot be used, and with a line on
// stderr when the blend buffer cannot be allocated.
void loadNormalMaps(int sizeIndex);

// Replaces level 0 of normalMapTexture with the blend buffer, on unit 0
// (left active). When the buffer holds the blend of another t (t taken
// within [0, 1]), remakes it at t first: it takes the worker's blend when
// one was started for exactly this t (waiting for it to finish), else
// blends here. The uploaded bytes are always the blend at t. Does nothing
// when no images are loaded.
void updateNormalMapTexture(double t);

// Starts making the blend at t (taken within [0, 1]) on the atlas's worker
// thread, for a later updateNormalMapTexture(t); the frame calls it while
// the morph runs, with the next frame's t, before it draws. Does nothing
// when no images are loaded, when the buffer or a started blend already
// is for t, or when the worker's buffer cannot be allocated. Waits for a
// blend still running for another t before it starts this one.
void startNextBlend(double t);

// Stops the worker, then frees both images and the blend buffers; the
// record is empty afterwards.
void releaseNormalMaps();

// The one line that refuses an atlas file whose header is not that of a
// square true-colour image (24 or 32 bits) of textureSize x textureSize
// pixels: it names the file, what the header describes and what was
// expected. Empty when the header fits.
std::string describeAtlasShape(const std::string& path, const TgaInfo& info, int textureSize);

// The one line that refuses a start and end image of different size or
// layout (width, height, components, format), naming both files and their
// sizes; empty when the two match.
std::string describeAtlasMismatch(const std::string& startPath, const TgaImage& start,
                                  const std::string& endPath, const TgaImage& end);

// blend[i] = trunc(start[i] * (1 - t) + end[i] * t), byte by byte, equal to
// the double-precision formula for every t in [0, 1] (render/blend.h).
void blendBytes(const std::uint8_t* start, const std::uint8_t* end, double t,
                std::uint8_t* out, std::size_t count);

// Replaces texCoords of every patch of appState (patchCount of them, with
// n = 2^maxLevel + 1) by fresh coordinates for the given atlas size.
void updateAllTileCoords(int textureSize, int tileInterior);

#pragma once

#include <string>
#include <vector>

#include "image/tga.h"
#include "patch/patch.h"
#include "scene/atlas_size.h"

// The atlas files of a scene folder: their names by size index, and
// reading and checking one pair. No GL: the scene tools name the files with
// it, the renderer reads them with it.
//
// The renderer's messages start with a short tag naming their source:
// "OpenGL error: " for GL, "zelbrin: " for memory, and kAtlasMessageTag,
// "ostavik: ", for the atlas images. "ostavik" and "zelbrin" are plain
// names for those two sources, not words or abbreviations with a meaning
// of their own; they are part of the viewer's fixed message texts, which
// scripts match, so they stay letter for letter. Every line these
// functions give starts with the atlas tag, so a user (and a script) can
// tell an unusable image from the other failures.
constexpr const char* kAtlasMessageTag = "ostavik: ";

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

// Replaces texCoords of every patch (patch k takes tile k; every patch has
// n = 2^maxLevel + 1 vertices along an edge) by fresh coordinates for the
// given atlas size.
void updateAllTileCoords(std::vector<Patch>& patches, int maxLevel, int textureSize,
                         int tileInterior);

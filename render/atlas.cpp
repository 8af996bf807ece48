#include "render/atlas.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

#include "app/state.h"
#include "core/fatal.h"
#include "render/extensions.h"
#include "render/gl.h"
#include "render/renderer_state.h"

constexpr const char* kBlendAllocationFailed = "zelbrin: malloc failed in loadNormalMaps";
// One texel of border on each side separates neighbouring tile interiors.
constexpr int kTileBorderTexels = 1;

struct AtlasFilePair {
  const char* start;
  const char* end;
};

// By size index: 1024, 512, 256 texels.
static const AtlasFilePair kAtlasFiles[kAtlasSizeCount] = {
    {"venus1024.tga", "tiger1024.tga"},
    {"venus512.tga", "tiger512.tga"},
    {"venus256.tga", "tiger256.tga"},
};

static const AtlasFilePair& atlasFiles(int sizeIndex) {
  const bool listed = sizeIndex >= 0 && sizeIndex < kAtlasSizeCount;
  return kAtlasFiles[listed ? sizeIndex : kStartupAtlasSizeIndex];
}

static std::size_t imageBytes(const TgaImage& image) {
  return static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) *
         static_cast<std::size_t>(image.components);
}

static const char* formatName(unsigned format) {
  switch (format) {
    case kFormatBgr: return "BGR";
    case kFormatBgra: return "BGRA";
    case kFormatLuminance: return "grey";
    case kFormatColorIndex: return "indexed";
    case kFormatRgb: return "RGB";
    default: return "unknown format";
  }
}

static std::string describeLayout(const TgaImage& image) {
  return std::to_string(image.width) + " x " + std::to_string(image.height) + " " +
         formatName(image.format);
}

// morphT runs 0.01 past 1 between the last frame and the next frame's
// clamp; a size chosen in between blends at 1, as that frame will.
static double clampBlendParameter(double t) { return std::clamp(t, 0.0, 1.0); }

static void blendIntoBuffer(double t) {
  AtlasState& atlas = renderer.atlas;
  blendBytes(atlas.startMap.pixels.data(), atlas.endMap.pixels.data(), clampBlendParameter(t),
             atlas.blendBuffer.get(), atlas.blendBufferSize);
}

static void bindAtlasOnUnitZero() {
  ext.glActiveTextureARB(GL_TEXTURE0_ARB);
  glBindTexture(GL_TEXTURE_2D, renderer.normalMapTexture);
}

int findAtlasSizeIndex(int textureSize) {
  for (int index = 0; index < kAtlasSizeCount; ++index) {
    if (kAtlasSizes[index].textureSize == textureSize) return index;
  }
  return kNoAtlasSize;
}

const char* startAtlasFileName(int sizeIndex) { return atlasFiles(sizeIndex).start; }

const char* endAtlasFileName(int sizeIndex) { return atlasFiles(sizeIndex).end; }

void loadNormalMaps(int sizeIndex) {
  AtlasState& atlas = renderer.atlas;
  assert(!atlas.loaded && "releaseNormalMaps comes before loadNormalMaps");
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

  const char* startPath = startAtlasFileName(sizeIndex);
  const char* endPath = endAtlasFileName(sizeIndex);
  TgaImage startMap = readImageFile(startPath);
  TgaImage endMap = readImageFile(endPath);
  const std::string mismatch = describeAtlasMismatch(startPath, startMap, endPath, endMap);
  if (!mismatch.empty()) fatalError(mismatch, stdout);

  const std::size_t bytes = imageBytes(startMap);
  assert(startMap.pixels.size() == bytes && endMap.pixels.size() == bytes &&
         "readTga gives width * height * components bytes");
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[bytes]);
  if (!buffer) fatalError(kBlendAllocationFailed, stderr);

  atlas.startMap = std::move(startMap);
  atlas.endMap = std::move(endMap);
  atlas.blendBuffer = std::move(buffer);
  atlas.blendBufferSize = bytes;
  atlas.loaded = true;
  blendIntoBuffer(appState.morphT);

  bindAtlasOnUnitZero();
  const TgaImage& layout = atlas.startMap;
  gluBuild2DMipmaps(GL_TEXTURE_2D, layout.components, layout.width, layout.height, layout.format,
                    GL_UNSIGNED_BYTE, atlas.blendBuffer.get());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  reportGlError();
}

void updateNormalMapTexture(double t) {
  const AtlasState& atlas = renderer.atlas;
  if (!atlas.loaded) return;
  if (appState.morphing) blendIntoBuffer(t);
  bindAtlasOnUnitZero();
  const TgaImage& layout = atlas.startMap;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, layout.width, layout.height, layout.format,
                  GL_UNSIGNED_BYTE, atlas.blendBuffer.get());
}

void releaseNormalMaps() { renderer.atlas = AtlasState{}; }

TgaImage readImageFile(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    fatalError(std::string("ostavik: could not open \"") + path + "\"", stdout);
  }
  TgaImage image;
  std::string reason;
  const bool decoded = readTga(file, path, kAtlasMaxPixels, image, &reason);
  std::fclose(file);
  if (!decoded) {
    fatalError(std::string("ostavik: could not decode \"") + path + "\" (" + reason + ")", stdout);
  }
  return image;
}

std::string describeAtlasMismatch(const char* startPath, const TgaImage& start,
                                  const char* endPath, const TgaImage& end) {
  const bool same = start.width == end.width && start.height == end.height &&
                    start.components == end.components && start.format == end.format;
  if (same) return std::string();
  return std::string("ostavik: \"") + startPath + "\" is " + describeLayout(start) + " but \"" +
         endPath + "\" is " + describeLayout(end);
}

void computeTileCoords(int edgeVertices, int patchIndex, DoubleArray& out, int textureSize,
                       int tileInterior) {
  assert(edgeVertices >= 2 && "a patch edge has at least its two corners");
  assert(patchIndex >= 0 && textureSize > 0 && "a patch index and an atlas size");
  const int tilePitch = tileInterior + 2 * kTileBorderTexels;
  const int col0 = (patchIndex % kAtlasTilesPerRow) * tilePitch;
  const int row0 = (patchIndex / kAtlasTilesPerRow) * tilePitch;
  const double texelsPerStep = static_cast<double>(tileInterior) / (edgeVertices - 1);
  const double size = textureSize;
  const std::size_t pairCount =
      static_cast<std::size_t>(edgeVertices) * static_cast<std::size_t>(edgeVertices + 1) / 2;
  out.reserve(out.size() + 2 * pairCount);
  for (int r = 0; r < edgeVertices; ++r) {
    for (int c = 0; c < edgeVertices - r; ++c) {
      out.push_back((r * texelsPerStep + col0 + kTileBorderTexels) / size);
      out.push_back((c * texelsPerStep + row0 + kTileBorderTexels) / size);
    }
  }
}

void updateAllTileCoords(int textureSize, int tileInterior) {
  AppState& state = appState;
  const int edgeVertices = static_cast<int>(std::pow(2.0, state.maxLevel)) + 1;
  assert(static_cast<int>(state.patches.size()) >= state.patchCount &&
         "every counted patch exists");
  for (int k = 0; k < state.patchCount; ++k) {
    DoubleArray coords;
    computeTileCoords(edgeVertices, k, coords, textureSize, tileInterior);
    state.patches[static_cast<std::size_t>(k)].texCoords = std::move(coords);
  }
}

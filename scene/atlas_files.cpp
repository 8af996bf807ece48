/*
 * Reads and checks the start and end images of one atlas size, and gives the patches texture
 * coordinates to suit it. readAtlasPair turns a size index into two paths, reads each file through
 * readImageFile and then compares the two layouts. The describe functions return an empty string
 * when their check passes, and the readers use that as the test as well as the message. The pair
 * handed in by the caller changes only when every step has succeeded.
 */
#include "scene/atlas_files.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "patch/tile_coords.h"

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

// The size index itself when it is in the table, else the start-up one.
static int atlasSizeIndex(int sizeIndex) {
  const bool listed = sizeIndex >= 0 && sizeIndex < kAtlasSizeCount;
  return listed ? sizeIndex : kStartupAtlasSizeIndex;
}

static const AtlasFilePair& atlasFiles(int sizeIndex) {
  // Indexing goes through atlasSizeIndex, so an index such as -1 or 7 gives the start-up pair
  // instead of reading outside the table.
  return kAtlasFiles[atlasSizeIndex(sizeIndex)];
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

// What kind of image a decode in `format` gives, as the shape line names it.
static const char* imageKindName(unsigned format) {
  switch (format) {
    case kFormatBgr:
    case kFormatBgra: return "true-colour";
    case kFormatLuminance: return "grey";
    case kFormatColorIndex: return "colour-indexed";
    default: return "unknown";
  }
}

// Only the two blue-first layouts count as true colour here; a header reported as kFormatRgb is
// refused by describeAtlasShape.
static bool isTrueColour(const TgaInfo& info) {
  return info.format == kFormatBgr || info.format == kFormatBgra;
}

static std::string describeSize(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

static std::string describeLayout(const TgaImage& image) {
  return describeSize(image.width, image.height) + " " + formatName(image.format);
}

// Only an exact edge length matches: 512 gives index 1, while 300 gives kNoAtlasSize and not the
// nearest size.
int findAtlasSizeIndex(int textureSize) {
  for (int index = 0; index < kAtlasSizeCount; ++index) {
    if (kAtlasSizes[index].textureSize == textureSize) return index;
  }
  return kNoAtlasSize;
}

const char* startAtlasFileName(int sizeIndex) { return atlasFiles(sizeIndex).start; }

const char* endAtlasFileName(int sizeIndex) { return atlasFiles(sizeIndex).end; }

std::string atlasFilePath(const std::string& folder, const char* fileName) {
  // Joining with an empty folder would give "/venus256.tga", a path at the file system root,
  // instead of a file in the working directory.
  if (folder.empty()) return fileName;
  return folder + "/" + fileName;
}

bool readImageFile(const std::string& path, int textureSize, TgaImage& image,
                   std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::string(kAtlasMessageTag) + "could not open \"" + path + "\"";
    return false;
  }
  TgaInfo info;
  std::string reason;
  bool usable = readTgaInfo(file, path.c_str(), info, &reason);
  if (usable) {
    // The header is checked before any pixels are decoded, so a file of the wrong size costs no
    // decoding. On a match this also clears whatever `error` held before.
    error = describeAtlasShape(path, info, textureSize);
    if (!error.empty()) {
      // This return needs its own fclose, and it leaves early because `error` already holds the
      // full line and must not be replaced by the "could not decode" one.
      std::fclose(file);
      return false;
    }
    // The cast comes before the multiplication so that the product is formed in 64 bits; an edge
    // of 1024 gives 1048576 pixels.
    const std::uint64_t pixels = static_cast<std::uint64_t>(textureSize) * textureSize;
    usable = readTga(file, path.c_str(), pixels, image, &reason);
  }
  std::fclose(file);
  // Reached with `usable` false both when the header could not be read and when decoding failed;
  // `reason` is the text passed to whichever call failed.
  if (!usable) error = std::string(kAtlasMessageTag) + "could not decode \"" + path + "\" (" + reason + ")";
  return usable;
}

bool readAtlasPair(int sizeIndex, const std::string& folder, AtlasPair& pair,
                   std::string& error) {
  const int textureSize = kAtlasSizes[atlasSizeIndex(sizeIndex)].textureSize;
  const std::string startPath = atlasFilePath(folder, startAtlasFileName(sizeIndex));
  const std::string endPath = atlasFilePath(folder, endAtlasFileName(sizeIndex));
  // Both images are read into a local pair, so a failure on the second does not leave the caller
  // with a new start image beside an old end image.
  AtlasPair read;
  if (!readImageFile(startPath, textureSize, read.startMap, error)) return false;
  if (!readImageFile(endPath, textureSize, read.endMap, error)) return false;
  // Two files can each pass the shape check and still differ, for instance one of 24 bits and one
  // of 32. The blend walks both images byte by byte with one count, so their layouts have to
  // agree.
  error = describeAtlasMismatch(startPath, read.startMap, endPath, read.endMap);
  if (!error.empty()) return false;
  pair = std::move(read);
  return true;
}

std::string describeAtlasShape(const std::string& path, const TgaInfo& info, int textureSize) {
  if (isTrueColour(info) && info.width == textureSize && info.height == textureSize) {
    return std::string();
  }
  return std::string(kAtlasMessageTag) + "\"" + path + "\" is a " + describeSize(info.width, info.height) + " " +
         imageKindName(info.format) + " image of " + std::to_string(info.depth) +
         " bits, expected a " + describeSize(textureSize, textureSize) +
         " true-colour image of 24 or 32 bits";
}

std::string describeAtlasMismatch(const std::string& startPath, const TgaImage& start,
                                  const std::string& endPath, const TgaImage& end) {
  const bool same = start.width == end.width && start.height == end.height &&
                    start.components == end.components && start.format == end.format;
  if (same) return std::string();
  return std::string(kAtlasMessageTag) + "\"" + startPath + "\" is " + describeLayout(start) + " but \"" + endPath +
         "\" is " + describeLayout(end);
}

void updateAllTileCoords(std::vector<Patch>& patches, int maxLevel, int textureSize,
                         int tileInterior) {
  // An edge split into 2^maxLevel segments has one more vertex than segments: maxLevel 3 gives 8 +
  // 1 = 9.
  const int edgeVertices = static_cast<int>(std::pow(2.0, maxLevel)) + 1;
  for (std::size_t k = 0; k < patches.size(); ++k) {
    DoubleArray coords;
    // The position in `patches` is also the tile number, so reordering the vector would give the
    // patches other tiles.
    computeTileCoords(edgeVertices, static_cast<int>(k), coords, textureSize, tileInterior);
    patches[k].texCoords = std::move(coords);
  }
}

#pragma once

#include <cstdint>

#include "core/vec3d.h"
#include "image/tga.h"

// Normal-map atlases as the viewer reads them: square 24-bit images
// (kFormatBgr, 3 components), rows bottom first, each texel an
// object-space unit normal stored as bytes B = z, G = y, R = x.
constexpr int kAtlasBytesPerTexel = 3;

// Texel bytes of the flat normal (0, 0, 1), B, G, R: tiles without a patch.
constexpr std::uint8_t kNeutralNormalBgr[kAtlasBytesPerTexel] = {255, 128, 128};

// One normal component n in [-1, 1] as a byte: (n + 1) / 2 * 255, rounded
// to the nearest byte; values outside [-1, 1] are clamped.
std::uint8_t encodeNormalComponent(double n);

// Writes the three bytes of normal `n` to `texel` (B = z, G = y, R = x).
void storeNormalTexel(Vec3d n, std::uint8_t* texel);

// An atlas of `textureSize` texels square, every texel kNeutralNormalBgr.
TgaImage makeNeutralAtlas(int textureSize);

// One patch's place in the atlas, from where computeTileCoords puts its
// three corners: texel positions (x, y) relate to the grid's barycentric
// weights (u, v) by (x, y) = origin + u * (corner 1 - corner 0) +
// v * (corner 2 - corner 0), a right isosceles triangle of tileInterior
// texels along its two short sides, where u runs along the grid's columns (u = 1
// at vertex 2^L) and v along its rows (v = 1 at the last vertex). The tile
// covers texels firstX .. lastX by firstY .. lastY: its interior and the
// one-texel border, clipped to the image.
struct TileFrame {
  double originX = 0.0;
  double originY = 0.0;
  double forward[2][2] = {{0.0, 0.0}, {0.0, 0.0}}; // (u, v) to (x, y) offsets
  double inverse[2][2] = {{0.0, 0.0}, {0.0, 0.0}}; // (x, y) offsets to (u, v)
  int firstX = 0;
  int lastX = 0;
  int firstY = 0;
  int lastY = 0;
};

// The frame of patch `patch` of a level-`maxLevel` scene in an atlas of
// `textureSize` texels with tiles of `tileInterior` texels.
TileFrame makeTileFrame(int patch, int maxLevel, int textureSize, int tileInterior);

// The barycentric weights (u, v) of the centre of texel (x, y).
void computeTexelWeights(const TileFrame& frame, int x, int y, double& u, double& v);

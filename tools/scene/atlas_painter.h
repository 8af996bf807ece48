#pragma once

#include <cstdint>

#include "image/tga.h"
#include "tools/scene/base_mesh.h"

// Texel bytes of the flat normal (0, 0, 1), B, G, R: tiles without a patch.
constexpr std::uint8_t kNeutralNormalBgr[3] = {255, 128, 128};

// One normal component n in [-1, 1] as a byte: (n + 1) / 2 * 255, rounded
// to the nearest byte; values outside [-1, 1] are clamped.
std::uint8_t encodeNormalComponent(double n);

// Paints the object-space normal-map atlas of `shape` for the patches of
// `mesh` (patch p = triangle p, gridded at level `maxLevel`): a square
// 24-bit image (kFormatBgr, 3 components) of `textureSize` texels, rows
// bottom first, each texel holding computeReliefNormal as bytes B = z,
// G = y, R = x (encodeNormalComponent). Each patch's tile is laid out by
// computeTileCoords: the texel centre at (s, t) * textureSize gets the
// normal of the grid point that computeTileCoords places there (s along
// the grid row, t along the column). Texels of the tile outside the
// triangle and its one-texel border get the triangle's parametrisation
// extended beyond it, so filtering near a tile edge reads the neighbouring
// surface's normals. Tiles without a patch hold kNeutralNormalBgr. Expects
// tileInterior = textureSize / 8 - 2 and at most 64 patches.
TgaImage paintNormalAtlas(const BaseMesh& mesh, int shape, int maxLevel, int textureSize,
                          int tileInterior);

#pragma once

#include "core/vec3d.h"

// The normal-map atlas holds 8 x 8 square tiles, one per patch.
constexpr int kAtlasTilesPerRow = 8;
// One texel of border on each side separates neighbouring tile interiors.
constexpr int kTileBorderTexels = 1;

// Appends the atlas (s, t) of every grid vertex of patch `patchIndex` to
// `out`, in vertex order: row r (0 .. n - 1, n = edgeVertices) holds
// columns 0 .. n - 1 - r; s follows the row and t the column. The tile of
// patch k sits in tile column k mod 8 and tile row k div 8; indices of 64
// or more give t beyond 1. Expects edgeVertices >= 2.
void computeTileCoords(int edgeVertices, int patchIndex, DoubleArray& out,
                       int textureSize, int tileInterior);

#pragma once

#include "image/tga.h"
#include "import/base_mesh.h"

// Paints the object-space normal-map atlas of `shape` for the patches of
// `mesh` (patch p = triangle p, gridded at level `maxLevel`) as the viewer
// reads it (import/atlas_tile.h), `textureSize` texels square, each texel
// holding computeReliefNormal. Each patch's tile is laid out by
// computeTileCoords: the texel centre at (s, t) * textureSize gets the
// normal of the grid point that computeTileCoords places there (s along
// the grid row, t along the column). Texels of the tile outside the
// triangle and its one-texel border get the triangle's parametrisation
// extended beyond it, so filtering near a tile edge reads the neighbouring
// surface's normals. Tiles without a patch hold kNeutralNormalBgr. Expects
// tileInterior = textureSize / 8 - 2 and at most 64 patches.
TgaImage paintNormalAtlas(const BaseMesh& mesh, int shape, int maxLevel, int textureSize,
                          int tileInterior);

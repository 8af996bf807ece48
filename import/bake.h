#pragma once

#include "image/tga.h"
#include "import/base_mesh.h"
#include "import/sampling.h"
#include "import/sphere_sampling.h"

// Bakes the object-space normal atlas of `shape` for the patches of
// `sampling` (patch p = triangle p of its base mesh, its sphere grid at
// sampling.maxLevel), in the layout and encoding the viewer
// reads (import/atlas_tile.h): `textureSize` texels square, tiles of
// `tileInterior` texels placed by computeTileCoords. A texel whose centre
// lies in the patch's triangle, or within one texel of it, holds the
// shape's interpolated vertex normal at the sphere point of that place of
// the grid (of the nearest point of the triangle for the ones just
// outside). The rest of the tile, the half beyond the triangle and the
// one-texel border, is filled by dilation: each texel copies the baked
// texel under its nearest point of the triangle, so filtering never mixes
// in anything but this patch's surface. Tiles without a patch
// hold kNeutralNormalBgr. Expects at most 64 patches and tileInterior =
// textureSize / 8 - 2.
TgaImage bakeNormalAtlas(const SphereSampling& sampling, const MappedShape& shape, int textureSize,
                         int tileInterior);

// The point of the sphere at barycentric weights (u, v) of a patch whose
// level-`maxLevel` sphere grid is `sphereGrid` (u along the columns, v
// along the rows, moved to the nearest point of the triangle): the grid's own piecewise
// linear interpolation, not normalised. Equals the grid point at
// u = c / 2^L, v = r / 2^L.
Vec3d interpolateSphereGrid(const Vec3dArray& sphereGrid, int maxLevel, double u, double v);

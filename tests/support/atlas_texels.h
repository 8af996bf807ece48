#pragma once

#include "core/vec3d.h"
#include "image/tga.h"

// What the viewer shows at each texel of a normal atlas, worked out from
// the tile coordinates the viewer gives a patch's grid vertices
// (computeTileCoords) and the patch's finest triangles as drawn.

// Where a patch's tile lies: the texel-space positions (texel units, the
// image's first row at y = 0) of its grid corners 0 (u = v = 0), 1 (u = 1,
// the end of row 0) and 2 (v = 1, the last vertex).
struct PatchTile {
  double corner[3][2];
};

PatchTile findPatchTile(int patchIndex, int maxLevel, int textureSize, int tileInterior);

// The barycentric weights (u, v) of the texel-space point (x, y) in the
// patch's tile; outside the triangle some are negative or u + v > 1.
void findTileWeights(const PatchTile& tile, double x, double y, double& u, double& v);

// (u, v) moved to the nearest point of the triangle u, v >= 0, u + v <= 1
// as the tile shows it (distances in texels: the tile is a right isosceles
// triangle, so in (u, v) too).
void clampToTriangle(double& u, double& v);

// The drawn surface of a level-`maxLevel` patch at weights (u, v): the
// finest triangle of `gridPositions` (patch vertex order: row r holds
// columns 0 .. 2^maxLevel - r) under (u, v), interpolated linearly.
Vec3d findDrawnPoint(const Vec3dArray& gridPositions, int maxLevel, double u, double v);

// Texel (x, y) of a kFormatBgr atlas, y the stored row, decoded: B = z,
// G = y, R = x, each byte mapped to [-1, 1].
Vec3d decodeAtlasTexel(const TgaImage& atlas, int x, int y);

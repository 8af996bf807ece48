/*
 * Relates atlas texels to points on a patch, for tests that check atlas contents. findPatchTile
 * gives a patch's corners in texels, findTileWeights turns a texel position into weights u and v,
 * clampToTriangle moves these into the triangle, and findDrawnPoint interpolates the grid there.
 * decodeAtlasTexel reads the stored vector.
 */
#include "tests/support/atlas_texels.h"

#include <algorithm>
#include <cmath>

#include "patch/tile_coords.h"

PatchTile findPatchTile(int patchIndex, int maxLevel, int textureSize, int tileInterior) {
  const int n = (1 << maxLevel) + 1;
  DoubleArray coords;
  computeTileCoords(n, patchIndex, coords, textureSize, tileInterior);
  const int lastVertex = n * (n + 1) / 2 - 1;
  // Vertices are numbered row by row. With maxLevel 2, n is 5 and the corners are 0, 4 and 14.
  const int cornerVertex[3] = {0, n - 1, lastVertex};
  PatchTile tile;
  for (int k = 0; k < 3; ++k) {
    tile.corner[k][0] = coords[2 * cornerVertex[k]] * textureSize;
    tile.corner[k][1] = coords[2 * cornerVertex[k] + 1] * textureSize;
  }
  return tile;
}

void findTileWeights(const PatchTile& tile, double x, double y, double& u, double& v) {
  const double ax = tile.corner[1][0] - tile.corner[0][0], ay = tile.corner[1][1] - tile.corner[0][1];
  const double bx = tile.corner[2][0] - tile.corner[0][0], by = tile.corner[2][1] - tile.corner[0][1];
  const double px = x - tile.corner[0][0], py = y - tile.corner[0][1];
  // Cramer's rule for p = u * a + v * b; the tile must have area, or this is zero.
  const double det = ax * by - ay * bx;
  u = (px * by - py * bx) / det;
  v = (ax * py - ay * px) / det;
}

void clampToTriangle(double& u, double& v) {
  if (u >= 0.0 && v >= 0.0 && u + v <= 1.0) return;
  // The two differences keep the foot of the perpendicular between the corners: (0.8, 0.6) becomes
  // (0.6, 0.4), while (1.5, 0.2) goes on to the clamp below and ends at (1, 0).
  if (u + v > 1.0 && u - v <= 1.0 && v - u <= 1.0) {
    // Beyond the long side: project onto it.
    const double excess = (u + v - 1.0) / 2.0;
    u -= excess;
    v -= excess;
    return;
  }
  u = std::min(std::max(u, 0.0), 1.0);
  v = std::min(std::max(v, 0.0), 1.0 - u);
}

Vec3d findDrawnPoint(const Vec3dArray& gridPositions, int maxLevel, double u, double v) {
  const int steps = 1 << maxLevel;
  const int n = steps + 1;
  const auto vertexAt = [n](int c, int r) { return r * n - r * (r - 1) / 2 + c; };
  const double gc = u * steps, gr = v * steps;
  int c = std::min(static_cast<int>(std::floor(gc)), steps - 1);
  int r = std::min(static_cast<int>(std::floor(gr)), steps - 1);
  c = std::max(c, 0);
  r = std::max(r, 0);
  // A point on the long side can fall in a cell outside the grid. With 4 steps, u = v = 0.5 gives
  // c = r = 2; c becomes 1 and fc 1, which still yields vertex (2, 2).
  if (c + r > steps - 1) c = steps - 1 - r;
  const double fc = gc - c, fr = gr - r;
  int i, j, k;
  double wi, wj, wk;
  if (fc + fr <= 1.0 || c + r + 1 >= steps) {
    // The upward triangle (c, r), (c + 1, r), (c, r + 1).
    i = vertexAt(c, r), j = vertexAt(c + 1, r), k = vertexAt(c, r + 1);
    wj = fc, wk = fr, wi = 1.0 - fc - fr;
  } else {
    // The downward triangle (c + 1, r + 1), (c, r + 1), (c + 1, r).
    i = vertexAt(c + 1, r + 1), j = vertexAt(c, r + 1), k = vertexAt(c + 1, r);
    wj = 1.0 - fc, wk = 1.0 - fr, wi = fc + fr - 1.0;
  }
  const Vec3d& a = gridPositions[i];
  const Vec3d& b = gridPositions[j];
  const Vec3d& d = gridPositions[k];
  return {wi * a.x + wj * b.x + wk * d.x, wi * a.y + wj * b.y + wk * d.y, wi * a.z + wj * b.z + wk * d.z};
}

Vec3d decodeAtlasTexel(const TgaImage& atlas, int x, int y) {
  const std::uint8_t* bytes = &atlas.pixels[(static_cast<size_t>(y) * atlas.width + x) * 3];
  const auto decode = [](std::uint8_t byte) { return byte / 255.0 * 2.0 - 1.0; };
  // The bytes are stored blue first, so x comes from the third.
  return {decode(bytes[2]), decode(bytes[1]), decode(bytes[0])};
}

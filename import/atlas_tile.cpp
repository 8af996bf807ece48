/*
 * Lays out patch tiles in a square normal-map atlas and encodes normals as texel bytes.
 * makeTileFrame turns a patch's three corner positions into a matrix, its inverse and a clipped
 * texel range; computeTexelWeights then applies that inverse to the texels a caller visits.
 */
#include "import/atlas_tile.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

#include "patch/build.h"
#include "patch/tile_coords.h"

constexpr int kMaxByte = 255;
constexpr double kTexelCentre = 0.5;

// First and last texel index (inclusive) covering the texel-space interval
// [low, high] of a tile interior, whose ends lie on texel edges, plus its
// border; clipped to the image.
static void findTexelRange(double low, double high, int textureSize, int& first, int& last) {
  // Rounding absorbs floating-point error in the edges, where a plain cast would turn 8.9999 into
  // 8. high is the edge after the last interior texel, hence the - 1: with a border of one, [9,
  // 17] gives 8 .. 17.
  first = std::max(0, static_cast<int>(std::lround(low)) - kTileBorderTexels);
  last = std::min(textureSize - 1, static_cast<int>(std::lround(high)) - 1 + kTileBorderTexels);
}

std::uint8_t encodeNormalComponent(double n) {
  // Clamping keeps the result within 0 .. 255. A component of 0 gives 127.5, which rounds to 128.
  const double clamped = std::min(1.0, std::max(-1.0, n));
  return static_cast<std::uint8_t>(std::lround((clamped + 1.0) * 0.5 * kMaxByte));
}

void storeNormalTexel(Vec3d n, std::uint8_t* texel) {
  texel[0] = encodeNormalComponent(n.z);
  texel[1] = encodeNormalComponent(n.y);
  texel[2] = encodeNormalComponent(n.x);
}

TgaImage makeNeutralAtlas(int textureSize) {
  TgaImage image;
  image.width = textureSize;
  image.height = textureSize;
  image.components = kAtlasBytesPerTexel;
  image.format = kFormatBgr;
  const std::size_t texelCount = static_cast<std::size_t>(textureSize) * textureSize;
  image.pixels.resize(texelCount * kAtlasBytesPerTexel);
  for (std::size_t i = 0; i < texelCount; ++i) {
    std::copy(kNeutralNormalBgr, kNeutralNormalBgr + kAtlasBytesPerTexel,
              &image.pixels[i * kAtlasBytesPerTexel]);
  }
  return image;
}

TileFrame makeTileFrame(int patch, int maxLevel, int textureSize, int tileInterior) {
  DoubleArray coords;
  computeTileCoords(computeEdgeVertexCount(maxLevel), patch, coords, textureSize, tileInterior);
  // Corner 1 ends the first grid row and corner 2 is the last vertex: 4 and 14 at level 2. coords
  // holds an x, y pair per vertex, hence the factor 2 below.
  const std::size_t cornerB = static_cast<std::size_t>(computeEdgeVertexCount(maxLevel) - 1);
  const std::size_t cornerC = static_cast<std::size_t>(computeVertexCount(maxLevel) - 1);
  const double xs[3] = {coords[0] * textureSize, coords[2 * cornerB] * textureSize,
                        coords[2 * cornerC] * textureSize};
  const double ys[3] = {coords[1] * textureSize, coords[2 * cornerB + 1] * textureSize,
                        coords[2 * cornerC + 1] * textureSize};
  const double ux = xs[1] - xs[0], uy = ys[1] - ys[0];
  const double vx = xs[2] - xs[0], vy = ys[2] - ys[0];
  // Zero if the corners lie on one line; the inverse divides by it.
  const double determinant = ux * vy - vx * uy;
  assert(determinant != 0.0 && "tile coordinates of a patch span an area");
  TileFrame frame;
  frame.originX = xs[0];
  frame.originY = ys[0];
  // The columns are the two edge vectors from corner 0, so (1, 0) maps to corner 1 and (0, 1) to
  // corner 2.
  frame.forward[0][0] = ux;
  frame.forward[0][1] = vx;
  frame.forward[1][0] = uy;
  frame.forward[1][1] = vy;
  frame.inverse[0][0] = vy / determinant;
  frame.inverse[0][1] = -vx / determinant;
  frame.inverse[1][0] = -uy / determinant;
  frame.inverse[1][1] = ux / determinant;
  findTexelRange(*std::min_element(xs, xs + 3), *std::max_element(xs, xs + 3), textureSize,
                 frame.firstX, frame.lastX);
  findTexelRange(*std::min_element(ys, ys + 3), *std::max_element(ys, ys + 3), textureSize,
                 frame.firstY, frame.lastY);
  return frame;
}

void computeTexelWeights(const TileFrame& frame, int x, int y, double& u, double& v) {
  // With the origin at (1, 1) and 32-texel sides along the axes, texel (1, 1) gives u = v = 0.5 /
  // 32. Border texels can fall outside the triangle; the weights are not clamped here.
  const double dx = x + kTexelCentre - frame.originX;
  const double dy = y + kTexelCentre - frame.originY;
  u = frame.inverse[0][0] * dx + frame.inverse[0][1] * dy;
  v = frame.inverse[1][0] * dx + frame.inverse[1][1] * dy;
}

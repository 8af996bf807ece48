#include "tools/scene/atlas_painter.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "patch/build.h"
#include "render/atlas.h"
#include "tools/scene/shapes.h"

constexpr int kBytesPerTexel = 3;
constexpr int kMaxByte = 255;
constexpr int kTileBorder = 1;      // texels around each tile interior
constexpr double kTexelCentre = 0.5;
// Beyond the triangle, the barycentric weights u and v of its extended
// parametrisation are clamped to [1 - kExtrapolationLimit,
// kExtrapolationLimit]. A tile reaches only a little past [0, 1] (its
// border, and u = v = 1 at the far corner), so the bound merely keeps the
// extended points near the surface for any layout.
constexpr double kExtrapolationLimit = 1.25;

// One patch's place in the atlas: texel positions (x, y) relate to the
// grid's barycentric weights (u, v) by (x, y) = origin + u * (corner 1 -
// corner 0) + v * (corner 2 - corner 0), and the tile covers texels
// firstX .. lastX by firstY .. lastY.
struct TileFrame {
  double originX = 0.0;
  double originY = 0.0;
  double inverse[2][2] = {{0.0, 0.0}, {0.0, 0.0}}; // (x, y) offsets to (u, v)
  int firstX = 0;
  int lastX = 0;
  int firstY = 0;
  int lastY = 0;
};

// First and last texel index (inclusive) covering the texel-space interval
// [low, high] of a tile interior, whose ends lie on texel edges, plus its
// border; clipped to the image.
static void findTexelRange(double low, double high, int textureSize, int& first, int& last) {
  first = std::max(0, static_cast<int>(std::lround(low)) - kTileBorder);
  last = std::min(textureSize - 1, static_cast<int>(std::lround(high)) - 1 + kTileBorder);
}

// The frame of one patch from where computeTileCoords puts its three
// corners: vertex 0 (u = v = 0), vertex 2^L (u = 1) and the last vertex
// (v = 1).
static TileFrame makeTileFrame(const DoubleArray& coords, int maxLevel, int textureSize) {
  const size_t cornerB = static_cast<size_t>(computeEdgeVertexCount(maxLevel) - 1);
  const size_t cornerC = static_cast<size_t>(computeVertexCount(maxLevel) - 1);
  const double xs[3] = {coords[0] * textureSize, coords[2 * cornerB] * textureSize,
                        coords[2 * cornerC] * textureSize};
  const double ys[3] = {coords[1] * textureSize, coords[2 * cornerB + 1] * textureSize,
                        coords[2 * cornerC + 1] * textureSize};
  const double ux = xs[1] - xs[0], uy = ys[1] - ys[0];
  const double vx = xs[2] - xs[0], vy = ys[2] - ys[0];
  const double determinant = ux * vy - vx * uy;
  assert(determinant != 0.0 && "tile coordinates of a patch span an area");
  TileFrame frame;
  frame.originX = xs[0];
  frame.originY = ys[0];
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

static void storeNormal(Vec3d n, std::uint8_t* texel) {
  texel[0] = encodeNormalComponent(n.z);
  texel[1] = encodeNormalComponent(n.y);
  texel[2] = encodeNormalComponent(n.x);
}

static void paintTile(const BaseMesh& mesh, int shape, int patch, int maxLevel, int textureSize,
                      int tileInterior, TgaImage& image) {
  DoubleArray coords;
  computeTileCoords(computeEdgeVertexCount(maxLevel), patch, coords, textureSize, tileInterior);
  const TileFrame frame = makeTileFrame(coords, maxLevel, textureSize);
  const double lowest = 1.0 - kExtrapolationLimit;
  for (int y = frame.firstY; y <= frame.lastY; ++y) {
    const double dy = y + kTexelCentre - frame.originY;
    std::uint8_t* row = &image.pixels[static_cast<size_t>(y) * textureSize * kBytesPerTexel];
    for (int x = frame.firstX; x <= frame.lastX; ++x) {
      const double dx = x + kTexelCentre - frame.originX;
      const double u = frame.inverse[0][0] * dx + frame.inverse[0][1] * dy;
      const double v = frame.inverse[1][0] * dx + frame.inverse[1][1] * dy;
      const Vec3d rest = computeRestPoint(mesh, patch, std::clamp(u, lowest, kExtrapolationLimit),
                                          std::clamp(v, lowest, kExtrapolationLimit));
      storeNormal(computeReliefNormal(shape, rest), row + static_cast<size_t>(x) * kBytesPerTexel);
    }
  }
}

std::uint8_t encodeNormalComponent(double n) {
  const double clamped = std::min(1.0, std::max(-1.0, n));
  return static_cast<std::uint8_t>(std::lround((clamped + 1.0) * 0.5 * kMaxByte));
}

TgaImage paintNormalAtlas(const BaseMesh& mesh, int shape, int maxLevel, int textureSize,
                          int tileInterior) {
  TgaImage image;
  image.width = textureSize;
  image.height = textureSize;
  image.components = kBytesPerTexel;
  image.format = kFormatBgr;
  const size_t texelCount = static_cast<size_t>(textureSize) * textureSize;
  image.pixels.resize(texelCount * kBytesPerTexel);
  for (size_t i = 0; i < texelCount; ++i) {
    std::copy(kNeutralNormalBgr, kNeutralNormalBgr + kBytesPerTexel,
              &image.pixels[i * kBytesPerTexel]);
  }
  const int patchCount = static_cast<int>(mesh.triangles.size() / 3);
  for (int patch = 0; patch < patchCount; ++patch) {
    paintTile(mesh, shape, patch, maxLevel, textureSize, tileInterior, image);
  }
  return image;
}

#include "tools/scene/atlas_painter.h"

#include <algorithm>
#include <cstddef>

#include "import/atlas_tile.h"
#include "tools/scene/shapes.h"

// Beyond the triangle, the barycentric weights u and v of its extended
// parametrisation are clamped to [1 - kExtrapolationLimit,
// kExtrapolationLimit]. A tile reaches only a little past [0, 1] (its
// border, and u = v = 1 at the far corner), so the bound merely keeps the
// extended points near the surface for any layout.
constexpr double kExtrapolationLimit = 1.25;

static void paintTile(const BaseMesh& mesh, int shape, int patch, int maxLevel, int textureSize,
                      int tileInterior, TgaImage& image) {
  const TileFrame frame = makeTileFrame(patch, maxLevel, textureSize, tileInterior);
  const double lowest = 1.0 - kExtrapolationLimit;
  for (int y = frame.firstY; y <= frame.lastY; ++y) {
    std::uint8_t* row =
        &image.pixels[static_cast<std::size_t>(y) * textureSize * kAtlasBytesPerTexel];
    for (int x = frame.firstX; x <= frame.lastX; ++x) {
      double u = 0.0, v = 0.0;
      computeTexelWeights(frame, x, y, u, v);
      const Vec3d rest = computeRestPoint(mesh, patch, std::clamp(u, lowest, kExtrapolationLimit),
                                          std::clamp(v, lowest, kExtrapolationLimit));
      storeNormalTexel(computeReliefNormal(shape, rest),
                       row + static_cast<std::size_t>(x) * kAtlasBytesPerTexel);
    }
  }
}

TgaImage paintNormalAtlas(const BaseMesh& mesh, int shape, int maxLevel, int textureSize,
                          int tileInterior) {
  TgaImage image = makeNeutralAtlas(textureSize);
  const int patchCount = static_cast<int>(mesh.triangles.size() / 3);
  for (int patch = 0; patch < patchCount; ++patch) {
    paintTile(mesh, shape, patch, maxLevel, textureSize, tileInterior, image);
  }
  return image;
}

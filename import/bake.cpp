#include "import/bake.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/vec3d_math.h"
#include "import/atlas_tile.h"

// Texels whose centre lies within this many texels of the triangle are
// baked; the rest copy the texel under their nearest point of the triangle,
// which lies at most half a diagonal, under one texel, from that point.
constexpr double kBakedMargin = 1.0;

// Index of grid point (c, r) in patch vertex order for 2^L = steps.
static size_t gridIndex(int steps, int c, int r) {
  // Rows 0 .. r - 1 hold steps + 1, steps, ... points.
  const int before = r * (steps + 1) - r * (r - 1) / 2;
  return static_cast<size_t>(before + c);
}

// The point of segment (a, b) nearest to p, in the (u, v) plane.
static void findNearestOnSegment(double pu, double pv, double au, double av, double bu, double bv,
                                 double& nu, double& nv) {
  const double du = bu - au, dv = bv - av;
  const double t = std::min(1.0, std::max(0.0, ((pu - au) * du + (pv - av) * dv) /
                                                   (du * du + dv * dv)));
  nu = au + t * du;
  nv = av + t * dv;
}

// The point of the triangle u, v >= 0, u + v <= 1 nearest to (u, v).
static void findNearestOnTriangle(double u, double v, double& nu, double& nv) {
  if (u >= 0.0 && v >= 0.0 && u + v <= 1.0) {
    nu = u;
    nv = v;
    return;
  }
  static const double kEdges[3][4] = {{0, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 0, 0}};
  double best = HUGE_VAL;
  for (const auto& e : kEdges) {
    double eu = 0.0, ev = 0.0;
    findNearestOnSegment(u, v, e[0], e[1], e[2], e[3], eu, ev);
    const double d = (eu - u) * (eu - u) + (ev - v) * (ev - v);
    if (d < best) {
      best = d;
      nu = eu;
      nv = ev;
    }
  }
}

static void bakeTile(const SphereSampling& sampling, const MappedShape& shape, int patch,
                     int textureSize, int tileInterior, TgaImage& image) {
  const int maxLevel = sampling.maxLevel;
  const Vec3dArray& sphereGrid = sampling.sphereGrids[static_cast<size_t>(patch)];
  const TileFrame frame = makeTileFrame(patch, maxLevel, textureSize, tileInterior);
  auto texelAt = [&](int x, int y) {
    return &image.pixels[(static_cast<size_t>(y) * textureSize + x) * kAtlasBytesPerTexel];
  };
  struct Copy {
    int x, y;             // texel to fill
    int fromX, fromY;     // baked texel under its nearest point of the triangle
  };
  std::vector<Copy> copies;
  for (int y = frame.firstY; y <= frame.lastY; ++y) {
    for (int x = frame.firstX; x <= frame.lastX; ++x) {
      double u = 0.0, v = 0.0, nu = 0.0, nv = 0.0;
      computeTexelWeights(frame, x, y, u, v);
      findNearestOnTriangle(u, v, nu, nv);
      const double texels = std::hypot(u - nu, v - nv) * tileInterior;
      if (texels <= kBakedMargin) {
        const Vec3d direction = interpolateSphereGrid(sphereGrid, maxLevel, nu, nv);
        storeNormalTexel(sampleNormal(shape, locateOnShape(shape, direction)),
                         texelAt(x, y));
        continue;
      }
      const double px = frame.originX + frame.forward[0][0] * nu + frame.forward[0][1] * nv;
      const double py = frame.originY + frame.forward[1][0] * nu + frame.forward[1][1] * nv;
      const int fromX = std::min(frame.lastX, std::max(frame.firstX, static_cast<int>(px)));
      const int fromY = std::min(frame.lastY, std::max(frame.firstY, static_cast<int>(py)));
      copies.push_back({x, y, fromX, fromY});
    }
  }
  for (const Copy& copy : copies) {
    const std::uint8_t* from = texelAt(copy.fromX, copy.fromY);
    std::copy(from, from + kAtlasBytesPerTexel, texelAt(copy.x, copy.y));
  }
}

TgaImage bakeNormalAtlas(const SphereSampling& sampling, const MappedShape& shape, int textureSize,
                         int tileInterior) {
  TgaImage image = makeNeutralAtlas(textureSize);
  const int patchCount = static_cast<int>(sampling.sphereGrids.size());
  for (int patch = 0; patch < patchCount; ++patch) {
    bakeTile(sampling, shape, patch, textureSize, tileInterior, image);
  }
  return image;
}

Vec3d interpolateSphereGrid(const Vec3dArray& sphereGrid, int maxLevel, double u, double v) {
  double nu = 0.0, nv = 0.0;
  findNearestOnTriangle(u, v, nu, nv);
  u = nu;
  v = nv;
  const int steps = 1 << maxLevel;
  const double c = u * steps, r = v * steps;
  int i = std::min(steps - 1, static_cast<int>(std::floor(c)));
  int j = std::min(steps - 1, static_cast<int>(std::floor(r)));
  if (i + j > steps - 1) {
    // On the far edge: step back into the last cell that holds the point.
    if (i > 0) {
      --i;
    } else {
      --j;
    }
  }
  const double fc = std::min(1.0, std::max(0.0, c - i));
  const double fr = std::min(1.0, std::max(0.0, r - j));
  if (fc + fr <= 1.0 || i + j + 2 > steps) {
    const Vec3d p00 = sphereGrid[gridIndex(steps, i, j)];
    const Vec3d p10 = sphereGrid[gridIndex(steps, i + 1, j)];
    const Vec3d p01 = sphereGrid[gridIndex(steps, i, j + 1)];
    return p00 * (1.0 - fc - fr) + (p10 * fc + p01 * fr);
  }
  const Vec3d p10 = sphereGrid[gridIndex(steps, i + 1, j)];
  const Vec3d p01 = sphereGrid[gridIndex(steps, i, j + 1)];
  const Vec3d p11 = sphereGrid[gridIndex(steps, i + 1, j + 1)];
  return p01 * (1.0 - fc) + (p10 * (1.0 - fr) + p11 * (fc + fr - 1.0));
}

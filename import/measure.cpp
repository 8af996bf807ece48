#include "import/measure.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "core/vec3d_math.h"
#include "import/nearest_point.h"

// Cells of the distance grid per triangle, about.
constexpr double kCellsPerTriangle = 2.0;

// Triangle list of the finest level in patch vertex order, as the viewer
// selects it: per cell the triangle (c, r), (c + 1, r), (c, r + 1) and,
// where it fits, (c, r + 1), (c + 1, r), (c + 1, r + 1).
static void appendGridTriangles(int steps, int offset, IntArray& triangles) {
  int a = 0; // first vertex of row r
  for (int r = 0; r < steps; ++r) {
    const int b = a + steps + 1 - r; // first vertex of row r + 1
    for (int c = 0; c < steps - r; ++c) {
      triangles.push_back(offset + a + c);
      triangles.push_back(offset + a + c + 1);
      triangles.push_back(offset + b + c);
      if (c + 1 < steps - r) {
        triangles.push_back(offset + b + c);
        triangles.push_back(offset + a + c + 1);
        triangles.push_back(offset + b + c + 1);
      }
    }
    a = b;
  }
}

// Closest point of triangle (a, b, c) to p (Ericson, Real-Time Collision
// Detection, 5.1.5), as its squared distance.
static double squaredDistanceToTriangle(Vec3d p, Vec3d a, Vec3d b, Vec3d c) {
  const Vec3d ab = b - a, ac = c - a, ap = p - a;
  auto squared = [](Vec3d v) { return dot(v, v); };
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0.0 && d2 <= 0.0) return squared(ap);
  const Vec3d bp = p - b;
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0.0 && d4 <= d3) return squared(bp);
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
    const double v = d1 / (d1 - d3);
    return squared(ap - ab * v);
  }
  const Vec3d cp = p - c;
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0.0 && d5 <= d6) return squared(cp);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
    const double w = d2 / (d2 - d6);
    return squared(ap - ac * w);
  }
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
    const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return squared(bp - (c - b) * w);
  }
  const double denominator = 1.0 / (va + vb + vc);
  const double v = vb * denominator, w = vc * denominator;
  return squared(ap - (ab * v + ac * w));
}

SampledSurface makeSampledSurface(const std::vector<DoubleArray>& grids, int maxLevel) {
  SampledSurface surface;
  const int steps = 1 << maxLevel;
  for (const DoubleArray& grid : grids) {
    const int offset = static_cast<int>(surface.positions.size());
    for (size_t i = 0; i + 2 < grid.size(); i += 3) {
      surface.positions.push_back({grid[i], grid[i + 1], grid[i + 2]});
    }
    appendGridTriangles(steps, offset, surface.triangles);
  }
  return surface;
}

double computeLargestDistance(const Vec3dArray& points, const SampledSurface& surface) {
  if (points.empty()) return 0.0;
  const size_t triangleCount = surface.triangles.size() / 3;
  if (triangleCount == 0) return std::numeric_limits<double>::infinity();
  // A uniform grid over the box of the surface and the points; each
  // triangle is listed in every cell its box touches.
  Vec3d low = surface.positions[0], high = surface.positions[0];
  auto grow = [&](Vec3d p) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  };
  for (const Vec3d& p : surface.positions) grow(p);
  for (const Vec3d& p : points) grow(p);
  const Vec3d extent = high - low;
  const double volume = std::max(1e-300, extent.x * extent.y * extent.z);
  double cell = std::cbrt(volume / (kCellsPerTriangle * triangleCount));
  cell = std::max(cell, std::max(extent.x, std::max(extent.y, extent.z)) / 256.0);
  if (!(cell > 0.0)) cell = 1.0;
  const int nx = static_cast<int>(extent.x / cell) + 1, ny = static_cast<int>(extent.y / cell) + 1,
            nz = static_cast<int>(extent.z / cell) + 1;
  auto cellOf = [&](double value, double origin, int count) {
    return std::min(count - 1, std::max(0, static_cast<int>((value - origin) / cell)));
  };
  std::vector<int> cellStart(static_cast<size_t>(nx) * ny * nz + 1, 0);
  std::vector<int> cellTriangles;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t t = 0; t < triangleCount; ++t) {
      Vec3d tlow = surface.positions[static_cast<size_t>(surface.triangles[3 * t])], thigh = tlow;
      for (int k = 1; k < 3; ++k) {
        const Vec3d p = surface.positions[static_cast<size_t>(surface.triangles[3 * t + k])];
        tlow = {std::min(tlow.x, p.x), std::min(tlow.y, p.y), std::min(tlow.z, p.z)};
        thigh = {std::max(thigh.x, p.x), std::max(thigh.y, p.y), std::max(thigh.z, p.z)};
      }
      for (int i = cellOf(tlow.x, low.x, nx); i <= cellOf(thigh.x, low.x, nx); ++i) {
        for (int j = cellOf(tlow.y, low.y, ny); j <= cellOf(thigh.y, low.y, ny); ++j) {
          for (int k = cellOf(tlow.z, low.z, nz); k <= cellOf(thigh.z, low.z, nz); ++k) {
            const size_t index = (static_cast<size_t>(i) * ny + j) * nz + k;
            if (pass == 0) {
              ++cellStart[index + 1];
            } else {
              cellTriangles[static_cast<size_t>(cellStart[index]++)] = static_cast<int>(t);
            }
          }
        }
      }
    }
    if (pass == 0) {
      for (size_t i = 1; i < cellStart.size(); ++i) cellStart[i] += cellStart[i - 1];
      cellTriangles.resize(static_cast<size_t>(cellStart.back()));
    } else {
      // The second pass advanced each start to the next cell's start.
      for (size_t i = cellStart.size() - 1; i > 0; --i) cellStart[i] = cellStart[i - 1];
      cellStart[0] = 0;
    }
  }
  const int maxRing = std::max(nx, std::max(ny, nz));
  double largest = 0.0;
  for (const Vec3d& p : points) {
    const int pi = cellOf(p.x, low.x, nx), pj = cellOf(p.y, low.y, ny), pk = cellOf(p.z, low.z, nz);
    double best = std::numeric_limits<double>::infinity();
    // Rings of cells around p's cell; after ring k every triangle closer
    // than k cells has been seen.
    for (int ring = 0; ring <= maxRing; ++ring) {
      for (int i = pi - ring; i <= pi + ring; ++i) {
        if (i < 0 || i >= nx) continue;
        for (int j = pj - ring; j <= pj + ring; ++j) {
          if (j < 0 || j >= ny) continue;
          for (int k = pk - ring; k <= pk + ring; ++k) {
            if (k < 0 || k >= nz) continue;
            const bool onRing = std::abs(i - pi) == ring || std::abs(j - pj) == ring ||
                                std::abs(k - pk) == ring;
            if (!onRing) continue;
            const size_t index = (static_cast<size_t>(i) * ny + j) * nz + k;
            for (int e = cellStart[index]; e < cellStart[index + 1]; ++e) {
              const size_t t = static_cast<size_t>(cellTriangles[static_cast<size_t>(e)]);
              best = std::min(best, squaredDistanceToTriangle(
                                        p, surface.positions[static_cast<size_t>(surface.triangles[3 * t])],
                                        surface.positions[static_cast<size_t>(surface.triangles[3 * t + 1])],
                                        surface.positions[static_cast<size_t>(surface.triangles[3 * t + 2])]));
            }
          }
        }
      }
      const double reach = ring * cell;
      if (best <= reach * reach) break;
    }
    largest = std::max(largest, std::sqrt(best));
  }
  return largest;
}

double computeBoxDiagonal(const Vec3dArray& points) {
  if (points.empty()) return 0.0;
  Vec3d low = points[0], high = points[0];
  for (const Vec3d& p : points) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  return computeLength(high - low);
}

int countFoldedSamples(const SphereSampling& sampling, const std::vector<DoubleArray>& grids,
                       const MappedShape& shape) {
  const int steps = 1 << sampling.maxLevel;
  IntArray triangles;
  appendGridTriangles(steps, 0, triangles);
  int folded = 0;
  const int patchCount = static_cast<int>(sampling.sphereGrids.size());
  for (int p = 0; p < patchCount && static_cast<size_t>(p) < grids.size(); ++p) {
    const Vec3dArray& sphereGrid = sampling.sphereGrids[static_cast<size_t>(p)];
    const DoubleArray& grid = grids[static_cast<size_t>(p)];
    auto at = [&grid](int v) {
      const size_t i = 3 * static_cast<size_t>(v);
      return Vec3d{grid[i], grid[i + 1], grid[i + 2]};
    };
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
      const Vec3d a = at(triangles[t]), b = at(triangles[t + 1]), c = at(triangles[t + 2]);
      const Vec3d drawn = cross(b - a, c - a);
      const Vec3d centre = sphereGrid[static_cast<size_t>(triangles[t])] +
                           (sphereGrid[static_cast<size_t>(triangles[t + 1])] +
                            sphereGrid[static_cast<size_t>(triangles[t + 2])]);
      const Vec3d expected = findExpectedNormal(shape, (a + b + c) * (1.0 / 3.0), centre);
      if (!(dot(drawn, expected) > 0.0)) ++folded;
    }
  }
  return folded;
}

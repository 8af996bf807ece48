#include "import/measure.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "core/vec3d_math.h"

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
// Detection, 5.1.5): a + (b - a) weights[0] + (c - a) weights[1], returned
// with its squared distance to p.
static double findNearestWeights(Vec3d p, Vec3d a, Vec3d b, Vec3d c, double weights[2]) {
  const Vec3d ab = b - a, ac = c - a, ap = p - a;
  auto result = [&](double v, double w) {
    weights[0] = v;
    weights[1] = w;
    const Vec3d d = ap - (ab * v + ac * w);
    return dot(d, d);
  };
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0.0 && d2 <= 0.0) return result(0.0, 0.0);
  const Vec3d bp = p - b;
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0.0 && d4 <= d3) return result(1.0, 0.0);
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return result(d1 / (d1 - d3), 0.0);
  const Vec3d cp = p - c;
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0.0 && d5 <= d6) return result(0.0, 1.0);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return result(0.0, d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
    const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return result(1.0 - w, w);
  }
  const double denominator = 1.0 / (va + vb + vc);
  return result(vb * denominator, vc * denominator);
}

static int findCell(const TriangleGrid& grid, double value, double origin, int axis) {
  return std::min(grid.size[axis] - 1, std::max(0, static_cast<int>((value - origin) / grid.cell)));
}

static size_t findCellIndex(const TriangleGrid& grid, int i, int j, int k) {
  return (static_cast<size_t>(i) * grid.size[1] + static_cast<size_t>(j)) * grid.size[2] + static_cast<size_t>(k);
}

TriangleGrid makeTriangleGrid(const Vec3dArray& positions, const IntArray& triangles,
                                     const Vec3dArray& points) {
  const size_t triangleCount = triangles.size() / 3;
  TriangleGrid grid;
  Vec3d low = positions[static_cast<size_t>(triangles[0])], high = low;
  auto grow = [&](Vec3d p) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  };
  for (int corner : triangles) grow(positions[static_cast<size_t>(corner)]);
  for (const Vec3d& p : points) grow(p);
  const Vec3d extent = high - low;
  const double volume = std::max(1e-300, extent.x * extent.y * extent.z);
  double cell = std::cbrt(volume / (kCellsPerTriangle * triangleCount));
  cell = std::max(cell, std::max(extent.x, std::max(extent.y, extent.z)) / 256.0);
  if (!(cell > 0.0)) cell = 1.0;
  grid.low = low;
  grid.cell = cell;
  grid.size[0] = static_cast<int>(extent.x / cell) + 1;
  grid.size[1] = static_cast<int>(extent.y / cell) + 1;
  grid.size[2] = static_cast<int>(extent.z / cell) + 1;
  IntArray& cellStart = grid.cellStart;
  cellStart.assign(static_cast<size_t>(grid.size[0]) * grid.size[1] * grid.size[2] + 1, 0);
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t t = 0; t < triangleCount; ++t) {
      Vec3d tlow = positions[static_cast<size_t>(triangles[3 * t])], thigh = tlow;
      for (int k = 1; k < 3; ++k) {
        const Vec3d p = positions[static_cast<size_t>(triangles[3 * t + k])];
        tlow = {std::min(tlow.x, p.x), std::min(tlow.y, p.y), std::min(tlow.z, p.z)};
        thigh = {std::max(thigh.x, p.x), std::max(thigh.y, p.y), std::max(thigh.z, p.z)};
      }
      for (int i = findCell(grid, tlow.x, low.x, 0); i <= findCell(grid, thigh.x, low.x, 0); ++i) {
        for (int j = findCell(grid, tlow.y, low.y, 1); j <= findCell(grid, thigh.y, low.y, 1); ++j) {
          for (int k = findCell(grid, tlow.z, low.z, 2); k <= findCell(grid, thigh.z, low.z, 2); ++k) {
            const size_t index = findCellIndex(grid, i, j, k);
            if (pass == 0) {
              ++cellStart[index + 1];
            } else {
              grid.cellTriangles[static_cast<size_t>(cellStart[index]++)] = static_cast<int>(t);
            }
          }
        }
      }
    }
    if (pass == 0) {
      for (size_t i = 1; i < cellStart.size(); ++i) cellStart[i] += cellStart[i - 1];
      grid.cellTriangles.resize(static_cast<size_t>(cellStart.back()));
    } else {
      // The second pass advanced each start to the next cell's start.
      for (size_t i = cellStart.size() - 1; i > 0; --i) cellStart[i] = cellStart[i - 1];
      cellStart[0] = 0;
    }
  }
  return grid;
}

NearestPoint findNearestPoint(const TriangleGrid& grid, const Vec3dArray& positions,
                          const IntArray& triangles, Vec3d p) {
  const int centre[3] = {findCell(grid, p.x, grid.low.x, 0), findCell(grid, p.y, grid.low.y, 1),
                         findCell(grid, p.z, grid.low.z, 2)};
  const int maxRing = std::max(grid.size[0], std::max(grid.size[1], grid.size[2]));
  NearestPoint nearest;
  // Rings of cells around p's cell; after ring k every triangle closer
  // than k cells has been seen.
  for (int ring = 0; ring <= maxRing; ++ring) {
    for (int i = centre[0] - ring; i <= centre[0] + ring; ++i) {
      if (i < 0 || i >= grid.size[0]) continue;
      for (int j = centre[1] - ring; j <= centre[1] + ring; ++j) {
        if (j < 0 || j >= grid.size[1]) continue;
        for (int k = centre[2] - ring; k <= centre[2] + ring; ++k) {
          if (k < 0 || k >= grid.size[2]) continue;
          const bool onRing = std::abs(i - centre[0]) == ring || std::abs(j - centre[1]) == ring ||
                              std::abs(k - centre[2]) == ring;
          if (!onRing) continue;
          const size_t index = findCellIndex(grid, i, j, k);
          for (int e = grid.cellStart[index]; e < grid.cellStart[index + 1]; ++e) {
            const int t = grid.cellTriangles[static_cast<size_t>(e)];
            const int* c = &triangles[3 * static_cast<size_t>(t)];
            double weights[2];
            const double squared =
                findNearestWeights(p, positions[static_cast<size_t>(c[0])], positions[static_cast<size_t>(c[1])],
                                   positions[static_cast<size_t>(c[2])], weights);
            if (squared < nearest.squaredDistance) {
              nearest.triangle = t;
              nearest.weights[0] = weights[0];
              nearest.weights[1] = weights[1];
              nearest.squaredDistance = squared;
            }
          }
        }
      }
    }
    const double reach = ring * grid.cell;
    if (nearest.squaredDistance <= reach * reach) break;
  }
  return nearest;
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
  if (surface.triangles.size() < 3) return std::numeric_limits<double>::infinity();
  const TriangleGrid grid = makeTriangleGrid(surface.positions, surface.triangles, points);
  double largest = 0.0;
  for (const Vec3d& p : points) {
    const NearestPoint nearest = findNearestPoint(grid, surface.positions, surface.triangles, p);
    largest = std::max(largest, std::sqrt(nearest.squaredDistance));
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

Vec3d findNearestNormal(const TriangleGrid& grid, const MappedShape& shape, Vec3d p) {
  const Vec3dArray& positions = shape.mesh.positions;
  const NearestPoint nearest = findNearestPoint(grid, positions, shape.mesh.triangles, p);
  if (nearest.triangle < 0) return Vec3d{};
  const int* corners = &shape.mesh.triangles[3 * static_cast<size_t>(nearest.triangle)];
  const size_t i[3] = {static_cast<size_t>(corners[0]), static_cast<size_t>(corners[1]),
                       static_cast<size_t>(corners[2])};
  const Vec3d normal = shape.normals[i[0]] * (1.0 - nearest.weights[0] - nearest.weights[1]) +
                       shape.normals[i[1]] * nearest.weights[0] + shape.normals[i[2]] * nearest.weights[1];
  if (computeLength(normal) > 0.0) return normal;
  // The corner normals cancel (a crease as sharp as a blade): the face's own.
  return cross(positions[i[1]] - positions[i[0]], positions[i[2]] - positions[i[0]]);
}

int countFoldedSamples(const SphereSampling& sampling, const std::vector<DoubleArray>& grids,
                       const MappedShape& shape) {
  const SampledSurface surface = makeSampledSurface(grids, sampling.maxLevel);
  const size_t triangleCount = surface.triangles.size() / 3;
  if (shape.mesh.triangles.size() < 3) return static_cast<int>(triangleCount);
  Vec3dArray centres(triangleCount);
  for (size_t t = 0; t < triangleCount; ++t) {
    const Vec3d a = surface.positions[static_cast<size_t>(surface.triangles[3 * t])];
    const Vec3d b = surface.positions[static_cast<size_t>(surface.triangles[3 * t + 1])];
    const Vec3d c = surface.positions[static_cast<size_t>(surface.triangles[3 * t + 2])];
    centres[t] = (a + b + c) * (1.0 / 3.0);
  }
  const TriangleGrid grid = makeTriangleGrid(shape.mesh.positions, shape.mesh.triangles, centres);
  int folded = 0;
  for (size_t t = 0; t < triangleCount; ++t) {
    const Vec3d a = surface.positions[static_cast<size_t>(surface.triangles[3 * t])];
    const Vec3d b = surface.positions[static_cast<size_t>(surface.triangles[3 * t + 1])];
    const Vec3d c = surface.positions[static_cast<size_t>(surface.triangles[3 * t + 2])];
    if (!(dot(cross(b - a, c - a), findNearestNormal(grid, shape, centres[t])) > 0.0)) ++folded;
  }
  return folded;
}

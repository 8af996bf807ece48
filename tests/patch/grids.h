#pragma once

// Vertex grids for patch tests: three doubles per vertex in vertex order,
// the layout makePatch reads.

#include <random>

#include "core/vec3d.h"
#include "patch/build.h"
#include "patch/patch.h"

// The sketch grid: the vertex of grid point (column c, row r) sits at
// (c, r, 0), so every midpoint lies exactly between its parents.
inline DoubleArray makeFlatGrid(int maxLevel) {
  const int side = 1 << maxLevel;
  DoubleArray grid;
  for (int r = 0; r <= side; ++r) {
    for (int c = 0; c <= side - r; ++c) {
      grid.push_back(c);
      grid.push_back(r);
      grid.push_back(0.0);
    }
  }
  return grid;
}

// Every coordinate drawn uniformly from [-10, 10].
inline DoubleArray makeRandomGrid(int maxLevel, unsigned seed) {
  constexpr double kRange = 10.0;
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> coordinate(-kRange, kRange);
  DoubleArray grid(static_cast<std::size_t>(computeVertexCount(maxLevel)) * 3);
  for (double& value : grid) value = coordinate(engine);
  return grid;
}

inline Vec3d gridPoint(const DoubleArray& grid, int index) {
  const std::size_t at = static_cast<std::size_t>(index) * 3;
  return Vec3d{grid[at], grid[at + 1], grid[at + 2]};
}

// Indices of corners 0, 1 and 2 of a patch of level maxLevel.
inline int cornerIndex(const Patch& patch, int corner) { return findCornerVertex(patch, corner); }

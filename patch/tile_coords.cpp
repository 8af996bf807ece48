/*
 * Places the vertices of a patch's triangular grid inside that patch's atlas tile by walking the
 * grid in vertex order and appending one scaled coordinate pair per vertex.
 */
#include "patch/tile_coords.h"

#include <cassert>
#include <cstddef>

void computeTileCoords(int edgeVertices, int patchIndex, DoubleArray& out, int textureSize,
                       int tileInterior) {
  assert(edgeVertices >= 2 && "a patch edge has at least its two corners");
  assert(patchIndex >= 0 && textureSize > 0 && "a patch index and an atlas size");
  const int tilePitch = tileInterior + 2 * kTileBorderTexels;
  const int col0 = (patchIndex % kAtlasTilesPerRow) * tilePitch;
  const int row0 = (patchIndex / kAtlasTilesPerRow) * tilePitch;
  // The n vertices of an edge span n - 1 steps, so the last one lands on the far side of the
  // interior: 5 vertices over 64 texels give a step of 16.
  const double texelsPerStep = static_cast<double>(tileInterior) / (edgeVertices - 1);
  const double size = textureSize;
  const std::size_t pairCount =
      static_cast<std::size_t>(edgeVertices) * static_cast<std::size_t>(edgeVertices + 1) / 2;
  out.reserve(out.size() + 2 * pairCount);
  for (int r = 0; r < edgeVertices; ++r) {
    for (int c = 0; c < edgeVertices - r; ++c) {
      out.push_back((r * texelsPerStep + col0 + kTileBorderTexels) / size);
      out.push_back((c * texelsPerStep + row0 + kTileBorderTexels) / size);
    }
  }
}

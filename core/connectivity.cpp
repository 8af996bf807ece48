/*
 * Builds the vertex-to-face lists with a counting sort over the corners, then uses them to find
 * the neighbour across each edge by searching only the faces around one of its ends.
 */
#include "core/connectivity.h"

#include <cstddef>

#include "core/triangle_corners.h"

MeshConnectivity buildMeshConnectivity(const IntArray& triangles, int vertexCount) {
  MeshConnectivity connectivity;
  const int faceCount = static_cast<int>(triangles.size()) / kCornersPerTriangle;
  IntArray& start = connectivity.faceStart;
  start.assign(static_cast<size_t>(vertexCount) + 1, 0);
  for (int t = 0; t < kCornersPerTriangle * faceCount; ++t) {
    // Counts go one slot late so that the running sum yields starts: 2 and 1 faces give 0, 2, 3.
    ++start[static_cast<size_t>(triangles[t]) + 1];
  }
  for (int v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
  connectivity.vertexFaces.assign(static_cast<size_t>(start[vertexCount]), kNoFace);
  // A moving write position per vertex; `start` itself must stay unchanged for facesAround.
  IntArray filled(start.begin(), start.end() - 1);
  for (int t = 0; t < kCornersPerTriangle * faceCount; ++t) {
    connectivity.vertexFaces[static_cast<size_t>(filled[triangles[t]]++)] = t / kCornersPerTriangle;
  }
  // The twin of edge (from, to) of face f: a face around `to` whose corner
  // after `to` is `from`.
  connectivity.acrossEdge.assign(static_cast<size_t>(kCornersPerTriangle) * faceCount, kNoFace);
  for (int f = 0; f < faceCount; ++f) {
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const int from = triangles[kCornersPerTriangle * f + (k + 1) % kCornersPerTriangle];
      const int to = triangles[kCornersPerTriangle * f + (k + 2) % kCornersPerTriangle];
      for (int g : facesAround(connectivity, to)) {
        if (g == f) continue;
        // The search ends because g came from the list of `to` and so has it as a corner.
        int j = 0;
        while (triangles[kCornersPerTriangle * g + j] != to) ++j;
        if (triangles[kCornersPerTriangle * g + (j + 1) % kCornersPerTriangle] == from) {
          connectivity.acrossEdge[static_cast<size_t>(kCornersPerTriangle) * f + k] = g;
          break;
        }
      }
    }
  }
  return connectivity;
}

#include "core/connectivity.h"

#include <cstddef>

constexpr int kCorners = 3;

MeshConnectivity buildMeshConnectivity(const IntArray& triangles, int vertexCount) {
  MeshConnectivity connectivity;
  const int faceCount = static_cast<int>(triangles.size()) / kCorners;
  IntArray& start = connectivity.faceStart;
  start.assign(static_cast<size_t>(vertexCount) + 1, 0);
  for (int t = 0; t < kCorners * faceCount; ++t) ++start[static_cast<size_t>(triangles[t]) + 1];
  for (int v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
  connectivity.vertexFaces.assign(static_cast<size_t>(start[vertexCount]), kNoFace);
  IntArray filled(start.begin(), start.end() - 1);
  for (int t = 0; t < kCorners * faceCount; ++t) {
    connectivity.vertexFaces[static_cast<size_t>(filled[triangles[t]]++)] = t / kCorners;
  }
  // The twin of edge (from, to) of face f: a face around `to` whose corner
  // after `to` is `from`.
  connectivity.acrossEdge.assign(static_cast<size_t>(kCorners) * faceCount, kNoFace);
  for (int f = 0; f < faceCount; ++f) {
    for (int k = 0; k < kCorners; ++k) {
      const int from = triangles[kCorners * f + (k + 1) % kCorners];
      const int to = triangles[kCorners * f + (k + 2) % kCorners];
      for (int g : facesAround(connectivity, to)) {
        if (g == f) continue;
        int j = 0;
        while (triangles[kCorners * g + j] != to) ++j;
        if (triangles[kCorners * g + (j + 1) % kCorners] == from) {
          connectivity.acrossEdge[static_cast<size_t>(kCorners) * f + k] = g;
          break;
        }
      }
    }
  }
  return connectivity;
}

#pragma once

#include "core/vec3d.h"

// Which faces meet where in a triangle mesh given as three vertex indices
// per face (`triangles`). Built once and read by any number of threads.

constexpr int kNoFace = -1;  // no face across an edge (an open or broken edge)

struct MeshConnectivity {
  IntArray faceStart;    // vertexCount + 1 entries: vertex v's faces are vertexFaces[faceStart[v] ..
                         // faceStart[v + 1])
  IntArray vertexFaces;  // the faces around each vertex, in increasing face order, once per corner
  IntArray acrossEdge;   // 3 per face: the face across the edge opposite corner k (from corner
                         // k + 1 to corner k + 2), or kNoFace
};

// The faces around one vertex, for range-for loops; valid while the
// record it was taken from lives and is not changed.
struct FaceRange {
  const int* first = nullptr;
  const int* last = nullptr;
  const int* begin() const { return first; }
  const int* end() const { return last; }
  int size() const { return static_cast<int>(last - first); }
};

// Connectivity of `triangles` over `vertexCount` vertices (every index in
// 0 .. vertexCount - 1). The face across an edge is the face holding the
// same edge the other way round (the lowest-numbered one where an edge
// is in more than two faces); for a closed, consistently wound manifold
// mesh, such as checkMesh passes, every edge has one. O(faces) time and
// memory.
MeshConnectivity buildMeshConnectivity(const IntArray& triangles, int vertexCount);

// The faces around `vertex`.
inline FaceRange facesAround(const MeshConnectivity& connectivity, int vertex) {
  const int* faces = connectivity.vertexFaces.data();
  return {faces + connectivity.faceStart[vertex], faces + connectivity.faceStart[vertex + 1]};
}

// The faces of one list, for callers that keep their own lists.
inline FaceRange facesOf(const IntArray& faces) {
  return {faces.data(), faces.data() + faces.size()};
}

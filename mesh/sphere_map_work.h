#pragma once

#include <vector>

#include "core/connectivity.h"
#include "core/vec3d.h"
#include "mesh/mesh.h"

// The state that the stages of one spherical map share: the collapse
// hierarchy (mesh/sphere_map_hierarchy.h), the energy
// (mesh/sphere_map_energy.h), the relaxation (mesh/sphere_map_relax.h) and
// the refinement (mesh/sphere_map_refine.h), driven by computeSphereMap.
// Each map has a record of its own and the stages touch nothing else, so
// maps of different meshes may be made on different threads at once.

constexpr int kTetrahedronVertexCount = 4;

// One undoable edge collapse: `removed` merged into `kept`.
struct Collapse {
  int removed;
  int kept;
  int faceA;        // the two faces that vanished, still holding their corners
  int faceB;
  int firstChange;  // range in SphereMapWork::changes: corners that held `removed`
  int changeCount;
};

// The surface triangle of a face seen from one of its corners, padded
// (mesh/sphere_map_energy.cpp): the Gram matrix of its edges from that
// corner, its weighted area and its Dirichlet factor.
struct SurfaceMetric {
  double h11;
  double h12;
  double h22;
  double area;
  double dirichlet;
};

// One face around a vertex, for the final sweeps: the next and last
// corners after the vertex, and the face's metric seen from it.
struct FanFace {
  int next;
  int last;
  SurfaceMetric metric;
};

struct SphereMapWork {
  IntArray corners;                   // 3 per face, edited by collapses
  std::vector<char> faceAlive;
  std::vector<IntArray> vertexFaces;  // alive faces around each vertex
  std::vector<char> vertexAlive;
  std::vector<Collapse> collapses;
  IntArray changes;                   // face * 3 + corner
  Vec3dArray sphere;                  // unit points of placed vertices
  DoubleArray stepSize;               // last good relaxation step per vertex
  std::vector<char> active;           // vertices a sweep still relaxes
  IntArray mark;                      // scratch marks, compared against markStamp
  int markStamp = 0;
  int aliveCount = 0;
  double surfaceArea = 0.0;           // of the input mesh
  double floorArea = 0.0;             // padding of every face's area (mesh/sphere_map_energy.cpp)
  DoubleArray oppositeSide2;          // 3 per face: squared surface edge opposite each corner
  DoubleArray faceArea;               // surface area of each face with its current corners
  DoubleArray stretchWeight;          // per face: curvature weight of its stretch
  DoubleArray dirichletWeight;        // per face: factor of its Dirichlet energy
  // Once the surface measures and weights are final, else empty: the
  // faces around each vertex v, fans[fanStart[v]] to fans[fanStart[v + 1]],
  // in the order of vertexFaces[v].
  std::vector<FanFace> fans;
  IntArray fanStart;
};

// The work record of `mesh` before the simplification: every face and
// vertex alive, the faces around each vertex in increasing order, no
// sphere points yet, every vertex active.
SphereMapWork makeSphereMapWork(const TriangleMesh& mesh);

// Vertex index at corner k (0..2) of `face`.
inline int faceCorner(const SphereMapWork& work, int face, int k) {
  return work.corners[kCornersPerTriangle * face + k];
}

// The corner (0..2) of `face` that holds `vertex`, or -1.
inline int findCorner(const SphereMapWork& work, int face, int vertex) {
  for (int k = 0; k < kCornersPerTriangle; ++k) {
    if (faceCorner(work, face, k) == vertex) return k;
  }
  return -1;
}

// The alive faces around `vertex`.
inline FaceRange facesAround(const SphereMapWork& work, int vertex) {
  return facesOf(work.vertexFaces[vertex]);
}

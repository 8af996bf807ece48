#pragma once

#include <vector>

#include "mesh/mesh.h"

// Simplifies `mesh` (closed, manifold, genus 0, as checkMesh passes it) by
// half-edge collapses, shortest edge first, each moving one end onto the
// other without moving any vertex, so the result's vertices are a subset
// of the mesh's and its faces are about as even as the mesh allows. A
// collapse is made only under the link condition (the two ends share
// exactly the two neighbours across the edge), so the result keeps the
// mesh's topology, and only when no face it changes turns its normal by
// more than about 37 degrees. Stops at `targetVertexCount` vertices (four at
// least: a tetrahedron) or when no collapse is allowed. `reduced` gets the faces (winding kept) over the
// kept vertices, `keptVertices` the index in `mesh` of each of its
// vertices, in increasing order.
void reduceMesh(const TriangleMesh& mesh, int targetVertexCount, TriangleMesh& reduced,
                IntArray& keptVertices);

// One collapse of reduceMesh: `removed` moved onto `kept`; the two faces
// of their edge (`gone`) were dropped and the faces listed in the
// history's `renamedFaces` from `renamedStart` to the next collapse's
// (or the end) had `removed` as a corner and got `kept` in its place.
struct EdgeCollapse {
  int removed = 0;
  int kept = 0;
  int gone[2] = {0, 0};
  int renamedStart = 0;
};

// How reduceMesh got from a mesh to its reduction: the collapses in the
// order made, and every face's corners (indices into the mesh) as the
// last collapse left them -- a dropped face keeps its corners from the
// moment it was dropped. Undoing the collapses newest first (corners
// `kept` -> `removed` in the renamed faces, the gone faces back) walks the
// reduction back to the mesh, one vertex split at a time.
struct ReductionHistory {
  std::vector<EdgeCollapse> collapses;
  IntArray renamedFaces;
  IntArray corners;
};

// reduceMesh that also records its history.
void reduceMesh(const TriangleMesh& mesh, int targetVertexCount, TriangleMesh& reduced,
                IntArray& keptVertices, ReductionHistory& history);

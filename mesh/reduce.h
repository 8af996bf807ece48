#pragma once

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

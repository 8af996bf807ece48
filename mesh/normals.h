#pragma once

#include "mesh/mesh.h"

// Unit outward normal of every vertex: the normals of its faces weighted
// by the face's angle at the vertex. `normals` gets one entry per
// position. A vertex whose faces all have zero area gets (0, 0, 0).
void computeVertexNormals(const TriangleMesh& mesh, Vec3dArray& normals);

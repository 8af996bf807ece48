#pragma once

#include <string>

#include "mesh/mesh.h"

// Scan-like meshes for the tests and benchmarks of large meshes: a drawn
// shape's faces cut into many small ones and roughened a little, as a
// scanner's dense, noisy triangulation of a smooth object.

// Cuts every face of `mesh` into segments^2 triangles of a regular grid
// (edge points shared by both faces of an edge, so the result stays
// closed and keeps the winding). V + E (s - 1) + F (s - 1)(s - 2) / 2
// vertices for a mesh of V vertices, E edges and F faces.
TriangleMesh subdivideFaces(const TriangleMesh& mesh, int segments);

// Moves every vertex along its normal (the sum of its faces' area
// vectors) by up to `share` times the length of its shortest edge either
// way, pseudo-random from `seed` and the vertex index.
void roughenSurface(TriangleMesh& mesh, double share, unsigned seed);

// Writes `mesh` as a binary little-endian PLY file (float coordinates,
// uchar-counted int face lists). False when it cannot be written.
bool writeBinaryPly(const std::string& path, const TriangleMesh& mesh);

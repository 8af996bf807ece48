#pragma once

#include "mesh/mesh.h"
#include "mesh/read.h"
#include "mesh/read_formats.h"

// Turns what a file holds into the mesh readMesh returns: drops triangles
// with a repeated corner, welds the vertices of open edges that share a
// position, splits vertices whose faces form several fans, drops unused
// vertices and numbers the rest by first use. See readMesh for the rules.
// Fills the counts of `report` other than polygonCount and pointOrLineCount.
// `source` is consumed. Runs in time about linear in the size.
void weldMesh(MeshSource& source, TriangleMesh& mesh, MeshReadReport& report);

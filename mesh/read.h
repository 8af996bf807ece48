#pragma once

#include <string>

#include "mesh/mesh.h"

// What reading changed on the way from the file to the mesh.
struct MeshReadReport {
  int fileVertexCount = 0;       // vertices as assimp delivers them, over all meshes (its OBJ reader gives every face corner its own)
  int weldedVertexCount = 0;     // vertices merged into another at the same position
  int unusedVertexCount = 0;     // vertices no triangle uses, dropped
  int polygonCount = 0;          // faces with more than three corners, triangulated
  int pointOrLineCount = 0;      // primitives with fewer than three corners, dropped
  int repeatedCornerCount = 0;   // triangles using one vertex twice after welding, dropped
};

// Reads every triangle of the mesh file at `path` through assimp (OBJ,
// OFF, PLY, STL, glTF and the rest it knows), with node transforms
// applied, into `mesh`: polygons are triangulated, vertices at exactly
// the same position are welded into one (STL stores each triangle apart),
// triangles left with a repeated corner and vertices no triangle uses are
// dropped. Vertex order follows the first use in the file; faces keep the
// file's order and winding. Coordinates are copied as they are, NaN
// included (checkMesh refuses them).
// Returns false with a one-line message naming the file ("mesh: PATH:
// ...") when the file is missing or assimp cannot read it; nothing the
// library throws leaves this function. An empty mesh is not an error here.
bool readMesh(const std::string& path, TriangleMesh& mesh, MeshReadReport& report,
              std::string& error);

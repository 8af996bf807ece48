#pragma once

#include <cstddef>
#include <string>

#include "mesh/mesh.h"

// The largest model read unless the caller asks otherwise: room for scans
// of five million vertices, while the arrays of reading and mapping such a
// model stay within a few gigabytes.
constexpr int kDefaultMaxVertexCount = 6000000;

// What reading changed on the way from the file to the mesh. The mesh has
// fileVertexCount - weldedVertexCount - unusedVertexCount + splitVertexCount
// vertices.
struct MeshReadReport {
  int fileVertexCount = 0;       // vertices in the file (STL: three per triangle)
  int weldedVertexCount = 0;     // vertices merged into another at the same position
  int splitVertexCount = 0;      // vertices added where one vertex's faces formed several fans
  int unusedVertexCount = 0;     // vertices no triangle uses, dropped
  int polygonCount = 0;          // faces with more than three corners, triangulated
  int pointOrLineCount = 0;      // primitives with fewer than three corners, dropped
  int repeatedCornerCount = 0;   // triangles using one vertex twice (in the file or after welding), dropped
};

// The file formats readMesh tells apart by the name's extension.
enum class MeshFormat { kObj, kOff, kPly, kStl, kOther };

// The format of `path` by its extension, in any letter case; kOther for
// the formats assimp reads (glTF, FBX, 3MF, ...).
MeshFormat selectMeshFormat(const std::string& path);

// Reads every triangle of the mesh file at `path` into `mesh`. OBJ, OFF,
// PLY (ASCII and binary of either byte order) and STL (ASCII and binary)
// are read here; every count in the file is checked against its bytes
// before anything is allocated for it and every index against the vertex
// count, so a broken file gives a message, never a fault. Other formats go
// to assimp in a child process, with node transforms applied, so a fault
// inside the library becomes a message too.
// Then, on what the file holds: polygons are cut into fans of triangles;
// triangles repeating a corner are dropped; vertices that lie on open
// edges (edges of one face) are welded to the other open-edge vertices at
// exactly the same position (-0 taken as +0), which closes a surface
// stored as separate triangles (STL), while a surface closed in the
// file's own connectivity is left as it is, even where two of its vertices
// share a position; a vertex whose faces then form several fans (joined
// across shared edges) is split into one vertex per fan; vertices no
// triangle uses are dropped. Vertex order follows the first use; faces
// keep the file's order and winding. Coordinates are copied as they are,
// NaN included (checkMesh refuses them).
// A model of more than `maxVertexCount` vertices (for STL, a closed
// surface of its triangle count) is refused from its header, naming its
// size and the bound.
// Returns false with a one-line message naming the file ("mesh: PATH:
// ...", then the format and what is wrong where). An empty mesh is not an
// error here.
bool readMesh(const std::string& path, TriangleMesh& mesh, MeshReadReport& report,
              std::string& error, int maxVertexCount = kDefaultMaxVertexCount);

// readMesh on `size` bytes at `data` already in memory, in `format`
// (not kOther), named `name` in messages.
bool readMeshData(const std::string& name, MeshFormat format, const char* data, size_t size,
                  int maxVertexCount, TriangleMesh& mesh, MeshReadReport& report, std::string& error);

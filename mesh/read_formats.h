#pragma once

#include <cstddef>
#include <string>

#include "mesh/mesh.h"

// The readers behind readMesh, one per file format, each reading the bytes
// of a whole file from memory. Every count in a file is checked against the
// bytes present before anything is allocated for it, and every index
// against the vertex count before use; the first fault ends the reading
// with one line: "mesh: NAME: FORMAT: what is wrong and where".

// What a file holds, in the file's own connectivity: its vertices and its
// faces cut into triangles (a polygon of n corners into the fan of n - 2
// triangles about its first corner). Every index lies in 0..positions.size()-1.
// Triangles may repeat a corner; nothing is welded or dropped yet.
struct MeshSource {
  Vec3dArray positions;
  IntArray triangles;        // 3 indices per face
  int polygonCount = 0;      // faces with more than three corners
  int pointOrLineCount = 0;  // faces with fewer than three corners, left out
};

// Appends the face of `cornerCount` corners at `corners` (indices already
// checked) to `source`: the fan of triangles, or a count of a point or line.
void addFace(MeshSource& source, const int* corners, int cornerCount);

// The largest vertex count `maxVertexCount` allows for a file of
// `triangleCount` separate triangles (STL): a closed surface of F
// triangles has F / 2 + 2 vertices.
long long estimateClosedVertexCount(long long triangleCount);

// Each reads `size` bytes at `data`, named `name` in messages, into
// `source`. A file declaring more than `maxVertexCount` vertices is refused
// from its header, naming its size and the bound. Returns false with the
// message in `error`.
bool readObj(const std::string& name, const char* data, size_t size, int maxVertexCount,
             MeshSource& source, std::string& error);
bool readOff(const std::string& name, const char* data, size_t size, int maxVertexCount,
             MeshSource& source, std::string& error);
bool readPly(const std::string& name, const char* data, size_t size, int maxVertexCount,
             MeshSource& source, std::string& error);
bool readStl(const std::string& name, const char* data, size_t size, int maxVertexCount,
             MeshSource& source, std::string& error);

// Reads the file at `path` through assimp in a child process that hands
// back plain arrays, with node transforms applied, so that a fault or an
// abort inside the library becomes a message. Every count and index the
// child sends is checked again here.
bool readWithAssimp(const std::string& path, int maxVertexCount, MeshSource& source,
                    std::string& error);

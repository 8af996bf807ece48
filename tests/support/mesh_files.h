#pragma once

#include <string>

#include "mesh/mesh.h"

// Mesh files for tests, written here the plain way each format lays them
// out, and the small drawn meshes several test folders share.

// Every file layout the mesh reader knows, one per row of the tests' tables.
enum class MeshFileFormat { kObj, kOff, kAsciiPly, kBinaryPlyLittle, kBinaryPlyBig, kAsciiStl, kBinaryStl };

constexpr MeshFileFormat kMeshFileFormats[] = {
    MeshFileFormat::kObj,           MeshFileFormat::kOff,          MeshFileFormat::kAsciiPly,
    MeshFileFormat::kBinaryPlyLittle, MeshFileFormat::kBinaryPlyBig, MeshFileFormat::kAsciiStl,
    MeshFileFormat::kBinaryStl};

// A short name of the layout ("binary-ply-be") and the file extension
// ("ply") for it.
const char* describeMeshFileFormat(MeshFileFormat format);
const char* selectMeshFileExtension(MeshFileFormat format);

// True for STL, which stores every triangle with its own three vertices.
bool storesSeparateTriangles(MeshFileFormat format);

// Writes `mesh` at `path` in `format`: OBJ and OFF with 17 significant
// digits, PLY with double coordinates and int indices, STL (single
// precision by the format) with every triangle's corners written out.
// False when the file cannot be written.
bool writeMeshFile(const std::string& path, const TriangleMesh& mesh, MeshFileFormat format);

// The same, choosing the layout by the extension of `path` (obj, off,
// ply as ASCII, stl as ASCII).
bool writeMeshFileByExtension(const std::string& path, const TriangleMesh& mesh);

// Writes `mesh` as an ASCII PLY file with float coordinates.
bool writeAsciiPly(const std::string& path, const TriangleMesh& mesh);

// Writes `mesh` as an ASCII STL file, every triangle with its own three
// vertices as STL stores them.
bool writeAsciiStl(const std::string& path, const TriangleMesh& mesh);

// A unit cube without its top: 8 vertices, 10 triangles, 4 boundary edges.
TriangleMesh makeOpenBox();

// A tetrahedron whose fourth vertex has z = NaN.
TriangleMesh makeTetrahedronWithNan();

// A closed surface, sphere-like in its own connectivity, whose two sheets
// touch at one point: a tube of triangular section bent round the z axis
// whose two ends close in cone tips at the same position (1, 0, 0).
// Vertex 0 and the last vertex are the two tips. Faces outward.
TriangleMesh makeRingTouchingItself();

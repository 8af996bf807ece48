/*
 * Puts mesh files of several layouts into a temporary folder, reads them with readMesh and
 * compares the mesh and its MeshReadReport with figures counted by hand. The files come either
 * from writeMeshFile or from text spelled out here and saved by writeText. Successful reads go
 * through expectRead, which also checks the index range that expectSameFaces relies on, and
 * surfaces that should be closed then go to checkMesh. Refused files are judged by their error
 * line instead.
 */
#include "mesh/read.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/check.h"
#include "tests/mesh/test_shapes.h"
#include "tests/support/mesh_files.h"
#include "tests/support/run_program.h"

namespace {

// Binary mode keeps the carriage returns and byte counts that some cases rest on. The temporary
// stream closes at the end of its statement, so the file is complete when the path is returned.
std::string writeText(const std::string& dir, const std::string& name, const std::string& text) {
  const std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The figures of a read that a case expects, all from a hand count.
struct ExpectedRead {
  // The counts balance in all cases here: vertices left = stored - welded + split - unused. The
  // cube as separate triangles gives 36 - 28 = 8, the ring with joined tips 10 + 1 = 11.
  int vertexCount;
  int triangleCount;
  int fileVertexCount;
  int weldedVertexCount;
  // Vertices added where sheets that share one vertex are taken apart; a pinch of two sheets adds
  // 1.
  int splitVertexCount;
  int unusedVertexCount;
  int polygonCount;
  // Faces with two corners count here too: "l 1 2", "p 3" and "f 4 5" make 3.
  int pointOrLineCount;
  // Counts faces, not corners: "f 9 9 9" and "f 2 9 2" make 2.
  int repeatedCornerCount;
};

void expectRead(const TriangleMesh& mesh, const MeshReadReport& report, const ExpectedRead& expected) {
  EXPECT_EQ(countVertices(mesh), expected.vertexCount);
  EXPECT_EQ(countTriangles(mesh), expected.triangleCount);
  EXPECT_EQ(report.fileVertexCount, expected.fileVertexCount);
  EXPECT_EQ(report.weldedVertexCount, expected.weldedVertexCount);
  EXPECT_EQ(report.splitVertexCount, expected.splitVertexCount);
  EXPECT_EQ(report.unusedVertexCount, expected.unusedVertexCount);
  EXPECT_EQ(report.polygonCount, expected.polygonCount);
  EXPECT_EQ(report.pointOrLineCount, expected.pointOrLineCount);
  EXPECT_EQ(report.repeatedCornerCount, expected.repeatedCornerCount);
  for (int corner : mesh.triangles) {
    ASSERT_GE(corner, 0);
    ASSERT_LT(corner, countVertices(mesh));
  }
}

// Compares without a tolerance: the coordinates passed in here are 0 or 1, which float, double and
// decimal text all hold exactly. -0 equals +0 in this comparison.
void expectSamePosition(const Vec3d& found, const Vec3d& expected) {
  EXPECT_EQ(found.x, expected.x);
  EXPECT_EQ(found.y, expected.y);
  EXPECT_EQ(found.z, expected.z);
}

// Every face of `drawn` read back in the same order with the same corner
// positions, so the winding is kept.
void expectSameFaces(const TriangleMesh& mesh, const TriangleMesh& drawn) {
  ASSERT_EQ(mesh.triangles.size(), drawn.triangles.size());
  for (size_t i = 0; i < drawn.triangles.size(); ++i) {
    // Compares positions, not indices, because welding may number the vertices differently from
    // the drawn mesh.
    expectSamePosition(mesh.positions[mesh.triangles[i]], drawn.positions[drawn.triangles[i]]);
  }
}

// Packs three bytes at a time into a 24-bit value and reads it as four 6-bit digits. In a short
// last group the missing bytes count as zero and their digits become "=": the single byte 77 gives
// 77 << 16, digits 19 and 16, so "TQ==".
std::string base64(const std::vector<unsigned char>& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const unsigned value = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    text += kDigits[value >> 18 & 63];
    text += kDigits[value >> 12 & 63];
    text += i + 1 < bytes.size() ? kDigits[value >> 6 & 63] : '=';
    text += i + 2 < bytes.size() ? kDigits[value & 63] : '=';
  }
  return text;
}

// OBJ text of `positions` and the faces `triangles` (0-based), indexed
// from the first of these vertices, or back from the last when `fromEnd`.
std::string makeObjText(const Vec3dArray& positions, const IntArray& triangles, bool fromEnd) {
  std::string text;
  for (const Vec3d& p : positions) {
    text += "v " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
  }
  const int count = static_cast<int>(positions.size());
  for (size_t f = 0; f < triangles.size(); f += 3) {
    text += "f";
    for (size_t k = 0; k < 3; ++k) {
      // OBJ counts from 1, or with negative numbers back from the latest vertex, -1 being the
      // last. Among 4 vertices corner 0 becomes 1 or 0 - 4 = -4, corner 3 becomes 4 or -1.
      text += " " + std::to_string(fromEnd ? triangles[f + k] - count : triangles[f + k] + 1);
    }
    text += "\n";
  }
  return text;
}

// Appends the value's bytes in the machine's own order; glTF buffers are little-endian, so the
// machine must be too. T comes from the argument, so the caller's type sets the width: a float
// gives 4 bytes, which is why the coordinates are cast from double first.
template <typename T>
void appendBytes(std::vector<unsigned char>& bytes, T value) {
  const unsigned char* raw = reinterpret_cast<const unsigned char*>(&value);
  bytes.insert(bytes.end(), raw, raw + sizeof value);
}

}  // namespace

// One cube in every layout the reader knows: the same faces and corners
// come back; STL's separate triangles weld to the eight corners.
TEST(ReadMesh, ReadsEveryLayoutOfOneModel) {
  const std::string dir = makeTempDir("mesh_read");
  const TriangleMesh cube = makeCube();
  for (MeshFileFormat format : kMeshFileFormats) {
    SCOPED_TRACE(describeMeshFileFormat(format));
    const std::string path =
        dir + "/cube-" + describeMeshFileFormat(format) + "." + selectMeshFileExtension(format);
    ASSERT_TRUE(writeMeshFile(path, cube, format));
    TriangleMesh mesh;
    MeshReadReport report;
    std::string error;
    ASSERT_TRUE(readMesh(path, mesh, report, error)) << error;
    const bool separate = storesSeparateTriangles(format);
    // Separate triangles store 12 * 3 = 36 corners, of which 36 - 8 = 28 weld away; the indexed
    // layouts bring just the 8.
    expectRead(mesh, report, {8, 12, separate ? 36 : 8, separate ? 28 : 0, 0, 0, 0, 0, 0});
    expectSameFaces(mesh, cube);
  }
}

// Small files whose repairs are counted by hand.
TEST(ReadMesh, RepairsWhatTheFileHoldsAndCountsIt) {
  const std::string dir = makeTempDir("mesh_read");
  // The cube of makeCube as OBJ text, for cases that add to it.
  const TriangleMesh drawn = makeCube();
  // Has 8 vertices, so a "v" line added after it becomes vertex 9, the one that the dropped faces
  // in the cases name.
  const std::string cube = makeObjText(drawn.positions, drawn.triangles, false);
  // A tetrahedron stored as separate triangles, its corner at the origin
  // written -0 in two of them.
  const std::string signedZeros =
      "solid z\n"
      "facet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 0 1 0\nvertex 1 0 0\nendloop\nendfacet\n"
      "facet normal 0 0 0\nouter loop\nvertex -0 0 -0\nvertex 1 0 0\nvertex 0 0 1\nendloop\nendfacet\n"
      "facet normal 0 0 0\nouter loop\nvertex 1 0 0\nvertex 0 1 0\nvertex 0 0 1\nendloop\nendfacet\n"
      "facet normal 0 0 0\nouter loop\nvertex 0 1 0\nvertex -0 -0 -0\nvertex 0 0 1\nendloop\nendfacet\n"
      "endsolid z\n";
  // The same tetrahedron indexed, the last face's corner at the origin a
  // vertex of its own written -0.
  const std::string signedZerosIndexed =
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nv -0 0 -0\nf 1 3 2\nf 1 2 4\nf 2 3 4\nf 3 5 4\n";
  struct Case {
    const char* name;
    std::string file;
    std::string text;
    ExpectedRead expected;
    bool closed;  // what is left is a closed surface the check accepts
  };
  // In the -0 cases four facets store 12 corners and weld 8, while the indexed file stores 5
  // vertices and welds 1. -0 and +0 differ in their bits though they compare equal, so welding on
  // raw bytes would leave the surface open. In the PLY case the face line "7 3 0 1 2" is the flags
  // value 7, the corner count 3, then the corners.
  const Case cases[] = {
      // 3---2   the quad 1 2 3 4 becomes two triangles; 1 1 2 repeats a
      // |   |   corner and is dropped; vertex 5 is used by no face.
      // 0---1
      {"quad, repeated corner, unused vertex", "quad.obj",
       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 5 5 5\nf 1 2 3 4\nf 1 1 2\n", {4, 2, 5, 0, 0, 1, 1, 0, 1},
       false},
      {"a vertex used only by a dropped face", "dropped.obj", cube + "v 5 5 5\nf 1 9 9\n",
       {8, 12, 9, 0, 0, 1, 0, 0, 1}, true},
      {"a vertex used only by dropped faces, between others", "dropped-between.obj",
       cube + "v 5 5 5\nf 9 9 9\nf 2 9 2\n", {8, 12, 9, 0, 0, 1, 0, 0, 2}, true},
      {"-0 and +0 weld", "zeros.stl", signedZeros, {4, 4, 12, 8, 0, 0, 0, 0, 0}, true},
      {"-0 and +0 weld, indexed", "zeros.obj", signedZerosIndexed, {4, 4, 5, 1, 0, 0, 0, 0, 0}, true},
      {"points and lines dropped", "lines.obj", cube + "l 1 2\np 3\nf 4 5\n", {8, 12, 8, 0, 0, 0, 0, 3, 0},
       true},
      {"relative indices and texture and normal corners", "relative.obj",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nf -3/1/1 -1//1 -2/1\n", {3, 1, 3, 0, 0, 0, 0, 0, 0},
       false},
      {"OFF polygon and comments", "square.off",
       "OFF # a square\n4 1 0\n0 0 0\n1 0 0\n1 1 0 # colour follows\n0 1 0\n4 0 1 2 3 255 0 0\n",
       {4, 2, 4, 0, 0, 0, 1, 0, 0}, false},
      {"PLY with extra properties and elements", "extra.ply",
       "ply\r\nformat ascii 1.0\r\nelement vertex 3\r\nproperty float x\r\nproperty uchar red\r\n"
       "property float y\r\nproperty float z\r\nelement face 1\r\nproperty uchar flags\r\n"
       "property list uchar int vertex_indices\r\nelement edge 1\r\nproperty list uint int ends\r\n"
       "end_header\r\n0 9 0 0\r\n1 9 0 0\r\n0 9 1 0\r\n7 3 0 1 2\r\n2 0 1\r\n",
       {3, 1, 3, 0, 0, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = writeText(dir, c.file, c.text);
    TriangleMesh mesh;
    MeshReadReport report;
    std::string error;
    ASSERT_TRUE(readMesh(path, mesh, report, error)) << error;
    expectRead(mesh, report, c.expected);
    // Among the cases only the unused vertex (5,5,5) has x = 5, so this shows that it was the one
    // removed, not a used one.
    for (const Vec3d& p : mesh.positions) EXPECT_NE(p.x, 5.0);
    if (c.closed) {
      MeshCheckReport check;
      EXPECT_TRUE(checkMesh(path, mesh, check, error)) << error;
      EXPECT_EQ(check.reorientedFaceCount, 0);
    }
  }
}

// A surface whose two sheets touch at one point reads as one sphere-like
// surface whether the file keeps the two tips apart (indexed), joins them
// in one index, or stores separate triangles that welding joins.
TEST(ReadMesh, TwoSheetsTouchingAtOnePointStayApart) {
  const std::string dir = makeTempDir("mesh_read");
  const TriangleMesh ring = makeRingTouchingItself();
  // The ring's tips are vertex 0 and the last vertex, both at (1,0,0). Being last, tipB can be
  // popped below without renumbering other vertices; only the corners that named it have to move
  // to 0.
  const int tipB = countVertices(ring) - 1;
  TriangleMesh joined = ring;  // both tips one vertex, the file's own pinch
  joined.positions.pop_back();
  for (int& corner : joined.triangles) corner = corner == tipB ? 0 : corner;
  // 18 faces have 18 * 3 / 2 = 27 edges, and 11 - 27 + 18 = 2 is the Euler figure of a sphere.
  // With the tips joined, 10 vertices would give 1.
  const int faceCount = countTriangles(ring);  // 18 = 3 + 12 + 3
  struct Case {
    const char* name;
    TriangleMesh mesh;
    MeshFileFormat format;
    ExpectedRead expected;
  };
  // Joined tips are stored as one vertex and split again: 10 + 1 = 11. Separate triangles store 18
  // * 3 = 54 corners at 10 distinct places, so 44 weld away and 1 is split off. As drawn, the two
  // equal positions count as neither welded nor split.
  const Case cases[] = {
      {"indexed, as drawn", ring, MeshFileFormat::kObj, {11, faceCount, 11, 0, 0, 0, 0, 0, 0}},
      {"indexed, tips joined", joined, MeshFileFormat::kAsciiPly, {11, faceCount, 10, 0, 1, 0, 0, 0, 0}},
      {"separate triangles", ring, MeshFileFormat::kBinaryStl, {11, faceCount, 54, 44, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/ring." + selectMeshFileExtension(c.format);
    ASSERT_TRUE(writeMeshFile(path, c.mesh, c.format));
    TriangleMesh mesh;
    MeshReadReport report;
    std::string error;
    ASSERT_TRUE(readMesh(path, mesh, report, error)) << error;
    expectRead(mesh, report, c.expected);
    int tipCount = 0;
    // Two vertices at the tip show that the split fell there and not at another vertex, which the
    // counts alone would not tell.
    for (const Vec3d& p : mesh.positions) tipCount += p.x == 1.0 && p.y == 0.0 && p.z == 0.0;
    EXPECT_EQ(tipCount, 2);
    MeshCheckReport check;
    ASSERT_TRUE(checkMesh(path, mesh, check, error)) << error;
    EXPECT_EQ(check.reorientedFaceCount, 0);
    EXPECT_FALSE(check.turnedInsideOut);
  }
}

// A tetrahedron stored as two objects of two faces each, every object with
// its own copies of the corners, so that only welding joins the halves
// into one closed surface. The glTF stores its second mesh 10 units off
// and puts it back with its node's translation (read through assimp); the
// OBJ names two "o" groups and indexes the second from its end.
TEST(ReadMesh, TwoObjectsWeldIntoOneClosedSurface) {
  const std::string dir = makeTempDir("mesh_read");
  const Vec3d corners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const std::uint16_t halves[2][6] = {{0, 2, 1, 0, 1, 3}, {1, 2, 3, 2, 0, 3}};
  // The second mesh is stored at x - 10 and its node adds 10. Whole numbers this small are exact
  // in float, so both copies of a corner land on the same place and can weld.
  const double shifts[2] = {0.0, -10.0};
  // The bufferViews spell out this layout by hand: positions of 4 * 3 * 4 = 48 bytes at 0 and 48,
  // then index lists of 6 * 2 = 12 bytes at 96 and 108. Reordering the loops or adding a corner
  // means changing those offsets and the accessor counts too.
  std::vector<unsigned char> buffer;
  for (double shift : shifts) {
    for (const Vec3d& p : corners) {
      appendBytes(buffer, static_cast<float>(p.x + shift));
      appendBytes(buffer, static_cast<float>(p.y));
      appendBytes(buffer, static_cast<float>(p.z));
    }
  }
  for (const auto& half : halves) {
    for (std::uint16_t index : half) appendBytes(buffer, index);
  }
  const std::string accessors =
      R"({"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[0,0,0],"max":[1,1,1]},)"
      R"({"bufferView":1,"componentType":5126,"count":4,"type":"VEC3","min":[-10,0,0],"max":[-9,1,1]},)"
      R"({"bufferView":2,"componentType":5123,"count":6,"type":"SCALAR"},)"
      R"({"bufferView":3,"componentType":5123,"count":6,"type":"SCALAR"})";
  const std::string gltf =
      R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],)"
      R"("nodes":[{"mesh":0},{"mesh":1,"translation":[10,0,0]}],)"
      R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":2}]},)"
      R"({"primitives":[{"attributes":{"POSITION":1},"indices":3}]}],)"
      R"("buffers":[{"byteLength":)" + std::to_string(buffer.size()) +
      R"(,"uri":"data:application/octet-stream;base64,)" + base64(buffer) + R"("}],)"
      R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":48},)"
      R"({"buffer":0,"byteOffset":96,"byteLength":12},{"buffer":0,"byteOffset":108,"byteLength":12}],)"
      R"("accessors":[)" + accessors + "]}";
  const Vec3dArray cornerArray(corners, corners + 4);
  // The second object's faces reach its own vertices because its four are the latest at that
  // point: corner 0 is -4, the file's vertex 5. Numbered from the front, 1 would name a vertex of
  // halfA.
  const std::string obj =
      "o halfA\n" + makeObjText(cornerArray, IntArray(halves[0], halves[0] + 6), false) +
      "o halfB\n" + makeObjText(cornerArray, IntArray(halves[1], halves[1] + 6), true);
  struct Case {
    const char* name;
    const char* file;
    std::string text;
  };
  const Case cases[] = {
      {"glTF, two meshes, a node translation", "halves.gltf", gltf},
      {"OBJ, two objects", "halves.obj", obj},
  };
  // Only the face list is borrowed. The corners are overwritten with those written to the files,
  // since a NaN is not equal even to itself and would fail the comparison.
  TriangleMesh expected = makeTetrahedronWithNan();
  for (int k = 0; k < 4; ++k) expected.positions[k] = corners[k];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = writeText(dir, c.file, c.text);
    TriangleMesh mesh;
    MeshReadReport report;
    std::string error;
    ASSERT_TRUE(readMesh(path, mesh, report, error)) << error;
    expectRead(mesh, report, {4, 4, 8, 4, 0, 0, 0, 0, 0});
    expectSameFaces(mesh, expected);
    MeshCheckReport check;
    EXPECT_TRUE(checkMesh(path, mesh, check, error)) << error;
    EXPECT_EQ(check.reorientedFaceCount, 0);
  }
}

// A model above the bound is refused before its vertices are read, with
// its size and the bound; at the bound it reads.
TEST(ReadMesh, RefusesModelsAboveTheVertexBound) {
  const std::string dir = makeTempDir("mesh_read");
  const TriangleMesh cube = makeCube();  // 8 vertices, 12 triangles
  for (MeshFileFormat format : kMeshFileFormats) {
    SCOPED_TRACE(describeMeshFileFormat(format));
    const std::string path = dir + "/cube." + selectMeshFileExtension(format);
    ASSERT_TRUE(writeMeshFile(path, cube, format));
    const std::string layout = format == MeshFileFormat::kObj   ? "OBJ: "
                               : format == MeshFileFormat::kOff ? "OFF: "
                               : format == MeshFileFormat::kAsciiStl ? "ASCII STL: "
                               : format == MeshFileFormat::kBinaryStl ? "binary STL: "
                                                                      : "PLY: ";
    // For separate triangles the size is derived from the faces, not from the 36 stored corners: a
    // closed sphere-like surface has 2V - 4 triangles, so 12 give V = 12 / 2 + 2 = 8. The limit
    // applies to that figure, and 8 lets the file through below.
    const std::string size = storesSeparateTriangles(format)
                                 ? "12 triangles, a closed surface of 8 vertices"
                                 : "8 vertices";
    TriangleMesh mesh;
    MeshReadReport report;
    std::string error;
    EXPECT_FALSE(readMesh(path, mesh, report, error, 7));
    EXPECT_EQ(error, "mesh: " + path + ": " + layout + size + ", more than the limit of 7");
    EXPECT_TRUE(readMesh(path, mesh, report, error, 8)) << error;
  }
}

// Each broken file gives one line naming it, its layout and the place.
TEST(ReadMesh, BrokenFilesGiveOneLineNamingTheFileAndThePlace) {
  const std::string dir = makeTempDir("mesh_read");
  const TriangleMesh cube = makeCube();
  const std::string binaryPly = dir + "/cut.ply";
  ASSERT_TRUE(writeMeshFile(binaryPly, cube, MeshFileFormat::kBinaryPlyLittle));
  // 8 vertices of 24 bytes, then 12 faces of 13; five bytes short cuts face 11.
  const auto plySize = std::filesystem::file_size(binaryPly) - 5;
  std::filesystem::resize_file(binaryPly, plySize);
  const std::string binaryStl = dir + "/cut.stl";
  ASSERT_TRUE(writeMeshFile(binaryStl, cube, MeshFileFormat::kBinaryStl));
  // 84 header bytes and seven triangles of 50 end at 434; 20 more make the 454 that the error
  // names.
  std::filesystem::resize_file(binaryStl, 84 + 50 * 7 + 20);  // triangle 7 cut
  const std::string plyHeader = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
  struct Case {
    const char* name;
    std::string path;
    // Empty or ending in a space means that only the start of the message is compared.
    std::string expected;  // after "mesh: PATH: "
  };
  // Counts beyond int, such as 2147483648, must show up whole in the message, not wrapped to a
  // negative number. The 9 bytes in the case of 4294967295 faces are what follows that count: " 0"
  // with its line end, then "0 0 0" with its own.
  const Case cases[] = {
      {"missing", dir + "/none.obj", "cannot open: No such file or directory"},
      {"a folder", writeText(dir, "folder.ply", ""), ""},
      {"empty STL", writeText(dir, "empty.stl", ""),
       "binary STL: the file has 0 bytes, fewer than the 84 of the header"},
      {"OBJ without vertices", writeText(dir, "words.obj", "hello\n"), "OBJ: no vertex (\"v\" line) in the file"},
      {"OBJ index past the end", writeText(dir, "past.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n"),
       "OBJ: line 4: face corner 3: index 4 outside 1..3"},
      {"OBJ coordinate not a number", writeText(dir, "digit.obj", "v 0 0 0\nv 1 0x 0\n"),
       "OBJ: line 2: vertex coordinate \"0x\" is not a number"},
      {"OFF index past the end", writeText(dir, "past.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n"),
       "OFF: line 6: face 0 corner 2: index 3 outside 0..2"},
      {"OFF vertex count -1", writeText(dir, "minus.off", "OFF\n-1 1 0\n"), "OFF: line 2: vertex count \"-1\" is not a count"},
      {"OFF vertex count 2^31", writeText(dir, "huge.off", "OFF\n2147483648 1 0\n"),
       "OFF: 2147483648 vertices, more than the limit of " + std::to_string(kDefaultMaxVertexCount)},
      {"OFF faces beyond the bytes", writeText(dir, "faces.off", "OFF\n1 4294967295 0\n0 0 0\n"),
       "OFF: the header declares 4294967295 faces, more than the 9 bytes after it can hold"},
      {"OFF cut off", writeText(dir, "cut.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1"),
       "OFF: face 0 is cut off at the end of the file (line 6)"},
      {"PLY count 2^32-1", writeText(dir, "huge.ply", "ply\nformat ascii 1.0\nelement vertex 4294967295\nend_header\n"),
       "PLY: 4294967295 vertices, more than the limit of " + std::to_string(kDefaultMaxVertexCount)},
      {"PLY vertices beyond the bytes", writeText(dir, "many.ply", plyHeader + "0 0 0\n"),
       "ASCII PLY: the header declares 3 vertex items, more than the 6 bytes after it can hold"},
      {"ASCII PLY index past the end", writeText(dir, "past.ply", plyHeader + "0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n"),
       "ASCII PLY: face 0 corner 2: index 3 outside 0..2"},
      {"ASCII PLY not a number", writeText(dir, "nan.ply", plyHeader + "0 0 0\n1 0 0\n0 1 z\n3 0 1 2\n"),
       "ASCII PLY: line 12: vertex 2 z: \"z\" is not a number"},
      {"binary PLY cut off", binaryPly, "binary PLY: face 11 is cut off at byte " + std::to_string(plySize)},
      {"PLY without end of header", writeText(dir, "open.ply", "ply\nformat ascii 1.0\n"),
       "PLY: the header has no \"end_header\" line"},
      {"binary STL cut off", binaryStl, "binary STL: triangle 7 of 12 is cut off at byte 454"},
      {"ASCII STL cut off", writeText(dir, "cut-ascii.stl", "solid x\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\n"),
       "ASCII STL: facet 0 is cut off at the end of the file (line 5)"},
      {"unknown format", writeText(dir, "model.xyzzy", "1 2 3\n"), "cannot read: "},
  };
  // The table has just written a plain file of this name to get its path. It has to go before a
  // folder can be made in its place.
  std::filesystem::remove(dir + "/folder.ply");
  std::filesystem::create_directory(dir + "/folder.ply");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleMesh mesh;
    MeshReadReport report;
    std::string error;
    EXPECT_FALSE(readMesh(c.path, mesh, report, error));
    EXPECT_EQ(error.find('\n'), std::string::npos);
    const std::string expected = "mesh: " + c.path + ": " + c.expected;
    if (c.expected.empty() || c.expected.back() == ' ') {
      EXPECT_EQ(error.rfind(expected, 0), 0u) << error;  // the library's own words follow
    } else {
      EXPECT_EQ(error, expected);
    }
    // A read that fails midway, such as at face 11 of the cut PLY, must not leave behind the
    // vertices it had already taken in.
    EXPECT_EQ(countVertices(mesh), 0);
  }
}

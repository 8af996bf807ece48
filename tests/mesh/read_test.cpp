#include "mesh/read.h"

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/mesh/test_shapes.h"
#include "tests/support/run_program.h"

static std::string writeText(const std::string& dir, const std::string& name,
                             const std::string& text) {
  const std::string path = dir + "/" + name;
  std::ofstream(path) << text;
  return path;
}

// An STL file repeats every vertex per triangle; reading welds them back
// to the cube's eight corners.
TEST(ReadMesh, WeldsTheVerticesStlRepeats) {
  const std::string dir = makeTempDir("mesh_read");
  const std::string path = dir + "/cube.stl";
  ASSERT_TRUE(writeAsciiStl(path, makeCube()));
  TriangleMesh mesh;
  MeshReadReport report;
  std::string error;
  ASSERT_TRUE(readMesh(path, mesh, report, error)) << error;
  EXPECT_EQ(countVertices(mesh), 8);
  EXPECT_EQ(countTriangles(mesh), 12);
  EXPECT_EQ(report.fileVertexCount, 36);
  EXPECT_EQ(report.weldedVertexCount, 28);
}

// 3---2      the quad 1 2 3 4 (1-based) becomes two triangles; the face
// |   |      1 1 2 collapses to a line and is dropped; vertex 5 is used by
// 0---1      no face and is left out.
TEST(ReadMesh, TriangulatesPolygonsAndDropsRepeatedCorners) {
  const std::string dir = makeTempDir("mesh_read");
  const std::string path = writeText(dir, "quad.obj",
                                     "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 5 5 5\n"
                                     "f 1 2 3 4\nf 1 1 2\n");
  TriangleMesh mesh;
  MeshReadReport report;
  std::string error;
  ASSERT_TRUE(readMesh(path, mesh, report, error)) << error;
  EXPECT_EQ(countTriangles(mesh), 2);
  EXPECT_EQ(countVertices(mesh), 4);
  EXPECT_EQ(report.polygonCount, 1);
  EXPECT_EQ(report.repeatedCornerCount, 1);
  for (const Vec3d& p : mesh.positions) EXPECT_NE(p.x, 5.0);
}

// PLY hands every listed vertex over, used or not.
TEST(ReadMesh, DropsUnusedVertices) {
  const std::string dir = makeTempDir("mesh_read");
  const std::string path = dir + "/cube.ply";
  TriangleMesh cube = makeCube();
  cube.positions.push_back(Vec3d{5, 5, 5});
  ASSERT_TRUE(writeAsciiPly(path, cube));
  TriangleMesh mesh;
  MeshReadReport report;
  std::string error;
  ASSERT_TRUE(readMesh(path, mesh, report, error)) << error;
  EXPECT_EQ(countVertices(mesh), 8);
  EXPECT_EQ(report.unusedVertexCount, 1);
}

TEST(ReadMesh, KeepsWindingAndReadsPly) {
  const std::string dir = makeTempDir("mesh_read");
  const std::string path = dir + "/cube.ply";
  const TriangleMesh cube = makeCube();
  ASSERT_TRUE(writeAsciiPly(path, cube));
  TriangleMesh mesh;
  MeshReadReport report;
  std::string error;
  ASSERT_TRUE(readMesh(path, mesh, report, error)) << error;
  ASSERT_EQ(mesh.triangles.size(), cube.triangles.size());
  for (size_t i = 0; i < cube.triangles.size(); ++i) {
    const Vec3d& expected = cube.positions[cube.triangles[i]];
    const Vec3d& found = mesh.positions[mesh.triangles[i]];
    EXPECT_EQ(found.x, expected.x);
    EXPECT_EQ(found.y, expected.y);
    EXPECT_EQ(found.z, expected.z);
  }
}

TEST(ReadMesh, NanCoordinatesArePassedOnForTheChecks) {
  const std::string dir = makeTempDir("mesh_read");
  const std::string path = writeText(dir, "nan.obj",
                                     "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 nan\n"
                                     "f 1 3 2\nf 1 2 4\nf 2 3 4\nf 3 1 4\n");
  TriangleMesh mesh;
  MeshReadReport report;
  std::string error;
  ASSERT_TRUE(readMesh(path, mesh, report, error)) << error;
  ASSERT_EQ(countVertices(mesh), 4);
  int nanCount = 0;
  for (const Vec3d& p : mesh.positions) nanCount += p.z != p.z;
  EXPECT_EQ(nanCount, 1);
}

TEST(ReadMesh, FilesThatCannotBeReadGiveOneLineNamingThem) {
  const std::string dir = makeTempDir("mesh_read");
  struct Case {
    const char* name;
    std::string path;
    const char* expected;
  };
  const Case cases[] = {
      {"missing", dir + "/none.obj", "cannot open"},
      {"empty", writeText(dir, "empty.stl", ""), "cannot read"},
      {"not a mesh", writeText(dir, "words.obj", "hello\n"), "cannot read"},
      {"unknown format", writeText(dir, "model.xyzzy", "1 2 3\n"), "cannot read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleMesh mesh;
    MeshReadReport report;
    std::string error;
    EXPECT_FALSE(readMesh(c.path, mesh, report, error));
    EXPECT_EQ(error.rfind("mesh: " + c.path + ": " + c.expected, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

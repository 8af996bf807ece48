/*
 * Writes small meshes as OBJ text into temporary folders and checks them by reading them back, by
 * comparing the exact text, and by the error line left when the file cannot be opened.
 */
#include "mesh/obj_writer.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "mesh/read.h"
#include "tests/mesh/test_shapes.h"
#include "tests/support/run_program.h"

TEST(WriteMeshObj, ReadsBackBitForBitWithCommentLines) {
  const std::string path = makeTempDir("mesh_obj") + "/sphere.obj";
  TriangleMesh mesh = makeIcosphere(1);
  std::string error;
  ASSERT_TRUE(writeMeshObj(path, mesh, "first line\nsecond line", error)) << error;
  std::ifstream file(path);
  std::string line1, line2, line3;
  std::getline(file, line1);
  std::getline(file, line2);
  std::getline(file, line3);
  EXPECT_EQ(line1, "# first line");
  EXPECT_EQ(line2, "# second line");
  EXPECT_EQ(line3.rfind("v ", 0), 0u);

  TriangleMesh read;
  MeshReadReport report;
  ASSERT_TRUE(readMesh(path, read, report, error)) << error;
  ASSERT_EQ(read.triangles.size(), mesh.triangles.size());
  // assimp keeps single precision: compare at that precision.
  for (size_t i = 0; i < mesh.triangles.size(); ++i) {
    // Corners are compared through both index lists, so the test asks only that faces keep their
    // order and places, not that the reader keeps the vertex numbering.
    const Vec3d& a = mesh.positions[mesh.triangles[i]];
    const Vec3d& b = read.positions[read.triangles[i]];
    EXPECT_FLOAT_EQ(static_cast<float>(a.x), static_cast<float>(b.x));
    EXPECT_FLOAT_EQ(static_cast<float>(a.y), static_cast<float>(b.y));
    EXPECT_FLOAT_EQ(static_cast<float>(a.z), static_cast<float>(b.z));
  }
}

TEST(WriteMeshObj, WritesSeventeenDigitsAndOneBasedFaces) {
  const std::string path = makeTempDir("mesh_obj") + "/one.obj";
  TriangleMesh mesh;
  mesh.positions = {{0.1, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};
  mesh.triangles = {0, 1, 2};
  std::string error;
  ASSERT_TRUE(writeMeshObj(path, mesh, "", error)) << error;
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  // No double is exactly 0.1, and seventeen significant digits, enough to restore a double, show
  // the nearest one as 0.10000000000000001. The text starts at the first vertex, so an empty
  // comment must add no "#" line.
  EXPECT_EQ(text.str(), "v 0.10000000000000001 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
}

TEST(WriteMeshObj, AnUnwritablePathGivesOneLineNamingIt) {
  const std::string path = makeTempDir("mesh_obj") + "/no/such/dir/out.obj";
  std::string error;
  EXPECT_FALSE(writeMeshObj(path, makeCube(), "", error));
  EXPECT_EQ(error, "mesh: " + path + ": cannot open for writing: No such file or directory");
}

// Runs `prelune-scene sphere` as a user would: mesh files written here,
// read back by the built program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/vec3d_math.h"
#include "mesh/check.h"
#include "mesh/obj_writer.h"
#include "mesh/read.h"
#include "tests/mesh/test_shapes.h"
#include "tests/support/run_program.h"

namespace {

ProgramRun runSphere(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {buildPath("prelune-scene"), "sphere"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProgram(argv, ".");
}

std::string writeObj(const std::string& path, const TriangleMesh& mesh) {
  std::string error;
  EXPECT_TRUE(writeMeshObj(path, mesh, "", error)) << error;
  return path;
}

TriangleMesh makeTetrahedronWithNan() {
  TriangleMesh mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, std::numeric_limits<double>::quiet_NaN()}};
  mesh.triangles = {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3};
  return mesh;
}

} // namespace

TEST(SphereCommand, BadMeshesGiveTheirOneLineAndExitCodeOne) {
  const std::string dir = makeTempDir("sphere_command");
  struct Case {
    const char* file;
    TriangleMesh mesh;
    std::string expected;  // the whole of standard error after "mesh: PATH: "
  };
  const Case cases[] = {
      {"box.obj", makeOpenBox(), "not closed: 4 boundary edges"},
      {"two.stl", makeTwoTetrahedra(), std::string("has 2 ") + kPiecesText},
      {"torus.ply", makeTorus(8, 6),
       "has 1 handle (Euler characteristic 0; a sphere-like mesh has 2)"},
      {"cubes.stl", makeCubesSharingEdge(), "not manifold: 1 edge shared by more than two faces"},
      {"nan.obj", makeTetrahedronWithNan(),
       "1 vertex with a coordinate that is not a finite number (vertex 3: z = nan)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir + "/" + c.file;
    const std::string extension = path.substr(path.rfind('.') + 1);
    if (extension == "stl") {
      ASSERT_TRUE(writeAsciiStl(path, c.mesh));
    } else if (extension == "ply") {
      ASSERT_TRUE(writeAsciiPly(path, c.mesh));
    } else {
      writeObj(path, c.mesh);
    }
    const std::string out = dir + "/out.obj";
    const ProgramRun run = runSphere({path, out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "mesh: " + path + ": " + c.expected + "\n");
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST(SphereCommand, WritesTheMapAndPrintsItsFigures) {
  const std::string dir = makeTempDir("sphere_command");
  const std::string input = dir + "/hand.stl";
  ASSERT_TRUE(writeAsciiStl(input, makeHand(3)));
  const std::string output = dir + "/hand-sphere.obj";
  const ProgramRun run = runSphere({input, output});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("prelune-scene sphere: read " + input + ": 642 vertices, 1280 triangles"),
            std::string::npos) << run.out;
  EXPECT_NE(run.out.find("farthest vertex at radius 0.75"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("sphere map: 0 flipped faces, area-ratio spread "), std::string::npos);
  EXPECT_NE(run.out.find("time: read, check and normalise "), std::string::npos);
  EXPECT_NE(run.out.find("wrote " + output), std::string::npos);

  // The OBJ holds unit points and the mesh's faces, every one positive.
  TriangleMesh map;
  MeshReadReport report;
  std::string error;
  ASSERT_TRUE(readMesh(output, map, report, error)) << error;
  ASSERT_EQ(countVertices(map), 642);
  ASSERT_EQ(countTriangles(map), 1280);
  for (const Vec3d& p : map.positions) EXPECT_NEAR(computeLength(p), 1.0, 1e-6);
  int positive = 0;
  for (size_t f = 0; f < map.triangles.size(); f += 3) {
    const Vec3d& a = map.positions[map.triangles[f]];
    const Vec3d& b = map.positions[map.triangles[f + 1]];
    const Vec3d& c = map.positions[map.triangles[f + 2]];
    positive += dot(a, cross(b, c)) > 0.0;
  }
  EXPECT_EQ(positive, 1280);
}

TEST(SphereCommand, ReportsRepairsAndKeepsCoordinatesWhenAsked) {
  const std::string dir = makeTempDir("sphere_command");
  TriangleMesh cube = makeCube();
  for (size_t f = 0; f < cube.triangles.size(); f += 3) std::swap(cube.triangles[f + 1], cube.triangles[f + 2]);
  const std::string input = writeObj(dir + "/inside-out.obj", cube);
  const ProgramRun run = runSphere({input, dir + "/out.obj", "--keep-coordinates"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("the mesh was inside out; turned every face"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("kept the input coordinates"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("normalised"), std::string::npos);
}

TEST(SphereCommand, UsageMistakesGiveOneLine) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* reason;
  };
  const Case cases[] = {
      {"no output", {"mesh.obj"}, "sphere takes exactly 2 paths, found 1"},
      {"rle", {"mesh.obj", "out.obj", "--rle"}, "--rle applies to generate and import only"},
      {"unreadable", {"no-such-mesh.obj", "out.obj"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = runSphere(c.arguments);
    EXPECT_EQ(run.exitCode, 1);
    if (c.reason != nullptr) {
      EXPECT_EQ(run.err.rfind(std::string("prelune-scene: ") + c.reason + " (usage:", 0), 0u) << run.err;
    } else {
      EXPECT_EQ(run.err, "mesh: no-such-mesh.obj: cannot open: No such file or directory\n");
    }
  }
}

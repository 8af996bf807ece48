// Runs `prelune-scene import` on scan-like meshes large enough for the
// path through a working mesh: drawn shapes cut into small triangles and
// roughened, written as binary PLY, imported at a coarse level so that the
// working mesh is much smaller than the meshes.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/scene.h"
#include "app/state.h"
#include "import/measure.h"
#include "mesh/check.h"
#include "mesh/read.h"
#include "tests/mesh/scan_shapes.h"
#include "tests/mesh/test_shapes.h"
#include "tests/support/run_program.h"
#include "tools/scene/check.h"

namespace fs = std::filesystem;

namespace {

constexpr int kShapeLevel = 4;       // 2,562 vertices before cutting
constexpr int kSegments = 5;         // 2562 + 7680 * 4 + 5120 * 6 = 64,002 vertices
constexpr int kScanVertexCount = 64002;
constexpr double kRoughness = 0.25;  // of each vertex's shortest edge
// Level 2 of 32 patches samples 512 triangles per shape: the working mesh
// has its least size, 30,000 vertices, and a mesh above twice that is
// mapped through it.
constexpr const char* kSceneLevel = "2";
constexpr double kOnMeshTolerance = 1e-9; // of the bounding-box diagonal

TEST(ScanImport, LargeMeshesGoThroughAWorkingMeshAndTheSceneLiesOnThem) {
  const std::string root = makeTempDir("prelune-scan-import");
  const std::string paths[2] = {root + "/hand.ply", root + "/dumbbell.ply"};
  const TriangleMesh drawn[2] = {makeHand(kShapeLevel), makeDumbbell(kShapeLevel)};
  for (int s = 0; s < 2; ++s) {
    TriangleMesh mesh = subdivideFaces(drawn[s], kSegments);
    ASSERT_EQ(countVertices(mesh), kScanVertexCount);
    roughenSurface(mesh, kRoughness, static_cast<unsigned>(s + 1));
    ASSERT_TRUE(writeBinaryPly(paths[s], mesh));
  }
  const std::string dir = root + "/scene";
  const ProgramRun run =
      runProgram({buildPath("prelune-scene"), "import", paths[0], paths[1], dir, "--level", kSceneLevel,
                  "--keep-coordinates"},
                 PRELUNE_SOURCE_DIR, {}, 900);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* letter : {"A", "B"}) {
    EXPECT_NE(run.err.find(std::string("mapped ") + letter + " through a working mesh of 30000 vertices"),
              std::string::npos)
        << run.err;
  }

  // Folds left at the scene's level are judged at the next level by its
  // regular grid alone: relaxed samples there would cost four times the
  // sampling of meshes this large.
  if (run.err.find("stay folded") != std::string::npos) {
    const std::regex warning("stay folded at level 2; (--level 3 has none|the regular grid at level 3 folds "
                             "\\d+ \\(relaxed samples there were not tried on meshes mapped through a "
                             "working mesh)");
    EXPECT_TRUE(std::regex_search(run.err, warning)) << run.err;
  }

  const std::string scenePath = dir + "/veti.prl";
  SceneSummary summary;
  std::string error;
  ASSERT_TRUE(checkScene(scenePath.c_str(), summary, error)) << error;
  EXPECT_TRUE(summary.edges.watertight) << formatSceneSummary(scenePath.c_str(), summary);
  EXPECT_EQ(summary.edges.openEdgeCount, 0);

  // Every grid point lies on the fine mesh it was sampled from, not on a
  // simplified one.
  AppState state;
  ASSERT_TRUE(loadSceneFile(scenePath.c_str(), state, error)) << error;
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(paths[s]);
    TriangleMesh mesh;
    MeshReadReport readReport;
    MeshCheckReport checkReport;
    ASSERT_TRUE(readMesh(paths[s], mesh, readReport, error)) << error;
    ASSERT_TRUE(checkMesh(paths[s], mesh, checkReport, error)) << error;
    Vec3dArray points;
    for (const Patch& patch : state.scene.patches) {
      for (const PatchVertex& vertex : patch.vertices) points.push_back(vertex.shapePos[s]);
    }
    const SampledSurface fine = {mesh.positions, mesh.triangles};
    EXPECT_LE(computeLargestDistance(points, fine), kOnMeshTolerance * computeBoxDiagonal(mesh.positions));
  }
  fs::remove_all(root);
}

// A mesh above --max-vertices, as A or as B, is refused from its file's
// header with one line naming its size and the bound, and the command
// fails before either mesh is mapped.
TEST(ScanImport, MeshAboveTheVertexBoundIsRefusedBeforeAnyMap) {
  struct BoundCase {
    const char* name;
    int bigIndex; // 0: A is the large mesh, 1: B is
  };
  static const BoundCase kCases[] = {{"A too large", 0}, {"B too large", 1}};
  for (const BoundCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string root = makeTempDir("prelune-scan-bound");
    std::string paths[2];
    paths[c.bigIndex] = root + "/big.ply";
    paths[1 - c.bigIndex] = root + "/small.ply";
    ASSERT_TRUE(writeBinaryPly(paths[c.bigIndex], makeIcosphere(2)));     // 162 vertices
    ASSERT_TRUE(writeBinaryPly(paths[1 - c.bigIndex], makeIcosphere(1))); // 42 vertices
    const ProgramRun run = runProgram({buildPath("prelune-scene"), "import", paths[0], paths[1],
                                       root + "/scene", "--max-vertices", "100"},
                                      PRELUNE_SOURCE_DIR, {}, 300);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("\nmesh: " + root + "/big.ply: PLY: 162 vertices, more than the limit of 100\n"),
              std::string::npos)
        << run.err;
    // The small mesh was read, but neither was mapped.
    EXPECT_NE(run.err.find("reading "), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("mapping "), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(root + "/scene"));
    fs::remove_all(root);
  }
}

} // namespace

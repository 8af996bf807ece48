// Runs `prelune-scene import` on procedural pairs and the bunny, and reads
// the scenes back with the viewer's own reader and the scene checker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/scene.h"
#include "app/state.h"
#include "core/vec3d_math.h"
#include "image/tga.h"
#include "import/correspondence.h"
#include "import/measure.h"
#include "mesh/check.h"
#include "mesh/normalise.h"
#include "mesh/obj_writer.h"
#include "mesh/read.h"
#include "render/atlas.h"
#include "tests/mesh/test_shapes.h"
#include "tests/support/atlas_texels.h"
#include "tests/support/ellipsoid.h"
#include "tests/support/run_program.h"
#include "tools/scene/check.h"

namespace fs = std::filesystem;

namespace {

constexpr int kShapeLevel = 3;          // 642 vertices per procedural mesh
constexpr double kCoverageGoal = 0.015; // of the bounding-box diagonal
constexpr double kOnMeshTolerance = 1e-9;
constexpr const char* kBunnyPath = ".cache/models/bunny.obj"; // scripts/fetch_models.sh

const char* const kSceneFiles[] = {"veti.prl",     "venus256.tga", "tiger256.tga", "venus512.tga",
                                   "tiger512.tga", "venus1024.tga", "tiger1024.tga"};

ProgramRun runScene(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {buildPath("prelune-scene")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProgram(argv, PRELUNE_SOURCE_DIR, {}, 300);
}

// The hand moved far from the origin, scaled and turned, so that keeping
// its coordinates is visible.
TriangleMesh makeDisplacedHand() {
  TriangleMesh mesh = makeHand(kShapeLevel);
  for (Vec3d& p : mesh.positions) p = Vec3d{p.z, p.x, p.y} * 7.0 + Vec3d{40, -3, 12};
  return mesh;
}

// Every grid point of shape `shape` of the scene loaded in `state`.
Vec3dArray collectShapePoints(const AppState& state, int shape) {
  Vec3dArray points;
  for (const Patch& patch : state.scene.patches) {
    for (const PatchVertex& vertex : patch.vertices) points.push_back(vertex.shapePos[shape]);
  }
  return points;
}

// The finest triangles of shape `shape`.
SampledSurface collectShapeSurface(const AppState& state, int shape) {
  std::vector<DoubleArray> grids;
  for (const Patch& patch : state.scene.patches) {
    DoubleArray grid;
    for (const PatchVertex& vertex : patch.vertices) {
      grid.insert(grid.end(), {vertex.shapePos[shape].x, vertex.shapePos[shape].y,
                               vertex.shapePos[shape].z});
    }
    grids.push_back(grid);
  }
  return makeSampledSurface(grids, state.scene.maxLevel);
}

bool loadMesh(const std::string& path, TriangleMesh& mesh) {
  MeshReadReport readReport;
  MeshCheckReport checkReport;
  std::string error;
  return readMesh(path, mesh, readReport, error) && checkMesh(path, mesh, checkReport, error);
}

// The two coverage figures of the summary line, as fractions.
bool parseCoverage(const std::string& out, double& a, double& b) {
  std::smatch match;
  if (!std::regex_search(out, match, std::regex("coverage at level \\d+: A ([0-9.e+-]+)%, B ([0-9.e+-]+)%"))) {
    return false;
  }
  a = std::stod(match[1]) / 100.0;
  b = std::stod(match[2]) / 100.0;
  return true;
}

std::vector<std::string> listNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

struct ImportRun {
  std::string name;
  std::vector<std::string> arguments; // after "import"; DIR is appended
  std::string dir;
  ProgramRun run;
};

class ImportCommand : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new std::string(makeTempDir("prelune-import"));
    std::string error;
    const struct {
      const char* name;
      TriangleMesh mesh;
    } meshes[] = {{"dumbbell.obj", makeDumbbell(kShapeLevel)},
                  {"star.obj", makeSpikyStar(kShapeLevel)},
                  {"hand.obj", makeDisplacedHand()},
                  {"sphere.obj", makeIcosphere(kShapeLevel)},
                  {"open-box.obj", makeOpenBox()}};
    for (const auto& m : meshes) writeMeshObj(path(m.name), m.mesh, "", error);
    std::ofstream(path("garbage.obj")) << "this is not a mesh\n\x01\x02";

    runs_ = new std::vector<ImportRun>{
        {"dumbbell into star", {path("dumbbell.obj"), path("star.obj")}, "", {}},
        {"hand into sphere, input coordinates",
         {path("hand.obj"), path("sphere.obj"), "--keep-coordinates"}, "", {}},
        {"star into hand, 64 patches at level 3, B turned",
         {path("star.obj"), path("hand.obj"), "--patches", "64", "--level", "3", "--rotate-b",
          "0,0,90", "--rle"}, "", {}},
        {"bunny into dumbbell", {kBunnyPath, path("dumbbell.obj")}, "", {}},
    };
    for (ImportRun& r : *runs_) {
      if (r.arguments[0] == kBunnyPath && !fs::exists(fs::path(PRELUNE_SOURCE_DIR) / kBunnyPath)) {
        continue;
      }
      r.dir = path("scene " + std::to_string(&r - runs_->data()));
      std::vector<std::string> arguments = {"import"};
      arguments.insert(arguments.end(), r.arguments.begin(), r.arguments.end());
      arguments.push_back(r.dir);
      r.run = runScene(arguments);
    }
  }
  static void TearDownTestSuite() {
    fs::remove_all(*root_);
    delete root_;
    delete runs_;
  }
  static std::string path(const std::string& name) { return *root_ + "/" + name; }

  static std::string* root_;
  static std::vector<ImportRun>* runs_;
};

std::string* ImportCommand::root_ = nullptr;
std::vector<ImportRun>* ImportCommand::runs_ = nullptr;

} // namespace

TEST_F(ImportCommand, ScenesLoadWithTheViewersReaderAndAreWatertight) {
  for (const ImportRun& r : *runs_) {
    SCOPED_TRACE(r.name);
    if (r.dir.empty()) {
      ADD_FAILURE() << "the bunny is missing: run scripts/fetch_models.sh";
      continue;
    }
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
    const bool fine = r.name.find("64 patches") != std::string::npos;
    const std::string scenePath = r.dir + "/veti.prl";
    AppState state;
    std::string error;
    ASSERT_TRUE(loadSceneFile(scenePath.c_str(), state, error)) << error;
    EXPECT_EQ(static_cast<int>(state.scene.patches.size()), fine ? 64 : 32);
    EXPECT_EQ(state.scene.maxLevel, fine ? 3 : 5);
    EXPECT_EQ(state.scene.controlMesh.keyTimes, (DoubleArray{0.0, 1.0}));
    EXPECT_EQ(state.scene.controlMesh.keyPositions[0].size(), fine ? 34u : 18u);

    SceneSummary summary;
    ASSERT_TRUE(checkScene(scenePath.c_str(), summary, error)) << error;
    EXPECT_TRUE(summary.edges.watertight) << formatSceneSummary(scenePath.c_str(), summary);
    EXPECT_EQ(summary.edges.openEdgeCount, 0);
    EXPECT_EQ(summary.cornerMismatchCount, 0);

    for (int sizeIndex = 0; sizeIndex < kAtlasSizeCount; ++sizeIndex) {
      for (const char* name : {startAtlasFileName(sizeIndex), endAtlasFileName(sizeIndex)}) {
        SCOPED_TRACE(name);
        const std::string atlasPath = r.dir + "/" + name;
        std::FILE* file = std::fopen(atlasPath.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        TgaImage image;
        EXPECT_TRUE(readTga(file, atlasPath.c_str(), kAtlasMaxPixels, image));
        std::fclose(file);
        EXPECT_EQ(image.width, kAtlasSizes[sizeIndex].textureSize);
        EXPECT_EQ(image.height, kAtlasSizes[sizeIndex].textureSize);
      }
    }
    // Nothing staged is left beside the scene folder.
    for (const std::string& name : listNames(*root_)) {
      EXPECT_NE(name.front(), '.') << name;
    }
  }
}

// The two input meshes as the scene holds them: read and checked, and
// unless the run keeps coordinates normalised, B turned onto A and then by
// --rotate-b.
static bool loadSceneShapes(const ImportRun& r, TriangleMesh meshes[2]) {
  for (int s = 0; s < 2; ++s) {
    if (!loadMesh(r.arguments[s], meshes[s])) return false;
  }
  const auto option = std::find(r.arguments.begin(), r.arguments.end(), "--keep-coordinates");
  if (option != r.arguments.end()) return true;
  for (int s = 0; s < 2; ++s) {
    MeshTransform transform;
    std::string error;
    if (!computeNormalisingTransform(r.arguments[s], meshes[s], transform, error)) return false;
    applyTransform(transform, meshes[s]);
  }
  Vec3d degrees{0, 0, 0};
  const auto rotate = std::find(r.arguments.begin(), r.arguments.end(), "--rotate-b");
  if (rotate != r.arguments.end() &&
      std::sscanf(rotate[1].c_str(), "%lf,%lf,%lf", &degrees.x, &degrees.y, &degrees.z) != 3) {
    return false;
  }
  rotatePoints(chainRotations(computeAxisAlignment(meshes[0], meshes[1]), makeRotationFromDegrees(degrees)),
               meshes[1].positions);
  return true;
}

// The volume a closed triangle surface encloses, by the divergence
// theorem: the sum of det(a, b, c) / 6 over its triangles. Folded parts
// of a surface count negative and overlap the rest, so they show as lost
// volume.
static double computeEnclosedVolume(const Vec3dArray& positions, const IntArray& triangles) {
  double volume = 0.0;
  for (size_t t = 0; t < triangles.size(); t += 3) {
    volume += dot(positions[triangles[t]],
                         cross(positions[triangles[t + 1]], positions[triangles[t + 2]])) / 6.0;
  }
  return volume;
}

// The coverage the summary prints, measured again on the written scene
// against the input meshes; and the unfolded maps it reports, seen in the
// scene as a surface that encloses the input's volume (a fold would turn
// part of it inside out).
TEST_F(ImportCommand, SummaryReportsCoverageAndUnfoldedMapsOfTheWrittenScene) {
  // The summary prints three significant digits of a percentage.
  constexpr double kPrintedShare = 0.005;
  // Share of the input's volume the sampled surface may miss or add, at
  // level 5 and at level 3.
  constexpr double kVolumeShare = 0.01;
  constexpr double kCoarseVolumeShare = 0.05;
  for (const ImportRun& r : *runs_) {
    SCOPED_TRACE(r.name);
    if (r.dir.empty()) continue;
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
    EXPECT_NE(r.run.out.find("prelune-scene import: wrote " + r.dir + ": "), std::string::npos)
        << r.run.out;
    EXPECT_NE(r.run.out.find("map: 0 flipped faces, 0 after centring"), std::string::npos)
        << r.run.out;
    double printed[2] = {0.0, 0.0};
    ASSERT_TRUE(parseCoverage(r.run.out, printed[0], printed[1])) << r.run.out;
    AppState state;
    std::string error;
    ASSERT_TRUE(loadSceneFile((r.dir + "/veti.prl").c_str(), state, error)) << error;
    TriangleMesh meshes[2];
    ASSERT_TRUE(loadSceneShapes(r, meshes));
    for (int s = 0; s < 2; ++s) {
      SCOPED_TRACE(s == 0 ? "A" : "B");
      const SampledSurface surface = collectShapeSurface(state, s);
      const double coverage =
          computeLargestDistance(meshes[s].positions, surface) / computeBoxDiagonal(meshes[s].positions);
      EXPECT_NEAR(printed[s], coverage, kPrintedShare * coverage);
      const bool coarse = r.name.find("level 3") != std::string::npos;
      if (!coarse) {
        EXPECT_LE(coverage, kCoverageGoal);
      }
      const double volume = computeEnclosedVolume(meshes[s].positions, meshes[s].triangles);
      EXPECT_NEAR(computeEnclosedVolume(surface.positions, surface.triangles), volume,
                  (coarse ? kCoarseVolumeShare : kVolumeShare) * volume);
    }
    for (const char* stage : {"reading A", "mapping A onto the sphere", "reading B",
                              "aligning the two maps", "sampling", "baking the 1024-texel"}) {
      EXPECT_NE(r.run.err.find(std::string("prelune-scene import: ") + stage), std::string::npos)
          << stage;
    }
  }
}

TEST_F(ImportCommand, KeptCoordinatesPutEveryGridPointOnItsMesh) {
  const ImportRun& r = (*runs_)[1];
  ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
  AppState state;
  std::string error;
  ASSERT_TRUE(loadSceneFile((r.dir + "/veti.prl").c_str(), state, error)) << error;
  const std::string inputs[2] = {path("hand.obj"), path("sphere.obj")};
  for (int shape = 0; shape < 2; ++shape) {
    SCOPED_TRACE(inputs[shape]);
    TriangleMesh mesh;
    ASSERT_TRUE(loadMesh(inputs[shape], mesh));
    const double diagonal = computeBoxDiagonal(mesh.positions);
    const SampledSurface input = {mesh.positions, mesh.triangles};
    EXPECT_LE(computeLargestDistance(collectShapePoints(state, shape), input),
              kOnMeshTolerance * diagonal);
    EXPECT_LE(computeLargestDistance(mesh.positions, collectShapeSurface(state, shape)),
              kCoverageGoal * diagonal);
  }
}

TEST_F(ImportCommand, TurningBSwapsItsExtents) {
  // The hand is turned a quarter about z after alignment: the scene's
  // shape 1 gets the x extent that it has along y without the turn.
  const ImportRun& plain = (*runs_)[0]; // dumbbell into star, for its shape 0 box
  const ImportRun& turned = (*runs_)[2];
  ASSERT_EQ(plain.run.exitCode, 0);
  ASSERT_EQ(turned.run.exitCode, 0) << turned.run.err;
  const std::string dir = path("hand unturned");
  const ProgramRun run = runScene({"import", path("star.obj"), path("hand.obj"), "--patches", "64",
                                   "--level", "3", dir});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  SceneSummary before, after;
  std::string error;
  ASSERT_TRUE(checkScene((dir + "/veti.prl").c_str(), before, error)) << error;
  ASSERT_TRUE(checkScene((turned.dir + "/veti.prl").c_str(), after, error)) << error;
  const ShapeBox& b = before.shapeBoxes[1];
  const ShapeBox& a = after.shapeBoxes[1];
  // The samples fall elsewhere on the turned hand, so the boxes of the
  // samples agree only to about the sample spacing; the hand is twice as
  // long as it is wide.
  constexpr double kTolerance = 0.05;
  EXPECT_NEAR(a.high.x - a.low.x, b.high.y - b.low.y, kTolerance);
  EXPECT_NEAR(a.high.y - a.low.y, b.high.x - b.low.x, kTolerance);
  EXPECT_NEAR(a.high.z - a.low.z, b.high.z - b.low.z, kTolerance);
  EXPECT_GT(std::fabs((b.high.x - b.low.x) - (b.high.y - b.low.y)), 10 * kTolerance);
}

// The dumbbell lies along x in its formula; here it is stood along another
// axis of the file, as a model made with that axis up would be.
TriangleMesh makeDumbbellAlong(Vec3d axis) {
  TriangleMesh mesh = makeDumbbell(kShapeLevel);
  const Vec3d side = std::fabs(axis.y) > 0.5 ? Vec3d{1, 0, 0} : Vec3d{0, 1, 0};
  const Vec3d third = cross(axis, side);
  for (Vec3d& p : mesh.positions) {
    p = axis * p.x + (side * p.y + third * p.z);
  }
  return mesh;
}

// Index of the longest side of a box: 0 for x, 1 for y, 2 for z.
int findLongestSide(const ShapeBox& box) {
  const double sides[3] = {box.high.x - box.low.x, box.high.y - box.low.y, box.high.z - box.low.z};
  return sides[1] > sides[0] ? (sides[2] > sides[1] ? 2 : 1) : (sides[2] > sides[0] ? 2 : 0);
}

TEST_F(ImportCommand, UpAxesStandBothMeshesOnYAndTurnsActInTheViewersAxes) {
  std::string error;
  writeMeshObj(path("z-up.obj"), makeDumbbellAlong({0, 0, 1}), "", error);
  writeMeshObj(path("x-up.obj"), makeDumbbellAlong({1, 0, 0}), "", error);
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int longestA; // side of each scene shape's box that is longest
    int longestB;
  };
  const Case cases[] = {
      {"as read", {}, 2, 2},
      {"z up for both", {"--up", "z"}, 1, 1},
      {"z up for A, x up for B", {"--up", "z,x"}, 1, 1},
      {"A laid down along x, B still standing", {"--up", "z,x", "--rotate-a", "0,0,90"}, 0, 1},
      {"B laid down along z after aligning", {"--up", "z,x", "--rotate-b", "90,0,0"}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = path(std::string("posed ") + c.name);
    const std::string b = c.options.size() > 1 && c.options[1] == "z,x" ? "x-up.obj" : "z-up.obj";
    std::vector<std::string> arguments = {"import", path("z-up.obj"), path(b), dir, "--level", "3"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramRun run = runScene(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    SceneSummary summary;
    ASSERT_TRUE(checkScene((dir + "/veti.prl").c_str(), summary, error)) << error;
    EXPECT_EQ(findLongestSide(summary.shapeBoxes[0]), c.longestA);
    EXPECT_EQ(findLongestSide(summary.shapeBoxes[1]), c.longestB);
  }
}

// A sphere (A) into an ellipsoid (B) in their input coordinates: every
// texel on a drawn patch of the venus atlases holds the sphere's normal at
// the point of shape 0 under it, and of the tiger atlases the ellipsoid's
// at the point of shape 1, at every size.
TEST_F(ImportCommand, VenusAtlasesHoldAsNormalsAndTigerAtlasesBs) {
  constexpr Vec3d kSemiAxes = {0.9, 0.6, 0.35};
  // The meshes' facets and the byte rounding; the two shapes' normals
  // differ by far more than this over most of the surface.
  constexpr double kToleranceDegrees = 4.0;
  TriangleMesh ellipsoid = makeIcosphere(kShapeLevel);
  for (Vec3d& p : ellipsoid.positions) p = {p.x * kSemiAxes.x, p.y * kSemiAxes.y, p.z * kSemiAxes.z};
  std::string error;
  ASSERT_TRUE(writeMeshObj(path("ellipsoid.obj"), ellipsoid, "", error)) << error;
  const std::string dir = path("sphere into ellipsoid");
  const ProgramRun run = runScene({"import", path("sphere.obj"), path("ellipsoid.obj"),
                                   "--keep-coordinates", "--level", "4", dir});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  AppState state;
  ASSERT_TRUE(loadSceneFile((dir + "/veti.prl").c_str(), state, error)) << error;

  const auto sphereNormal = [](Vec3d p) { return normalizeVector(p); };
  for (int sizeIndex = 0; sizeIndex < kAtlasSizeCount; ++sizeIndex) {
    const AtlasSize& size = kAtlasSizes[sizeIndex];
    for (int shape = 0; shape < 2; ++shape) {
      // The names the viewer's users know, not the program's table of them.
      const std::string atlasPath = dir + "/" + (shape == 0 ? "venus" : "tiger") +
                                    std::to_string(size.textureSize) + ".tga";
      SCOPED_TRACE(atlasPath);
      std::FILE* file = std::fopen(atlasPath.c_str(), "rb");
      ASSERT_NE(file, nullptr);
      TgaImage atlas;
      const bool read = readTga(file, atlasPath.c_str(), kAtlasMaxPixels, atlas);
      std::fclose(file);
      ASSERT_TRUE(read);
      double worst = 0.0;
      for (int p = 0; p < static_cast<int>(state.scene.patches.size()); ++p) {
        Vec3dArray drawn;
        for (const PatchVertex& vertex : state.scene.patches[p].vertices) drawn.push_back(vertex.shapePos[shape]);
        const PatchTile tile = findPatchTile(p, state.scene.maxLevel, size.textureSize, size.tileInterior);
        const int pitch = size.tileInterior + 2;
        const int x0 = (p % kAtlasTilesPerRow) * pitch, y0 = (p / kAtlasTilesPerRow) * pitch;
        for (int y = y0; y < y0 + pitch; ++y) {
          for (int x = x0; x < x0 + pitch; ++x) {
            double u = 0.0, v = 0.0;
            findTileWeights(tile, x + 0.5, y + 0.5, u, v);
            if (u < 0.0 || v < 0.0 || u + v > 1.0) continue;
            const Vec3d point = findDrawnPoint(drawn, state.scene.maxLevel, u, v);
            const Vec3d expected =
                shape == 0 ? sphereNormal(point) : computeEllipsoidNormal(kSemiAxes, point);
            const double cosine = dot(normalizeVector(decodeAtlasTexel(atlas, x, y)), expected);
            worst = std::max(worst, std::acos(std::min(1.0, cosine)) * 180.0 / kPi);
          }
        }
      }
      EXPECT_LT(worst, kToleranceDegrees);
    }
  }
}

TEST_F(ImportCommand, FailuresLeaveNoFolderAndSayWhy) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments; // after "import", before DIR
    std::string messageStart;           // of the one line on standard error
    std::string messagePart;
  };
  const Case cases[] = {
      {"unreadable B", {path("dumbbell.obj"), path("garbage.obj")}, "mesh: " + path("garbage.obj") + ": ", ""},
      {"missing A", {path("nothing.obj"), path("star.obj")}, "mesh: " + path("nothing.obj") + ": ", ""},
      {"open B", {path("sphere.obj"), path("open-box.obj")}, "mesh: " + path("open-box.obj") + ": ",
       kNotClosedText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = path("failed/scene");
    std::vector<std::string> arguments = {"import"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.push_back(dir);
    const ProgramRun run = runScene(arguments);
    EXPECT_EQ(run.exitCode, 1);
    const size_t lastLine = run.err.rfind('\n', run.err.size() - 2) + 1;
    const std::string line = run.err.substr(lastLine);
    EXPECT_EQ(line.rfind(c.messageStart, 0), 0u) << run.err;
    EXPECT_NE(line.find(c.messagePart), std::string::npos) << line;
    EXPECT_FALSE(fs::exists(path("failed"))) << "nothing is made, not even the parent";
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(ImportCommand, OutputFolderIsReplacedOnlyWhenAllowed) {
  const std::string a = path("sphere.obj"), b = path("star.obj");
  struct Case {
    const char* name;
    const char* existing;  // "dir with file", "empty dir", "file", "below a file"
    bool force;
    std::string expectedError; // empty: succeeds
  };
  const std::string dir = path("target");
  const std::string below = path("plain-file/scene");
  const Case cases[] = {
      {"non-empty folder", "dir with file", false,
       "prelune-scene: " + dir + ": is not empty (--force replaces it)"},
      {"non-empty folder with --force", "dir with file", true, ""},
      {"empty folder", "empty dir", false, ""},
      {"a file", "file", true, "prelune-scene: " + dir + ": exists and is not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    const std::string existing = c.existing;
    if (existing == "file") {
      std::ofstream(dir) << "keep me\n";
    } else {
      fs::create_directories(dir);
      if (existing == "dir with file") std::ofstream(dir + "/note.txt") << "keep me\n";
    }
    std::vector<std::string> arguments = {"import", a, b, dir, "--level", "2"};
    if (c.force) arguments.push_back("--force");
    const ProgramRun run = runScene(arguments);
    if (c.expectedError.empty()) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_TRUE(fs::is_regular_file(dir + "/veti.prl"));
      EXPECT_FALSE(fs::exists(dir + "/note.txt"));
      EXPECT_EQ(listNames(dir).size(), std::size(kSceneFiles));
    } else {
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.err, c.expectedError + "\n");
      EXPECT_TRUE(existing == "file" ? fs::is_regular_file(dir)
                                     : fs::is_regular_file(dir + "/note.txt"));
    }
    for (const std::string& name : listNames(*root_)) {
      EXPECT_EQ(name.find(".target."), std::string::npos) << name;
    }
  }
  fs::remove_all(dir);
  std::ofstream(path("plain-file")) << "a file, not a folder\n";
  const ProgramRun run = runScene({"import", a, b, below, "--level", "2"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "prelune-scene: " + below + ": cannot be examined (Not a directory)\n");
  EXPECT_TRUE(fs::is_regular_file(path("plain-file")));
}

TEST(ImportCommandUsage, BadOptionsAreOneLineOfUsage) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* reason;
  };
  static const Case kCases[] = {
      {"two paths", {"import", "a.obj", "b.obj"}, "import takes two meshes and a folder, found 2 paths"},
      {"patches", {"import", "a.obj", "b.obj", "d", "--patches", "48"},
       "prelune-scene import: --patches must be 32 or 64, found 48"},
      {"level", {"import", "a.obj", "b.obj", "d", "--level", "9"},
       "--level: \"9\" is not a whole number in 0..8"},
      {"two angles", {"import", "a.obj", "b.obj", "d", "--rotate-b", "1,2"},
       "--rotate-b: \"1,2\" is not three angles in degrees, DEGX,DEGY,DEGZ"},
      {"not an angle", {"import", "a.obj", "b.obj", "d", "--rotate-b", "1,x,2"},
       "--rotate-b: \"1,x,2\" is not three angles in degrees, DEGX,DEGY,DEGZ"},
      {"up axis", {"import", "a.obj", "b.obj", "d", "--up", "w"},
       "--up: \"w\" is not an axis x, y, z, -x, -y or -z, or two of them A,B"},
      {"second up axis", {"import", "a.obj", "b.obj", "d", "--up", "z,up"},
       "--up: \"z,up\" is not an axis x, y, z, -x, -y or -z, or two of them A,B"},
      {"two angles for A", {"import", "a.obj", "b.obj", "d", "--rotate-a", "1,2"},
       "--rotate-a: \"1,2\" is not three angles in degrees, DEGX,DEGY,DEGZ"},
      {"force elsewhere", {"check", "a.prl", "--force"},
       "--force applies to import only"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = runScene(c.arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

/*
 * Each test here starts from a small scene, usually the closed tetrahedron of the fixtures, and
 * most spoil one property of it before asking the checker for its verdict. The scene normally goes
 * through a file in a temporary folder: checkScene reads it and fills a SceneSummary, and
 * formatSceneSummary turns that summary into the text a user sees. The numbers and the text are
 * asserted separately, so a wrong count and a wrong sentence fail at different lines. Unreadable
 * files must instead give an error message and no verdict.
 */
#include "tools/scene/check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scene/place.h"
#include "scene/scene_file.h"
#include "tests/support/run_program.h"
#include "tests/tools/scene/scene_fixtures.h"

namespace {

// SetUp and TearDown run around each test, so the folder and its files never outlive one test and
// several tests can write the same file name.
class Check : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = makeTempDir("prelune-check"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

} // namespace

TEST_F(Check, ClosedSceneWithMatchingEdgesIsWatertight) {
  const std::string path = writeSceneFixture(makeTetrahedronScene(), dir_, "tetra.prl");
  SceneSummary summary;
  std::string error;
  // This is fatal on failure because the summary means something only after a successful check;
  // the reader's message is printed with it.
  ASSERT_TRUE(checkScene(path.c_str(), summary, error)) << error;
  EXPECT_EQ(summary.maxLevel, 1);
  EXPECT_EQ(summary.patchCount, 4);
  EXPECT_EQ(summary.controlVertexCount, 4);
  EXPECT_EQ(summary.keyCount, 2);
  EXPECT_EQ(summary.keyTimes, (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(summary.cornerMismatchCount, 0);
  // Four triangles have 4 * 3 = 12 sides, and on a closed surface these pair up into 6 shared
  // edges.
  EXPECT_EQ(summary.edges.sharedEdgeCount, 6);
  EXPECT_EQ(summary.edges.openEdgeCount, 0);
  EXPECT_EQ(summary.edges.crowdedEdgeCount, 0);
  EXPECT_EQ(summary.edges.maxGap, 0.0);
  EXPECT_TRUE(summary.edges.watertight);
  // There is one box for each of the two shapes. The size check is fatal because the lines below
  // index both entries.
  ASSERT_EQ(summary.shapeBoxes.size(), 2u);
  EXPECT_EQ(summary.shapeBoxes[0].low.x, -1.0);
  EXPECT_EQ(summary.shapeBoxes[0].high.z, 1.0);
  EXPECT_EQ(summary.shapeBoxes[1].low.y, -0.5);
  EXPECT_EQ(summary.shapeBoxes[1].high.x, 0.5);
}

TEST_F(Check, SummaryTextListsCountsTimesBoxesAndVerdict) {
  const std::string path = writeSceneFixture(makeTetrahedronScene(), dir_, "tetra.prl");
  SceneSummary summary;
  std::string error;
  ASSERT_TRUE(checkScene(path.c_str(), summary, error)) << error;
  const std::string expected =
      "scene: " + path + "\n" +
      "L 1, P 4, V 4, K 2\n"
      "key times: 0 1\n"
      "shape 0 box: x [-1, 1], y [-1, 1], z [-1, 1]\n"
      "shape 1 box: x [-0.5, 0.5], y [-0.5, 0.5], z [-0.5, 0.5]\n"
      "corners at first and last key: yes\n"
      "edges: 6 shared, 0 open, 0 in three or more patches\n"
      "watertight: yes (t = 0, 0.5, 1: shared edge vertices coincide exactly)\n";
  EXPECT_EQ(formatSceneSummary(path.c_str(), summary), expected);
}

TEST_F(Check, CrackInOneShapeIsFoundWhereItOpensWidest) {
  // Patch 3's vertex 4 splits its edge from control vertex 3 to 2, which
  // patch 2 shares. Lifting it in shape 1 only opens a crack that grows
  // with t: 0 at t = 0, 0.125 at 0.5, 0.25 at 1.
  SceneData scene = makeTetrahedronScene();
  // Grids are flat lists of x, y, z, so 3 * 4 + 2 = 14 is the z of vertex 4. Only the second
  // shape's grid changes, which leaves the surface closed at t = 0.
  scene.secondGrids[3][3 * 4 + 2] += 0.25;
  const std::string path = writeSceneFixture(scene, dir_, "cracked.prl");
  SceneSummary summary;
  std::string error;
  ASSERT_TRUE(checkScene(path.c_str(), summary, error)) << error;
  EXPECT_FALSE(summary.edges.watertight);
  EXPECT_DOUBLE_EQ(summary.edges.maxGap, 0.25);
  EXPECT_EQ(summary.edges.gapPatchA, 2);
  EXPECT_EQ(summary.edges.gapPatchB, 3);
  // The widest gap must be reported with the t at which it occurs. A checker that stopped at the
  // first gap it met would give t = 0.5 and 0.125 here.
  EXPECT_EQ(summary.edges.gapMorphT, 1.0);
  const std::string text = formatSceneSummary(path.c_str(), summary);
  EXPECT_NE(text.find("watertight: no (t = 0, 0.5, 1: largest gap 0.25 between patches 2 and 3 "
                      "at t = 1)\n"),
            std::string::npos)
      << text;
}

TEST_F(Check, SinglePatchHasOpenEdgesAndIsNotWatertight) {
  SceneData scene = makeTetrahedronScene();
  // The two grid lists and the corner list hold one entry per patch, so all three are cut to the
  // same length.
  scene.firstGrids.resize(1);
  scene.secondGrids.resize(1);
  scene.mesh.patchCorners.resize(1);
  const std::string path = writeSceneFixture(scene, dir_, "single.prl");
  SceneSummary summary;
  std::string error;
  ASSERT_TRUE(checkScene(path.c_str(), summary, error)) << error;
  EXPECT_EQ(summary.edges.openEdgeCount, 3);
  EXPECT_EQ(summary.edges.sharedEdgeCount, 0);
  // With no shared edge there is nothing to compare and the gap stays 0, so the verdict has to
  // depend on the open edges as well as on the gap.
  EXPECT_EQ(summary.edges.maxGap, 0.0);
  EXPECT_FALSE(summary.edges.watertight);
  const std::string text = formatSceneSummary(path.c_str(), summary);
  EXPECT_NE(text.find("watertight: no (3 open edges, the surface is not closed)\n"),
            std::string::npos)
      << text;
  // The word belongs to the sentence for a watertight scene and must not slip into a negative
  // verdict.
  EXPECT_EQ(text.find("coincide"), std::string::npos) << text;
}

TEST_F(Check, EdgeInThreePatchesIsNotWatertightEvenWithoutAGap) {
  // A copy of patch 0 puts each of its edges in three patches; the copy
  // lies exactly on the original, so no gap opens anywhere.
  SceneData scene = makeTetrahedronScene();
  // The standard allows push_back of an element of the same vector, even when the vector has to
  // grow.
  scene.firstGrids.push_back(scene.firstGrids[0]);
  scene.secondGrids.push_back(scene.secondGrids[0]);
  scene.mesh.patchCorners.push_back(scene.mesh.patchCorners[0]);
  const std::string path = writeSceneFixture(scene, dir_, "crowded.prl");
  SceneSummary summary;
  std::string error;
  ASSERT_TRUE(checkScene(path.c_str(), summary, error)) << error;
  // Only the three edges of patch 0 become crowded; the tetrahedron's other three still lie in
  // exactly two patches.
  EXPECT_EQ(summary.edges.crowdedEdgeCount, 3);
  EXPECT_EQ(summary.edges.maxGap, 0.0);
  EXPECT_FALSE(summary.edges.watertight);
  const std::string text = formatSceneSummary(path.c_str(), summary);
  EXPECT_NE(text.find("watertight: no (3 edges in three or more patches)\n"), std::string::npos)
      << text;
}

TEST_F(Check, PositionsThatOverflowAreNotWatertight) {
  // Coordinates this large pass every comparison of equal bits, but the
  // midpoint sums overflow: shared edge vertices become NaN on both sides.
  SceneData data = makeTetrahedronScene();
  // The largest double is about 1.8e308, so a coordinate of 1 times 1.7e308 is still finite, while
  // the sum of two such values, 3.4e308, becomes infinity. Opposite infinities then add up to NaN.
  for (Vec3dArray& key : data.mesh.keyPositions) {
    for (Vec3d& p : key) p.x *= 1.7e308;
  }
  for (int shape = 0; shape < 2; ++shape) {
    for (DoubleArray& grid : shapeGrids(data, shape)) {
      // Steps of 3 from index 0 touch just the x values, the same coordinate that was scaled in
      // the control vertices, so corners and keys keep agreeing.
      for (size_t i = 0; i < grid.size(); i += 3) grid[i] *= 1.7e308;
    }
  }
  // The record is built in memory because the file route ends at the reader, as the last part of
  // this test shows.
  Scene scene = makeSceneRecord(data);
  const SceneSummary summary = summarizeScene(scene);
  // Comparisons such as "greater than" are false for NaN, so a largest gap alone could stay 0. The
  // separate count is what reveals these positions.
  EXPECT_GT(summary.edges.nonFiniteCount, 0);
  EXPECT_FALSE(summary.edges.watertight);
  const std::string text = formatSceneSummary("huge.prl", summary);
  EXPECT_NE(text.find("watertight: no (t = 0, 0.5, 1: "), std::string::npos) << text;
  EXPECT_NE(text.find("edge vertex positions are not finite)"), std::string::npos) << text;
  EXPECT_EQ(text.find("coincide"), std::string::npos) << text;

  // The reader refuses such a file before anything is evaluated.
  const std::string path = writeSceneFixture(data, dir_, "huge.prl");
  SceneSummary fromFile;
  std::string error;
  EXPECT_FALSE(checkScene(path.c_str(), fromFile, error));
  EXPECT_NE(error.find("beyond the limit of +-1e+30"), std::string::npos) << error;
}

TEST_F(Check, CornerAwayFromItsKeyIsCounted) {
  // Control vertex 0 is a corner of patches 0, 1 and 2.
  SceneData scene = makeTetrahedronScene();
  // Moving the last key leaves the grids as they were, so the grid corners no longer match it.
  // Mismatches are counted per patch corner, not per control vertex, which makes 3 for this one
  // vertex.
  scene.mesh.keyPositions.back()[0].x += 0.5;
  const std::string path = writeSceneFixture(scene, dir_, "moved.prl");
  SceneSummary summary;
  std::string error;
  ASSERT_TRUE(checkScene(path.c_str(), summary, error)) << error;
  EXPECT_EQ(summary.cornerMismatchCount, 3);
  EXPECT_TRUE(summary.edges.watertight) << "pinned corners still meet";
  EXPECT_NE(formatSceneSummary(path.c_str(), summary)
                .find("corners at first and last key: no, 3 differ\n"),
            std::string::npos);
}

TEST_F(Check, BadFilesGiveTheReaderMessage) {
  struct BadFile {
    const char* name;
    const char* text;
  };
  static const BadFile kCases[] = {
      {"word in a grid", "0 1 0\n0 0 0 1 0 x"},
      {"short file", "1 1 0\n0 0 0"},
      {"last time not one", "0 0 0\n13 2\n0 0.5\n"},
      {"corner out of range", "0 1 0\n0 0 0 1 0 0 0 1 0\n0 0 0 1 0 0 0 1 0\n1 2 0 1\n"
                              "0 0 0 0 0 0\n0 1 7\n"},
  };
  for (const BadFile& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/bad.prl";
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read. Opening it also truncates the previous case's file.
    std::ofstream(path) << c.text;
    Scene read;
    std::string readerError;
    // The reader is called directly first, and its message becomes the expected value, so this
    // test does not repeat the wording of each error.
    ASSERT_EQ(readScene(path, read, readerError), SceneReadResult::kMalformed);
    SceneSummary summary;
    std::string error;
    EXPECT_FALSE(checkScene(path.c_str(), summary, error));
    EXPECT_EQ(error, readerError);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // message begins with this prefix.
    EXPECT_EQ(error.rfind("scene: " + path + ": ", 0), 0u) << error;
  }
}

TEST_F(Check, MissingFileGivesTheReaderMessage) {
  SceneSummary summary;
  std::string error;
  const std::string path = dir_ + "/absent.prl";
  EXPECT_FALSE(checkScene(path.c_str(), summary, error));
  EXPECT_EQ(error, "scene: " + path + ": cannot open (No such file or directory)");
}

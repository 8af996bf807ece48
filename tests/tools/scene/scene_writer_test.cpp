/*
 * Checks the text that formatScene makes of one tiny scene, first against a literal and then by
 * loading it with readScene. Each round trip formats the scene, writes it with writeTextFile into
 * a temporary directory, reads it into a fresh AppState and compares fields. A last test covers a
 * path that cannot be opened.
 */
#include "tools/scene/scene_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/scene.h"
#include "tests/support/run_program.h"

namespace {

// One L = 0 patch, its three corners on control vertices 2, 0, 1:
//
//   shape 0:  (0, 1, 0)            shape 1:  (0, 2, 0)
//             |  `.                          |  `.
//   (0, 0, 0) -- (1, 0, 0)         (0, 0, 0) -- (0.1, 0, 0)
GeneratedScene makeTinyScene() {
  GeneratedScene scene;
  scene.maxLevel = 0;
  // Grid vertices follow patchCorners, not control vertex order: corner 2 (0, 0, 0) comes first,
  // then 0, then 1.
  scene.shapeGrids = {{{0, 0, 0, 1, 0, 0, 0, 1, 0}}, {{0, 0, 0, 0.1, 0, 0, 0, 2, 0}}};
  scene.controlMesh.keyTimes = {0.0, 1.0};
  scene.controlMesh.keyPositions = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}},
                                    {{0.1, 0, 0}, {0, 2, 0}, {0, 0, 0}}};
  scene.controlMesh.patchCorners = {{2, 0, 1}};
  return scene;
}

} // namespace

// Blank lines part the blocks, so spacing is checked as well as order. 0.1 appears with 17
// significant digits, enough for any double to read back unchanged.
TEST(SceneWriter, TinySceneGivesEveryFieldInFileOrder) {
  const char* expected =
      "0 1 0\n\n"
      "0 0 0\n1 0 0\n0 1 0\n\n"
      "0 0 0\n0.10000000000000001 0 0\n0 2 0\n\n"
      "3 2\n\n"
      "0\n1\n\n"
      "1 0 0\n0 1 0\n0 0 0\n\n"
      "0.10000000000000001 0 0\n0 2 0\n0 0 0\n\n"
      "2 0 1\n";
  EXPECT_EQ(formatScene(makeTinyScene()), expected);
}

TEST(SceneWriter, RealsReadBackAsTheSameDoubles) {
  static const double kValues[] = {0.1, 1.0 / 3.0, -2.0 / 7.0, 1e-300, 0.7071067811865476,
                                   -0.0, 123456.789e-3, 0.65};
  const std::string dir = makeTempDir("prelune-scene-writer");
  const std::string path = dir + "/values.prl";
  for (double value : kValues) {
    GeneratedScene scene = makeTinyScene();
    // Number 4 of a grid is the y of vertex 1 (3 * 1 + 1), which is where the value is looked for
    // after loading.
    scene.shapeGrids[1][0][4] = value;
    scene.controlMesh.keyPositions[0][2].z = value;
    std::string error;
    ASSERT_TRUE(writeTextFile(path, formatScene(scene), error)) << error;
    AppState state;
    ASSERT_TRUE(readScene(path.c_str(), state, error)) << error;
    SCOPED_TRACE(value);
    const double grid = state.patches[0].vertices[1].shapePos[1].y;
    const double key = state.controlMesh.keyPositions[0][2].z;
    // Bytes are compared because == would accept 0.0 for -0.0 and so miss a lost sign.
    EXPECT_EQ(std::memcmp(&grid, &value, sizeof value), 0);
    EXPECT_EQ(std::memcmp(&key, &value, sizeof value), 0);
  }
  // The file goes first, since std::remove takes away a directory only when it is empty.
  std::remove(path.c_str());
  std::remove(dir.c_str());
}

TEST(SceneWriter, WrittenFileLoadsWithTheViewerReader) {
  const std::string dir = makeTempDir("prelune-scene-writer");
  const std::string path = dir + "/tiny.prl";
  std::string error;
  ASSERT_TRUE(writeTextFile(path, formatScene(makeTinyScene()), error)) << error;
  AppState state;
  ASSERT_TRUE(readScene(path.c_str(), state, error)) << error;
  EXPECT_EQ(state.maxLevel, 0);
  ASSERT_EQ(state.patchCount, 1);
  // Exact equality is meant here: the text must give back the very double nearest to 0.1.
  EXPECT_EQ(state.patches[0].vertices[1].shapePos[1].x, 0.1);
  EXPECT_EQ(state.patches[0].vertices[2].shapePos[1].y, 2.0);
  ASSERT_EQ(state.controlMesh.keyPositions.size(), 2u);
  EXPECT_EQ(state.controlMesh.keyPositions[1][0].x, 0.1);
  EXPECT_EQ(state.controlMesh.patchCorners[0], (IntArray{2, 0, 1}));
  std::remove(path.c_str());
  std::remove(dir.c_str());
}

TEST(SceneWriter, UnwritablePathIsReportedWithItsName) {
  const std::string path = "/nonexistent-prelune-dir/veti.prl";
  std::string error;
  EXPECT_FALSE(writeTextFile(path, "0 0 0\n", error));
  EXPECT_EQ(error, "prelune-scene: " + path + ": cannot open for writing");
}

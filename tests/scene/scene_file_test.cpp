/*
 * Checks that scenes survive the trip through their text form and that bad input is refused with a
 * precise message. One tiny scene is formatted, written, read and parsed, and the result is
 * compared field by field or by formatting it again. Two of its numbers can be chosen by the test,
 * one in a grid and one in a key, so both parts of the file are covered.
 */
#include "scene/scene_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "scene/make_scene.h"
#include "tests/support/run_program.h"

namespace {

// One L = 0 patch, its three corners on control vertices 2, 0, 1:
//
//   shape 0:  (0, 1, 0)            shape 1:  (0, 2, 0)
//             |  `.                          |  `.
//   (0, 0, 0) -- (1, 0, 0)         (0, 0, 0) -- (0.1, 0, 0)
Scene makeTinyScene(double gridValue = 2.0, double keyValue = 0.0) {
  // keyValue is the z of control vertex 2 in the first key; gridValue is the y of the third vertex
  // in the second grid. The corners 2, 0, 1 match the grids: vertex 2 is the origin, vertex 0 lies
  // along x and vertex 1 along y.
  ControlMesh mesh;
  mesh.keyTimes = {0.0, 1.0};
  mesh.keyPositions = {{{1, 0, 0}, {0, 1, 0}, {0, 0, keyValue}},
                       {{0.1, 0, 0}, {0, 2, 0}, {0, 0, 0}}};
  mesh.patchCorners = {{2, 0, 1}};
  return makeScene(0, {{0, 0, 0, 1, 0, 0, 0, 1, 0}}, {{0, 0, 0, 0.1, 0, 0, 0, gridValue, 0}},
                   mesh);
}

} // namespace

TEST(SceneFile, TinySceneGivesEveryFieldInFileOrder) {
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

TEST(SceneFile, RealsReadBackAsTheSameDoubles) {
  static const double kValues[] = {0.1, 1.0 / 3.0, -2.0 / 7.0, 1e-300, 0.7071067811865476,
                                   -0.0, 123456.789e-3, 0.65};
  const std::string dir = makeTempDir("prelune-scene-writer");
  const std::string path = dir + "/values.prl";
  for (double value : kValues) {
    std::string error;
    ASSERT_TRUE(writeScene(path, makeTinyScene(value, value), error)) << error;
    Scene read;
    ASSERT_EQ(readScene(path, read, error), SceneReadResult::kRead) << error;
    SCOPED_TRACE(value);
    const double grid = read.patches[0].vertices[2].shapePos[1].y;
    const double key = read.controlMesh.keyPositions[0][2].z;
    // The bytes are compared because -0.0 == 0.0 is true, so a lost sign would pass an ordinary
    // comparison.
    EXPECT_EQ(std::memcmp(&grid, &value, sizeof value), 0);
    EXPECT_EQ(std::memcmp(&key, &value, sizeof value), 0);
  }
  std::remove(path.c_str());
  // The directory can be removed only once it is empty, hence after the file.
  std::remove(dir.c_str());
}

TEST(SceneFile, WrittenFileReadsBackAsTheSameScene) {
  const std::string dir = makeTempDir("prelune-scene-writer");
  const std::string path = dir + "/tiny.prl";
  std::string error;
  ASSERT_TRUE(writeScene(path, makeTinyScene(), error)) << error;
  Scene read;
  ASSERT_EQ(readScene(path, read, error), SceneReadResult::kRead) << error;
  EXPECT_EQ(read.maxLevel, 0);
  ASSERT_EQ(read.patches.size(), 1u);
  EXPECT_EQ(read.patches[0].vertices[1].shapePos[1].x, 0.1);
  EXPECT_EQ(read.patches[0].vertices[2].shapePos[1].y, 2.0);
  ASSERT_EQ(read.controlMesh.keyPositions.size(), 2u);
  EXPECT_EQ(read.controlMesh.keyPositions[1][0].x, 0.1);
  EXPECT_EQ(read.controlMesh.patchCorners[0], (IntArray{2, 0, 1}));
  EXPECT_EQ(formatScene(read), formatScene(makeTinyScene()));
  std::remove(path.c_str());
  std::remove(dir.c_str());
}

TEST(SceneFile, TextInMemoryReadsLikeTheFile) {
  const std::string text = formatScene(makeTinyScene());
  Scene read;
  std::string error;
  ASSERT_EQ(parseScene(text, "memory", read, error), SceneReadResult::kRead) << error;
  EXPECT_EQ(formatScene(read), text);
  // Half of the text cannot hold a whole scene. The call reuses the scene read above, so the last
  // check can show that it was not touched.
  EXPECT_EQ(parseScene(text.substr(0, text.size() / 2), "memory", read, error),
            SceneReadResult::kMalformed);
  EXPECT_EQ(error.rfind("scene: memory: ", 0), 0u) << error;
  EXPECT_EQ(formatScene(read), text) << "a failed read leaves the scene unchanged";
}

TEST(SceneFile, CoordinatesBeyondTheLimitAreRefused) {
  static const struct {
    const char* name;
    double gridValue;
    double keyValue;
    const char* field; // empty when the scene is accepted
  } kCases[] = {
      {"at the limit", kMaxSceneCoordinate, -kMaxSceneCoordinate, ""},
      {"grid beyond", 1.7e308, 0.0, "patch 0 second grid number 8 of 9"},
      {"key beyond", 2.0, -1e31, "key 0 vertex 2 z"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Scene read;
    std::string error;
    const SceneReadResult result =
        parseScene(formatScene(makeTinyScene(c.gridValue, c.keyValue)), "big.prl", read, error);
    if (std::string(c.field).empty()) {
      EXPECT_EQ(result, SceneReadResult::kRead) << error;
      continue;
    }
    EXPECT_EQ(result, SceneReadResult::kMalformed);
    EXPECT_EQ(error.rfind(std::string("scene: big.prl: ") + c.field + ": coordinate ", 0), 0u)
        << error;
    EXPECT_NE(error.find(" beyond the limit of +-1e+30"), std::string::npos) << error;
  }
}

TEST(SceneFile, FilesThatCannotBeOpenedOrWrittenAreNamed) {
  // The parent directory does not exist, so opening fails for both writing and reading; the
  // messages differ in their wording but both carry the path and the system's reason.
  const std::string path = "/nonexistent-prelune-dir/veti.prl";
  std::string error;
  EXPECT_FALSE(writeScene(path, makeTinyScene(), error));
  EXPECT_EQ(error, "scene: " + path + ": cannot open for writing (No such file or directory)");
  Scene read;
  EXPECT_EQ(readScene(path, read, error), SceneReadResult::kCannotOpen);
  EXPECT_EQ(error, "scene: " + path + ": cannot open (No such file or directory)");
}

/*
 * Tests the OBJ export by evaluating the fixture scene at a morph time, writing it and parsing the
 * file again. Vertices are compared with positions the fixture works out itself, at both ends and
 * in between, in straight and Bezier mode. Faces, the precision of the numbers and the message for
 * an unwritable path are checked as well. exportAt moves the patches of scene_, so a test must set
 * the mode or display level before calling it.
 */
#include "export/obj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "scene/place.h"
#include "scene/scene_file.h"
#include "patch/level.h"
#include "tests/support/run_program.h"
#include "tests/tools/render/obj_surface.h"
#include "tests/tools/render/render_scene_fixture.h"

namespace {

constexpr double kTolerance = 1e-12;
// A level-2 patch has 4 segments along each edge, and so 4 * 4 triangles.
constexpr int kFinestTrianglesPerPatch = 16;

class SurfaceObj : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = makeTempDir("obj-export");
    writeRenderFixture(dir_);
    std::string error;
    ASSERT_EQ(readScene(dir_ + "/veti.prl", scene_, error), SceneReadResult::kRead) << error;
    ASSERT_EQ(scene_.patches.size(), static_cast<std::size_t>(kFixturePatchCount));
  }

  ObjSurface exportAt(double t) {
    // The writer is handed the patches as they stand, so they must be evaluated at t first.
    evaluatePatchesAt(scene_.patches, scene_.controlMesh, t, interpolationMode_);
    const std::string path = dir_ + "/surface.obj";
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(writeSurfaceObj(path, scene_.patches, t, error)) << error;
    return readObjSurface(path);
  }

  std::string dir_;
  Scene scene_;
  // Straight unless a test changes it before exportAt.
  InterpolationMode interpolationMode_ = InterpolationMode::kLinear;
};

void expectNear(const Vec3d& actual, const Vec3d& expected) {
  EXPECT_NEAR(actual.x, expected.x, kTolerance);
  EXPECT_NEAR(actual.y, expected.y, kTolerance);
  EXPECT_NEAR(actual.z, expected.z, kTolerance);
}

TEST_F(SurfaceObj, EndsOfTheMorphReproduceTheTwoShapes) {
  struct Case {
    const char* name;
    double t;
    int shape;
  };
  static const Case kCases[] = {{"t = 0 gives shape 0", 0.0, 0}, {"t = 1 gives shape 1", 1.0, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ObjSurface surface = exportAt(c.t);
    ASSERT_TRUE(surface.readable);
    ASSERT_EQ(surface.vertices.size(),
              static_cast<std::size_t>(kFixturePatchCount * kFixtureVerticesPerPatch));
    for (int patch = 0; patch < kFixturePatchCount; ++patch) {
      for (int r = 0; r < kFixtureEdgeVertices; ++r) {
        // The grid is a triangle: row r has r fewer vertices than row 0, which gives 5 + 4 + 3 + 2
        // + 1 = 15 per patch.
        for (int col = 0; col + r < kFixtureEdgeVertices; ++col) {
          SCOPED_TRACE("patch " + std::to_string(patch) + " c " + std::to_string(col) + " r " +
                       std::to_string(r));
          // The file lists the patches one after another, so patch 1 starts at entry 15.
          const std::size_t line = patch * kFixtureVerticesPerPatch + fixtureGridIndex(col, r);
          expectNear(surface.vertices[line], fixtureShapePosition(patch, c.shape, col, r));
        }
      }
    }
  }
}

TEST_F(SurfaceObj, IntermediateMorphMatchesTheEvaluationByHand) {
  static const double kTimes[] = {0.3, 0.5, 0.77};
  for (double t : kTimes) {
    SCOPED_TRACE(t);
    const ObjSurface surface = exportAt(t);
    const std::vector<std::vector<Vec3d>> expected = evaluateFixtureByHand(t);
    ASSERT_EQ(surface.vertices.size(),
              static_cast<std::size_t>(kFixturePatchCount * kFixtureVerticesPerPatch));
    for (int patch = 0; patch < kFixturePatchCount; ++patch) {
      for (int i = 0; i < kFixtureVerticesPerPatch; ++i) {
        SCOPED_TRACE("patch " + std::to_string(patch) + " vertex " + std::to_string(i));
        expectNear(surface.vertices[patch * kFixtureVerticesPerPatch + i], expected[patch][i]);
      }
    }
  }
}

TEST_F(SurfaceObj, BezierModeMovesTheTrackedCornersThroughTheMiddleKey) {
  // t = 0.25 lies halfway between key 0 (t 0) and key 1 (t 0.5).
  interpolationMode_ = InterpolationMode::kBezier;
  const ObjSurface surface = exportAt(0.25);
  const int trackedCorner = fixtureCornerVertex(0, 0);
  // The expected halves hold only for a tracked control vertex, so the test stops if the corner is
  // a different one.
  ASSERT_EQ(trackedCorner, 11);
  const Vec3d a = fixtureControlPosition(0, trackedCorner);
  const Vec3d b = fixtureControlPosition(1, trackedCorner);
  expectNear(surface.vertices[0], Vec3d{0.5 * a.x + 0.5 * b.x, 0.5 * a.y + 0.5 * b.y,
                                        0.5 * a.z + 0.5 * b.z});
  // Corner 2 of patch 0 is control vertex 0: straight rule, key 1 ignored.
  const Vec3d first = fixtureControlPosition(0, 0);
  // Key 2 is the end of the morph, so the straight rule at t = 0.25 takes a quarter of it and
  // three quarters of key 0.
  const Vec3d last = fixtureControlPosition(2, 0);
  expectNear(surface.vertices[fixtureGridIndex(0, kFixtureEdgeVertices - 1)],
             Vec3d{0.25 * last.x + 0.75 * first.x, 0.25 * last.y + 0.75 * first.y,
                   0.25 * last.z + 0.75 * first.z});
}

TEST_F(SurfaceObj, FacesFollowEachPatchsTriangleListOffsetByItsFirstVertex) {
  const ObjSurface finest = exportAt(0.0);
  ASSERT_EQ(finest.faces.size(), static_cast<std::size_t>(kFixturePatchCount * kFinestTrianglesPerPatch));
  for (std::size_t f = 0; f < finest.faces.size(); ++f) {
    SCOPED_TRACE(f);
    // OBJ indices start at 1 and run on through the file: patch 0 uses 1 to 15 and patch 1 uses 16
    // to 30.
    const long first = f < kFinestTrianglesPerPatch ? 1 : 1 + kFixtureVerticesPerPatch;
    ASSERT_EQ(finest.faces[f].size(), 3u);
    for (long index : finest.faces[f]) {
      EXPECT_GE(index, first);
      EXPECT_LT(index, first + kFixtureVerticesPerPatch);
    }
  }

  // Level 1 of a level-2 patch (rows 0, 9, 14 start at 0, 9, 14 with
  // step 2):   14
  //            9 11
  //            0  2  4
  for (Patch& patch : scene_.patches) selectLevel(patch, 1);
  const ObjSurface level1 = exportAt(0.0);
  // These are the grid indices above plus 1, so triangle 0 2 9 becomes 1 3 10. Patch 1 still
  // starts at 16, because the vertices that level 1 skips are written too.
  const std::vector<std::vector<long>> expected = {
      {1, 3, 10},  {10, 3, 12},  {3, 5, 12},  {10, 12, 15},
      {16, 18, 25}, {25, 18, 27}, {18, 20, 27}, {25, 27, 30}};
  EXPECT_EQ(level1.faces, expected);
  EXPECT_TRUE(level1.onlyKnownLines);
}

TEST_F(SurfaceObj, WritesSeventeenSignificantDigits) {
  exportAt(0.3);
  std::ifstream in(dir_ + "/surface.obj");
  std::string line;
  bool sawVertex = false;
  while (std::getline(in, line)) {
    // The space after "v" leaves out other records such as "vn".
    if (line.rfind("v ", 0) != 0) continue;
    sawVertex = true;
    std::istringstream fields(line.substr(2));
    std::string number;
    while (fields >> number) {
      double value = std::stod(number);
      char again[64];
      std::snprintf(again, sizeof again, "%.17g", value);
      // Seventeen digits identify a double exactly, so printing the parsed value again must give
      // the same text. A shortened "0.3" would come back as "0.29999999999999999" and fail.
      EXPECT_EQ(number, again);
    }
  }
  // Without a vertex line the loop would check nothing and still pass.
  EXPECT_TRUE(sawVertex);
}

TEST_F(SurfaceObj, UnwritablePathGivesMessageNamingTheFile) {
  const std::string path = dir_ + "/no-such-folder/surface.obj";
  std::string error;
  EXPECT_FALSE(writeSurfaceObj(path, scene_.patches, 0.0, error));
  // Only the start is compared, which leaves room for a reason after it.
  EXPECT_EQ(error.rfind(path + ": cannot open for writing", 0), 0u) << error;
}

}  // namespace

#include "export/morph_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "scene/place.h"
#include "tests/export/morph_fixture.h"
#include "tests/support/run_program.h"
#include "tests/tools/render/obj_surface.h"
#include "tests/tools/render/render_scene_fixture.h"

namespace {

// Doubles throughout: the targets reproduce the viewer to rounding.
constexpr double kRelativeTolerance = 1e-12;
constexpr double kUnitTolerance = 1e-12;
constexpr int kTimeSteps = 40;

class MorphMeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(loadMorphFixture(makeTempDir("morph-mesh"), fixture_, error)) << error;
  }

  MorphMesh build(InterpolationMode interpolationMode) {
    MorphMesh mesh;
    std::vector<Patch> scratch = fixture_.patches;
    buildMorphMesh(scratch, fixture_.controlMesh, interpolationMode, mesh);
    return mesh;
  }

  MorphFixture fixture_;
};

TEST(MorphBreakTimes, PiecewiseModeBreaksAtTheKeysInsideTheMorph) {
  struct Case {
    const char* name;
    DoubleArray keyTimes;
    InterpolationMode mode;
    DoubleArray expected;
  };
  static const Case kCases[] = {
      {"straight ignores the keys", {0.0, 0.3, 0.65, 1.0}, InterpolationMode::kLinear, {0.0, 1.0}},
      {"piecewise, keys from 0", {0.0, 0.3, 0.65, 1.0}, InterpolationMode::kBezier,
       {0.0, 0.3, 0.65, 1.0}},
      {"piecewise, two keys", {0.0, 1.0}, InterpolationMode::kBezier, {0.0, 1.0}},
      {"keys before 0 are outside the morph", {-0.5, -0.1, 0.4, 1.0}, InterpolationMode::kBezier,
       {0.0, 0.4, 1.0}},
      {"a key at 0 after one before it", {-0.5, 0.0, 0.4, 1.0}, InterpolationMode::kBezier,
       {0.0, 0.4, 1.0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ControlMesh mesh;
    mesh.keyTimes = c.keyTimes;
    EXPECT_EQ(computeMorphBreakTimes(mesh, c.mode), c.expected);
  }
}

TEST_F(MorphMeshTest, TargetsReproduceTheViewerThroughoutTheMorph) {
  struct Case {
    const char* name;
    InterpolationMode mode;
    int level;
    std::size_t targetCount;
  };
  static const Case kCases[] = {
      {"straight, finest", InterpolationMode::kLinear, kFixtureLevel, 1},
      {"straight, level 1", InterpolationMode::kLinear, 1, 1},
      {"piecewise, finest", InterpolationMode::kBezier, kFixtureLevel, 2},
      {"piecewise, level 0", InterpolationMode::kBezier, 0, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    selectFixtureLevel(fixture_, c.level);
    const MorphMesh mesh = build(c.mode);
    ASSERT_EQ(mesh.targets.size(), c.targetCount);
    EXPECT_LT(mesh.midpointDeviation, kRelativeTolerance * mesh.sceneSize);
    // Every 1/40 passes through the key at 0.5 and the ends.
    for (int step = 0; step <= kTimeSteps; ++step) {
      const double t = static_cast<double>(step) / kTimeSteps;
      SCOPED_TRACE(t);
      EXPECT_LT(findLargestDistance(computeMeshCorners(mesh, t),
                                    computeViewerCorners(fixture_, t, c.mode)),
                kRelativeTolerance * mesh.sceneSize);
    }
  }
}

TEST_F(MorphMeshTest, KeysBeforeTheMorphStillGiveAnExactMorph) {
  // Key 0 moved to t = -1: interval 1 runs from -1 to 0.5, so at t = 0 the
  // tracked vertices are already a third of the way to key 1.
  fixture_.controlMesh.keyTimes = {-1.0, 0.5, 1.0};
  const MorphMesh mesh = build(InterpolationMode::kBezier);
  ASSERT_EQ(mesh.breakTimes, (DoubleArray{0.0, 0.5, 1.0}));
  for (double t : {0.0, 0.2, 0.5, 0.9, 1.0}) {
    SCOPED_TRACE(t);
    EXPECT_LT(findLargestDistance(computeMeshCorners(mesh, t),
                                  computeViewerCorners(fixture_, t, InterpolationMode::kBezier)),
              kRelativeTolerance * mesh.sceneSize);
  }
}

TEST_F(MorphMeshTest, PatchesSharingTheDiagonalBecomeOneMesh) {
  // The two patches meet along the diagonal: at level L it has 2^L + 1
  // vertices, which each appear once in the mesh.
  struct Case {
    int level;
    std::size_t vertexCount;
    int weldedCount;
  };
  static const Case kCases[] = {{kFixtureLevel, 2 * 15 - 5, 5}, {1, 2 * 6 - 3, 3}, {0, 2 * 3 - 2, 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.level);
    selectFixtureLevel(fixture_, c.level);
    for (InterpolationMode mode : {InterpolationMode::kLinear, InterpolationMode::kBezier}) {
      SCOPED_TRACE(mode == InterpolationMode::kBezier ? "Bezier" : "linear");
      const MorphMesh mesh = build(mode);
      EXPECT_EQ(mesh.positions.size(), c.vertexCount);
      EXPECT_EQ(mesh.weldedCount, c.weldedCount);
      // The halves of the triangle list (one per patch) share exactly the
      // welded vertices.
      const std::size_t half = mesh.triangles.size() / 2;
      const std::set<int> first(mesh.triangles.begin(), mesh.triangles.begin() + half);
      const std::set<int> second(mesh.triangles.begin() + half, mesh.triangles.end());
      int shared = 0;
      for (int vertex : second) shared += first.count(vertex) != 0 ? 1 : 0;
      EXPECT_EQ(shared, c.weldedCount);
    }
  }
}

TEST_F(MorphMeshTest, VerticesThatPartDuringTheMorphStaySeparate) {
  // Patch B's diagonal vertex (1, 3) is patch A's (3, 1). Changing its
  // shape-1 detail leaves t = 0 as it was and parts them towards t = 1.
  Patch& patchB = fixture_.patches[1];
  patchB.vertices[fixtureGridIndex(1, 3)].detail[1].z += 0.01;
  for (InterpolationMode mode : {InterpolationMode::kLinear, InterpolationMode::kBezier}) {
    SCOPED_TRACE(mode == InterpolationMode::kBezier ? "Bezier" : "linear");
    const MorphMesh mesh = build(mode);
    EXPECT_EQ(mesh.weldedCount, 4);
    EXPECT_LT(findLargestDistance(computeMeshCorners(mesh, 1.0),
                                  computeViewerCorners(fixture_, 1.0, mode)),
              kRelativeTolerance * mesh.sceneSize);
  }
}

TEST_F(MorphMeshTest, NormalsAreUnitAndFaceTheViewer) {
  // The fixture faces +z throughout; its bumps tilt the normals a little.
  for (InterpolationMode mode : {InterpolationMode::kLinear, InterpolationMode::kBezier}) {
    SCOPED_TRACE(mode == InterpolationMode::kBezier ? "Bezier" : "linear");
    const MorphMesh mesh = build(mode);
    ASSERT_EQ(mesh.normals.size(), mesh.positions.size());
    Vec3dArray normals = mesh.normals;
    for (const MorphTarget& target : mesh.targets) {
      for (std::size_t v = 0; v < normals.size(); ++v) {
        const Vec3d& d = target.normalDeltas[v];
        normals[v] = Vec3d{normals[v].x + d.x, normals[v].y + d.y, normals[v].z + d.z};
      }
      // At the end of each interval the sum is that break's own normal.
      for (const Vec3d& n : normals) {
        EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0, kUnitTolerance);
        EXPECT_GT(n.z, 0.5);
      }
    }
    for (const Vec3d& n : mesh.normals) {
      EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0, kUnitTolerance);
      EXPECT_GT(n.z, 0.5);
    }
  }
}

}  // namespace

/*
 * The built-in scene is made once for the whole suite and then examined from two sides. Some tests
 * read the stored data directly: counts, key times, corner positions and the routes of the control
 * vertices between keys. The others copy the patches, rebuild them at chosen morph parameters with
 * rebuildAt, and inspect the resulting surface for cracks, for agreement with the stored shapes
 * and for triangle orientation. The scene is shared by all tests, so a test must change only its
 * own copy of the patches.
 */
#include "tools/scene/default_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "scene/place.h"
#include "patch/build.h"
#include "patch/evaluate.h"
#include "render/atlas.h"
#include "tools/scene/shapes.h"
#include "core/vec3d_math.h"

namespace {

// The atlas is a square of tiles with one tile for each patch, so this is the largest number of
// patches a scene may have.
constexpr int kAtlasTileCount = kAtlasTilesPerRow * kAtlasTilesPerRow;

class DefaultScene : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    mesh_ = new BaseMesh(makeBaseMesh());
    scene_ = new Scene(makeDefaultScene(*mesh_, kDefaultSceneLevel));
  }
  static void TearDownTestSuite() {
    delete scene_;
    delete mesh_;
  }
  // Reads the stored position of a grid vertex in one shape, which does not depend on any morph,
  // so it serves as the reference for rebuilt positions.
  static Vec3d gridPoint(int shape, int patch, int vertex) {
    return scene_->patches[patch].vertices[vertex].shapePos[shape];
  }
  // Returning by value makes the copy that lets a test rebuild patches without disturbing the
  // shared scene.
  static std::vector<Patch> makePatches() {
    return scene_->patches;
  }
  // Rebuilds every patch as the viewer does at morph parameter t on the
  // straight path: weights (1 - t, t), corners t * last key + (1 - t) * first.
  static void rebuildAt(std::vector<Patch>& patches, double t) {
    const ControlMesh& control = scene_->controlMesh;
    const Vec3dArray& first = control.keyPositions.front();
    const Vec3dArray& last = control.keyPositions.back();
    auto place = [&](int v) {
      // At t = 0 and t = 1 one product vanishes and the other is exact, so the ends give the key
      // positions themselves. Patches that share a control vertex evaluate the same expression and
      // therefore get identical bits.
      return Vec3d{t * last[v].x + (1 - t) * first[v].x, t * last[v].y + (1 - t) * first[v].y,
                   t * last[v].z + (1 - t) * first[v].z};
    };
    for (size_t p = 0; p < patches.size(); ++p) {
      const IntArray& corners = control.patchCorners[p];
      // Weights and corners are the inputs of the rebuild, so both have to be set before
      // rebuildPositions runs.
      setWeights(patches[p], {1.0 - t, t});
      pinCorners(patches[p], place(corners[0]), place(corners[1]), place(corners[2]));
      rebuildPositions(patches[p]);
    }
  }

  static BaseMesh* mesh_;
  static Scene* scene_;
};

BaseMesh* DefaultScene::mesh_ = nullptr;
Scene* DefaultScene::scene_ = nullptr;

// Vertex indices of edge e of a level-L grid, from corner e to corner e + 1.
IntArray edgeVertices(const Patch& patch, int e) {
  const int n = static_cast<int>(patch.rowStart.size());
  IntArray indices;
  for (int i = 0; i < n; ++i) {
    // Rows shrink by one vertex each. At level 1, n is 3 and the rows start at 0, 3 and 5, so edge
    // 0 is 0, 1, 2, edge 1 is 2, 4, 5 and edge 2 is 5, 3, 0.
    indices.push_back(e == 0 ? i : e == 1 ? patch.rowStart[i] + n - 1 - i
                                          : patch.rowStart[n - 1 - i]);
  }
  return indices;
}

// There is deliberately no tolerance. The comparison uses ==, so 0.0 equals -0.0 and a NaN differs
// even from itself.
bool sameBits(Vec3d a, Vec3d b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

} // namespace

TEST_F(DefaultScene, MeetsEveryLimitTheViewerRelies) {
  const ControlMesh& control = scene_->controlMesh;
  EXPECT_EQ(scene_->maxLevel, 5);
  const int patchCount = static_cast<int>(scene_->patches.size());
  EXPECT_GE(patchCount, 32);
  EXPECT_LE(patchCount, kAtlasTileCount);
  for (const Patch& patch : scene_->patches) {
    // Level 5 has 33 vertices along an edge, which makes 33 * 34 / 2 = 561 in the triangular grid.
    EXPECT_EQ(static_cast<int>(patch.vertices.size()), computeVertexCount(5));
  }
  const int keyCount = static_cast<int>(control.keyTimes.size());
  ASSERT_GE(keyCount, 4);
  ASSERT_EQ(static_cast<int>(control.keyPositions.size()), keyCount);
  EXPECT_EQ(control.keyTimes.front(), 0.0);
  EXPECT_EQ(control.keyTimes.back(), 1.0);
  for (int k = 1; k < keyCount; ++k) {
    // Strictly greater: two keys at the same time would leave an interval of zero length.
    EXPECT_GT(control.keyTimes[k], control.keyTimes[k - 1]);
  }
  const size_t vertexCount = control.keyPositions[0].size();
  EXPECT_GE(vertexCount, 13u);
  for (const Vec3dArray& key : control.keyPositions) {
    EXPECT_EQ(key.size(), vertexCount);
  }
  ASSERT_EQ(static_cast<int>(control.patchCorners.size()), patchCount);
  for (const IntArray& corners : control.patchCorners) {
    ASSERT_EQ(corners.size(), 3u);
    for (int c : corners) {
      EXPECT_GE(c, 0);
      EXPECT_LT(c, static_cast<int>(vertexCount));
    }
  }
}

TEST_F(DefaultScene, FirstAndLastKeysHoldTheShapesCornerPositions) {
  const ControlMesh& control = scene_->controlMesh;
  const int lastVertex = computeVertexCount(5) - 1;
  // The corners are the first vertex, the end of the first row and the single vertex of the last
  // row: 0, 32 and 560 at level 5.
  const int cornerVertices[3] = {0, computeEdgeVertexCount(5) - 1, lastVertex};
  for (size_t p = 0; p < control.patchCorners.size(); ++p) {
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE("patch " + std::to_string(p) + " corner " + std::to_string(k));
      const int v = control.patchCorners[p][k];
      EXPECT_TRUE(sameBits(gridPoint(kVenusShape, p, cornerVertices[k]),
                           control.keyPositions.front()[v]));
      EXPECT_TRUE(sameBits(gridPoint(kTigerShape, p, cornerVertices[k]),
                           control.keyPositions.back()[v]));
    }
  }
}

TEST_F(DefaultScene, OnlyTrackedVerticesLeaveTheStraightPathBetweenKeys) {
  const ControlMesh& control = scene_->controlMesh;
  const Vec3dArray& first = control.keyPositions.front();
  const Vec3dArray& last = control.keyPositions.back();
  // The first and last keys are skipped because they define the straight path that the others are
  // measured against.
  for (size_t k = 1; k + 1 < control.keyPositions.size(); ++k) {
    const double t = control.keyTimes[k];
    for (size_t v = 0; v < first.size(); ++v) {
      SCOPED_TRACE("key " + std::to_string(k) + " vertex " + std::to_string(v));
      const Vec3d straight = last[v] * t + first[v] * (1 - t);
      const double off = computeLength(control.keyPositions[k][v] - straight);
      const bool tracked = static_cast<int>(v) == kTrackedVertexA ||
                           static_cast<int>(v) == kTrackedVertexB;
      if (tracked) {
        // Sideways in the view (camera on +z): the bow shows on screen.
        const Vec3d bow = control.keyPositions[k][v] - straight;
        EXPECT_GT(std::hypot(bow.x, bow.y), 0.15);
        EXPECT_GT(control.keyPositions[k][v].z, 0.0) << "stays on the visible side";
      } else {
        // A straight-path vertex may differ only by rounding, since the order of the arithmetic
        // can change the last bits.
        EXPECT_LT(off, 1e-15);
      }
    }
  }
}

TEST_F(DefaultScene, TrackedRoutesTurnOnScreenAndStayInFrontOfBothShapes) {
  // Seen from the camera on +z, the route through all keys turns by more
  // than a right angle in total, so "Show Path" draws a visible curve; its
  // keys between the ends lie outside both shapes, so no surface hides it.
  const ControlMesh& control = scene_->controlMesh;
  for (int v : {kTrackedVertexA, kTrackedVertexB}) {
    SCOPED_TRACE("vertex " + std::to_string(v));
    double turning = 0.0;
    for (size_t k = 1; k + 1 < control.keyPositions.size(); ++k) {
      const Vec3d a = control.keyPositions[k - 1][v];
      const Vec3d b = control.keyPositions[k][v];
      const Vec3d c = control.keyPositions[k + 1][v];
      const double in = std::atan2(b.y - a.y, b.x - a.x);
      const double out = std::atan2(c.y - b.y, c.x - b.x);
      // The remainder brings the change of direction into -pi to pi, so crossing the atan2 seam
      // does not look like a full turn: from 3.0 to -3.0 is -6.0, which becomes about 0.28.
      // Absolute values are summed so that left and right turns do not cancel.
      turning += std::fabs(std::remainder(out - in, 2.0 * 3.141592653589793));
      for (int shape = 0; shape < kShapeCount; ++shape) {
        EXPECT_GT(computeLength(b), computeShapeRadius(shape, b) + 0.05) << "shape " << shape;
      }
    }
    // A right angle is about 1.571, so 1.6 asks for slightly more.
    EXPECT_GT(turning, 1.6);
  }
}

TEST_F(DefaultScene, ModelFitsTheView) {
  for (int shape = 0; shape < kShapeCount; ++shape) {
    for (const Patch& patch : scene_->patches) {
      for (const PatchVertex& vertex : patch.vertices) {
        const double radius = computeLength(vertex.shapePos[shape]);
        // A fatal assertion ends the test at the first vertex outside the limit, rather than
        // reporting thousands of them.
        ASSERT_LE(radius * kDisplayScale, 1.125) << "shape " << shape;
      }
    }
  }
  for (const Vec3dArray& key : scene_->controlMesh.keyPositions) {
    for (const Vec3d& p : key) {
      EXPECT_LE(computeLength(p) * kDisplayScale, 1.125);
    }
  }
}

TEST_F(DefaultScene, SharedEdgesStayWatertightThroughTheMorph) {
  std::vector<Patch> patches = makePatches();
  const ControlMesh& control = scene_->controlMesh;
  // Directed control-mesh edge -> (patch, edge); a closed surface holds
  // every edge once each way.
  std::map<std::pair<int, int>, std::pair<int, int>> owner;
  for (size_t p = 0; p < patches.size(); ++p) {
    for (int e = 0; e < 3; ++e) {
      // Corner e + 1 wraps to 0 after the last, so each patch enters its three edges in its own
      // winding direction.
      owner[{control.patchCorners[p][e], control.patchCorners[p][(e + 1) % 3]}] = {
          static_cast<int>(p), e};
    }
  }
  for (double t : {0.0, 0.5, 1.0}) {
    rebuildAt(patches, t);
    int compared = 0;
    for (const auto& entry : owner) {
      // The neighbour across an edge walks it the other way, so it is stored under the swapped
      // pair. A missing entry means the surface is open there.
      const auto reverse = owner.find({entry.first.second, entry.first.first});
      ASSERT_NE(reverse, owner.end()) << "open edge";
      const auto [p, e] = entry.second;
      const auto [q, f] = reverse->second;
      const IntArray mine = edgeVertices(patches[p], e);
      const IntArray theirs = edgeVertices(patches[q], f);
      for (size_t i = 0; i < mine.size(); ++i) {
        SCOPED_TRACE("t " + std::to_string(t) + " patches " + std::to_string(p) + "/" +
                     std::to_string(q) + " step " + std::to_string(i));
        // The two edges run in opposite directions, so step i on one side meets step 32 - i on the
        // other.
        EXPECT_TRUE(sameBits(patches[p].vertices[mine[i]].pos,
                             patches[q].vertices[theirs[theirs.size() - 1 - i]].pos));
        ++compared;
      }
    }
    // Each shared edge is compared from both sides. If two patches held the same directed edge,
    // one would overwrite the other in the map and this total would fall short.
    EXPECT_EQ(compared, static_cast<int>(3 * patches.size() * computeEdgeVertexCount(5)));
  }
}

TEST_F(DefaultScene, RebuildAtEitherEndGivesThatShape) {
  std::vector<Patch> patches = makePatches();
  for (int shape = 0; shape < kShapeCount; ++shape) {
    // The shape index doubles as the morph parameter: 0 rebuilds the first shape and 1 the second.
    rebuildAt(patches, shape);
    double worst = 0.0;
    for (size_t p = 0; p < patches.size(); ++p) {
      for (size_t v = 0; v < patches[p].vertices.size(); ++v) {
        worst = std::max(worst, computeLength(patches[p].vertices[v].pos - gridPoint(shape, p, v)));
      }
    }
    EXPECT_LT(worst, 1e-12) << "shape " << shape;
  }
}

TEST_F(DefaultScene, FinestTrianglesFaceOutwardInBothShapes) {
  std::vector<Patch> patches = makePatches();
  for (int shape = 0; shape < kShapeCount; ++shape) {
    rebuildAt(patches, shape);
    for (size_t p = 0; p < patches.size(); ++p) {
      const Patch& patch = patches[p];
      // Each of the five levels splits a triangle into four, and 4^5 = 1024, with three indices
      // per triangle.
      ASSERT_EQ(patch.triangles.size(), 3u * 1024u);
      int inward = 0;
      for (size_t i = 0; i < patch.triangles.size(); i += 3) {
        const Vec3d a = patch.vertices[patch.triangles[i]].pos;
        const Vec3d b = patch.vertices[patch.triangles[i + 1]].pos;
        const Vec3d c = patch.vertices[patch.triangles[i + 2]].pos;
        const Vec3d normal = cross(b - a, c - a);
        // The sum a + b + c is three times the centroid, and the factor does not affect the sign.
        // The test takes outward to mean away from the origin. A degenerate triangle has a zero
        // normal, fails the comparison and counts as inward.
        inward += dot(normal, a + (b + c)) > 0.0 ? 0 : 1;
      }
      EXPECT_EQ(inward, 0) << "shape " << shape << " patch " << p;
    }
  }
}

/*
 * Checks how a morph time t becomes a picture: which two keys surround t, where the control
 * vertices sit, and what a frame then draws. The first half calls findKeyInterval and
 * computeControlPositions on small generated meshes whose right answers can be worked out by hand.
 * The second half loads a pyramid scene and calls renderFrame or the display callback in an
 * offscreen context. A frame draws the t it finds in appState and then moves the running clock on,
 * so after a frame the weights belong to the t just drawn while morphT already belongs to the next
 * one.
 */
#include "app/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/callbacks.h"
#include "app/scene.h"
#include "app/state.h"
#include "image/tga_write.h"
#include "patch/build.h"
#include "render/atlas.h"
#include "render/extensions.h"
#include "render/gl.h"
#include "render/renderer_state.h"
#include "tests/app/renderer_fixture.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/run_program.h"

namespace {

// Keys at 0, 0.25, 0.5 and 1; control vertex v of key k sits at
// (k + v, 10 k - v, v * v + k) so that every key and vertex differs.
ControlMesh makeMesh(int vertexCount, const DoubleArray& times) {
  ControlMesh mesh;
  mesh.keyTimes = times;
  for (int k = 0; k < static_cast<int>(times.size()); ++k) {
    Vec3dArray key;
    for (int v = 0; v < vertexCount; ++v) {
      // For example, vertex 3 of key 2 sits at (5, 17, 11).
      key.push_back(Vec3d{double(k + v), 10.0 * k - v, double(v * v + k)});
    }
    mesh.keyPositions.push_back(key);
  }
  return mesh;
}

const DoubleArray kFourKeys = {0.0, 0.25, 0.5, 1.0};

// The factor s belongs to the first point, so callers pass the later key first: s = 0 gives b and
// s = 1 gives a. Tests compare some results bit for bit, so the form s * a + (1 - s) * b must not
// be rearranged.
Vec3d blend(double s, const Vec3d& a, const Vec3d& b) {
  return Vec3d{s * a.x + (1.0 - s) * b.x, s * a.y + (1.0 - s) * b.y, s * a.z + (1.0 - s) * b.z};
}

// Compares without tolerance, for results that must match to the last bit. Where rounding may
// differ, the tests use EXPECT_NEAR or EXPECT_DOUBLE_EQ instead.
void expectSamePoint(const Vec3d& actual, const Vec3d& expected) {
  EXPECT_EQ(actual.x, expected.x);
  EXPECT_EQ(actual.y, expected.y);
  EXPECT_EQ(actual.z, expected.z);
}

// keyIndex names the upper key of the interval and local is the part of it already covered. For t
// = 0.75 the keys are 0.5 and 1, so keyIndex is 3 and local is 0.25 / 0.5 = 0.5. A t exactly on an
// interior key belongs to the interval that starts there. At t = 1 no later key exists, so the
// last interval is used with local 1.
TEST(FindKeyInterval, FindsTheFirstKeyAfterTAndClampsAtTheEnd) {
  static const struct {
    const char* name;
    DoubleArray times;
    double t;
    int keyIndex;
    double local;
  } kCases[] = {
      {"start", kFourKeys, 0.0, 1, 0.0},
      {"inside the first interval", kFourKeys, 0.125, 1, 0.5},
      {"exactly at an interior key", kFourKeys, 0.25, 2, 0.0},
      {"just below an interior key", kFourKeys, 0.5 - 1e-12, 2, (0.25 - 1e-12) / 0.25},
      {"inside the last interval", kFourKeys, 0.75, 3, 0.5},
      {"end", kFourKeys, 1.0, 3, 1.0},
      {"first key before 0", {-0.5, 1.0}, 0.0, 1, 0.5 / 1.5},
      {"two keys at the end", {0.0, 1.0}, 1.0, 1, 1.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Only the key times matter here, so one control vertex is enough.
    const ControlMesh mesh = makeMesh(1, c.times);
    const KeyInterval interval = findKeyInterval(mesh, c.t);
    EXPECT_EQ(interval.keyIndex, c.keyIndex);
    EXPECT_DOUBLE_EQ(interval.local, c.local);
  }
}

// The linear mode skips the interior keys altogether. Even at t = 0.25, the time of key 1, a
// vertex lies a quarter of the way from key 0 to key 3 and not on key 1.
TEST(ComputeControlPositions, StraightRuleGoesFromFirstToLastKey) {
  const ControlMesh mesh = makeMesh(13, kFourKeys);
  static const double kTimes[] = {0.0, 0.25, 0.4, 0.5, 0.99};
  for (double t : kTimes) {
    SCOPED_TRACE(t);
    Vec3dArray positions;
    computeControlPositions(mesh, t, InterpolationMode::kLinear, positions);
    ASSERT_EQ(positions.size(), 13u);
    for (int v = 0; v < 13; ++v) {
      SCOPED_TRACE(v);
      expectSamePoint(positions[v],
                      blend(t, mesh.keyPositions[3][v], mesh.keyPositions[0][v]));
    }
  }
}

TEST(ComputeControlPositions, StartAndEndSitAtTheFirstAndLastKeyInBothModes) {
  const ControlMesh mesh = makeMesh(13, kFourKeys);
  static const struct {
    // Times beyond 1 must give the last key and not run past it. The value 1.0000000000000007 is
    // what a hundred clock steps add up to, so it turns up in a normal morph.
    double t;
    int key;
  } kCases[] = {{0.0, 0}, {1.0, 3}, {1.01, 3}, {1.0000000000000007, 3}};
  for (InterpolationMode mode : {InterpolationMode::kLinear, InterpolationMode::kBezier}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(mode == InterpolationMode::kBezier ? "Bezier" : "linear") + " t " +
                   std::to_string(c.t));
      Vec3dArray positions;
      computeControlPositions(mesh, c.t, mode, positions);
      ASSERT_EQ(positions.size(), 13u);
      for (int v = 0; v < 13; ++v) expectSamePoint(positions[v], mesh.keyPositions[c.key][v]);
    }
  }
}

// In the Bezier mode the two tracked vertices go in straight pieces from key to key, while the
// others keep to the direct line from first to last key. At t = 0.375 the tracked ones are halfway
// between key 1 and key 2, since (0.375 - 0.25) / 0.25 = 0.5; at t = 0.1 they have covered 0.1 /
// 0.25 = 0.4 of the first interval.
TEST(ComputeControlPositions, ModeOneMovesOnlyTheTrackedVerticesThroughEveryKey) {
  const ControlMesh mesh = makeMesh(13, kFourKeys);
  static const struct {
    double t;
    int lowerKey;
    double local;
  } kCases[] = {{0.25, 1, 0.0}, {0.5, 2, 0.0}, {0.375, 1, 0.5}, {0.75, 2, 0.5}, {0.1, 0, 0.4}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.t);
    Vec3dArray positions;
    computeControlPositions(mesh, c.t, InterpolationMode::kBezier, positions);
    ASSERT_EQ(positions.size(), 13u);
    for (int v = 0; v < 13; ++v) {
      SCOPED_TRACE(v);
      if (v == kTrackedVertexA || v == kTrackedVertexB) {
        const Vec3d expected = blend(c.local, mesh.keyPositions[c.lowerKey + 1][v],
                                     mesh.keyPositions[c.lowerKey][v]);
        // The local fraction written in the table may differ in the last bits from the one
        // computed from t, hence the tolerance.
        EXPECT_NEAR(positions[v].x, expected.x, 1e-12);
        EXPECT_NEAR(positions[v].y, expected.y, 1e-12);
        EXPECT_NEAR(positions[v].z, expected.z, 1e-12);
      } else {
        expectSamePoint(positions[v],
                        blend(c.t, mesh.keyPositions[3][v], mesh.keyPositions[0][v]));
      }
    }
  }
  // At an interior key time the tracked vertices sit exactly on that key.
  Vec3dArray positions;
  computeControlPositions(mesh, 0.5, InterpolationMode::kBezier, positions);
  expectSamePoint(positions[kTrackedVertexA], mesh.keyPositions[2][kTrackedVertexA]);
  expectSamePoint(positions[kTrackedVertexB], mesh.keyPositions[2][kTrackedVertexB]);
}

// With two keys there is a single interval from 0 to 1, so the local fraction equals t and the
// piecewise path is the direct line.
TEST(ComputeControlPositions, TwoKeysGiveTheSamePositionsInBothModes) {
  const ControlMesh mesh = makeMesh(13, {0.0, 1.0});
  static const double kTimes[] = {0.0, 0.01, 0.3, 0.77, 1.0};
  for (double t : kTimes) {
    SCOPED_TRACE(t);
    Vec3dArray straight;
    Vec3dArray piecewise;
    computeControlPositions(mesh, t, InterpolationMode::kLinear, straight);
    computeControlPositions(mesh, t, InterpolationMode::kBezier, piecewise);
    ASSERT_EQ(straight.size(), piecewise.size());
    for (std::size_t v = 0; v < straight.size(); ++v) {
      EXPECT_DOUBLE_EQ(straight[v].x, piecewise[v].x);
      EXPECT_DOUBLE_EQ(straight[v].y, piecewise[v].y);
      EXPECT_DOUBLE_EQ(straight[v].z, piecewise[v].z);
    }
  }
}

TEST(ComputeControlPositions, FewerThanThirteenVerticesStayInBounds) {
  // Twelve is the only count here that includes a tracked vertex, namely vertex 11; the smaller
  // meshes have none, and vertex 12 is missing from all of them.
  static const int kCounts[] = {1, 5, 11, 12};
  for (int count : kCounts) {
    SCOPED_TRACE(count);
    const ControlMesh mesh = makeMesh(count, kFourKeys);
    Vec3dArray positions;
    computeControlPositions(mesh, 0.375, InterpolationMode::kBezier, positions);
    ASSERT_EQ(positions.size(), static_cast<std::size_t>(count));
    for (int v = 0; v < count; ++v) {
      if (v == kTrackedVertexA) {
        // At t = 0.375 the vertex is midway between key 1 and key 2, whose y values are 10 - v and
        // 20 - v. For v = 11 that is (-1 + 9) / 2 = 4.
        EXPECT_NEAR(positions[v].y, 0.5 * (10.0 - v) + 0.5 * (20.0 - v), 1e-12);
      } else {
        expectSamePoint(positions[v],
                        blend(0.375, mesh.keyPositions[3][v], mesh.keyPositions[0][v]));
      }
    }
  }
}

TEST(ComputeControlPositions, ReusesTheArrayAndLeavesItEmptyWithoutKeys) {
  // Starting with 40 stale entries shows that the result replaces the array instead of being added
  // to it. A mesh without keys must empty it too, so that no old positions remain.
  Vec3dArray positions(40, Vec3d{9.0, 9.0, 9.0});
  computeControlPositions(makeMesh(13, kFourKeys), 0.5, InterpolationMode::kLinear, positions);
  EXPECT_EQ(positions.size(), 13u);
  computeControlPositions(ControlMesh(), 0.5, InterpolationMode::kLinear, positions);
  EXPECT_TRUE(positions.empty());
}

// renderFrame on a loaded pyramid scene, drawn into the offscreen context.
class RenderFrame : public RendererTest {
 protected:
  void loadPyramid(int maxLevel, int patchCount = 4) {
    // The generated data stays in the fixture while the program works on the copy read from the
    // file, so tests can compare what is drawn with what was written. A patch count of 0 is a
    // valid scene.
    scene = makePyramidScene(maxLevel, patchCount);
    const std::string dir = makeTempDir("prelune-frame");
    const std::string path = dir + "/veti.prl";
    ASSERT_TRUE(writeSceneFile(path, scene));
    std::string error;
    ASSERT_TRUE(loadSceneFile(path.c_str(), appState, error)) << error;
  }

  static Vec3d corner(const Patch& patch, int c) {
    const int side = 1 << patch.maxLevel;
    // The grid has 2^maxLevel segments along an edge and rows that shrink to one vertex. For level
    // 2 the corners are therefore index 0, index 4 and the start of row 4, index 14.
    const int index = c == 0 ? 0 : c == 1 ? side : patch.rowStart[side];
    return patch.vertices[index].pos;
  }

  SceneData scene;
};

TEST_F(RenderFrame, MorphTakesOneHundredAndOneFramesThenHoldsAtOne) {
  loadPyramid(1);
  appState.morphT = 0.0;
  appState.morphing = 1;
  double expected = 0.0;
  for (int frame = 0; frame < 100; ++frame) {
    renderFrame();
    // The weights belong to the t before the step, so the first frame draws t = 0. The expected
    // value is built up by the same additions as the clock, which allows an exact comparison.
    ASSERT_EQ(appState.frameWeights, (DoubleArray{1.0 - expected, expected})) << frame;
    expected += kMorphStep;
    ASSERT_EQ(appState.morphT, expected);
  }
  // A hundred rounded steps end slightly above 1, so the next frame cannot rely on meeting 1
  // exactly and has to clamp.
  EXPECT_EQ(appState.morphT, 1.0000000000000007);
  // Frame 101 clamps to exactly 1 and draws the last shape.
  renderFrame();
  EXPECT_EQ(appState.frameWeights, (DoubleArray{0.0, 1.0}));
  // The running clock is clamped to 1 for drawing and then stepped again. It therefore rests at
  // one step beyond 1 instead of growing from frame to frame.
  EXPECT_EQ(appState.morphT, 1.0 + kMorphStep);
  for (int frame = 0; frame < 5; ++frame) {
    renderFrame();
    EXPECT_EQ(appState.frameWeights, (DoubleArray{0.0, 1.0}));
    EXPECT_EQ(appState.morphT, 1.0 + kMorphStep);
  }
  // Stopped after the end: exactly 1 from then on.
  appState.morphing = 0;
  // Without the step, only the clamp is left, so morphT becomes 1 and stays there.
  renderFrame();
  EXPECT_EQ(appState.morphT, 1.0);
  renderFrame();
  EXPECT_EQ(appState.morphT, 1.0);
}

// Two frames are drawn to show that neither moves the clock. The weights still follow morphT,
// which need not be a multiple of the step.
TEST_F(RenderFrame, StoppedClockKeepsMorphT) {
  loadPyramid(1);
  appState.morphT = 0.37;
  appState.morphing = 0;
  renderFrame();
  renderFrame();
  EXPECT_EQ(appState.morphT, 0.37);
  EXPECT_EQ(appState.frameWeights, (DoubleArray{1.0 - 0.37, 0.37}));
}

TEST_F(RenderFrame, EveryPatchGetsTheWeightsAndItsControlVertexCorners) {
  loadPyramid(2);
  static const struct {
    double morphT;
    InterpolationMode mode;
  } kCases[] = {{0.0, InterpolationMode::kLinear}, {0.5, InterpolationMode::kLinear},
                {0.5, InterpolationMode::kBezier}, {0.8, InterpolationMode::kBezier},
                {1.0, InterpolationMode::kLinear}};
  for (const auto& c : kCases) {
    SCOPED_TRACE("t " + std::to_string(c.morphT) +
                 (c.mode == InterpolationMode::kBezier ? " Bezier" : " linear"));
    appState.morphT = c.morphT;
    appState.interpolationMode = c.mode;
    // Both ways of drawing, without and with normal mapping, have to give the patches the same
    // weights and corners.
    for (int normalMapping = 0; normalMapping < 2; ++normalMapping) {
      appState.normalMapping = normalMapping;
      renderFrame();
      Vec3dArray positions;
      // The same positions are computed here from the loaded mesh, so the check covers how
      // renderFrame hands them to the patches and not the interpolation itself.
      computeControlPositions(appState.scene.controlMesh, c.morphT, c.mode, positions);
      for (int p = 0; p < static_cast<int>(appState.scene.patches.size()); ++p) {
        const Patch& patch = appState.scene.patches[p];
        EXPECT_EQ(patch.weights, (DoubleArray{1.0 - c.morphT, c.morphT}));
        for (int k = 0; k < 3; ++k) {
          // Entry k of patchCorners names the control vertex that corner k must sit on, exactly
          // and not just closely.
          expectSamePoint(corner(patch, k), positions[scene.mesh.patchCorners[p][k]]);
        }
      }
    }
  }
}

TEST_F(RenderFrame, PatchesSharingAControlVertexMeetAtTheSameCorner) {
  loadPyramid(2);
  appState.morphT = 0.63;
  renderFrame();
  // Every patch has the apex, control vertex 0, as corner 2; neighbours
  // share a base vertex: corner 1 of patch p is corner 0 of patch p + 1.
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    expectSamePoint(corner(appState.scene.patches[p], 2), corner(appState.scene.patches[0], 2));
    // The modulo closes the ring: patch 3 meets patch 0. The match has to be exact, because even a
    // tiny difference could show as a crack between neighbours.
    expectSamePoint(corner(appState.scene.patches[p], 1), corner(appState.scene.patches[(p + 1) % 4], 0));
  }
}

TEST_F(RenderFrame, ShapeZeroAtTheStartAndShapeOneAtTheEnd) {
  loadPyramid(2);
  static const struct {
    double morphT;
    int shape;
  } kCases[] = {{0.0, 0}, {1.0, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.morphT);
    appState.morphT = c.morphT;
    renderFrame();
    for (int p = 0; p < static_cast<int>(appState.scene.patches.size()); ++p) {
      // At t = 0 the weights are 1 and 0, at t = 1 they are 0 and 1, so one written grid must come
      // back whole, inner vertices included. The tolerance allows for rounding when the surface is
      // evaluated.
      const DoubleArray& grid = c.shape == 0 ? scene.firstGrids[p] : scene.secondGrids[p];
      const Patch& patch = appState.scene.patches[p];
      for (std::size_t i = 0; i < patch.vertices.size(); ++i) {
        // A grid is a flat list with three reals per vertex.
        EXPECT_NEAR(patch.vertices[i].pos.x, grid[3 * i], 1e-12);
        EXPECT_NEAR(patch.vertices[i].pos.y, grid[3 * i + 1], 1e-12);
        EXPECT_NEAR(patch.vertices[i].pos.z, grid[3 * i + 2], 1e-12);
      }
    }
  }
}

// The weights for t = 0 are computed and the clock moves on even though nothing uses them.
TEST_F(RenderFrame, NoPatchesStillAdvanceTheClock) {
  loadPyramid(2, 0);
  appState.morphing = 1;
  renderFrame();
  EXPECT_EQ(appState.morphT, kMorphStep);
  EXPECT_EQ(appState.frameWeights, (DoubleArray{1.0, 0.0}));
}

TEST_F(RenderFrame, PathsSetTheLineWidthOnlyWhenShown) {
  loadPyramid(1);
  // The line width works as a probe: drawing a path leaves it at 4, so a width still at 1 means
  // that no path was drawn.
  glLineWidth(1.0f);
  appState.showPath = 0;
  renderFrame();
  GLfloat width = 0.0f;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 1.0f);
  appState.showPath = 1;
  renderFrame();
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 4.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderFrame, FewerThanThirteenControlVerticesSkipTheMissingTrackedOnes) {
  // Twelve control vertices: vertex 11 exists and follows the keys in
  // the Bezier mode, vertex 12 does not exist and is neither drawn nor read.
  loadPyramid(1);
  // The keys are shortened after loading. This works only while no patch corner refers to a vertex
  // that was cut off.
  for (Vec3dArray& key : appState.scene.controlMesh.keyPositions) key.resize(12);
  appState.interpolationMode = InterpolationMode::kBezier;
  appState.showPath = 1;
  appState.morphT = 0.25;
  glLineWidth(1.0f);
  renderFrame();
  ASSERT_EQ(appState.controlPositions.size(), 12u);
  // The factor 0.5 holds as long as t = 0.25 lies midway between the first two key times of the
  // pyramid scene.
  const Vec3d expected = blend(0.5, appState.scene.controlMesh.keyPositions[1][kTrackedVertexA],
                               appState.scene.controlMesh.keyPositions[0][kTrackedVertexA]);
  EXPECT_NEAR(appState.controlPositions[kTrackedVertexA].x, expected.x, 1e-12);
  EXPECT_NEAR(appState.controlPositions[kTrackedVertexA].y, expected.y, 1e-12);

  // Five control vertices: no tracked vertex at all, no path drawn.
  for (Vec3dArray& key : appState.scene.controlMesh.keyPositions) key.resize(5);
  renderFrame();
  EXPECT_EQ(appState.controlPositions.size(), 5u);
  GLfloat width = 0.0f;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 4.0f);  // from vertex 11 in the frame before
  // The 4 left over from the earlier frame would hide the result, so the width is reset before
  // drawing again.
  glLineWidth(1.0f);
  renderFrame();
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 1.0f);
}

// Random BGR bytes, so that blends at neighbouring t differ in many bytes.
TgaImage makeNoiseImage(int size, unsigned seed) {
  TgaImage image;
  image.width = size;
  image.height = size;
  image.components = 3;
  image.format = kFormatBgr;
  // A fixed seed gives the same image on each run, and different seeds keep the start and end
  // images apart.
  std::mt19937 engine(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  image.pixels.resize(static_cast<std::size_t>(size) * size * 3);
  for (std::uint8_t& value : image.pixels) value = static_cast<std::uint8_t>(byte(engine));
  return image;
}

// Level 0 of the atlas texture as BGR bytes.
std::vector<std::uint8_t> readAtlasLevelZero() {
  // Binding acts on the active texture unit, so unit 0 is selected first.
  ext.glActiveTextureARB(GL_TEXTURE0_ARB);
  glBindTexture(GL_TEXTURE_2D, renderer.normalMapTexture);
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * width * 3);
  // Rows must follow each other without padding, because the buffer holds exactly width * width *
  // 3 bytes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_BGR, GL_UNSIGNED_BYTE, bytes.data());
  return bytes;
}

// The size menu's entries, to run in a folder of atlas images.
void chooseAtlas256() { onSizeMenu(kSizeMenu256); }
void chooseAtlas512() { onSizeMenu(kSizeMenu512); }

// Whatever the viewer does between frames (start, stop, a restart, a size
// change, a jump of t, normal mapping off and on), each normal-mapped frame
// uploads exactly the blend of the two images at the t it draws.
TEST_F(RenderFrame, EveryFrameUploadsTheBlendOfItsT) {
  loadPyramid(2);
  const std::string dir = makeTempDir("prelune-frame-atlas");
  ASSERT_FALSE(dir.empty());
  struct Pair {
    int size;
    TgaImage start;
    TgaImage end;
  };
  const Pair pairs[] = {{256, makeNoiseImage(256, 1u), makeNoiseImage(256, 2u)},
                        {512, makeNoiseImage(512, 3u), makeNoiseImage(512, 4u)}};
  for (const Pair& pair : pairs) {
    std::string error;
    const std::string size = std::to_string(pair.size);
    // The size menu loads the start image under the name venus and the end image under tiger, each
    // followed by its size, so the noise images take those names.
    ASSERT_TRUE(writeTga((dir + "/venus" + size + ".tga").c_str(), pair.start,
                         TgaEncoding::kRaw, error)) << error;
    ASSERT_TRUE(writeTga((dir + "/tiger" + size + ".tga").c_str(), pair.end, TgaEncoding::kRaw,
                         error)) << error;
  }
  runInDirectory(dir, chooseAtlas256);
  appState.normalMapping = 1;

  int frames = 0;
  const auto drawFrames = [&](const char* step, int count) {
    for (int k = 0; k < count; ++k) {
      SCOPED_TRACE(::testing::Message() << step << ", frame " << k << ", t " << appState.morphT);
      // t is read before drawing, as the frame itself moves the clock, and is clamped the same way
      // the frame does it.
      const double t = std::min(appState.morphT, kMorphEnd);
      onDisplay();
      ++frames;
      // These frames still count and still move a running clock, but there is no upload to
      // compare.
      if (!appState.normalMapping) continue;
      const Pair& pair = appState.textureSize == 512 ? pairs[1] : pairs[0];
      std::vector<std::uint8_t> expected(pair.start.pixels.size());
      // The expected bytes are blended from the noise images kept in memory. A frame that used the
      // wrong t, the wrong size or an outdated upload would give other bytes.
      blendBytes(pair.start.pixels.data(), pair.end.pixels.data(), t, expected.data(),
                 expected.size());
      ASSERT_EQ(readAtlasLevelZero(), expected);
    }
  };
  drawFrames("still at 0", 1);
  onMainMenu(kMenuStartMorph);
  drawFrames("running", 4);
  onMainMenu(kMenuStopMorph);
  drawFrames("stopped", 2);
  onMainMenu(kMenuStartMorph);
  drawFrames("restarted", 3);
  // The size changes while the morph is running, so the next frame has to blend the new images at
  // the current t.
  runInDirectory(dir, chooseAtlas512);
  drawFrames("after the size change", 3);
  appState.morphT = 0.77;
  drawFrames("after a jump", 2);
  onMainMenu(kMenuNormalMapping);
  ASSERT_EQ(appState.normalMapping, 0);
  drawFrames("normal mapping off", 3);
  onMainMenu(kMenuStopMorph);
  drawFrames("stopped, normal mapping off", 1);
  onMainMenu(kMenuNormalMapping);
  // The clock ran on while normal mapping was off, so the first frame here must not show the blend
  // last uploaded.
  drawFrames("normal mapping back on", 2);
  appState.morphT = 0.96;
  onMainMenu(kMenuStartMorph);
  // The start entry sets t back to 0, so the jump has to come after it. The eight frames draw
  // 0.96, 0.97, 0.98, 0.99 and about 1, and then stay at 1.
  appState.morphT = 0.96;
  drawFrames("over the end", 8);
  // The steps above add up to 1 + 4 + 2 + 3 + 3 + 2 + 3 + 1 + 2 + 8 = 29; change this number along
  // with them.
  EXPECT_EQ(frames, 29);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Loads the usual atlas again, so that the noise images do not stay behind in the global
  // renderer.
  runInDirectory(atlasDir(), chooseAtlas256);
}

}  // namespace

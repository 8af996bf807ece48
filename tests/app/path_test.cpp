/*
 * Checks how the route of one control vertex through the keys of a mesh is worked out and drawn.
 * The ComputePathPoints tests compare the returned points with the key positions themselves. The
 * DrawPath tests put a mesh and a mode into the global appState, call drawPath and read single
 * pixels back. That state and the GL state outlive a test, so DrawPath::SetUp sets both again
 * before each one.
 */
#include "app/path.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "app/state.h"
#include "render/gl.h"
#include "tests/support/gl_test.h"

namespace {

// Three keys; vertex v of key k at (0.1 k, 0.01 v, -0.1 k).
ControlMesh makeMesh(int vertexCount, int keyCount) {
  ControlMesh mesh;
  for (int k = 0; k < keyCount; ++k) {
    // A lone key gets time 1, since keyCount - 1 would be a zero divisor. Three keys get 0, 0.5
    // and 1.
    mesh.keyTimes.push_back(keyCount == 1 ? 1.0 : double(k) / (keyCount - 1));
    Vec3dArray key;
    for (int v = 0; v < vertexCount; ++v) key.push_back(Vec3d{0.1 * k, 0.01 * v, -0.1 * k});
    mesh.keyPositions.push_back(key);
  }
  return mesh;
}

// Linear mode joins just the first and last key, so with three keys the route is {0, 2}, while
// Bezier mode visits every key in order. With two keys both modes give the same route.
TEST(ComputePathPoints, FollowsTheInterpolationMode) {
  static const struct {
    const char* name;
    int keyCount;
    InterpolationMode mode;
    std::vector<int> keys;  // keys whose positions make the route, in order
  } kCases[] = {
      {"linear with three keys", 3, InterpolationMode::kLinear, {0, 2}},
      {"Bezier with three keys", 3, InterpolationMode::kBezier, {0, 1, 2}},
      {"linear with two keys", 2, InterpolationMode::kLinear, {0, 1}},
      {"Bezier with two keys", 2, InterpolationMode::kBezier, {0, 1}},
      {"Bezier with five keys", 5, InterpolationMode::kBezier, {0, 1, 2, 3, 4}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const ControlMesh mesh = makeMesh(13, c.keyCount);
    Vec3dArray points;
    computePathPoints(mesh, 12, c.mode, points);
    // Stops here on a wrong count, because the loop below indexes points by the expected length.
    ASSERT_EQ(points.size(), c.keys.size());
    for (std::size_t j = 0; j < c.keys.size(); ++j) {
      // Exact comparison holds because route points are key positions taken over unchanged, not
      // interpolated ones.
      EXPECT_EQ(points[j].x, mesh.keyPositions[c.keys[j]][12].x);
      EXPECT_EQ(points[j].y, mesh.keyPositions[c.keys[j]][12].y);
      EXPECT_EQ(points[j].z, mesh.keyPositions[c.keys[j]][12].z);
    }
  }
}

TEST(ComputePathPoints, MissingVertexGivesNoRoute) {
  static const struct {
    const char* name;
    int vertexCount;
    int keyCount;
    int vertex;
  } kCases[] = {
      {"vertex 11 of 11", 11, 3, 11},
      {"vertex 12 of 12", 12, 3, 12},
      {"negative vertex", 13, 3, -1},
      {"no keys", 13, 0, 11},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const ControlMesh mesh = makeMesh(c.vertexCount, c.keyCount);
    for (InterpolationMode mode : {InterpolationMode::kLinear, InterpolationMode::kBezier}) {
      // Starts with three stale points, so the test passes only if the call empties the array and
      // does not merely leave it alone.
      Vec3dArray points(3);
      computePathPoints(mesh, c.vertex, mode, points);
      EXPECT_TRUE(points.empty());
    }
  }
  // A key shorter than the others counts as missing too.
  ControlMesh ragged = makeMesh(13, 3);
  // Key 1 keeps vertices 0 to 11. The check uses Bezier mode, whose route needs vertex 12 from the
  // middle key too; the linear route would take keys 0 and 2.
  ragged.keyPositions[1].resize(12);
  Vec3dArray points;
  computePathPoints(ragged, 12, InterpolationMode::kBezier, points);
  EXPECT_TRUE(points.empty());
}

// Draws on white with identity matrices, so model (x, y) lands on pixel
// ((x * 1.5 + 1) * 320, (y * 1.5 + 1) * 320).
class DrawPath : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    appState = AppState();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Depth test, lighting and texturing could hide or recolour the line, and the pixel checks
    // rely on plain black on white.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    // The known starting width that MissingVertexDrawsNothingAndKeepsTheLineWidth expects to find
    // again.
    glLineWidth(1.0f);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(0.0f, 0.0f, 0.0f);
  }

  static bool isDark(int x, int y) {
    std::uint8_t rgba[4];
    readPixel(x, y, rgba);
    return rgba[0] < 128 && rgba[1] < 128 && rgba[2] < 128;
  }

  // Vertex 12 goes from (-0.4, 0) over (0, 0.4) to (0.4, 0): pixels
  // (128, 320), (320, 512) and (512, 320).
  static ControlMesh makeRoofMesh() {
    ControlMesh mesh;
    mesh.keyTimes = {0.0, 0.5, 1.0};
    const Vec3d route[3] = {{-0.4, 0.0, 0.0}, {0.0, 0.4, 0.0}, {0.4, 0.0, 0.0}};
    for (const Vec3d& point : route) {
      // The other twelve vertices sit at (0, -0.4), which is pixel (320, 128), well away from the
      // route, so drawing a wrong vertex would miss the expected pixels.
      Vec3dArray key(13, Vec3d{0.0, -0.4, 0.0});
      key[12] = point;
      mesh.keyPositions.push_back(key);
    }
    return mesh;
  }
};

TEST_F(DrawPath, LinearModeDrawsOneScaledSegmentFourPixelsWide) {
  appState.scene.controlMesh = makeRoofMesh();
  appState.interpolationMode = InterpolationMode::kLinear;
  drawPath(12);
  EXPECT_TRUE(isDark(320, 320));
  // Columns 140 and 500 lie 12 pixels inside the ends of the segment, 128 and 512.
  EXPECT_TRUE(isDark(140, 320));
  EXPECT_TRUE(isDark(500, 320));
  // Four pixels wide: rows 318 .. 321 around y = 320.
  EXPECT_TRUE(isDark(320, 318));
  EXPECT_TRUE(isDark(320, 321));
  EXPECT_FALSE(isDark(320, 324));
  EXPECT_FALSE(isDark(320, 316));
  // Unscaled coordinates would end at pixel 192; scaled ones reach 128.
  EXPECT_TRUE(isDark(135, 320));
  EXPECT_FALSE(isDark(100, 320));
  // Nothing through the middle key.
  EXPECT_FALSE(isDark(320, 500));
  GLfloat width = 0.0f;
  glGetFloatv(GL_LINE_WIDTH, &width);
  // drawPath leaves its width of 4 set in GL after drawing.
  EXPECT_EQ(width, 4.0f);
}

TEST_F(DrawPath, BezierModeDrawsAStripThroughEveryKey) {
  appState.scene.controlMesh = makeRoofMesh();
  appState.interpolationMode = InterpolationMode::kBezier;
  drawPath(12);
  EXPECT_TRUE(isDark(320, 510));  // the middle key
  EXPECT_TRUE(isDark(224, 416));  // halfway up the first segment
  EXPECT_TRUE(isDark(416, 416));  // halfway down the second
  EXPECT_FALSE(isDark(320, 320)); // no straight segment
}

TEST_F(DrawPath, MissingVertexDrawsNothingAndKeepsTheLineWidth) {
  appState.scene.controlMesh = makeRoofMesh();
  // Twelve vertices leave 11 as the highest index, so vertex 12 is missing from every key and
  // neither mode has a route.
  for (Vec3dArray& key : appState.scene.controlMesh.keyPositions) key.resize(12);
  for (InterpolationMode mode : {InterpolationMode::kLinear, InterpolationMode::kBezier}) {
    appState.interpolationMode = mode;
    drawPath(12);
  }
  const std::vector<std::uint8_t> pixels = readPixels();
  // The clear colour is 1 in all four channels, so an untouched byte reads 255.
  for (std::uint8_t value : pixels) ASSERT_EQ(value, 255);
  GLfloat width = 0.0f;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 1.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

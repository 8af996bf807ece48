/*
 * Draws small generated patches with OpenGL and compares what arrives with values worked out on
 * the CPU. A test builds a patch, draws it inside captureFeedback and checks the returned polygons
 * against the patch's own triangle list; one test reads pixels back instead. The fixture's
 * identity view and single white light keep the expected values simple. Settings and scratch
 * arrays live in the global appState, GL entry points in the global ext. The fixture restores only
 * part of appState, so tests that fill the scene or submit a second pass reset those fields
 * themselves.
 */
#include "render/patch_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "app/state.h"
#include "patch/build.h"
#include "patch/evaluate.h"
#include "patch/level.h"
#include "render/extensions.h"
#include "render/gl.h"
#include "tests/patch/grids.h"
#include "tests/support/gl_test.h"

namespace {

// The patch drawn with the viewer's settings and scratch arrays.
void renderAsTheViewer(Patch& patch) {
  // The settings are rebuilt from appState at each call, so a test has to set normalMapping before
  // it draws. The scratch arrays keep their contents afterwards, which lets a test inspect them.
  render(patch, makePatchDrawSettings(appState), appState.drawArrays);
}

constexpr int kFeedbackFloatsPerVertex3dColor = 7;         // x, y, z, r, g, b, a
constexpr int kFeedbackFloatsPerVertex3dColorTexture = 11; // ... and s, t, r, q
constexpr double kColorTolerance = 1e-3;
constexpr int kPixelTolerance = 2;

// A bumpy patch that fits the unit clip cube after the display scale: the
// grid spans [-0.4, 0.4] in x and y and has random heights in z.
DoubleArray makeBumpyGrid(int maxLevel, unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> height(-0.15, 0.15);
  const int side = 1 << maxLevel;
  DoubleArray grid;
  // Row r holds side - r + 1 points, so the rows form a triangle. With maxLevel 1, side is 2 and
  // the rows have 3, 2 and 1 points: 6 points, 18 numbers.
  for (int r = 0; r <= side; ++r) {
    for (int c = 0; c <= side - r; ++c) {
      grid.push_back(0.8 * c / side - 0.4);
      grid.push_back(0.8 * r / side - 0.4);
      grid.push_back(height(engine));
    }
  }
  return grid;
}

// Seeds 7 and 8 give the two shapes different heights over the same x and y. The weights 1 and 0
// select the first shape, and the corners are pinned where that shape has them, so weights and
// pins agree.
Patch makeBumpyPatch(int maxLevel) {
  Patch patch = makePatch(makeBumpyGrid(maxLevel, 7u), makeBumpyGrid(maxLevel, 8u), maxLevel);
  setWeights(patch, DoubleArray{1.0, 0.0});
  const auto corner = [&](int k) {
    return patch.vertices[static_cast<size_t>(cornerIndex(patch, k))].shapePos[0];
  };
  pinCorners(patch, corner(0), corner(1), corner(2));
  return patch;
}

Vec3d scaled(const Vec3d& p) {
  return Vec3d{kDisplayScale * p.x, kDisplayScale * p.y, kDisplayScale * p.z};
}

// Unit (B - A) x (C - A) of triangle t, from the rebuilt positions.
Vec3d expectedNormal(const Patch& patch, size_t t) {
  const Vec3d a = scaled(patch.vertices[static_cast<size_t>(patch.triangles[3 * t])].pos);
  const Vec3d b = scaled(patch.vertices[static_cast<size_t>(patch.triangles[3 * t + 1])].pos);
  const Vec3d c = scaled(patch.vertices[static_cast<size_t>(patch.triangles[3 * t + 2])].pos);
  const Vec3d e1{b.x - a.x, b.y - a.y, b.z - a.z};
  const Vec3d e2{c.x - a.x, c.y - a.y, c.z - a.z};
  const Vec3d n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
  // This is zero for a triangle without area, and the division below would then give NaN; the
  // degenerate test therefore compares with 0 directly.
  const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  return Vec3d{n.x / length, n.y / length, n.z / length};
}

// Directional white light along (1, 1, 1): a lit vertex's red channel is
// max(0, n . l) for its current normal n.
const Vec3d kLightDirection{1.0 / std::sqrt(3.0), 1.0 / std::sqrt(3.0), 1.0 / std::sqrt(3.0)};

// A face turned away from the light is black. The normal (0, 0, 1) gives 1 / sqrt(3), about 0.577,
// or 147 in an 8-bit channel.
double expectedShade(const Vec3d& n) {
  return std::max(0.0, n.x * kLightDirection.x + n.y * kLightDirection.y + n.z * kLightDirection.z);
}

// With both matrices at identity a vertex's coordinates are its clip coordinates, so toWindow
// alone predicts where it lands. Culling would drop triangles that face away and break the
// one-to-one match with the triangle list.
void setUpIdentityView(int width, int height) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_2D);
}

// Ambient, specular and emission are black, so only the diffuse term gives colour. OpenGL
// transforms the light position by the modelview matrix current at the call, so the identity view
// has to be set first. With GL_NORMALIZE off, a normal of the wrong length shows up as a wrong
// shade.
void setUpDiffuseLighting() {
  const GLfloat position[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_AMBIENT, black);
  glLightfv(GL_LIGHT0, GL_SPECULAR, black);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_NORMALIZE);
}

struct FeedbackVertex {
  float window[3];
  float color[4];
  float texCoord[4];
};

// Polygons that OpenGL received while `draw` ran, as feedback reports them.
template <typename Draw>
std::vector<std::vector<FeedbackVertex>> captureFeedback(GLenum type, Draw draw) {
  const int stride = type == GL_3D_COLOR_TEXTURE ? kFeedbackFloatsPerVertex3dColorTexture
                                                 : kFeedbackFloatsPerVertex3dColor;
  std::vector<GLfloat> buffer(1u << 20);
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), type, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  // Leaving feedback mode returns the number of floats written, or a negative value on overflow.
  // In that case the loop below does not run and the result is empty.
  const GLint used = glRenderMode(GL_RENDER);
  EXPECT_GE(used, 0) << "feedback buffer overflowed";
  std::vector<std::vector<FeedbackVertex>> polygons;
  // A polygon record is a token, a vertex count and then count * stride floats, so a GL_3D_COLOR
  // triangle advances i by 2 + 3 * 7 = 23.
  for (GLint i = 0; i < used;) {
    const GLfloat token = buffer[static_cast<size_t>(i++)];
    EXPECT_EQ(token, static_cast<GLfloat>(GL_POLYGON_TOKEN)) << "unexpected feedback token";
    // EXPECT_EQ only records the failure. Decoding has to stop here because this loop knows the
    // length of polygon records alone.
    if (token != static_cast<GLfloat>(GL_POLYGON_TOKEN)) break;
    const int count = static_cast<int>(buffer[static_cast<size_t>(i++)]);
    std::vector<FeedbackVertex> polygon(static_cast<size_t>(count));
    for (FeedbackVertex& vertex : polygon) {
      const GLfloat* v = &buffer[static_cast<size_t>(i)];
      for (int k = 0; k < 3; ++k) vertex.window[k] = v[k];
      for (int k = 0; k < 4; ++k) vertex.color[k] = v[3 + k];
      for (int k = 0; k < 4; ++k) vertex.texCoord[k] = stride > kFeedbackFloatsPerVertex3dColor ? v[7 + k] : 0.0f;
      i += stride;
    }
    polygons.push_back(polygon);
  }
  return polygons;
}

double toWindow(double ndc, int size) {
  return (ndc + 1.0) * 0.5 * size;
}

// Counts calls of the pre-draw hook and whether the arrays were ready (and
// no glBegin open) when it ran.
int prepareCalls = 0;
bool preparedOutsideBegin = true;

void recordPrepare() {
  ++prepareCalls;
  // Between glBegin and glEnd, glIsEnabled fails and returns GL_FALSE, so an open glBegin also
  // counts as not ready.
  const bool arraysReady = glIsEnabled(GL_VERTEX_ARRAY) == GL_TRUE;
  preparedOutsideBegin = preparedOutsideBegin && arraysReady && glGetError() == GL_NO_ERROR;
}

// Saves the whole ext table, so a test may overwrite any entry; of appState it saves only
// normalMapping.
class RenderTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    savedExt = ext;
    savedNormalMapping = appState.normalMapping;
    ext.glClientActiveTextureARB =
        reinterpret_cast<PFNGLCLIENTACTIVETEXTUREARBPROC>(lookupProcAddress("glClientActiveTextureARB"));
    ASSERT_NE(ext.glClientActiveTextureARB, nullptr);
    ext.prepareCombinersForDraw = nullptr;
    setUpIdentityView(kWidth, kHeight);
    setUpDiffuseLighting();
  }
  void TearDown() override {
    // A normal-mapped draw ends with client unit 1 active, so unit 0 is selected again. GoogleTest
    // runs TearDown even after a failed assertion in SetUp, and the pointer may then be null.
    if (ext.glClientActiveTextureARB != nullptr) ext.glClientActiveTextureARB(GL_TEXTURE0_ARB);
    ext = savedExt;
    appState.normalMapping = savedNormalMapping;
    glDisable(GL_LIGHTING);
  }
  ExtensionTable savedExt;
  int savedNormalMapping = 1;
};

}  // namespace

// Every triangle of the current list arrives once, with its corners in
// stored order, and all three corners are lit with that triangle's own
// face normal.
TEST_F(RenderTest, SendsEachTriangleWithItsOwnNormal) {
  struct Case {
    int maxLevel;
    int level;
  };
  static const Case kCases[] = {{0, 0}, {2, 0}, {2, 1}, {2, 2}, {4, 3}, {5, 5}};
  appState.normalMapping = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "L " << c.maxLevel << " level " << c.level);
    Patch patch = makeBumpyPatch(c.maxLevel);
    selectLevel(patch, c.level);
    const auto polygons = captureFeedback(GL_3D_COLOR, [&] { renderAsTheViewer(patch); });
    // Each level splits a triangle into four: level 0 gives one triangle, level 5 gives 1 << 10 =
    // 1024.
    ASSERT_EQ(polygons.size(), static_cast<size_t>(1) << (2 * c.level));
    for (size_t t = 0; t < polygons.size(); ++t) {
      SCOPED_TRACE(t);
      ASSERT_EQ(polygons[t].size(), 3u);
      // One shade serves all three corners. Neighbouring triangles share vertices, so a single
      // normal per vertex would fail here.
      const double shade = expectedShade(expectedNormal(patch, t));
      for (size_t k = 0; k < 3; ++k) {
        const Vec3d p = scaled(patch.vertices[static_cast<size_t>(patch.triangles[3 * t + k])].pos);
        EXPECT_NEAR(polygons[t][k].window[0], toWindow(p.x, kWidth), 1e-2);
        EXPECT_NEAR(polygons[t][k].window[1], toWindow(p.y, kHeight), 1e-2);
        EXPECT_NEAR(polygons[t][k].color[0], shade, kColorTolerance);
      }
    }
  }
}

// Drawn into the colour buffer, the middle of each triangle shows the
// shade of its face normal.
TEST_F(RenderTest, PixelsShowTheFaceNormalOfTheirTriangle) {
  appState.normalMapping = 0;
  Patch patch = makeBumpyPatch(2);
  selectLevel(patch, 2);
  // A pixel that no triangle covers keeps red 0 and blue 255, which the grey check below rejects.
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Flat shading would take a triangle's colour from one vertex and hide a wrong normal at the
  // other two.
  glShadeModel(GL_SMOOTH);
  renderAsTheViewer(patch);
  glFinish();
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const std::vector<std::uint8_t> pixels = readPixels();
  for (size_t t = 0; t < patch.triangles.size() / 3; ++t) {
    SCOPED_TRACE(t);
    double cx = 0.0, cy = 0.0;
    for (size_t k = 0; k < 3; ++k) {
      const Vec3d p = scaled(patch.vertices[static_cast<size_t>(patch.triangles[3 * t + k])].pos);
      cx += toWindow(p.x, kWidth) / 3.0;
      cy += toWindow(p.y, kHeight) / 3.0;
    }
    // Four bytes per pixel, with rows counted like window y. With a width of 100, a centroid at
    // (30.7, 20.2) gives (20 * 100 + 30) * 4 = 8120.
    const size_t at = (static_cast<size_t>(cy) * kWidth + static_cast<size_t>(cx)) * 4;
    const int expected = static_cast<int>(std::lround(255.0 * expectedShade(expectedNormal(patch, t))));
    EXPECT_NEAR(pixels[at], expected, kPixelTolerance);
    EXPECT_EQ(pixels[at + 2], pixels[at]) << "white light gives grey";
  }
}

// Pinning all three corners to one point with both weights at 0 leaves triangles without area,
// whose normal cannot be scaled to unit length. The draw still has to send all four, with a normal
// that lights nothing.
TEST_F(RenderTest, DegenerateTriangleIsDrawnWithoutNaN) {
  appState.normalMapping = 0;
  Patch patch = makeBumpyPatch(1);
  setWeights(patch, DoubleArray{0.0, 0.0});
  const Vec3d point{0.1, 0.1, 0.0};
  pinCorners(patch, point, point, point);
  const auto polygons = captureFeedback(GL_3D_COLOR, [&] { renderAsTheViewer(patch); });
  ASSERT_EQ(polygons.size(), 4u);
  for (const auto& polygon : polygons) {
    for (const FeedbackVertex& vertex : polygon) {
      EXPECT_TRUE(std::isfinite(vertex.color[0]));
      EXPECT_EQ(vertex.color[0], 0.0f) << "a zero normal is lit by nothing";
    }
  }
}

// With normal mapping on, unit 0 carries the atlas coordinates and unit 1
// the light directions; afterwards every array is disabled and client unit
// 1 is active.
TEST_F(RenderTest, NormalMappingSuppliesBothTextureUnits) {
  appState.normalMapping = 1;
  ext.prepareCombinersForDraw = recordPrepare;
  prepareCalls = 0;
  preparedOutsideBegin = true;
  Patch patch = makeBumpyPatch(2);
  selectLevel(patch, 2);
  for (size_t i = 0; i < patch.vertices.size(); ++i) {
    patch.texCoords.push_back(0.01 * static_cast<double>(i));
    patch.texCoords.push_back(1.0 - 0.02 * static_cast<double>(i));
  }
  patch.lightVec = Vec3d{0.0, 0.0, 10.0};

  const auto polygons = captureFeedback(GL_3D_COLOR_TEXTURE, [&] { renderAsTheViewer(patch); });
  ASSERT_EQ(polygons.size(), 16u);
  for (size_t t = 0; t < polygons.size(); ++t) {
    for (size_t k = 0; k < 3; ++k) {
      // Feedback reports the texture coordinates of unit 0 only, so unit 1 is checked through its
      // array state further down.
      const size_t vertex = static_cast<size_t>(patch.triangles[3 * t + k]);
      EXPECT_NEAR(polygons[t][k].texCoord[0], patch.texCoords[2 * vertex], 1e-6) << t << "/" << k;
      EXPECT_NEAR(polygons[t][k].texCoord[1], patch.texCoords[2 * vertex + 1], 1e-6) << t << "/" << k;
    }
  }
  EXPECT_EQ(prepareCalls, 1);
  EXPECT_TRUE(preparedOutsideBegin);

  const PatchArrays& arrays = appState.drawArrays;
  ASSERT_EQ(arrays.lightDirections.size(), 3 * patch.vertices.size());
  GLint activeUnit = 0;
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &activeUnit);
  EXPECT_EQ(activeUnit, GL_TEXTURE1);
  struct UnitCase {
    GLenum unit;
    const void* pointer;
    GLint size;
  };
  const UnitCase units[] = {{GL_TEXTURE0, patch.texCoords.data(), 2},
                            {GL_TEXTURE1, arrays.lightDirections.data(), 3}};
  // The enable flag, pointer, size and type belong to the active client unit, so each unit is
  // selected in turn. Disabling an array leaves its pointer in place, so the addresses the draw
  // used can still be compared with the patch's and the scratch array's own storage.
  for (const UnitCase& u : units) {
    SCOPED_TRACE(u.unit);
    ext.glClientActiveTextureARB(u.unit);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_COORD_ARRAY), GL_FALSE);
    void* pointer = nullptr;
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, u.pointer);
    GLint size = 0, type = 0;
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY_SIZE, &size);
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY_TYPE, &type);
    EXPECT_EQ(size, u.size);
    EXPECT_EQ(type, GL_DOUBLE);
  }
  EXPECT_EQ(glIsEnabled(GL_VERTEX_ARRAY), GL_FALSE);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderTest, PlainLightingSuppliesNoTextureCoordinates) {
  appState.normalMapping = 0;
  ext.prepareCombinersForDraw = recordPrepare;
  prepareCalls = 0;
  Patch patch = makeBumpyPatch(1);
  const auto polygons = captureFeedback(GL_3D_COLOR_TEXTURE, [&] { renderAsTheViewer(patch); });
  ASSERT_EQ(polygons.size(), 4u);
  EXPECT_EQ(prepareCalls, 1);
  // The scratch arrays outlive a test, so directions from an earlier normal-mapped draw have to be
  // gone as well.
  EXPECT_TRUE(appState.drawArrays.lightDirections.empty());
  for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
    ext.glClientActiveTextureARB(unit);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_COORD_ARRAY), GL_FALSE) << unit;
  }
}

// The level 3 patch gives 4 * 4 * 4 = 64 triangles and its neighbour would add 16, so the count
// shows that only the given patch is drawn. Its light keeps x 1 and z 0 instead of taking 50 and
// 60.
TEST_F(RenderTest, DrawPatchWithoutNormalMappingDrawsOnceAndKeepsLight) {
  appState.normalMapping = 0;
  appState.scene.patches.clear();
  appState.scene.patches.push_back(makeBumpyPatch(2));
  appState.scene.patches.push_back(makeBumpyPatch(3));
  const auto polygons = captureFeedback(GL_3D_COLOR, [] {
    drawPatch(appState.scene.patches[1], Vec3d{50.0, 3.0, 60.0}, makePatchDrawSettings(appState),
              appState.drawArrays);
  });
  EXPECT_EQ(polygons.size(), 64u);
  EXPECT_EQ(appState.scene.patches[1].lightVec.x, 1.0);
  EXPECT_EQ(appState.scene.patches[1].lightVec.z, 0.0);
  appState.scene.patches.clear();
}

namespace {

int hookCalls = 0;
void countHookCall() { ++hookCalls; }

}  // namespace

// With normal mapping on, the light's x and z (not y) reach the patch, the
// patch is drawn once after firstPassState, and the pre-draw hook runs after
// each pass state; only with submitSecondPass does the geometry go to GL a
// second time.
TEST_F(RenderTest, DrawPatchWithNormalMappingDrawsOnceWithTheLight) {
  appState.normalMapping = 1;
  ext.glActiveTextureARB = reinterpret_cast<PFNGLACTIVETEXTUREARBPROC>(lookupProcAddress("glActiveTextureARB"));
  ASSERT_NE(ext.glActiveTextureARB, nullptr);
  ext.prepareCombinersForDraw = countHookCall;
  appState.scene.patches.clear();
  appState.scene.patches.push_back(makeBumpyPatch(2));
  Patch& patch = appState.scene.patches[0];
  patch.lightVec.y = 0.5;
  for (size_t i = 0; i < patch.vertices.size(); ++i) {
    patch.texCoords.push_back(0.5);
    patch.texCoords.push_back(0.5);
  }
  struct Case {
    int submitSecondPass;
    size_t polygons;
  };
  static const Case kCases[] = {{0, 16u}, {1, 2u * 16u}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.submitSecondPass);
    appState.submitSecondPass = c.submitSecondPass;
    hookCalls = 0;
    const auto polygons = captureFeedback(GL_3D_COLOR, [] {
      drawPatch(appState.scene.patches[0], Vec3d{50.0, 3.0, 60.0}, makePatchDrawSettings(appState),
                appState.drawArrays);
    });
    // The pass states may touch combiner switches this driver lacks.
    while (glGetError() != GL_NO_ERROR) {
    }
    EXPECT_EQ(polygons.size(), c.polygons);
    EXPECT_EQ(hookCalls, 2);
  }
  // The fixture does not restore this field, and later normal-mapped drawPatch calls would submit
  // their geometry twice.
  appState.submitSecondPass = 0;
  EXPECT_EQ(patch.lightVec.x, 50.0);
  EXPECT_EQ(patch.lightVec.y, 0.5);
  EXPECT_EQ(patch.lightVec.z, 60.0);
  // The expected direction runs from the unscaled vertex position to the light, at unit length,
  // using the patch's own y of 0.5 rather than the 3.0 passed in.
  const Vec3d& p = patch.vertices[0].pos;
  const double length = std::sqrt((50.0 - p.x) * (50.0 - p.x) + (0.5 - p.y) * (0.5 - p.y) + (60.0 - p.z) * (60.0 - p.z));
  EXPECT_DOUBLE_EQ(appState.drawArrays.lightDirections[0], (50.0 - p.x) / length);
  appState.scene.patches.clear();
  glDisable(GL_TEXTURE_2D);
  // Texture enables belong to the active unit, so unit 1 is selected to turn off the cube map;
  // unit 0 is active again for the next test.
  ext.glActiveTextureARB(GL_TEXTURE1_ARB);
  glDisable(GL_TEXTURE_CUBE_MAP);
  ext.glActiveTextureARB(GL_TEXTURE0_ARB);
}

/*
 * Calls the GLUT callbacks directly, as GLUT would on input, and checks what they leave behind.
 * Most checks read the global appState: light angle, rotation, display level, menu flags, morph
 * time and a counter of requested redraws. Tests that need patches first load a small pyramid
 * scene through a temporary file, and the size menu test also looks at the atlas images and the GL
 * texture. The Display tests go one step further and draw whole frames, then judge them by colour,
 * by depth and by the model-view matrix left afterwards.
 */
#include "app/callbacks.h"

#include <gtest/gtest.h>


#include <GL/freeglut.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/scene.h"
#include "app/startup.h"
#include "app/state.h"
#include "patch/build.h"
#include "render/atlas.h"
#include "render/extensions.h"
#include "render/gl.h"
#include "render/renderer_state.h"
#include "tests/app/renderer_fixture.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/run_program.h"

namespace {

// Several tests expect absolute values, such as 64 redraw requests or a light angle that begins at
// 0, so they need appState to hold its defaults when the test body starts.
class Callbacks : public RendererTest {
 protected:
  // Goes through a real file and loadSceneFile, so the patches come from the loader rather than
  // being put together by hand. The return type has to stay void, because ASSERT_TRUE leaves the
  // function with a plain return.
  void loadPyramid(int maxLevel) {
    const SceneData scene = makePyramidScene(maxLevel);
    const std::string path = makeTempDir("prelune-callbacks") + "/veti.prl";
    ASSERT_TRUE(writeSceneFile(path, scene));
    std::string error;
    ASSERT_TRUE(loadSceneFile(path.c_str(), appState, error)) << error;
  }

  // The triangle list is flat, three vertex indices per triangle.
  static std::size_t triangleCount(const Patch& patch) { return patch.triangles.size() / 3; }
};

// The 63 angles are 0, 0.1 and so on up to 6.2. The 63rd step would give 6.3, which is above
// 6.283184, so the angle falls back to 0 and the 64th call sees 0 again.
TEST_F(Callbacks, RotatingLightRunsThroughSixtyThreeAnglesThenWrapsToZero) {
  appState.rotateLight = 1;
  double expectedAngle = 0.0;
  std::vector<double> seen;
  for (int call = 0; call < 64; ++call) {
    const double before = appState.lightAngle;
    seen.push_back(before);
    onIdle();
    // The position comes from the angle before the step.
    EXPECT_EQ(appState.lightVector.x, 100.0 * std::sin(before));
    EXPECT_EQ(appState.lightVector.y, 0.0);
    EXPECT_EQ(appState.lightVector.z, 100.0 * std::cos(before));
    // The float copy is rounded from the double result, so the cast must be made after the
    // multiplication for the exact comparison to hold.
    EXPECT_EQ(appState.lightPosition[0], static_cast<float>(100.0 * std::sin(before)));
    EXPECT_EQ(appState.lightPosition[1], 0.0f);
    EXPECT_EQ(appState.lightPosition[2], static_cast<float>(100.0 * std::cos(before)));
    // In OpenGL's light convention a fourth component of 0 means a direction, not a point in
    // space.
    EXPECT_EQ(appState.lightPosition[3], 0.0f);
    // Repeats the addition instead of computing 0.1 * call, because the rounding of each step has
    // to match for the exact comparison below. The check against 0.1 * i after the loop needs a
    // tolerance for the same reason.
    expectedAngle += 0.1;
    if (expectedAngle > 6.283184) expectedAngle = 0.0;
    EXPECT_EQ(appState.lightAngle, expectedAngle) << call;
  }
  ASSERT_EQ(seen.size(), 64u);
  for (int i = 0; i < 63; ++i) EXPECT_NEAR(seen[i], 0.1 * i, 1e-9) << i;
  EXPECT_EQ(seen[63], 0.0);
  EXPECT_EQ(appState.redisplayRequests, 64);
}

// The light vector is still computed from the held angle, so it is filled in even when rotation
// was never switched on.
TEST_F(Callbacks, IdleWithoutRotationKeepsTheAngleAndStillRedraws) {
  appState.lightAngle = 1.5;
  for (int call = 0; call < 3; ++call) onIdle();
  EXPECT_EQ(appState.lightAngle, 1.5);
  EXPECT_EQ(appState.lightVector.x, 100.0 * std::sin(1.5));
  EXPECT_EQ(appState.redisplayRequests, 3);
}

// The turn depends on the whole way from press to release, since the steps add up. In the case
// with several steps, x goes 300, 301, 290, 310, which is 1 - 11 + 20 = 10, and y goes 200, 199,
// 250, 205, which is -1 + 51 - 45 = 5. One redraw is requested per motion, none by press or
// release, and dragging with another button does nothing.
TEST_F(Callbacks, LeftDragTurnsOneDegreePerPixelWhateverCameBefore) {
  struct Drag {
    int button;
    int fromX, fromY;
    std::vector<std::pair<int, int>> moves;
  };
  static const struct {
    const char* name;
    Drag drag;
    float turnY;  // added to rotationY
    float turnX;  // added to rotationX
    int redisplays;
  } kDrags[] = {
      {"ten right and five down", {GLUT_LEFT_BUTTON, 100, 100, {{110, 105}}}, 10.0f, 5.0f, 1},
      {"in several steps", {GLUT_LEFT_BUTTON, 300, 200, {{301, 199}, {290, 250}, {310, 205}}},
       10.0f, 5.0f, 3},
      {"up and left", {GLUT_LEFT_BUTTON, 50, 400, {{20, 380}}}, -30.0f, -20.0f, 1},
      {"middle button", {GLUT_MIDDLE_BUTTON, 100, 100, {{200, 300}}}, 0.0f, 0.0f, 0},
      {"right button", {GLUT_RIGHT_BUTTON, 100, 100, {{150, 150}}}, 0.0f, 0.0f, 0},
      {"again ten and five", {GLUT_LEFT_BUTTON, 600, 10, {{610, 15}}}, 10.0f, 5.0f, 1},
  };
  // Start values and turns are exactly representable as floats, so the sums can be compared
  // without a tolerance. The cases also run on from each other's rotation, which shows that a drag
  // adds to it.
  appState.rotationY = 0.25f;
  appState.rotationX = -7.0f;
  for (const auto& c : kDrags) {
    SCOPED_TRACE(c.name);
    const float startY = appState.rotationY;
    const float startX = appState.rotationX;
    const int startRedisplays = appState.redisplayRequests;
    onMouse(c.drag.button, GLUT_DOWN, c.drag.fromX, c.drag.fromY);
    for (const auto& move : c.drag.moves) onMotion(move.first, move.second);
    onMouse(c.drag.button, GLUT_UP, c.drag.moves.back().first, c.drag.moves.back().second);
    EXPECT_EQ(appState.rotationY, startY + c.turnY);
    EXPECT_EQ(appState.rotationX, startX + c.turnX);
    EXPECT_EQ(appState.dragging, 0);
    EXPECT_EQ(appState.redisplayRequests - startRedisplays, c.redisplays);
  }
}

// The press stores the mouse position as the base for the next motion. After the release a motion
// must leave that position alone too, not just the rotation.
TEST_F(Callbacks, MotionOutsideADragChangesNothing) {
  onMouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 10, 10);
  EXPECT_EQ(appState.dragging, 1);
  EXPECT_EQ(appState.lastMouseX, 10);
  EXPECT_EQ(appState.lastMouseY, 10);
  onMouse(GLUT_LEFT_BUTTON, GLUT_UP, 10, 10);
  onMotion(500, 500);
  EXPECT_EQ(appState.rotationY, 0.0f);
  EXPECT_EQ(appState.rotationX, 0.0f);
  EXPECT_EQ(appState.lastMouseX, 10);
  EXPECT_EQ(appState.redisplayRequests, 0);
}

// The scene's finest level 2 is below the start-up level 4: the display
// level starts at 2, so 'z' does nothing and every 'x' coarsens.
TEST_F(Callbacks, LevelKeysStayWithinZeroAndTheSceneLevel) {
  loadPyramid(2);
  // Each level splits a triangle in four, so a patch shows 1, 4 or 16 triangles at levels 0, 1 and
  // 2. The steps run in sequence, each from the level the last one left. They push against both
  // ends, and show that upper-case letters and 'a' are no level keys.
  static const struct {
    unsigned char key;
    int level;         // displayLevel after the key
    std::size_t triangles;  // per patch
  } kSteps[] = {
      {'z', 2, 16}, {'x', 1, 4},  {'x', 0, 1},  {'x', 0, 1},  {'Z', 0, 1},
      {'X', 0, 1},  {'Q', 0, 1},  {'a', 0, 1},  {'z', 1, 4},  {'z', 2, 16},
      {'z', 2, 16}, {'X', 2, 16}, {'x', 1, 4},
  };
  ASSERT_EQ(appState.displayLevel, 2);
  for (const auto& step : kSteps) {
    SCOPED_TRACE(std::string(1, static_cast<char>(step.key)) + " to " +
                 std::to_string(step.level));
    onKeyboard(step.key, 0, 0);
    EXPECT_EQ(appState.displayLevel, step.level);
    for (const Patch& patch : appState.scene.patches) EXPECT_EQ(triangleCount(patch), step.triangles);
  }
  // A level key changes the lists but does not itself request a redraw.
  EXPECT_EQ(appState.redisplayRequests, 0);
}

TEST_F(Callbacks, LevelKeySelectsTheLevelOnEveryPatchEvenWhenUnchanged) {
  loadPyramid(2);
  appState.displayLevel = 0;
  // Lists that disagree with displayLevel are replaced by the key.
  for (Patch& patch : appState.scene.patches) patch.triangles.clear();
  onKeyboard('x', 0, 0);
  EXPECT_EQ(appState.displayLevel, 0);
  // At level 0 a patch is one triangle through its corners. With finest level 2 the grid rows hold
  // 5, 4, 3, 2 and 1 vertices, so the corners are 0, 4 and 5 + 4 + 3 + 2 = 14.
  for (const Patch& patch : appState.scene.patches) EXPECT_EQ(patch.triangles, (IntArray{0, 4, 14}));
}

TEST_F(Callbacks, MainMenuTogglesItsFlags) {
  static const struct {
    const char* name;
    int value;
    // A pointer to member lets one loop check flags that are separate fields of AppState.
    int AppState::*flag;
  } kToggles[] = {
      {"normal mapping", kMenuNormalMapping, &AppState::normalMapping},
      {"rotate light", kMenuRotateLight, &AppState::rotateLight},
      {"show path", kMenuShowPath, &AppState::showPath},
  };
  for (const auto& c : kToggles) {
    SCOPED_TRACE(c.name);
    const int initial = appState.*c.flag;
    const int redisplays = appState.redisplayRequests;
    onMainMenu(c.value);
    // The flags are ints holding 0 or 1, so 1 - initial is the toggled value whatever the default
    // is. The second selection must bring the first value back.
    EXPECT_EQ(appState.*c.flag, 1 - initial);
    onMainMenu(c.value);
    EXPECT_EQ(appState.*c.flag, initial);
    EXPECT_EQ(appState.redisplayRequests, redisplays + 2);
  }
  // A fresh AppState is used to check the defaults, independent of anything the fixture or the
  // loop has set.
  EXPECT_EQ(AppState().normalMapping, 1);
  EXPECT_EQ(AppState().rotateLight, 0);
}

TEST_F(Callbacks, InterpolationEntrySwitchesBetweenLinearAndBezier) {
  EXPECT_EQ(AppState().interpolationMode, InterpolationMode::kLinear);
  appState.interpolationMode = InterpolationMode::kLinear;
  const int redisplays = appState.redisplayRequests;
  onMainMenu(kMenuInterpolation);
  EXPECT_EQ(appState.interpolationMode, InterpolationMode::kBezier);
  onMainMenu(kMenuInterpolation);
  EXPECT_EQ(appState.interpolationMode, InterpolationMode::kLinear);
  EXPECT_EQ(appState.redisplayRequests, redisplays + 2);
}

TEST_F(Callbacks, StartMorphAlwaysRestartsFromZeroAndStopKeepsT) {
  loadPyramid(1);
  onMainMenu(kMenuStartMorph);
  EXPECT_EQ(appState.morphing, 1);
  EXPECT_EQ(appState.morphT, 0.0);
  // Each drawn frame moves the running clock on by one step, so 30 frames bring t from 0 to about
  // 0.3. The tolerance covers the rounding of the repeated additions.
  for (int frame = 0; frame < 30; ++frame) drawScene();
  EXPECT_NEAR(appState.morphT, 0.3, 1e-12);

  onMainMenu(kMenuStopMorph);
  const double stoppedAt = appState.morphT;
  for (int frame = 0; frame < 5; ++frame) drawScene();
  EXPECT_EQ(appState.morphing, 0);
  EXPECT_EQ(appState.morphT, stoppedAt);

  onMainMenu(kMenuStartMorph);  // after a stop
  EXPECT_EQ(appState.morphT, 0.0);
  drawScene();
  onMainMenu(kMenuStartMorph);  // while running
  EXPECT_EQ(appState.morphT, 0.0);
  EXPECT_EQ(appState.morphing, 1);
  // 150 frames are more than the whole morph needs, so the clock is held at the end. While running
  // it rests one step beyond 1; the frame drawn after the stop brings it to exactly 1.
  for (int frame = 0; frame < 150; ++frame) drawScene();
  onMainMenu(kMenuStopMorph);   // after the end
  drawScene();
  EXPECT_EQ(appState.morphT, 1.0);
  onMainMenu(kMenuStartMorph);
  EXPECT_EQ(appState.morphT, 0.0);
}

// The key ends the process, so it has to be pressed in a child process whose exit code is then
// checked.
TEST_F(Callbacks, QuitKeyEndsTheProcessWithCodeZero) {
  // The GL driver runs threads; re-run the test alone in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(onKeyboard('q', 0, 0), ::testing::ExitedWithCode(0), "");
}

TEST_F(Callbacks, QuitMenuEntryEndsTheProcessWithCodeZero) {
  // The GL driver runs threads; re-run the test alone in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(onMainMenu(kMenuQuit), ::testing::ExitedWithCode(0), "");
}

TEST_F(Callbacks, SizeMenuReloadsTheAtlasAndRecomputesTileCoordinates) {
  loadPyramid(2);
  // The last entry picks the size already in use: even then the atlas is loaded and the tile
  // coordinates are computed anew.
  static const struct {
    int value;
    int textureSize;
    int tileInterior;
  } kSizes[] = {{kSizeMenu512, 512, 62}, {kSizeMenu256, 256, 30}, {kSizeMenu256, 256, 30}};
  for (const auto& c : kSizes) {
    SCOPED_TRACE(c.value);
    // Emptying the coordinates first means that a match below can only come from the menu callback
    // having filled them again.
    for (Patch& patch : appState.scene.patches) patch.texCoords.clear();
    const int redisplays = appState.redisplayRequests;
    appState.morphT = 0.0;
    // The lambdas capture nothing, so each branch spells out its own menu value. They run inside
    // the atlas folder, where the size menu finds its images.
    switch (c.value) {
      case kSizeMenu512:
        runInDirectory(atlasDir(), [] { onSizeMenu(kSizeMenu512); });
        break;
      default:
        runInDirectory(atlasDir(), [] { onSizeMenu(kSizeMenu256); });
        break;
    }
    EXPECT_EQ(appState.textureSize, c.textureSize);
    EXPECT_EQ(appState.tileInterior, c.tileInterior);
    EXPECT_EQ(renderer.atlas.startMap.width, c.textureSize);
    EXPECT_EQ(renderer.atlas.endMap.width, c.textureSize);
    EXPECT_EQ(appState.redisplayRequests, redisplays + 1);
    for (int p = 0; p < static_cast<int>(appState.scene.patches.size()); ++p) {
      DoubleArray expected;
      // The coordinates cover the finest level's grid, here level 2 with 5 vertices along an edge,
      // and the patch index p selects the tile.
      computeTileCoords(computeEdgeVertexCount(2), p, expected, c.textureSize, c.tileInterior);
      EXPECT_EQ(appState.scene.patches[p].texCoords, expected);
    }
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, renderer.normalMapTexture);
    // Asks OpenGL for the real width, since appState and the images could be right while the
    // texture kept its old size.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, c.textureSize);
  }
}

// The values 204 and 107 must stay unused by the menus; if one becomes an entry, this test needs
// another number.
TEST_F(Callbacks, UnknownMenuValuesChangeNoSetting) {
  const AppState before = appState;
  onSizeMenu(204);
  onMainMenu(107);
  EXPECT_EQ(appState.textureSize, before.textureSize);
  EXPECT_EQ(appState.normalMapping, before.normalMapping);
  EXPECT_EQ(appState.morphing, before.morphing);
  EXPECT_EQ(appState.showPath, before.showPath);
}

// Pixels of a whole frame drawn as the viewer draws it.
class Display : public Callbacks {
 protected:
  // The base set-up comes first, so the fixed state is applied on top of whatever it leaves.
  void SetUp() override {
    Callbacks::SetUp();
    setFixedGlState();
  }

  static std::size_t countNonWhite(const std::vector<std::uint8_t>& pixels) {
    std::size_t count = 0;
    // Pixels are four bytes each; the fourth, alpha, is not looked at.
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      if (pixels[i] != 255 || pixels[i + 1] != 255 || pixels[i + 2] != 255) ++count;
    }
    return count;
  }
};

TEST_F(Display, DrawsTheSurfaceOnWhiteAndRestoresTheMatrix) {
  loadPyramid(2);
  GLdouble before[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, before);
  for (int normalMapping = 1; normalMapping >= 0; --normalMapping) {
    SCOPED_TRACE(normalMapping);
    appState.normalMapping = normalMapping;
    onDisplay();
    const std::vector<std::uint8_t> pixels = readPixels();
    std::uint8_t corner[4];
    readPixel(5, 5, corner);
    EXPECT_EQ(corner[0], 255);
    EXPECT_EQ(corner[1], 255);
    EXPECT_EQ(corner[2], 255);
    EXPECT_GT(countNonWhite(pixels), 20000u);
    GLdouble after[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, after);
    // If the frame left its rotation on the matrix, the next frame would add to it and the model
    // would drift.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]);
  }
  // The loop ends with normal mapping off, so this checks the state after that kind of frame.
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
}

TEST_F(Display, RotationFromADragChangesThePicture) {
  loadPyramid(2);
  appState.normalMapping = 0;
  onDisplay();
  const std::vector<std::uint8_t> still = readPixels();
  onMouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 100, 100);
  // Sixty pixels down turn the model by 60 degrees about the x axis.
  onMotion(100, 160);
  onMouse(GLUT_LEFT_BUTTON, GLUT_UP, 100, 160);
  onDisplay();
  const std::vector<std::uint8_t> turned = readPixels();
  std::size_t differing = 0;
  // Counts differing colour bytes, not pixels, so one pixel can count up to four times.
  for (std::size_t i = 0; i < still.size(); ++i) differing += still[i] != turned[i];
  EXPECT_GT(differing, 5000u);
}

// Dragging turns the model the way the hand moves: its front goes the
// way of the drag, so the side of the picture the drag points to moves
// away from the camera and the opposite side comes nearer. Measured in the
// depth buffer: the mean depth of the surface in the right half less that
// in the left half (and bottom less top) grows by the turn.
TEST_F(Display, DragTurnsTheModelTheWayTheHandMoves) {
  struct Case {
    const char* name;
    int dx;  // mouse pixels, GLUT's x grows to the right
    int dy;  // GLUT's y grows downwards
    int towardX;  // where the front must go: -1 left, 0 stay, +1 right
    int towardY;  // -1 down, 0 stay, +1 up
  };
  static const Case kCases[] = {
      {"right", 30, 0, 1, 0}, {"left", -30, 0, -1, 0}, {"down", 0, 30, 0, -1}, {"up", 0, -30, 0, 1},
  };
  loadPyramid(2);
  appState.normalMapping = 0;
  // Mean depth of the covered pixels right of the middle less left of it,
  // and below the middle less above it.
  const auto measureTilt = [](double& rightLessLeft, double& bottomLessTop) {
    std::vector<float> depth(static_cast<size_t>(kWidth) * kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    double sum[2][2] = {{0, 0}, {0, 0}};  // [axis][low half, high half]
    double count[2][2] = {{0, 0}, {0, 0}};
    for (int y = 0; y < kHeight; ++y) {  // rows from the bottom
      for (int x = 0; x < kWidth; ++x) {
        const float d = depth[static_cast<size_t>(y) * kWidth + x];
        // A depth of 1 is the cleared background; counting it would drown the tilt of the surface.
        if (d >= 1.0f) continue;
        // The comparison serves as index: 0 for the low half, 1 for the high half.
        sum[0][x >= kWidth / 2] += d;
        count[0][x >= kWidth / 2] += 1;
        sum[1][y >= kHeight / 2] += d;
        count[1][y >= kHeight / 2] += 1;
      }
    }
    rightLessLeft = sum[0][1] / count[0][1] - sum[0][0] / count[0][0];
    // Rows are read from the bottom up, so index 0 of the second axis is the bottom half and the
    // order of the difference is swapped against the line above.
    bottomLessTop = sum[1][0] / count[1][0] - sum[1][1] / count[1][1];
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    appState.rotationX = 0.0f;
    appState.rotationY = 0.0f;
    onDisplay();
    // The pyramid may look tilted even without rotation, so the value before the drag is measured
    // and subtracted.
    double before[2] = {0, 0};
    measureTilt(before[0], before[1]);
    onMouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 300, 300);
    onMotion(300 + c.dx, 300 + c.dy);
    onMouse(GLUT_LEFT_BUTTON, GLUT_UP, 300 + c.dx, 300 + c.dy);
    onDisplay();
    double after[2] = {0, 0};
    measureTilt(after[0], after[1]);
    // The signs make a correct turn positive. Dragging down has towardY -1 and moves the bottom
    // away, so the growing difference is multiplied by +1; dragging up multiplies a shrinking one
    // by -1. The axis that should stay gives 0 and is not read from here.
    const double change[2] = {(after[0] - before[0]) * c.towardX, (after[1] - before[1]) * -c.towardY};
    const int moved = c.towardX != 0 ? 0 : 1;
    EXPECT_GT(change[moved], 0.0) << "the side the drag points to moves away";
    // The other axis may change a little because the shape is not even, but by less than a third
    // of the intended turn.
    EXPECT_GT(change[moved], 3.0 * std::fabs(after[1 - moved] - before[1 - moved]))
        << "the turn is about one axis";
  }
}

}  // namespace

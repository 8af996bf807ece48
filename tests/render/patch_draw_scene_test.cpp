// drawPatch inside whole frames of the default scene: leaving out the
// second submission of every normal-mapped patch, and drawing each patch
// from one float array instead of immediate mode, change no pixel and no
// depth value.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/callbacks.h"
#include "app/scene.h"
#include "app/state.h"
#include "patch/level.h"
#include "render/gl.h"
#include "tests/app/renderer_fixture.h"
#include "tests/support/run_program.h"
#include "tools/scene/generate.h"

namespace {

std::string sceneDir;

void loadDefaultAtlas() { onSizeMenu(kSizeMenu256); }

// Colour and depth of the whole frame, both bottom row first.
struct FrameReadback {
  std::vector<std::uint8_t> colour;
  std::vector<GLuint> depth;
};

class DrawScene : public RendererTest {
 protected:
  static void SetUpTestSuite() {
    RendererTest::SetUpTestSuite();
    if (!sceneDir.empty()) return;
    const std::string dir = makeTempDir("prelune-draw-scene");
    ASSERT_FALSE(dir.empty());
    std::string error;
    ASSERT_TRUE(generateSceneFiles(dir, TgaEncoding::kRaw, error)) << error;
    sceneDir = dir;
  }

  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_FALSE(sceneDir.empty());
    std::string error;
    const std::string path = sceneDir + "/" + kDefaultSceneFile;
    ASSERT_TRUE(loadSceneFile(path.c_str(), appState, error)) << error;
    // The scene's own relief atlases, so that the lighting varies per pixel.
    runInDirectory(sceneDir, loadDefaultAtlas);
    appState.rotationY = 35.0f;
    appState.rotationX = 20.0f;
  }

  void TearDown() override {
    appState.submitSecondPass = 0;
    appState.immediateSubmission = 0;
  }

  static FrameReadback drawFrame(int submitSecondPass, int immediateSubmission = 0) {
    appState.submitSecondPass = submitSecondPass;
    appState.immediateSubmission = immediateSubmission;
    onDisplay();
    glFinish();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    FrameReadback frame;
    frame.colour = readPixels();
    frame.depth.resize(static_cast<std::size_t>(kWidth) * kHeight);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, frame.depth.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "depth readback";
    return frame;
  }

  template <typename Value>
  static std::size_t countDifferences(const std::vector<Value>& a, const std::vector<Value>& b) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
    return count;
  }
};

struct SceneCase {
  double t;
  int level;
  double lightAngle;
  InterpolationMode interpolationMode;
  int showPath;
};

constexpr InterpolationMode kLinear = InterpolationMode::kLinear;
constexpr InterpolationMode kBezier = InterpolationMode::kBezier;

// The light at 3 and 3.6 radians stands behind the surface.
const SceneCase kSceneCases[] = {
    {0.0, 5, 0.0, kLinear, 1},  {0.37, 5, 1.2, kBezier, 1}, {0.5, 4, 2.5, kLinear, 0},
    {0.73, 3, 3.6, kBezier, 0}, {1.0, 5, 5.0, kBezier, 0},  {0.25, 0, 0.7, kLinear, 0},
    {0.91, 2, 4.4, kLinear, 1}, {0.6, 5, 6.0, kBezier, 1},
};

void applyCase(const SceneCase& c) {
  appState.morphT = c.t;
  appState.displayLevel = c.level;
  for (Patch& patch : appState.scene.patches) selectLevel(patch, c.level);
  appState.lightAngle = c.lightAngle;
  onIdle();
  appState.interpolationMode = c.interpolationMode;
  appState.showPath = c.showPath;
}

::testing::Message describe(const SceneCase& c) {
  return ::testing::Message() << "t " << c.t << " level " << c.level << " light " << c.lightAngle
                              << (c.interpolationMode == kBezier ? " Bezier" : " linear")
                              << " path " << c.showPath;
}

std::size_t countCovered(const FrameReadback& frame) {
  std::size_t covered = 0;
  for (GLuint depth : frame.depth) covered += depth != 0xFFFFFFFFu;
  return covered;
}

TEST_F(DrawScene, SecondSubmissionChangesNoPixelAndNoDepth) {
  appState.normalMapping = 1;
  for (const SceneCase& c : kSceneCases) {
    SCOPED_TRACE(describe(c));
    applyCase(c);

    // The paths are drawn with the state the previous frame left, so each
    // frame follows one drawn the other way.
    drawFrame(1);
    const FrameReadback without = drawFrame(0);
    const FrameReadback with = drawFrame(1);

    EXPECT_GT(countCovered(with), static_cast<std::size_t>(kWidth) * kHeight / 10)
        << "the scene is not in view";
    EXPECT_EQ(countDifferences(without.colour, with.colour), 0u);
    EXPECT_EQ(countDifferences(without.depth, with.depth), 0u);
  }
}

// The array drawing sends each corner the values immediate mode sends, so
// with normal mapping on and off every pixel and depth value is the same.
TEST_F(DrawScene, ArrayDrawingMatchesImmediateModeExactly) {
  for (int normalMapping : {1, 0}) {
    appState.normalMapping = normalMapping;
    for (const SceneCase& c : kSceneCases) {
      SCOPED_TRACE(describe(c) << " normal mapping " << normalMapping);
      applyCase(c);

      drawFrame(0, 1);
      const FrameReadback immediate = drawFrame(0, 1);
      const FrameReadback arrays = drawFrame(0, 0);

      EXPECT_GT(countCovered(arrays), static_cast<std::size_t>(kWidth) * kHeight / 10)
          << "the scene is not in view";
      EXPECT_EQ(countDifferences(immediate.colour, arrays.colour), 0u);
      EXPECT_EQ(countDifferences(immediate.depth, arrays.depth), 0u);
      // Both leave the last triangle's normal current.
      GLfloat afterArrays[4];
      glGetFloatv(GL_CURRENT_NORMAL, afterArrays);
      drawFrame(0, 1);
      GLfloat afterImmediate[4];
      glGetFloatv(GL_CURRENT_NORMAL, afterImmediate);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(afterArrays[i], afterImmediate[i]);
    }
  }
}

}  // namespace

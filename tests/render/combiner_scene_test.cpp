// The pass states and the combiner fallback inside whole frames of a small
// scene, drawn by the viewer's own display callback.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/callbacks.h"
#include "app/scene.h"
#include "app/state.h"
#include "render/combiner_fallback.h"
#include "render/extensions.h"
#include "tests/app/renderer_fixture.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/run_program.h"

namespace {

constexpr int kSceneLevel = 4;

// Which drawing of every patch is masked out: none, the first (combiners
// on) or the second (combiners off).
enum class Masked { none, firstDrawing, secondDrawing };

Masked masked = Masked::none;
void (*fallbackPrepare)() = nullptr;

// Wraps the fallback's pre-draw hook: after it has made the combiner state
// current, masks every colour and depth write of the chosen drawing. The
// pass states write the colour mask again before the next patch.
void prepareAndMask() {
  fallbackPrepare();
  const bool combinersOn = ext.isRegisterCombinersEnabled() == GL_TRUE;
  const bool mask = (masked == Masked::firstDrawing && combinersOn) ||
                    (masked == Masked::secondDrawing && !combinersOn);
  glColorMask(!mask, !mask, !mask, !mask);
  glDepthMask(!mask);
}

class CombinerScene : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    const std::string dir = makeTempDir("prelune-combiner-scene");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/veti.prl";
    ASSERT_TRUE(writeSceneFile(path, makePyramidScene(kSceneLevel)));
    std::string error;
    ASSERT_TRUE(loadSceneFile(path.c_str(), appState, error)) << error;
    appState.rotationX = 30.0f;
    appState.lightVector = Vec3d{60.0, 0.0, 80.0};
    ASSERT_TRUE(ext.combinersEmulated) << "this context has no driver combiners";
    fallbackPrepare = ext.prepareCombinersForDraw;
    ext.prepareCombinersForDraw = &prepareAndMask;
    masked = Masked::none;
  }

  void TearDown() override {
    if (fallbackPrepare != nullptr) ext.prepareCombinersForDraw = fallbackPrepare;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
  }

  // Draws one frame through the display callback. The masks are reset
  // first: glClear honours them, and a masked drawing may end a frame.
  std::vector<std::uint8_t> drawFrame(Masked which) {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    masked = which;
    onDisplay();
    masked = Masked::none;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return readPixels();
  }

  static std::size_t countDifferentPixels(const std::vector<std::uint8_t>& a,
                                          const std::vector<std::uint8_t>& b) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) {
      count += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] || a[i + 3] != b[i + 3];
    }
    return count;
  }

  static std::size_t countDrawnPixels(const std::vector<std::uint8_t>& image) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < image.size(); i += 4) {
      count += image[i] != 0 || image[i + 1] != 0 || image[i + 2] != 0;
    }
    return count;
  }
};

// The reason drawPatch no longer submits the second drawing.
TEST_F(CombinerScene, SubmittedSecondDrawingOfEveryPatchChangesNoPixel) {
  appState.normalMapping = 1;
  appState.submitSecondPass = 1;
  drawFrame(Masked::none);  // the first frame leaves programme 1 behind
  const std::vector<std::uint8_t> both = drawFrame(Masked::none);
  const std::vector<std::uint8_t> firstOnly = drawFrame(Masked::secondDrawing);
  const std::vector<std::uint8_t> secondOnly = drawFrame(Masked::firstDrawing);
  EXPECT_GT(countDrawnPixels(secondOnly), 10000u) << "the scene is not in view";
  EXPECT_GT(countDifferentPixels(secondOnly, firstOnly), countDrawnPixels(secondOnly) / 2)
      << "the two drawings must differ for the check to mean anything";
  EXPECT_EQ(countDifferentPixels(both, firstOnly), 0u);
}

TEST_F(CombinerScene, NormalMappingOffThenOnReturnsToTheSameFrame) {
  appState.normalMapping = 1;
  drawFrame(Masked::none);
  const std::vector<std::uint8_t> steady = drawFrame(Masked::none);
  const int compilesBefore = combinerCompileCount();

  appState.normalMapping = 0;
  const std::vector<std::uint8_t> plain = drawFrame(Masked::none);
  EXPECT_GT(countDifferentPixels(plain, steady), 0u);

  // The first frame after switching back is the steady frame already: its
  // first patch samples the atlas like every other one.
  appState.normalMapping = 1;
  const std::vector<std::uint8_t> first = drawFrame(Masked::none);
  EXPECT_EQ(countDifferentPixels(first, steady), 0u);
  const std::vector<std::uint8_t> again = drawFrame(Masked::none);
  EXPECT_EQ(countDifferentPixels(again, steady), 0u);
  EXPECT_EQ(combinerCompileCount(), compilesBefore) << "no state that the steady frame lacks";
}

}  // namespace

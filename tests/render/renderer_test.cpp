/*
 * Checks how the renderer finds its required extensions, fills its table of entry points and sets
 * up its first GL state. The order of the extension checks is tested with made-up presence
 * functions and needs no GL context; the remaining tests run against the real driver and skip
 * where it cannot show the case. Tests that switch texture units or combiners switch them back,
 * because that state lives in the context and the global ext.
 */
#include "render/renderer.h"

#include <cstring>
#include <string>

#include "app/state.h"
#include "render/atlas.h"
#include "render/combiner_fallback.h"
#include "render/extensions.h"
#include "render/gl.h"
#include "render/renderer_state.h"
#include "tests/render/atlas_fixture.h"
#include "tests/support/gl_test.h"

namespace {

const char* const kMultitextureMessage = "GL_ARB_multitexture extension is required.";
const char* const kCombinersMessage = "GL_NV_register_combiners extension is required.";
const char* const kCubeMapMessage = "GL_EXT_texture_cube_map extension is required.";

using RendererSetUp = GlTest;

// Plain functions, since the case table below stores their addresses and findMissingExtension
// calls them by name of extension. The negated ones answer true for any name other than the one
// they leave out.
bool noneSupported(const char*) { return false; }
bool allSupported(const char*) { return true; }
bool onlyMultitexture(const char* name) { return std::strcmp(name, "GL_ARB_multitexture") == 0; }
bool allButMultitexture(const char* name) { return !onlyMultitexture(name); }
bool allButCubeMap(const char* name) {
  return std::strcmp(name, "GL_EXT_texture_cube_map") != 0;
}
bool onlyCubeMap(const char* name) { return !allButCubeMap(name); }

// The cases pin the order multitexture, combiners, cube map. With only multitexture present two
// extensions are missing and the combiners are named; with only the cube map present multitexture
// is named, because it is checked first.
TEST(FindMissingExtension, NamesTheFirstMissingInCheckOrder) {
  struct Case {
    const char* name;
    ExtensionPresence presence;
    const char* expected;
  };
  static const Case cases[] = {
      {"none present", &noneSupported, kMultitextureMessage},
      {"only multitexture", &onlyMultitexture, kCombinersMessage},
      {"only cube map", &onlyCubeMap, kMultitextureMessage},
      {"multitexture missing", &allButMultitexture, kMultitextureMessage},
      {"cube map missing", &allButCubeMap, kCubeMapMessage},
      {"all present", &allSupported, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* found = findMissingExtension(c.presence);
    if (c.expected == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_STREQ(found, c.expected);
    }
  }
}

// The fallback can stand in for the register combiners only; multitexture has to come from the
// driver itself.
TEST_F(RendererSetUp, CombinersCountAsPresentThroughTheFallback) {
  EXPECT_EQ(isRequiredExtensionPresent("GL_NV_register_combiners"),
            isExtensionSupported("GL_NV_register_combiners") || isCombinerFallbackAvailable());
  EXPECT_EQ(isRequiredExtensionPresent("GL_ARB_multitexture"),
            isExtensionSupported("GL_ARB_multitexture"));
}

TEST_F(RendererSetUp, CheckExtensionsPassesSilentlyWhenAllArePresent) {
  if (findMissingExtension(&isRequiredExtensionPresent) != nullptr) {
    GTEST_SKIP() << "this driver lacks a required extension";
  }
  // Capturing starts after the skip above, since returning in between would leave stderr
  // redirected for the tests that follow.
  testing::internal::CaptureStderr();
  checkExtensions();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(RendererSetUp, MissingCombinersWithoutFallbackEndTheProgram) {
  // In this style GoogleTest starts the test program afresh for each child and runs this test
  // again up to the EXPECT_EXIT, so the child sets up its own GL context instead of inheriting a
  // forked one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (isExtensionSupported("GL_NV_register_combiners")) {
    GTEST_SKIP() << "the driver has the register combiners";
  }
  // Multitexture is checked before the combiners, so without it the program would end with a
  // different message.
  if (!isExtensionSupported("GL_ARB_multitexture")) GTEST_SKIP() << "no multitexture";
  // The fallback is turned off inside the child process, so the setting of the parent and of later
  // tests is untouched.
  EXPECT_EXIT(
      {
        setCombinerFallbackAllowed(false);
        checkExtensions();
      },
      testing::ExitedWithCode(1), "^GL_NV_register_combiners extension is required\\.\n$");
  EXPECT_EXIT(
      {
        setCombinerFallbackAllowed(false);
        resolveEntryPoints();
      },
      testing::ExitedWithCode(1), "^GL_NV_register_combiners extension is required\\.\n$");
}

TEST_F(RendererSetUp, ResolveEntryPointsFillsTheTable) {
  resolveEntryPoints();
  EXPECT_NE(ext.glActiveTextureARB, nullptr);
  EXPECT_NE(ext.glClientActiveTextureARB, nullptr);
  EXPECT_NE(ext.glCombinerParameterfvNV, nullptr);
  EXPECT_NE(ext.glCombinerParameteriNV, nullptr);
  EXPECT_NE(ext.glCombinerInputNV, nullptr);
  EXPECT_NE(ext.glCombinerOutputNV, nullptr);
  EXPECT_NE(ext.glFinalCombinerInputNV, nullptr);
  // These three are called further down, so a null pointer has to end the test here.
  ASSERT_NE(ext.enableRegisterCombiners, nullptr);
  ASSERT_NE(ext.disableRegisterCombiners, nullptr);
  ASSERT_NE(ext.isRegisterCombinersEnabled, nullptr);
  EXPECT_NE(ext.prepareCombinersForDraw, nullptr);
  // The table is filled whether the combiners are native or emulated; this flag tells which.
  EXPECT_EQ(ext.combinersEmulated, !isExtensionSupported("GL_NV_register_combiners"));

  // The entries reach the driver: switch units and read the switch back.
  ext.glActiveTextureARB(GL_TEXTURE1_ARB);
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE1);
  ext.glClientActiveTextureARB(GL_TEXTURE1_ARB);
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE1);
  ext.glActiveTextureARB(GL_TEXTURE0_ARB);
  ext.glClientActiveTextureARB(GL_TEXTURE0_ARB);

  ext.enableRegisterCombiners();
  EXPECT_TRUE(ext.isRegisterCombinersEnabled());
  ext.disableRegisterCombiners();
  EXPECT_FALSE(ext.isRegisterCombinersEnabled());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Runs initRenderer on generated atlas images and restores appState afterwards. The images take
// their edge from the startup entry of kAtlasSizes, and the test expects the same width from the
// loaded texture, so a change to that entry moves both together.
class InitRenderer : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    saved = appState;
    ASSERT_FALSE(folder.path().empty());
    ASSERT_TRUE(writeImage("venus256.tga", makePatternImage(kEdge, kEdge, 5, 1)));
    ASSERT_TRUE(writeImage("tiger256.tga", makePatternImage(kEdge, kEdge, 9, 77)));
  }
  void TearDown() override {
    releaseNormalMaps();
    appState = saved;
  }

  static GLint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
  }

  static constexpr int kEdge = kAtlasSizes[kStartupAtlasSizeIndex].textureSize;
  ScopedAtlasFolder folder;
  AppState saved;
};

TEST_F(InitRenderer, LeavesTheDescribedStateQuietly) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  initRenderer();
  // Both streams are released before the first check, because a failure message printed while
  // stdout is captured would end up in the captured text.
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  EXPECT_NE(renderer.normalMapTexture, 0u);
  EXPECT_NE(renderer.cubeMapTexture, 0u);
  EXPECT_NE(renderer.normalMapTexture, renderer.cubeMapTexture);
  EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(ext.isRegisterCombinersEnabled());

  // GL_TEXTURE_2D and its binding are read from the active unit, so the checks below hold only if
  // unit 0 is active.
  EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(static_cast<GLuint>(integer(GL_TEXTURE_BINDING_2D)), renderer.normalMapTexture);
  EXPECT_TRUE(renderer.atlas.loaded);

  ext.glActiveTextureARB(GL_TEXTURE1_ARB);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
  EXPECT_EQ(static_cast<GLuint>(integer(GL_TEXTURE_BINDING_CUBE_MAP)), renderer.cubeMapTexture);
  GLint cubeSize = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_TEXTURE_WIDTH, &cubeSize);
  EXPECT_EQ(cubeSize, 32);
  // Back to unit 0, where the atlas is bound, before its width is read.
  ext.glActiveTextureARB(GL_TEXTURE0_ARB);
  GLint atlasSize = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &atlasSize);
  EXPECT_EQ(atlasSize, kEdge);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // initRenderer leaves the combiners on, and they would affect whatever is drawn next in this
  // context.
  ext.disableRegisterCombiners();
}

}  // namespace

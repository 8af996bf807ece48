#include "render/extensions.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/state.h"
#include "render/atlas.h"
#include "render/combiner_fallback.h"
#include "render/gl.h"
#include "tests/render/atlas_fixture.h"
#include "tests/support/gl_test.h"

namespace {

const char* const kMultitextureMessage = "GL_ARB_multitexture extension is required.";
const char* const kCombinersMessage = "GL_NV_register_combiners extension is required.";
const char* const kCubeMapMessage = "GL_EXT_texture_cube_map extension is required.";

std::vector<std::string> extensionTokens() {
  std::vector<std::string> tokens;
  std::istringstream all(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
  for (std::string token; all >> token;) tokens.push_back(token);
  return tokens;
}

bool isToken(const std::vector<std::string>& tokens, const std::string& name) {
  for (const std::string& token : tokens) {
    if (token == name) return true;
  }
  return false;
}

using ExtensionsTest = GlTest;

TEST_F(ExtensionsTest, IsExtensionSupportedMatchesWholeTokensOnly) {
  const std::vector<std::string> tokens = extensionTokens();
  ASSERT_GT(tokens.size(), 2u);
  for (size_t k = 0; k < tokens.size(); k += tokens.size() / 8 + 1) {
    const std::string& token = tokens[k];
    SCOPED_TRACE(token);
    EXPECT_TRUE(isExtensionSupported(token.c_str()));
    const std::string prefix = token.substr(0, token.size() - 1);
    EXPECT_EQ(isExtensionSupported(prefix.c_str()), isToken(tokens, prefix));
    const std::string longer = token + "_more";
    EXPECT_EQ(isExtensionSupported(longer.c_str()), isToken(tokens, longer));
    const std::string inner = token.substr(1);
    EXPECT_EQ(isExtensionSupported(inner.c_str()), isToken(tokens, inner));
  }
  EXPECT_TRUE(isExtensionSupported(tokens.back().c_str()));
  const std::string twoTokens = tokens[0] + " " + tokens[1];
  EXPECT_FALSE(isExtensionSupported(twoTokens.c_str()));
  EXPECT_FALSE(isExtensionSupported(""));
  EXPECT_FALSE(isExtensionSupported(nullptr));
  EXPECT_FALSE(isExtensionSupported("GL_PRELUNE_no_such_extension"));
}

bool noneSupported(const char*) { return false; }
bool allSupported(const char*) { return true; }
bool onlyMultitexture(const char* name) { return std::strcmp(name, "GL_ARB_multitexture") == 0; }
bool allButMultitexture(const char* name) { return !onlyMultitexture(name); }
bool allButCubeMap(const char* name) {
  return std::strcmp(name, "GL_EXT_texture_cube_map") != 0;
}
bool onlyCubeMap(const char* name) { return !allButCubeMap(name); }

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

TEST_F(ExtensionsTest, CombinersCountAsPresentThroughTheFallback) {
  EXPECT_EQ(isRequiredExtensionPresent("GL_NV_register_combiners"),
            isExtensionSupported("GL_NV_register_combiners") || isCombinerFallbackAvailable());
  EXPECT_EQ(isRequiredExtensionPresent("GL_ARB_multitexture"),
            isExtensionSupported("GL_ARB_multitexture"));
}

TEST_F(ExtensionsTest, CheckExtensionsPassesSilentlyWhenAllArePresent) {
  if (findMissingExtension(&isRequiredExtensionPresent) != nullptr) {
    GTEST_SKIP() << "this driver lacks a required extension";
  }
  testing::internal::CaptureStderr();
  checkExtensions();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ExtensionsTest, MissingCombinersWithoutFallbackEndTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (isExtensionSupported("GL_NV_register_combiners")) {
    GTEST_SKIP() << "the driver has the register combiners";
  }
  if (!isExtensionSupported("GL_ARB_multitexture")) GTEST_SKIP() << "no multitexture";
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

TEST_F(ExtensionsTest, ResolveEntryPointsFillsTheTable) {
  resolveEntryPoints();
  EXPECT_NE(ext.glActiveTextureARB, nullptr);
  EXPECT_NE(ext.glClientActiveTextureARB, nullptr);
  EXPECT_NE(ext.glCombinerParameterfvNV, nullptr);
  EXPECT_NE(ext.glCombinerParameteriNV, nullptr);
  EXPECT_NE(ext.glCombinerInputNV, nullptr);
  EXPECT_NE(ext.glCombinerOutputNV, nullptr);
  EXPECT_NE(ext.glFinalCombinerInputNV, nullptr);
  ASSERT_NE(ext.enableRegisterCombiners, nullptr);
  ASSERT_NE(ext.disableRegisterCombiners, nullptr);
  ASSERT_NE(ext.isRegisterCombinersEnabled, nullptr);
  EXPECT_NE(ext.prepareCombinersForDraw, nullptr);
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

TEST_F(ExtensionsTest, LookupProcAddressUsesTheContextsQuery) {
  EXPECT_NE(lookupProcAddress("glActiveTextureARB"), nullptr);
  EXPECT_EQ(lookupProcAddress(nullptr), nullptr);
}

std::string reportOnce() {
  testing::internal::CaptureStderr();
  reportGlError();
  return testing::internal::GetCapturedStderr();
}

TEST_F(ExtensionsTest, ReportGlErrorWritesNothingWithoutAnError) {
  EXPECT_EQ(reportOnce(), "");
}

TEST_F(ExtensionsTest, ReportGlErrorReportsOnePendingErrorPerCall) {
  glEnable(0xFFFF);  // no such capability
  EXPECT_EQ(reportOnce(), "OpenGL error: invalid enumerant\n");
  EXPECT_EQ(reportOnce(), "");
}

TEST_F(ExtensionsTest, ReportGlErrorNeedsOneCallPerPendingError) {
  glEnable(0xFFFF);              // GL_INVALID_ENUM
  glGenTextures(-1, nullptr);    // GL_INVALID_VALUE; a driver may keep only the first
  EXPECT_EQ(reportOnce(), "OpenGL error: invalid enumerant\n");
  const std::string second = reportOnce();
  EXPECT_TRUE(second.empty() || second == "OpenGL error: invalid value\n") << second;
  EXPECT_EQ(reportOnce(), "");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

class InitRenderer : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    saved = appState;
    ASSERT_FALSE(folder.path().empty());
    ASSERT_TRUE(writeImage("venus256.tga", makePatternImage(16, 16, 5, 1)));
    ASSERT_TRUE(writeImage("tiger256.tga", makePatternImage(16, 16, 9, 77)));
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

  ScopedAtlasFolder folder;
  AppState saved;
};

TEST_F(InitRenderer, LeavesTheDescribedStateQuietly) {
  appState.lightAngle = 2.5;
  appState.lightVector = Vec3d{1.0, 2.0, 3.0};
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  initRenderer();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  EXPECT_EQ(appState.lightAngle, 0.0);
  EXPECT_EQ(appState.lightVector.x, 0.0);
  EXPECT_EQ(appState.lightVector.y, 0.0);
  EXPECT_EQ(appState.lightVector.z, 100.0);

  EXPECT_NE(normalMapTexture, 0u);
  EXPECT_NE(cubeMapTexture, 0u);
  EXPECT_NE(normalMapTexture, cubeMapTexture);
  EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(ext.isRegisterCombinersEnabled());

  EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(static_cast<GLuint>(integer(GL_TEXTURE_BINDING_2D)), normalMapTexture);
  EXPECT_TRUE(atlas.loaded);

  ext.glActiveTextureARB(GL_TEXTURE1_ARB);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
  EXPECT_EQ(static_cast<GLuint>(integer(GL_TEXTURE_BINDING_CUBE_MAP)), cubeMapTexture);
  GLint cubeSize = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_TEXTURE_WIDTH, &cubeSize);
  EXPECT_EQ(cubeSize, 32);
  ext.glActiveTextureARB(GL_TEXTURE0_ARB);
  GLint atlasSize = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &atlasSize);
  EXPECT_EQ(atlasSize, 16);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  ext.disableRegisterCombiners();
}

}  // namespace

/*
 * Prepares the renderer once per process and resets the shared state before each test.
 * SetUpTestSuite writes two atlas pairs to a scratch folder and runs initRenderer there; SetUp
 * relies on that having finished.
 */
#include "tests/app/renderer_fixture.h"

#include <unistd.h>

#include <climits>

#include "app/state.h"
#include "scene/atlas_size.h"
#include "render/extensions.h"
#include "render/gl.h"
#include "render/renderer.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/run_program.h"

namespace {

std::string scratchDir;
bool rendererReady = false;

constexpr int kStartAtlasSize = kAtlasSizes[kStartupAtlasSizeIndex].textureSize;
constexpr int kSecondAtlasSize = kAtlasSizes[1].textureSize;  // 512

}  // namespace

// The action runs between two chdir calls, so it can open files by relative name.
void runInDirectory(const std::string& dir, void (*action)()) {
  char previous[PATH_MAX];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  action();
  ASSERT_EQ(chdir(previous), 0);
}

void RendererTest::SetUpTestSuite() {
  GlTest::SetUpTestSuite();
  // Every suite built on this fixture comes through here, but the folder and the renderer are made
  // just once.
  if (rendererReady) return;
  scratchDir = makeTempDir("prelune-atlas");
  ASSERT_FALSE(scratchDir.empty());
  ASSERT_TRUE(writeAtlasPair(scratchDir, kStartAtlasSize));
  ASSERT_TRUE(writeAtlasPair(scratchDir, kSecondAtlasSize));
  runInDirectory(scratchDir, initRenderer);
  rendererReady = true;
}

void RendererTest::SetUp() {
  GlTest::SetUp();
  // Fails each test at once if the suite set-up stopped before its last line.
  ASSERT_TRUE(rendererReady);
  const int textureSize = appState.textureSize;
  const int tileInterior = appState.tileInterior;
  appState = AppState();
  // The atlas in GL keeps the size last loaded; so does the state.
  appState.textureSize = textureSize;
  appState.tileInterior = tileInterior;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

std::string RendererTest::atlasDir() { return scratchDir; }

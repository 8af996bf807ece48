/*
 * Checks what happens before the first frame: reading the command line and setting the GL state
 * that stays the same. The parser tests pass word lists through Arguments, which lays them out
 * like the argv of main, and look at the filled CommandLine or the error text. The FixedGlState
 * test needs the GL context from GlTest; it calls setFixedGlState once and reads the matrices,
 * light and clear values back from GL.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <GL/freeglut.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/state.h"
#include "render/gl.h"
#include "tests/support/gl_test.h"

namespace {

// Owns the words and holds writable pointers into them, as main would receive them. The pointers
// stay valid only while the strings in words are left unchanged.
struct Arguments {
  std::vector<std::string> words;
  std::vector<char*> pointers;

  explicit Arguments(std::vector<std::string> list) : words(std::move(list)) {
    for (std::string& word : words) pointers.push_back(word.data());
    // The C and C++ standards promise a null pointer at argv[argc], and parsers may rely on it;
    // count() leaves it out.
    pointers.push_back(nullptr);
  }
  int count() const { return static_cast<int>(words.size()); }
  char** values() { return pointers.data(); }
};

TEST(ParseCommandLine, AcceptsAnOptionalScenePathAndHelp) {
  static const struct {
    const char* name;
    std::vector<std::string> argv;
    // Without a path on the command line the default scene remains, even when help is asked for.
    std::string scenePath;
    bool showHelp;
  } kCases[] = {
      {"no arguments", {"prelune"}, "veti.prl", false},
      {"scene path", {"prelune", "scenes/other.prl"}, "scenes/other.prl", false},
      {"long help", {"prelune", "--help"}, "veti.prl", true},
      {"short help", {"prelune", "-h"}, "veti.prl", true},
      {"help and a scene", {"prelune", "a.prl", "--help"}, "a.prl", true},
      {"path after the end of options", {"prelune", "--", "-odd.prl"}, "-odd.prl", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Arguments args(c.argv);
    CommandLine commandLine;
    std::string error;
    ASSERT_TRUE(parseCommandLine(args.count(), args.values(), commandLine, error)) << error;
    EXPECT_EQ(commandLine.scenePath, c.scenePath);
    EXPECT_EQ(commandLine.showHelp, c.showHelp);
    EXPECT_TRUE(error.empty());
  }
}

TEST(ParseCommandLine, RejectsUnknownOptionsAndExtraArgumentsInOneLine) {
  static const struct {
    const char* name;
    std::vector<std::string> argv;
    const char* mentions;
  } kCases[] = {
      {"unknown long option", {"prelune", "--bogus"}, "bogus"},
      {"unknown short option", {"prelune", "-k"}, "k"},
      {"two scene paths", {"prelune", "a.prl", "b.prl"}, "unexpected argument 'b.prl'"},
      {"help with a value", {"prelune", "--help=yes"}, "yes"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Arguments args(c.argv);
    CommandLine commandLine;
    std::string error;
    EXPECT_FALSE(parseCommandLine(args.count(), args.values(), commandLine, error));
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    // rfind with position 0 can match only at the start, so this tests for a prefix without
    // searching the rest.
    EXPECT_EQ(error.rfind("prelune: ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(CommandLineUsage, NamesTheProgramAndTheDefaultScene) {
  const std::string usage = commandLineUsage("prelune");
  EXPECT_EQ(usage.rfind("usage: prelune [--help] [SCENE]\n", 0), 0u);
  EXPECT_NE(usage.find("veti.prl"), std::string::npos);
  EXPECT_EQ(usage.back(), '\n');
}

class FixedGlState : public GlTest {};

TEST_F(FixedGlState, SetsLightViewDepthAndClearValues) {
  appState = AppState();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Switched on beforehand, so the later check shows that setFixedGlState itself turns lighting
  // off.
  glEnable(GL_LIGHTING);
  setFixedGlState();

  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);

  // Perspective (22 degrees, aspect 1, near 5, far 10), column-major.
  const double f = 1.0 / std::tan(11.0 * M_PI / 180.0);
  const double kProjection[16] = {f, 0, 0, 0, 0, f, 0, 0, 0, 0, -3, -1, 0, 0, -20, 0};
  GLdouble projection[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(projection[i], kProjection[i], 1e-5) << i;

  // Look-at from (0, 0, 3) and the translation by -3: the origin is 6 in
  // front of the eye.
  const double kModelView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -6, 1};
  GLdouble modelView[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(modelView[i], kModelView[i], 1e-6) << i;

  static const struct {
    GLenum name;
    GLfloat rgba[4];
  } kColours[] = {
      {GL_AMBIENT, {0, 0, 0, 1}}, {GL_DIFFUSE, {1, 1, 1, 1}}, {GL_SPECULAR, {0, 0, 0, 1}}};
  for (const auto& c : kColours) {
    GLfloat value[4];
    glGetLightfv(GL_LIGHT0, c.name, value);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(value[i], c.rgba[i]) << c.name << " " << i;
  }
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(clear[0], 1.0f);
  EXPECT_EQ(clear[1], 1.0f);
  EXPECT_EQ(clear[2], 1.0f);
  // The background is white but has alpha 0.
  EXPECT_EQ(clear[3], 0.0f);
  GLfloat depth = 0.0f;
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
  EXPECT_EQ(depth, 1.0f);
  // Starts at 1, so the zeros expected below must really have come from GL.
  GLfloat accum[4] = {1, 1, 1, 1};
  glGetFloatv(GL_ACCUM_CLEAR_VALUE, accum);
  for (float value : accum) EXPECT_EQ(value, 0.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

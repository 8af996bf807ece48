/*
 * Builds small GLSL programs through both the core and the ARB entry points and checks success,
 * failure text and drawing. Each case passes its stages to buildShaderProgram; a program that
 * builds is used to fill the window and one pixel is read back, while a failed one has to leave
 * program 0 and an error that starts with the failing step.
 */
#include "render/shader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/gl.h"
#include "tests/support/gl_test.h"

namespace {

constexpr const char* kVertexShader =
    "#version 120\n"
    "varying float shade;\n"
    "void main() { gl_Position = gl_Vertex; shade = 0.5; }\n";
constexpr const char* kFragmentShader =
    "#version 120\n"
    "varying float shade;\n"
    "void main() { gl_FragColor = vec4(1.0, shade, 0.0, 1.0); }\n";
// Reads a varying that no vertex shader writes: compiles, does not link.
constexpr const char* kUnfedFragmentShader =
    "#version 120\n"
    "varying vec3 neverWritten;\n"
    "void main() { gl_FragColor = vec4(neverWritten, 1.0); }\n";
constexpr const char* kBrokenShader = "#version 120\nvoid main() { undeclared = 1.0; }\n";

using ShaderProgram = GlTest;

TEST_F(ShaderProgram, ThisContextOffersTheCoreApi) {
  // Starts at the other value, so the check below shows that selectShaderApi wrote its answer.
  ShaderApi api = ShaderApi::arb;
  ASSERT_TRUE(selectShaderApi(api));
  EXPECT_EQ(api, ShaderApi::core);
}

TEST_F(ShaderProgram, BuildsLinkedProgramsAndNamesTheStageThatFails) {
  struct Case {
    const char* name;
    std::vector<ShaderStage> stages;
    const char* errorStart;  // nullptr: the program builds
  };
  const Case cases[] = {
      {"vertex and fragment", {{GL_VERTEX_SHADER, kVertexShader},
                               {GL_FRAGMENT_SHADER, kFragmentShader}}, nullptr},
      {"broken fragment", {{GL_VERTEX_SHADER, kVertexShader},
                           {GL_FRAGMENT_SHADER, kBrokenShader}}, "compile failed: "},
      {"broken vertex", {{GL_VERTEX_SHADER, kBrokenShader},
                         {GL_FRAGMENT_SHADER, kFragmentShader}}, "compile failed: "},
      {"varying nobody writes", {{GL_VERTEX_SHADER, kVertexShader},
                                 {GL_FRAGMENT_SHADER, kUnfedFragmentShader}}, "link failed: "},
  };
  // The same cases run for both interfaces, which have to behave alike.
  for (ShaderApi api : {ShaderApi::core, ShaderApi::arb}) {
    ShaderEntryPoints gl;
    ASSERT_TRUE(resolveShaderEntryPoints(api, gl));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (api == ShaderApi::core ? ", core" : ", arb"));
      GLuint program = 0;
      std::string error;
      const bool built = buildShaderProgram(gl, c.stages, program, error);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      if (c.errorStart == nullptr) {
        ASSERT_TRUE(built) << error;
        ASSERT_NE(program, 0u);
        // Starting at -1 keeps a query that wrote nothing from passing as 0.
        GLint current = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(current, 0) << "the program is built, not bound";

        // The program draws: a full-window quad in its colour.
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        gl.useProgram(program);
        glBegin(GL_QUADS);
        // The vertex shader passes positions through unchanged, so these corners are clip
        // coordinates and cover the whole viewport.
        glVertex2f(-1.0f, -1.0f);
        glVertex2f(1.0f, -1.0f);
        glVertex2f(1.0f, 1.0f);
        glVertex2f(-1.0f, 1.0f);
        glEnd();
        gl.useProgram(0);
        std::uint8_t rgba[4];
        readPixel(kWidth / 2, kHeight / 2, rgba);
        EXPECT_EQ(rgba[0], 255);
        // The varying is 0.5 at each corner, and 0.5 * 255 = 127.5 may round either way. Blue 0
        // shows that the quad replaced the clear colour.
        EXPECT_NEAR(rgba[1], 128, 1);
        EXPECT_EQ(rgba[2], 0);
        gl.deleteProgram(program);
      } else {
        EXPECT_FALSE(built);
        EXPECT_EQ(program, 0u);
        // rfind with position 0 can match only at the start, so a result of 0 means that the text
        // begins with errorStart.
        EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << error;
        EXPECT_GT(error.size(), std::string(c.errorStart).size()) << "the log follows";
      }
    }
  }
}

}  // namespace

/*
 * Checks that generated combiner shaders build and draw alike through the core and ARB shader
 * entry points, that a failed build reports its log, and that environments compare by value. The
 * drawing test uploads texels, generates one source, then builds, draws and releases a program for
 * each API in turn. Programs are bound directly, so the fallback's pre-draw hook is set aside
 * during each drawing.
 */
#include "render/combiner_program.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "render/combiner_fallback.h"
#include "render/extensions.h"
#include "tests/render/combiner_fixture.h"

namespace {

// Allows one byte step for rounding in the shader and the framebuffer.
constexpr int kTolerance = 1;

class CombinerProgramTest : public CombinerFixture {
 protected:
  using PrepareHook = void (*)();

  // Draws the quad with `program` bound directly (no fallback hook) and
  // returns the centre pixel.
  void drawWith(const ShaderEntryPoints& gl, GLuint program, std::uint8_t rgba[4]) {
    const PrepareHook saved = ext.prepareCombinersForDraw;
    // drawQuad skips a null hook; otherwise the fallback could replace `program` just before the
    // quad is drawn.
    ext.prepareCombinersForDraw = nullptr;
    gl.useProgram(program);
    drawQuad({0.2f, 0.4f, 0.6f, 0.8f}, {0.1f, 0.1f, 0.1f, 1.0f}, 0.0f);
    gl.useProgram(0);
    ext.prepareCombinersForDraw = saved;
    readCenter(rgba);
  }
};

// spare0 = t0 * t1 in a stage, shown through the final combiner.
CombinerState makeModulateState() {
  CombinerState state = makeDefaultCombinerState();
  state.general[0].rgb.variables[0] = {GL_TEXTURE0_ARB, GL_UNSIGNED_IDENTITY_NV, GL_RGB};
  state.general[0].rgb.variables[1] = {GL_TEXTURE1_ARB, GL_UNSIGNED_IDENTITY_NV, GL_RGB};
  // The final combiner computes A * B + (1 - A) * C + D. With A, B and C zero this is 0 + 1 * 0 +
  // D, so spare0 in D reaches the screen unchanged.
  state.finalInputs[0] = {GL_ZERO, GL_UNSIGNED_IDENTITY_NV, GL_RGB};
  state.finalInputs[1] = {GL_ZERO, GL_UNSIGNED_IDENTITY_NV, GL_RGB};
  state.finalInputs[2] = {GL_ZERO, GL_UNSIGNED_IDENTITY_NV, GL_RGB};
  state.finalInputs[3] = {GL_SPARE0_NV, GL_UNSIGNED_IDENTITY_NV, GL_RGB};
  return state;
}

TEST_F(CombinerProgramTest, CoreAndArbEntryPointsDrawTheSame) {
  const Texels texels{{200, 100, 50, 255}, {128, 255, 64}};
  setTexels(texels);
  CombinerEnvironment environment;
  // The targets must match what setTexels binds on each unit. No texture enables are needed, as a
  // fragment shader ignores them.
  environment.textureTargets[0] = GL_TEXTURE_2D;
  environment.textureTargets[1] = GL_TEXTURE_CUBE_MAP;
  const std::string source = buildCombinerFragmentShader(makeModulateState(), environment);
  std::uint8_t pixels[2][4];
  const ShaderApi apis[] = {ShaderApi::core, ShaderApi::arb};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "core" : "arb");
    ShaderEntryPoints gl;
    ASSERT_TRUE(resolveShaderEntryPoints(apis[i], gl));
    CombinerProgram program;
    std::string error;
    ASSERT_TRUE(buildCombinerProgram(gl, source, environment, program, error)) << error;
    drawWith(gl, program.program, pixels[i]);
    releaseCombinerProgram(gl, program);
    EXPECT_EQ(program.program, 0u);
  }
  // Red is 200 * 128 / 255 = 100.4, so 100; green is 100 * 255 / 255 = 100; blue is 50 * 64 / 255
  // = 12.5, so 13.
  const int expected[] = {toByte(200 / 255.0f * 128 / 255.0f), toByte(100 / 255.0f),
                          toByte(50 / 255.0f * 64 / 255.0f)};
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(pixels[0][c], expected[c], kTolerance) << "component " << c;
    // Both programs come from the same source, so their results must match exactly, without the
    // tolerance.
    EXPECT_EQ(pixels[1][c], pixels[0][c]) << "component " << c;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CombinerProgramTest, BrokenSourceFailsWithTheCompilerLog) {
  ShaderEntryPoints gl;
  ASSERT_TRUE(resolveShaderEntryPoints(ShaderApi::core, gl));
  CombinerProgram program;
  std::string error;
  EXPECT_FALSE(buildCombinerProgram(gl, "#version 120\nvoid main() { undeclared = 1.0; }\n",
                                    CombinerEnvironment{}, program, error));
  // rfind from position 0 matches only a prefix. The size check after it requires some log text
  // beyond that prefix.
  EXPECT_EQ(error.rfind("combiner program: compile failed: ", 0), 0u) << error;
  EXPECT_GT(error.size(), std::string("combiner program: compile failed: ").size());
  EXPECT_EQ(program.program, 0u);
}

TEST_F(CombinerProgramTest, EnvironmentsCompareEveryField) {
  CombinerEnvironment a;
  CombinerEnvironment b;
  EXPECT_TRUE(a == b);
  // A late entry is changed, so comparing only the first few targets would not pass.
  b.textureTargets[3] = GL_TEXTURE_1D;
  EXPECT_TRUE(a != b);
  // Makes the two equal again, so that the fog mode alone must cause the next difference.
  b = a;
  b.fogMode = GL_EXP2;
  EXPECT_TRUE(a != b);
}

}  // namespace

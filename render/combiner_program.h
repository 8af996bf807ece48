#pragma once

#include <string>

#include "render/combiner_state.h"
#include "render/gl.h"
#include "render/shader.h"

// The fragment program that stands in for the register combiners: its
// GLSL 1.20 source, generated from a combiner state, and the program built
// from it (through render/shader.h). Vertex processing stays fixed-function (no vertex shader).

constexpr int kConstantColorCount = 2;

// What fixed-function state adds to a combiner state: the texture target
// each unit samples (GL_NONE when the unit is off; cube > 3D > 2D > 1D as in
// fixed-function texturing) and the fog mode.
struct CombinerEnvironment {
  GLenum textureTargets[kCombinerTextureUnitCount] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
  GLenum fogMode = GL_NONE; // GL_NONE with fog off, else GL_LINEAR, GL_EXP or GL_EXP2
};

bool operator==(const CombinerEnvironment& a, const CombinerEnvironment& b);
bool operator!=(const CombinerEnvironment& a, const CombinerEnvironment& b);

// Uniform names: the constant colours (vec4, index 0 or 1) and the sampler
// of texture unit `unit`.
const char* combinerConstantColorName(int index);
std::string combinerSamplerName(int unit);

// GLSL 1.20 fragment shader computing what the register combiners compute
// for `state`: general stages 0..generalCombinerCount-1 then the final
// combiner. TEXTUREi reads the unit's texel where environment enables the
// unit, else (0, 0, 0, 1); spare0 starts as (0, 0, 0, texture-0 alpha);
// FOG is (fog colour, fog factor or 1 with fog off). `state` must hold only
// values that the checks of combiner_state.h accept.
std::string buildCombinerFragmentShader(const CombinerState& state,
                                        const CombinerEnvironment& environment);

// A linked program and where its constant-colour uniforms live (-1 where
// the shader does not read one).
struct CombinerProgram {
  GLuint program = 0;
  GLint constantColorLocations[kConstantColorCount] = {-1, -1};
};

// Compiles and links `source` as the only shader of a new program and points
// each sampler of `environment` at its texture unit. Leaves `program` bound.
// On failure returns false with the compiler's or linker's log in `error`
// and deletes what it made.
bool buildCombinerProgram(const ShaderEntryPoints& gl, const std::string& source,
                          const CombinerEnvironment& environment, CombinerProgram& out,
                          std::string& error);

// Deletes the program (not bound afterwards).
void releaseCombinerProgram(const ShaderEntryPoints& gl, CombinerProgram& program);

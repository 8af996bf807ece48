#pragma once

#include <string>

#include "render/combiner_state.h"
#include "render/gl.h"

// The fragment program that stands in for the register combiners: its
// GLSL 1.20 source, generated from a combiner state, and the GL calls that
// build it. Vertex processing stays fixed-function (no vertex shader).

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

// The GLSL entry points the fallback calls: GL 2.0 names, or for a GL 1.x
// context with the ARB shader extensions the ARB names (their handles are
// GLuint on this platform, so the same pointer types serve).
enum class ShaderApi { core, arb };

struct ShaderEntryPoints {
  PFNGLCREATESHADERPROC createShader = nullptr;
  PFNGLSHADERSOURCEPROC shaderSource = nullptr;
  PFNGLCOMPILESHADERPROC compileShader = nullptr;
  PFNGLGETSHADERIVPROC getShaderiv = nullptr;
  PFNGLGETSHADERINFOLOGPROC getShaderInfoLog = nullptr;
  PFNGLCREATEPROGRAMPROC createProgram = nullptr;
  PFNGLATTACHSHADERPROC attachShader = nullptr;
  PFNGLLINKPROGRAMPROC linkProgram = nullptr;
  PFNGLGETPROGRAMIVPROC getProgramiv = nullptr;
  PFNGLGETPROGRAMINFOLOGPROC getProgramInfoLog = nullptr;
  PFNGLUSEPROGRAMPROC useProgram = nullptr;
  PFNGLGETUNIFORMLOCATIONPROC getUniformLocation = nullptr;
  PFNGLUNIFORM1IPROC uniform1i = nullptr;
  PFNGLUNIFORM4FVPROC uniform4fv = nullptr;
  PFNGLDELETESHADERPROC deleteShader = nullptr;
  PFNGLDELETEPROGRAMPROC deleteProgram = nullptr;
  PFNGLACTIVETEXTUREPROC activeTexture = nullptr;
};

// The API the current context offers: core for GL 2.0 or later, arb for
// GL_ARB_shader_objects + GL_ARB_fragment_shader +
// GL_ARB_shading_language_100. False when it offers neither.
bool selectShaderApi(ShaderApi& api);

// Resolves every entry point of `api` through lookupProcAddress. All or
// nothing: on false `out` is left empty, so no null pointer is ever called.
bool resolveShaderEntryPoints(ShaderApi api, ShaderEntryPoints& out);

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

#pragma once

#include <string>
#include <vector>

#include "render/gl.h"

// The one way the renderer and its tools make GLSL programs: the entry
// points of the shader API the context offers, and building a program from
// its stages with one error path.

// GL 2.0 names, or for a GL 1.x context with the ARB shader extensions the
// ARB names (their handles are GLuint on this platform, so the same pointer
// types serve).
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

// One stage of a program: GL_VERTEX_SHADER or GL_FRAGMENT_SHADER and its
// source text.
struct ShaderStage {
  GLenum type;
  std::string source;
};

// Compiles every stage and links them into a new program, stored in
// `program`; the program is not bound. On failure returns false with
// "compile failed: LOG" (the first stage that fails) or "link failed: LOG"
// in `error`, deletes everything it made and leaves `program` 0. The
// stages' shader objects are deleted either way (a linked program keeps
// what it needs).
bool buildShaderProgram(const ShaderEntryPoints& gl, const std::vector<ShaderStage>& stages,
                        GLuint& program, std::string& error);

/*
 * Builds GLSL programs through one table of function pointers, whichever of the two shader APIs
 * the context offers. A caller picks the API with selectShaderApi, fills a ShaderEntryPoints for
 * it with resolveShaderEntryPoints and hands that table to buildShaderProgram, which compiles the
 * stages and links them. A step that fails returns false, and the next step must not be tried
 * then, since it would work with an unset API or null pointers. Nothing is kept between calls; the
 * caller owns the table and the finished program.
 */
#include "render/shader.h"

#include <cstdlib>
#include <type_traits>

#include "render/extensions.h"

// The ARB functions take GLhandleARB where the GL 2.0 pointer types pass GLuint. If the two types
// differed, a call through the shared table would pass arguments of the wrong type, so the build
// stops here instead.
static_assert(std::is_same<GLhandleARB, GLuint>::value,
              "the ARB shader entry points are called through the GL 2.0 pointer types");

constexpr int kFirstCoreShaderMajorVersion = 2;

const char* const kArbShaderExtensions[] = {"GL_ARB_shader_objects", "GL_ARB_fragment_shader",
                                            "GL_ARB_shading_language_100"};

// Resolves one entry point by its GL 2.0 or ARB name into `slot`; false
// when the name resolves to nothing.
template <typename Fn>
static bool resolveEntryPoint(ShaderApi api, const char* coreName, const char* arbName,
                              Fn& slot) {
  // Only the name belonging to the chosen API is looked up; a missing core name is not retried
  // under its ARB name.
  void* address = lookupProcAddress(api == ShaderApi::core ? coreName : arbName);
  slot = reinterpret_cast<Fn>(address);
  return address != nullptr;
}

// The info log of a shader or program object, read through `getLog`.
template <typename GetIv, typename GetLog>
static std::string readInfoLog(GLuint object, GetIv getIv, GetLog getLog) {
  GLint length = 0;
  getIv(object, GL_INFO_LOG_LENGTH, &length);
  // GL reports length 0 when the object has no log, and then there is no buffer to read into.
  if (length <= 0) return std::string();
  std::vector<GLchar> log(static_cast<size_t>(length));
  GLsizei written = 0;
  getLog(object, length, &written, log.data());
  // The reported length counts the terminating null but `written` does not: a two-character log
  // gives length 3 and written 2, so the string ends without a stray null.
  return std::string(log.data(), static_cast<size_t>(written));
}

static void deleteShaders(const ShaderEntryPoints& gl, const std::vector<GLuint>& shaders) {
  for (GLuint shader : shaders) gl.deleteShader(shader);
}

bool selectShaderApi(ShaderApi& api) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  // glGetString gives null when no context is current, and atoi must not be handed that.
  if (version == nullptr) return false;
  // atoi stops at the first dot, so "2.1" gives 2 and selects core, while "1.5" gives 1 and goes
  // on to the extension test.
  if (std::atoi(version) >= kFirstCoreShaderMajorVersion) {
    api = ShaderApi::core;
    return true;
  }
  for (const char* name : kArbShaderExtensions) {
    if (!isExtensionSupported(name)) return false;
  }
  api = ShaderApi::arb;
  return true;
}

bool resolveShaderEntryPoints(ShaderApi api, ShaderEntryPoints& out) {
  ShaderEntryPoints r;
  bool ok = true;
  // Using &= instead of && means a failed lookup does not skip the ones after it; `ok` stays false
  // once any name is missing. The ARB API has one query, one log and one delete function for
  // shaders and programs alike, so those ARB names appear twice below.
  ok &= resolveEntryPoint(api, "glCreateShader", "glCreateShaderObjectARB", r.createShader);
  ok &= resolveEntryPoint(api, "glShaderSource", "glShaderSourceARB", r.shaderSource);
  ok &= resolveEntryPoint(api, "glCompileShader", "glCompileShaderARB", r.compileShader);
  ok &= resolveEntryPoint(api, "glGetShaderiv", "glGetObjectParameterivARB", r.getShaderiv);
  ok &= resolveEntryPoint(api, "glGetShaderInfoLog", "glGetInfoLogARB", r.getShaderInfoLog);
  ok &= resolveEntryPoint(api, "glCreateProgram", "glCreateProgramObjectARB", r.createProgram);
  ok &= resolveEntryPoint(api, "glAttachShader", "glAttachObjectARB", r.attachShader);
  ok &= resolveEntryPoint(api, "glLinkProgram", "glLinkProgramARB", r.linkProgram);
  ok &= resolveEntryPoint(api, "glGetProgramiv", "glGetObjectParameterivARB", r.getProgramiv);
  ok &= resolveEntryPoint(api, "glGetProgramInfoLog", "glGetInfoLogARB", r.getProgramInfoLog);
  ok &= resolveEntryPoint(api, "glUseProgram", "glUseProgramObjectARB", r.useProgram);
  ok &= resolveEntryPoint(api, "glGetUniformLocation", "glGetUniformLocationARB",
                          r.getUniformLocation);
  ok &= resolveEntryPoint(api, "glUniform1i", "glUniform1iARB", r.uniform1i);
  ok &= resolveEntryPoint(api, "glUniform4fv", "glUniform4fvARB", r.uniform4fv);
  ok &= resolveEntryPoint(api, "glDeleteShader", "glDeleteObjectARB", r.deleteShader);
  ok &= resolveEntryPoint(api, "glDeleteProgram", "glDeleteObjectARB", r.deleteProgram);
  ok &= resolveEntryPoint(api, "glActiveTexture", "glActiveTextureARB", r.activeTexture);
  // A partly filled table is dropped whole, so a caller sees either every pointer set or every
  // pointer null.
  out = ok ? r : ShaderEntryPoints{};
  return ok;
}

bool buildShaderProgram(const ShaderEntryPoints& gl, const std::vector<ShaderStage>& stages,
                        GLuint& program, std::string& error) {
  program = 0;
  std::vector<GLuint> shaders;
  for (const ShaderStage& stage : stages) {
    const GLuint shader = gl.createShader(stage.type);
    // The shader is recorded before it compiles, so the failure path deletes it together with the
    // stages that compiled earlier.
    shaders.push_back(shader);
    const GLchar* text = stage.source.c_str();
    // With null for the lengths, GL reads the text up to its terminating null. It copies the
    // source during the call, so `text` need not outlive it.
    gl.shaderSource(shader, 1, &text, nullptr);
    gl.compileShader(shader);
    GLint compiled = GL_FALSE;
    gl.getShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_FALSE) {
      error = "compile failed: " + readInfoLog(shader, gl.getShaderiv, gl.getShaderInfoLog);
      deleteShaders(gl, shaders);
      return false;
    }
  }
  const GLuint linked = gl.createProgram();
  for (GLuint shader : shaders) gl.attachShader(linked, shader);
  gl.linkProgram(linked);
  deleteShaders(gl, shaders);  // they stay alive while attached
  GLint status = GL_FALSE;
  gl.getProgramiv(linked, GL_LINK_STATUS, &status);
  if (status == GL_FALSE) {
    // The log has to be read before the program is deleted, because it belongs to that object.
    error = "link failed: " + readInfoLog(linked, gl.getProgramiv, gl.getProgramInfoLog);
    gl.deleteProgram(linked);
    return false;
  }
  program = linked;
  return true;
}

/*
 * Times the viewer's frame under combinations of display level, normal mapping and atlas size, and
 * sets it beside minimal draws of the same triangles. For each combination runFrameBench lets
 * runBenchSetting select it and run a morph, then measures the floors, and at the end turns the
 * collected rows into one text table. The floors read the patches, rotation and textures that the
 * setting left in appState and renderer, so they have to follow it directly. Uploads and floor
 * frames end in glFinish, so that the clock includes the GL work and not just its submission.
 */
#include "tools/render/frame_bench.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "app/state.h"
#include "patch/evaluate.h"
#include "render/atlas.h"
#include "render/combiner_fallback.h"
#include "render/extensions.h"
#include "render/gl.h"
#include "render/renderer_state.h"
#include "render/shader.h"
#include "tools/render/render_session.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBenchLevel = 4;
constexpr int kSmallAtlas = kAtlasSizes[kStartupAtlasSizeIndex].textureSize;
constexpr int kLargeAtlas = kAtlasSizes[kLargestAtlasSizeIndex].textureSize;
// Each patch is submitted once per frame, with or without normal mapping.
constexpr int kPassesDrawn = 1;
constexpr int kMaxErrorsPerDrain = 64; // a lost context repeats its error forever
constexpr int kCoordsPerPoint = 3;
constexpr int kFloatsPerFloorVertex = 6; // position, normal
constexpr int kAtlasCoordsPerPoint = 2;
constexpr int kFloatsPerTexturedVertex = 8; // position, atlas (s, t), light direction
// The sampler uniforms take these plain unit numbers, while the texture calls take GL_TEXTURE0_ARB
// and GL_TEXTURE1_ARB. Both have to name the same units, or a sampler reads the wrong texture.
constexpr GLint kAtlasUnit = 0;
constexpr GLint kCubeMapUnit = 1;
constexpr double kMillisecondsPerSecond = 1000.0;
constexpr int kLineBufferSize = 1024;
constexpr int kCellBufferSize = 32;

// Version 120 keeps the built-in attributes and matrices, so this shader is fed by
// glVertexPointer, glNormalPointer and the matrix stack without any attribute locations. The shade
// is the z part of the eye-space normal: 1 when it points along the view axis towards the eye, 0
// when it is side-on or turned away.
constexpr const char* kFloorVertexShader =
    "#version 120\n"
    "varying float shade;\n"
    "void main() {\n"
    "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "  shade = max(normalize(gl_NormalMatrix * gl_Normal).z, 0.0);\n"
    "}\n";
constexpr const char* kFloorFragmentShader =
    "#version 120\n"
    "varying float shade;\n"
    "void main() { gl_FragColor = vec4(vec3(shade), 1.0); }\n";

// The textured floor: the atlas on unit 0 and the cube map on unit 1, each
// sampled once, multiplied.
constexpr const char* kTexturedFloorVertexShader =
    "#version 120\n"
    "void main() {\n"
    "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "  gl_TexCoord[1] = gl_MultiTexCoord1;\n"
    "}\n";
constexpr const char* kTexturedFloorFragmentShader =
    "#version 120\n"
    "uniform sampler2D atlas;\n"
    "uniform samplerCube cubeMap;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(atlas, gl_TexCoord[0].st) * textureCube(cubeMap, gl_TexCoord[1].stp);\n"
    "}\n";

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// glGetError hands out one recorded error per call, hence the loop. Callers use the result in two
// ways: runBenchSetting adds it to its count, or ignores it where older errors only have to be
// cleared.
int drainGlErrors() {
  int count = 0;
  while (count < kMaxErrorsPerDrain && glGetError() != GL_NO_ERROR) ++count;
  return count;
}

long countTrianglesPerPass() {
  long count = 0;
  for (const Patch& patch : appState.scene.patches) {
    // The triangle list holds one vertex index per corner, so its length divided by the corners
    // per triangle is the number of triangles.
    count += static_cast<long>(patch.triangles.size()) / kCornersPerTriangle;
  }
  return count;
}

// The buffer entry points the floor needs besides the shader API.
struct FloorBufferEntryPoints {
  PFNGLGENBUFFERSPROC genBuffers = nullptr;
  PFNGLBINDBUFFERPROC bindBuffer = nullptr;
  PFNGLBUFFERDATAPROC bufferData = nullptr;
  PFNGLDELETEBUFFERSPROC deleteBuffers = nullptr;
};

bool resolveFloorBufferEntryPoints(FloorBufferEntryPoints& gl) {
  // The chain stops at the first name that cannot be resolved, which can leave later pointers
  // null. The struct is therefore usable only after a true result, and both floors return before
  // touching it otherwise.
  return resolveProcAddress("glGenBuffers", gl.genBuffers) && resolveProcAddress("glBindBuffer", gl.bindBuffer) &&
         resolveProcAddress("glBufferData", gl.bufferData) && resolveProcAddress("glDeleteBuffers", gl.deleteBuffers);
}

// Unshared vertices of every drawn triangle: scaled position and the
// triangle's normal, as floats.
std::vector<float> buildFloorVertices() {
  std::vector<float> vertices;
  PatchArrays arrays;
  for (const Patch& patch : appState.scene.patches) {
    computePatchArrays(patch, false, arrays);
    const std::size_t indexCount = patch.triangles.size();
    for (std::size_t k = 0; k < indexCount; ++k) {
      // Positions are looked up through the corner's vertex index, but normals by triangle number.
      // With three corners, entries 3, 4 and 5 all belong to triangle 1, whose normal starts at
      // double 3. The three corners share one normal, which is why the vertices cannot be shared
      // between triangles.
      const std::size_t triangle = k / kCornersPerTriangle;
      const double* position =
          arrays.coords.data() + static_cast<std::size_t>(patch.triangles[k]) * kCoordsPerPoint;
      const double* normal = arrays.faceNormals.data() + triangle * kCoordsPerPoint;
      // The order of these two loops is the vertex layout that measureDrawFloor describes to GL,
      // and together they push kFloatsPerFloorVertex values. A change here needs the same change
      // there.
      for (int c = 0; c < kCoordsPerPoint; ++c) vertices.push_back(static_cast<float>(position[c]));
      for (int c = 0; c < kCoordsPerPoint; ++c) vertices.push_back(static_cast<float>(normal[c]));
    }
  }
  return vertices;
}

// Unshared vertices of every drawn triangle with what normal mapping draws
// them with: scaled position, atlas coordinates and the unit direction to
// the patch's light, as floats.
std::vector<float> buildTexturedFloorVertices() {
  std::vector<float> vertices;
  PatchArrays arrays;
  for (const Patch& patch : appState.scene.patches) {
    // The flag is the one runBenchSetting derives from normalMapping. It is true here because
    // lightDirections is read below.
    computePatchArrays(patch, true, arrays);
    for (const int index : patch.triangles) {
      const std::size_t vertex = static_cast<std::size_t>(index);
      const double* position = arrays.coords.data() + vertex * kCoordsPerPoint;
      const double* atlasCoords = patch.texCoords.data() + vertex * kAtlasCoordsPerPoint;
      const double* direction = arrays.lightDirections.data() + vertex * kCoordsPerPoint;
      // Each corner becomes 3 + 2 + 3 = 8 floats. measureTexturedFloor relies on this order for
      // its offsets: position at float 0, atlas coordinates at float 3, light direction at float
      // 5.
      for (int c = 0; c < kCoordsPerPoint; ++c) vertices.push_back(static_cast<float>(position[c]));
      for (int c = 0; c < kAtlasCoordsPerPoint; ++c) {
        vertices.push_back(static_cast<float>(atlasCoords[c]));
      }
      for (int c = 0; c < kCoordsPerPoint; ++c) vertices.push_back(static_cast<float>(direction[c]));
    }
  }
  return vertices;
}

// One floor frame: clear, the triangles passCount times, glFinish.
void drawFloorFrame(GLsizei vertexCount, int passCount) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  // The push and pop keep the rotation from adding up over the frames. The Y rotation is issued
  // first, so vertices are turned about X and then about Y.
  glPushMatrix();
  glRotatef(appState.rotationY, 0.0f, 1.0f, 0.0f);
  glRotatef(appState.rotationX, 1.0f, 0.0f, 0.0f);
  for (int pass = 0; pass < passCount; ++pass) glDrawArrays(GL_TRIANGLES, 0, vertexCount);
  glPopMatrix();
  // Waits until the drawing is done. Without it the loop in timeFloorFrames would mostly time the
  // queuing of commands.
  glFinish();
}

// Milliseconds per floor frame over frameCount frames, after one untimed.
double timeFloorFrames(GLsizei vertexCount, int passCount, int frameCount) {
  // This frame takes the costs of first use, such as the driver placing the buffer, so they stay
  // out of the average. frameCount has to be above zero because it is the divisor.
  drawFloorFrame(vertexCount, passCount);
  const Clock::time_point start = Clock::now();
  for (int frame = 0; frame < frameCount; ++frame) drawFloorFrame(vertexCount, passCount);
  return millisecondsSince(start) / frameCount;
}

const char* onOff(int flag) { return flag ? "on" : "off"; }

// Saves every GL state and uploads `vertices` into a new array buffer,
// left bound; endFloorDrawing undoes both.
GLuint beginFloorDrawing(const FloorBufferEntryPoints& gl, const std::vector<float>& vertices) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  GLuint buffer = 0;
  gl.genBuffers(1, &buffer);
  gl.bindBuffer(GL_ARRAY_BUFFER, buffer);
  gl.bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                vertices.data(), GL_STATIC_DRAW);
  return buffer;
}

// Frees the floor's buffer and program and restores the saved state.
void endFloorDrawing(const ShaderEntryPoints& shaders, const FloorBufferEntryPoints& gl,
                     GLuint buffer, GLuint program) {
  // The current program is in neither attribute stack, so the pops would not reset it. It is
  // released before deleteProgram, because GL puts off deleting a program that is still in use.
  shaders.useProgram(0);
  gl.bindBuffer(GL_ARRAY_BUFFER, 0);
  gl.deleteBuffers(1, &buffer);
  shaders.deleteProgram(program);
  glPopClientAttrib();
  glPopAttrib();
  // Errors raised by a floor are dropped here, so they do not count towards a setting.
  drainGlErrors();
}

}  // namespace

std::vector<BenchSetting> makeBenchSettings(int maxLevel) {
  std::vector<BenchSetting> settings;
  // The atlas size varies fastest and the level slowest. With a maxLevel of 6 the order starts
  // 4/on/small, 4/on/large, 4/off/small, 4/off/large and then repeats for level 6. With a maxLevel
  // of 4 both halves hold the same settings.
  for (int level : {kBenchLevel, maxLevel}) {
    for (int normalMapping : {1, 0}) {
      for (int textureSize : {kSmallAtlas, kLargeAtlas}) {
        settings.push_back(BenchSetting{level, normalMapping, textureSize});
      }
    }
  }
  return settings;
}

BenchResult runBenchSetting(const BenchSetting& setting, int frameCount) {
  BenchResult result;
  result.setting = setting;
  // Clears errors from earlier work, so that glErrorCount covers this setting alone.
  drainGlErrors();
  selectDisplayLevel(setting.level);
  if (appState.textureSize != setting.textureSize) selectAtlasSize(setting.textureSize);
  appState.normalMapping = setting.normalMapping;
  // Asking for level 4 in a scene whose finest level is 3 gives 3, and that is the level the table
  // prints.
  result.drawnLevel = setting.level < appState.scene.maxLevel ? setting.level : appState.scene.maxLevel;
  result.trianglesPerPass = countTrianglesPerPass();
  // Taken before the warm-up frame, so programs compiled during that frame are counted although
  // its time is not. The same holds for its GL errors.
  const int compilesBefore = combinerCompileCount();

  startMorph();
  drawViewerFrame();
  result.glErrorCount += drainGlErrors();

  // Read after the atlas has been selected, because the scratch buffer must hold a whole image of
  // the current size.
  const std::size_t atlasBytes = renderer.atlas.startMap.pixels.size();
  std::vector<std::uint8_t> blend(atlasBytes);
  PatchArrays arrays;
  double frameTotal = 0.0;
  double rebuildTotal = 0.0;
  double blendTotal = 0.0;
  double uploadTotal = 0.0;
  // The warm-up already used the first morph, so it is started again to let the timed frames begin
  // at its start.
  startMorph();
  for (int frame = 0; frame < frameCount; ++frame) {
    // Fetched before drawViewerFrame, so that the separately timed blend uses the parameter of the
    // frame about to be drawn.
    const double t = nextFrameMorphParameter();

    Clock::time_point start = Clock::now();
    for (int pass = 0; pass < kPassesDrawn; ++pass) {
      for (Patch& patch : appState.scene.patches) {
        // The positions come first, since computePatchArrays works from the patch. The arrays are
        // overwritten by each patch, as only the time spent matters here.
        rebuildPositions(patch);
        computePatchArrays(patch, setting.normalMapping != 0, arrays);
      }
    }
    rebuildTotal += millisecondsSince(start);

    // When this branch is skipped both totals stay 0, so the blend and upload columns read 0.000.
    if (setting.normalMapping && atlasBytes > 0) {
      start = Clock::now();
      blendBytes(renderer.atlas.startMap.pixels.data(), renderer.atlas.endMap.pixels.data(), t, blend.data(),
                 atlasBytes);
      blendTotal += millisecondsSince(start);

      start = Clock::now();
      // glBindTexture acts on the active unit, so the unit is chosen first. The upload replaces
      // the whole of level 0 inside the existing texture, with size and format taken from the
      // start image.
      ext.glActiveTextureARB(GL_TEXTURE0_ARB);
      glBindTexture(GL_TEXTURE_2D, renderer.normalMapTexture);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, renderer.atlas.startMap.width, renderer.atlas.startMap.height,
                      renderer.atlas.startMap.format, GL_UNSIGNED_BYTE, blend.data());
      glFinish();
      uploadTotal += millisecondsSince(start);
    }

    start = Clock::now();
    drawViewerFrame();
    frameTotal += millisecondsSince(start);
    // Drained after the time has been added, so that the error queries are not part of the frame
    // time.
    result.glErrorCount += drainGlErrors();
  }
  // Ends the running state before the floors and the next setting.
  appState.morphing = 0;

  result.frameMs = frameTotal / frameCount;
  result.rebuildMs = rebuildTotal / frameCount;
  result.blendMs = blendTotal / frameCount;
  result.uploadMs = uploadTotal / frameCount;
  // The frame takes its blend from the worker, so only the upload is part
  // of it.
  const double rest = result.frameMs - result.rebuildMs - result.uploadMs;
  result.drawMs = rest > 0.0 ? rest : 0.0;
  result.compileCount = combinerCompileCount() - compilesBefore;
  return result;
}

double measureDrawFloor(int frameCount) {
  ShaderEntryPoints shaders;
  FloorBufferEntryPoints gl;
  if (!resolveShaderEntryPoints(ShaderApi::core, shaders) || !resolveFloorBufferEntryPoints(gl)) {
    // A negative time marks a floor that could not be measured. formatBenchTable divides only by
    // floor times above 0, so the ratio then prints as 0.00.
    return -1.0;
  }
  GLuint program = 0;
  std::string error;
  if (!buildShaderProgram(shaders,
                          {{GL_VERTEX_SHADER, kFloorVertexShader},
                           {GL_FRAGMENT_SHADER, kFloorFragmentShader}},
                          program, error)) {
    return -1.0;
  }
  const std::vector<float> vertices = buildFloorVertices();
  const GLsizei vertexCount = static_cast<GLsizei>(vertices.size() / kFloatsPerFloorVertex);
  const GLsizei stride = static_cast<GLsizei>(kFloatsPerFloorVertex * sizeof(float));

  const GLuint buffer = beginFloorDrawing(gl, vertices);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  // With an array buffer bound, the pointer arguments are byte offsets into it. Positions start at
  // 0 and normals at 3 * 4 = 12, in steps of 24 bytes, so the buffer must be bound before these
  // calls.
  glVertexPointer(kCoordsPerPoint, GL_FLOAT, stride, nullptr);
  glNormalPointer(GL_FLOAT, stride,
                  reinterpret_cast<const void*>(kCoordsPerPoint * sizeof(float)));
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  shaders.useProgram(program);

  const double milliseconds = timeFloorFrames(vertexCount, kPassesDrawn, frameCount);

  endFloorDrawing(shaders, gl, buffer, program);
  return milliseconds;
}

double measureTexturedFloor(int frameCount) {
  ShaderEntryPoints shaders;
  FloorBufferEntryPoints gl;
  // The multitexture functions are called directly further down, so they are checked here along
  // with the others, before any GL state is changed.
  if (!resolveShaderEntryPoints(ShaderApi::core, shaders) || !resolveFloorBufferEntryPoints(gl) ||
      ext.glActiveTextureARB == nullptr || ext.glClientActiveTextureARB == nullptr) {
    return -1.0;
  }
  GLuint program = 0;
  std::string error;
  if (!buildShaderProgram(shaders,
                          {{GL_VERTEX_SHADER, kTexturedFloorVertexShader},
                           {GL_FRAGMENT_SHADER, kTexturedFloorFragmentShader}},
                          program, error)) {
    return -1.0;
  }
  const std::vector<float> vertices = buildTexturedFloorVertices();
  const GLsizei vertexCount = static_cast<GLsizei>(vertices.size() / kFloatsPerTexturedVertex);
  const GLsizei stride = static_cast<GLsizei>(kFloatsPerTexturedVertex * sizeof(float));
  // Turns a count of floats into the byte offset GL expects: 3 floats give 12 and 5 give 20,
  // within a stride of 32 bytes.
  const auto offset = [](int floats) {
    return reinterpret_cast<const void*>(static_cast<std::size_t>(floats) * sizeof(float));
  };

  const GLuint buffer = beginFloorDrawing(gl, vertices);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(kCoordsPerPoint, GL_FLOAT, stride, nullptr);
  // The client-side unit decides which texture coordinate array the next calls set up. It is
  // separate from the active unit used for binding below, so both have to be switched.
  ext.glClientActiveTextureARB(GL_TEXTURE0_ARB);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(kAtlasCoordsPerPoint, GL_FLOAT, stride, offset(kCoordsPerPoint));
  ext.glClientActiveTextureARB(GL_TEXTURE1_ARB);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(kCoordsPerPoint, GL_FLOAT, stride,
                    offset(kCoordsPerPoint + kAtlasCoordsPerPoint));
  // These are the renderer's own textures, used as the setting left them. Unit 0 is handled last
  // and so stays active.
  ext.glActiveTextureARB(GL_TEXTURE1_ARB);
  glBindTexture(GL_TEXTURE_CUBE_MAP, renderer.cubeMapTexture);
  ext.glActiveTextureARB(GL_TEXTURE0_ARB);
  glBindTexture(GL_TEXTURE_2D, renderer.normalMapTexture);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  shaders.useProgram(program);
  // uniform1i writes to the program in use, so useProgram has to come first. The names must match
  // the sampler names in kTexturedFloorFragmentShader.
  shaders.uniform1i(shaders.getUniformLocation(program, "atlas"), kAtlasUnit);
  shaders.uniform1i(shaders.getUniformLocation(program, "cubeMap"), kCubeMapUnit);

  const double milliseconds = timeFloorFrames(vertexCount, kPassesDrawn, frameCount);

  endFloorDrawing(shaders, gl, buffer, program);
  return milliseconds;
}

std::string formatBenchTable(const std::vector<BenchResult>& results, int frameCount, int width,
                             int height) {
  std::string table;
  char line[kLineBufferSize];
  std::snprintf(line, sizeof line,
                "prelune-render benchmark: %d frames per setting (\"Start Morph\" then %d drawn "
                "frames), %dx%d, after one untimed warm-up frame\n\n",
                frameCount, frameCount, width, height);
  table += line;
  // The column widths here repeat those of the row format below. They have to be changed together,
  // or the headings no longer stand over their numbers.
  std::snprintf(line, sizeof line,
                "%5s %4s %5s %9s %7s %9s %9s %9s %9s %9s %9s %7s %9s %8s %8s %6s\n", "level",
                "nmap", "atlas", "tris/pass", "fps", "frame", "rebuild", "blend", "upload",
                "draw", "floor", "x floor", "tfloor", "x tfloor", "compiles", "errors");
  table += line;
  for (const BenchResult& r : results) {
    // A frame of 12.5 ms gives 80.0 frames per second. A time of zero gives 0 in place of a
    // division by zero.
    const double fps = r.frameMs > 0.0 ? kMillisecondsPerSecond / r.frameMs : 0.0;
    const double ratio = r.floorMs > 0.0 ? r.frameMs / r.floorMs : 0.0;
    // The textured columns are text so that they can show a dash when normal mapping is off or the
    // textured floor has no positive time.
    char texturedFloor[kCellBufferSize] = "-";
    char texturedRatio[kCellBufferSize] = "-";
    if (r.setting.normalMapping && r.texturedFloorMs > 0.0) {
      std::snprintf(texturedFloor, sizeof texturedFloor, "%.3f", r.texturedFloorMs);
      std::snprintf(texturedRatio, sizeof texturedRatio, "%.2f", r.frameMs / r.texturedFloorMs);
    }
    std::snprintf(line, sizeof line,
                  "%5d %4s %5d %9ld %7.1f %9.3f %9.3f %9.3f %9.3f %9.3f %9.3f %7.2f %9s %8s %8d "
                  "%6d\n",
                  r.drawnLevel, onOff(r.setting.normalMapping), r.setting.textureSize,
                  r.trianglesPerPass, fps, r.frameMs, r.rebuildMs, r.blendMs, r.uploadMs,
                  r.drawMs, r.floorMs, ratio, texturedFloor, texturedRatio, r.compileCount,
                  r.glErrorCount);
    table += line;
  }
  table +=
      "\nTimes are milliseconds per frame, averaged over the morph.\n"
      "  frame    onDisplay (clear, drawScene, renderFrame) + glFinish: the whole frame\n"
      "  rebuild  rebuildPositions + computePatchArrays of every patch (each patch is\n"
      "           submitted once per frame), timed apart from the frame\n"
      "  blend    blendBytes of the whole atlas at the frame's t, timed apart (nmap on);\n"
      "           the worker thread makes it while the frame before draws: not in frame\n"
      "  upload   glTexSubImage2D of atlas level 0 + glFinish, timed apart (nmap on)\n"
      "  draw     frame - rebuild - upload: submission, rasterisation, state changes\n"
      "  floor    the same final triangles once from a prebuilt float vertex buffer\n"
      "           (unshared vertices, glDrawArrays, trivial shader) + clear + glFinish\n"
      "  x floor  frame / floor of the same level\n"
      "  tfloor   the same triangles once from a prebuilt float vertex buffer with the\n"
      "           atlas and light-direction coordinates, a shader that samples the atlas\n"
      "           and the cube map once each and multiplies them + clear + glFinish\n"
      "           (nmap on; same level and atlas)\n"
      "  x tfloor frame / tfloor\n"
      "  compiles fragment programs the combiner fallback compiled in the setting\n"
      "  errors   GL errors raised in the setting\n";
  return table;
}

std::string runFrameBench(int frameCount, int width, int height) {
  std::vector<BenchResult> results;
  for (const BenchSetting& setting : makeBenchSettings(appState.scene.maxLevel)) {
    BenchResult result = runBenchSetting(setting, frameCount);
    // Right after the setting: its level, atlas and light are still
    // current, and a machine whose speed drifts over the run drifts
    // little between a setting and its floors.
    result.floorMs = measureDrawFloor(frameCount);
    // With normal mapping off, texturedFloorMs keeps its default of 0.
    if (setting.normalMapping) result.texturedFloorMs = measureTexturedFloor(frameCount);
    results.push_back(result);
  }
  return formatBenchTable(results, frameCount, width, height);
}

#include "render/patch_draw.h"

#include <cstddef>

#include "patch/evaluate.h"
#include "render/combiners.h"
#include "render/extensions.h"
#include "render/gl.h"

constexpr GLint kPositionComponents = 3;
constexpr GLint kTexCoordComponents = 2;
constexpr GLint kLightDirectionComponents = 3;
constexpr std::size_t kNormalComponents = 3;
// A corner record of the array drawing: position and face normal, then
// with light directions the atlas coordinates and the light direction.
constexpr std::size_t kCornerPosition = 0;
constexpr std::size_t kCornerNormal = 3;
constexpr std::size_t kCornerTexCoord = 6;
constexpr std::size_t kCornerDirection = 8;
constexpr std::size_t kCornerFloatsPlain = 6;
constexpr std::size_t kCornerFloatsLit = 11;

// Makes the current pass state take effect: the combiner fallback binds (or
// unbinds) its fragment program. Runs right before each drawing, and after
// secondPassState where no drawing follows.
static void settlePassState() {
  if (ext.prepareCombinersForDraw != nullptr) ext.prepareCombinersForDraw();
}

// Enables the vertex array and, with light directions, the texture
// coordinate arrays of client units 0 (atlas coordinates) and 1 (light
// directions), and points them at the given data; client unit 1 stays
// active.
static void pointArrays(GLenum type, GLsizei stride, const void* positions, const void* texCoords,
                        const void* directions, bool withLightDirections) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(kPositionComponents, type, stride, positions);
  if (!withLightDirections) return;
  ext.glClientActiveTextureARB(GL_TEXTURE0_ARB);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(kTexCoordComponents, type, stride, texCoords);
  ext.glClientActiveTextureARB(GL_TEXTURE1_ARB);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(kLightDirectionComponents, type, stride, directions);
}

static void pointAtDoubleArrays(const Patch& patch, const PatchArrays& arrays, bool withLightDirections) {
  pointArrays(GL_DOUBLE, 0, arrays.coords.data(), patch.texCoords.data(),
              arrays.lightDirections.data(), withLightDirections);
}

// The reference submission: immediate mode, glNormal3dv before each
// triangle and glArrayElement for each corner from the double arrays.
static void submitImmediate(const Patch& patch, const PatchArrays& arrays, bool withLightDirections) {
  pointAtDoubleArrays(patch, arrays, withLightDirections);
  settlePassState();
  const std::size_t indexCount = patch.triangles.size();
  const int* indices = patch.triangles.data();
  const double* normals = arrays.faceNormals.data();
  glBegin(GL_TRIANGLES);
  for (std::size_t k = 0; k < indexCount; ++k) {
    if (k % kCornersPerTriangle == 0) {
      glNormal3dv(normals + (k / kCornersPerTriangle) * kNormalComponents);
    }
    glArrayElement(indices[k]);
  }
  glEnd();
}

// One float record per triangle corner: the values immediate mode sends
// for that corner, each rounded to float as GL rounds a double.
static void fillCorners(const Patch& patch, PatchArrays& arrays, bool withLightDirections) {
  const std::size_t stride = withLightDirections ? kCornerFloatsLit : kCornerFloatsPlain;
  const std::size_t indexCount = patch.triangles.size();
  arrays.corners.resize(indexCount * stride);
  float* out = arrays.corners.data();
  const int* indices = patch.triangles.data();
  const double* coords = arrays.coords.data();
  const double* normals = arrays.faceNormals.data();
  const double* texCoords = patch.texCoords.data();
  const double* directions = arrays.lightDirections.data();
  for (std::size_t k = 0; k < indexCount; ++k, out += stride) {
    const std::size_t v = static_cast<std::size_t>(indices[k]);
    const double* p = coords + v * kPositionComponents;
    const double* n = normals + (k / kCornersPerTriangle) * kNormalComponents;
    out[kCornerPosition] = static_cast<float>(p[0]);
    out[kCornerPosition + 1] = static_cast<float>(p[1]);
    out[kCornerPosition + 2] = static_cast<float>(p[2]);
    out[kCornerNormal] = static_cast<float>(n[0]);
    out[kCornerNormal + 1] = static_cast<float>(n[1]);
    out[kCornerNormal + 2] = static_cast<float>(n[2]);
    if (!withLightDirections) continue;
    const double* uv = texCoords + v * kTexCoordComponents;
    const double* d = directions + v * kLightDirectionComponents;
    out[kCornerTexCoord] = static_cast<float>(uv[0]);
    out[kCornerTexCoord + 1] = static_cast<float>(uv[1]);
    out[kCornerDirection] = static_cast<float>(d[0]);
    out[kCornerDirection + 1] = static_cast<float>(d[1]);
    out[kCornerDirection + 2] = static_cast<float>(d[2]);
  }
}

// The same corners from one float array with a single glDrawArrays. The
// arrays are pointed back at the double data afterwards and the last face
// normal is made current, so the patch leaves the state immediate mode
// leaves.
static void submitArrays(const Patch& patch, PatchArrays& arrays, bool withLightDirections) {
  fillCorners(patch, arrays, withLightDirections);
  const GLsizei stride = static_cast<GLsizei>(
      (withLightDirections ? kCornerFloatsLit : kCornerFloatsPlain) * sizeof(float));
  const float* base = arrays.corners.data();
  pointArrays(GL_FLOAT, stride, base + kCornerPosition, base + kCornerTexCoord,
              base + kCornerDirection, withLightDirections);
  glEnableClientState(GL_NORMAL_ARRAY);
  glNormalPointer(GL_FLOAT, stride, base + kCornerNormal);
  settlePassState();
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(patch.triangles.size()));
  glDisableClientState(GL_NORMAL_ARRAY);
  glNormalPointer(GL_FLOAT, 0, nullptr);

  const std::size_t triangleCount = patch.triangles.size() / kCornersPerTriangle;
  if (triangleCount > 0) {
    glNormal3dv(arrays.faceNormals.data() + (triangleCount - 1) * kNormalComponents);
  }
  pointAtDoubleArrays(patch, arrays, withLightDirections);
}

void render(Patch& patch, const PatchDrawSettings& settings, PatchArrays& arrays) {
  const bool withLightDirections = settings.normalMapping;
  rebuildPositions(patch);
  computePatchArrays(patch, withLightDirections, arrays);

  if (settings.immediateSubmission) {
    submitImmediate(patch, arrays, withLightDirections);
  } else {
    submitArrays(patch, arrays, withLightDirections);
  }

  glDisableClientState(GL_VERTEX_ARRAY);
  if (withLightDirections) {
    ext.glClientActiveTextureARB(GL_TEXTURE0_ARB);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    ext.glClientActiveTextureARB(GL_TEXTURE1_ARB);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
}

void drawPatch(Patch& patch, Vec3d light, const PatchDrawSettings& settings,
               PatchArrays& arrays) {
  if (!settings.normalMapping) {
    render(patch, settings, arrays);
    return;
  }
  patch.lightVec.x = light.x;
  patch.lightVec.z = light.z;
  firstPassState();
  render(patch, settings, arrays);
  secondPassState();
  if (settings.submitSecondPass) {
    render(patch, settings, arrays);
  } else {
    settlePassState();
  }
}

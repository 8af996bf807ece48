#include "render/patch_draw.h"

#include <cstddef>

#include "app/state.h"
#include "patch/evaluate.h"
#include "render/combiners.h"
#include "render/extensions.h"
#include "render/gl.h"

constexpr GLint kPositionComponents = 3;
constexpr GLint kTexCoordComponents = 2;
constexpr GLint kLightDirectionComponents = 3;
constexpr std::size_t kTriangleInts = 3;
constexpr std::size_t kNormalComponents = 3;

// Makes the current pass state take effect as a draw call would, without
// drawing: the combiner fallback binds (or unbinds) its fragment program.
static void settlePassState() {
  if (ext.prepareCombinersForDraw != nullptr) ext.prepareCombinersForDraw();
}

void render(Patch& patch) {
  const bool withLightDirections = appState.normalMapping != 0;
  PatchArrays& arrays = appState.drawArrays;
  rebuildPositions(patch);
  computePatchArrays(patch, withLightDirections, arrays);

  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(kPositionComponents, GL_DOUBLE, 0, arrays.coords.data());
  if (withLightDirections) {
    ext.glClientActiveTextureARB(GL_TEXTURE0_ARB);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(kTexCoordComponents, GL_DOUBLE, 0, patch.texCoords.data());
    ext.glClientActiveTextureARB(GL_TEXTURE1_ARB);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(kLightDirectionComponents, GL_DOUBLE, 0, arrays.lightDirections.data());
  }

  if (ext.prepareCombinersForDraw != nullptr) ext.prepareCombinersForDraw();
  const std::size_t indexCount = patch.triangles.size();
  const int* indices = patch.triangles.data();
  const double* normals = arrays.faceNormals.data();
  glBegin(GL_TRIANGLES);
  for (std::size_t k = 0; k < indexCount; ++k) {
    if (k % kTriangleInts == 0) glNormal3dv(normals + (k / kTriangleInts) * kNormalComponents);
    glArrayElement(indices[k]);
  }
  glEnd();

  glDisableClientState(GL_VERTEX_ARRAY);
  if (withLightDirections) {
    ext.glClientActiveTextureARB(GL_TEXTURE0_ARB);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    ext.glClientActiveTextureARB(GL_TEXTURE1_ARB);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
}

void drawPatch(int patchIndex, Vec3d light) {
  Patch& patch = appState.patches[static_cast<std::size_t>(patchIndex)];
  if (appState.normalMapping == 0) {
    render(patch);
    return;
  }
  patch.lightVec.x = light.x;
  patch.lightVec.z = light.z;
  firstPassState();
  render(patch);
  secondPassState();
  if (appState.submitSecondPass) {
    render(patch);
  } else {
    settlePassState();
  }
}

#pragma once

#include "patch/evaluate.h"
#include "patch/patch.h"

// How the patches of one frame are drawn; the viewer fills it from its
// state, tests set it directly.
struct PatchDrawSettings {
  bool normalMapping = true;
  // Sends each corner in immediate mode (glArrayElement), the reference the
  // array drawing is compared with, instead of one float array.
  bool immediateSubmission = false;
  // Submits a normal-mapped patch a second time after secondPassState, as
  // the two-pass drawing did (see drawPatch); tests turn it on to compare.
  bool submitSecondPass = false;
};

// Rebuilds the patch (rebuildPositions) and draws its triangle list with the
// GL state current at the call. Each triangle corner carries its position
// times kDisplayScale, the triangle's face normal and, with
// settings.normalMapping on, its atlas coordinates (patch.texCoords) on
// texture unit 0 and its light direction on unit 1. By default the corners
// go to GL as one float array with glDrawArrays; with
// settings.immediateSubmission they go in immediate mode (glNormal3dv before
// each triangle's first glArrayElement from GL_DOUBLE arrays), and both give
// GL the same values, so the same pixels. Calls ext.prepareCombinersForDraw,
// when set, right before the drawing. `arrays` is scratch storage, reused
// from patch to patch and frame to frame, so that drawing allocates nothing
// once it has grown to the largest patch.
// Either way the patch leaves the vertex array pointer and, with normal
// mapping, the texture-coordinate pointers of client units 0 and 1 at the
// GL_DOUBLE arrays (coordinates, patch.texCoords, light directions), every
// array disabled, the last face normal current and, with normal mapping
// on, client unit 1 active.
void render(Patch& patch, const PatchDrawSettings& settings, PatchArrays& arrays);

// Draws `patch`: once with normal mapping off (the
// caller has set plainLightingState); else copies light.x and light.z into
// the patch's lightVec, draws it after firstPassState, then applies
// secondPassState. The geometry is not submitted a second time (unless
// settings.submitSecondPass is set): it is the same geometry under GL_LESS
// with blending off, so each of its fragments meets the depth the first
// drawing left at its pixel and fails; no colour or depth would change.
// The pre-draw hook still runs after secondPassState, so the GL state a
// patch leaves is the one a second drawing would leave.
void drawPatch(Patch& patch, Vec3d light, const PatchDrawSettings& settings,
               PatchArrays& arrays);

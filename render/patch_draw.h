#pragma once

#include "patch/patch.h"

// Rebuilds the patch (rebuildPositions) and draws its triangle list with the
// GL state current at the call. Each triangle corner carries its position
// times kDisplayScale, the triangle's face normal and, with
// appState.normalMapping on, its atlas coordinates (patch.texCoords) on
// texture unit 0 and its light direction on unit 1. By default the corners
// go to GL as one float array with glDrawArrays; with
// appState.immediateSubmission they go in immediate mode (glNormal3dv before
// each triangle's first glArrayElement from GL_DOUBLE arrays), and both give
// GL the same values, so the same pixels. Calls ext.prepareCombinersForDraw,
// when set, right before the drawing. The arrays live in appState.drawArrays.
// Either way the patch leaves the vertex array pointer and, with normal
// mapping, the texture-coordinate pointers of client units 0 and 1 at the
// GL_DOUBLE arrays (coordinates, patch.texCoords, light directions), every
// array disabled, the last face normal current and, with normal mapping
// on, client unit 1 active.
void render(Patch& patch);

// Draws appState.patches[patchIndex]: once with normal mapping off (the
// caller has set plainLightingState); else copies light.x and light.z into
// the patch's lightVec, draws it after firstPassState, then applies
// secondPassState. The geometry is not submitted a second time (unless
// appState.submitSecondPass is set): it is the same geometry under GL_LESS
// with blending off, so each of its fragments meets the depth the first
// drawing left at its pixel and fails; no colour or depth would change.
// The pre-draw hook still runs after secondPassState, so the GL state a
// patch leaves is the one a second drawing would leave.
void drawPatch(int patchIndex, Vec3d light);

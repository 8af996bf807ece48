#pragma once

#include "patch/patch.h"

// Rebuilds the patch (rebuildPositions) and draws its triangle list with the
// GL state current at the call: a GL_DOUBLE vertex array of the positions
// times kDisplayScale, glNormal3dv with the face normal before each
// triangle's first glArrayElement, and with appState.normalMapping on the
// atlas coordinates (patch.texCoords, two per vertex) on client unit 0 and
// the light directions on client unit 1. Calls ext.prepareCombinersForDraw,
// when set, right before glBegin. The arrays live in appState.drawArrays.
// Leaves the vertex and texture-coordinate arrays disabled; with normal
// mapping on, client unit 1 stays active.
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

#pragma once

#include "patch/patch.h"

// Rebuilds the patch and draws its triangle list with the GL state current
// at the call: one flat normal per triangle, and with normal mapping on the
// atlas coordinates on unit 0 and light directions on unit 1.
void render(Patch& patch);

// Draws appState.patches[patchIndex]: once with normal mapping off, else
// twice, after firstPassState and after secondPassState.
void drawPatch(int patchIndex, Vec3d light);

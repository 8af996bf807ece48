#pragma once

#include <string>

#include "app/state.h"

// Places every patch of `state` where a frame at morph parameter t draws
// it: the control vertices by computeControlPositions in
// state.interpolationMode, the weights (1 - t, t), then setWeights,
// pinCorners and rebuildPositions on every patch, the same operations the
// frame runs. t above 1 is taken as 1, as the frame clamps it. Needs no GL.
void evaluateSurfaceAt(AppState& state, double t);

// Writes the current positions and triangle lists of state.patches as an
// OBJ file: one "v x y z" line per grid vertex, patch by patch in vertex
// order, in model coordinates (without the display scale) with 17
// significant digits; then, patch by patch, one "f a b c" line per
// triangle in stored order, 1-based and offset by the patch's first
// vertex. A first comment line names t. Returns false with a one-line
// message naming the file when it cannot be written.
bool writeSurfaceObj(const std::string& path, const AppState& state, double t,
                     std::string& error);

#pragma once

#include "app/state.h"

// Control vertices that the path display and interpolation mode 1 follow.
constexpr int kTrackedVertexA = 11;
constexpr int kTrackedVertexB = 12;
constexpr double kMorphStep = 0.01;
constexpr double kMorphEnd = 1.0;

// Values of AppState::interpolationMode.
constexpr int kStraightInterpolation = 0;  // every vertex from the first key to the last
constexpr int kPiecewiseInterpolation = 1; // tracked vertices through every key

// Key interval and local parameter for morph parameter t (t already
// clamped to at most kMorphEnd): keyIndex is the index i of the interval's
// upper key, local the position s in [0, 1] inside [key i - 1, key i].
// i is the first key whose time exceeds t; at kMorphEnd it is the last key.
// Needs at least two keys.
struct KeyInterval {
  int keyIndex = 1;
  double local = 0.0;
};
KeyInterval findKeyInterval(const ControlMesh& mesh, double t);

// Fills `positions` with every control vertex at morph parameter t (a t
// above kMorphEnd counts as kMorphEnd): straight from the first key to the
// last, or, in interpolation mode 1, piecewise through all keys for the
// tracked vertices that exist. Leaves `positions` empty for a mesh of
// fewer than two keys (no scene loaded). Reuses the array's storage.
void computeControlPositions(const ControlMesh& mesh, double t, int interpolationMode,
                             Vec3dArray& positions);

// Gives every patch of `state` the frame weights state.frameWeights and
// pins its three corners to state.controlPositions, as its patchCorners
// entry names them. Expects controlPositions filled for the frame.
void placePatches(AppState& state);

// Everything a frame at morph parameter t does to the geometry, without
// drawing: control vertices in `interpolationMode`, the weights
// (1 - t, t), placePatches and rebuildPositions on every patch. t above
// kMorphEnd counts as kMorphEnd. Needs no GL.
void evaluatePatchesAt(AppState& state, double t, int interpolationMode);

// One frame: clamps morphT, draws the paths, moves the control mesh, hands
// weights and corners to every patch, sets the texture state, draws every
// patch and advances the morph clock.
void renderFrame();

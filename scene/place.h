#pragma once

#include <vector>

#include "scene/scene.h"

// Control vertices that the path display and the Bezier mode follow.
constexpr int kTrackedVertexA = 11;
constexpr int kTrackedVertexB = 12;
constexpr double kMorphStep = 0.01;
constexpr double kMorphEnd = 1.0;

// How the control mesh moves between its keys. The names are the ones the
// user sees: the viewer's menu entry "Linear/Bezier Interpolation" switches
// between the two, and prelune-render's --bezier picks kBezier.
enum class InterpolationMode {
  kLinear, // every control vertex straight from the first key to the last
  kBezier, // the tracked vertices through every key, a straight piece per
           // key interval; the others as in kLinear
};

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
// last, or, in the Bezier mode, piecewise through all keys for the
// tracked vertices that exist. Leaves `positions` empty for a mesh of
// fewer than two keys (no scene loaded). Reuses the array's storage.
void computeControlPositions(const ControlMesh& mesh, double t, InterpolationMode interpolationMode,
                             Vec3dArray& positions);

// Gives every patch the blend `weights` and pins its three corners to
// `controlPositions`, as the mesh's patchCorners entry names them. Expects
// one patchCorners entry per patch and positions for every control vertex.
void placePatches(std::vector<Patch>& patches, const ControlMesh& mesh,
                  const Vec3dArray& controlPositions, const DoubleArray& weights);

// Everything a frame at morph parameter t does to the geometry, without
// drawing: control vertices in `interpolationMode`, the weights
// (1 - t, t), placePatches and rebuildPositions on every patch. t above
// kMorphEnd counts as kMorphEnd. `controlPositions` and `weights` are
// scratch storage, left holding the frame's values. Needs no GL.
void evaluatePatchesAt(std::vector<Patch>& patches, const ControlMesh& mesh, double t,
                       InterpolationMode interpolationMode, Vec3dArray& controlPositions,
                       DoubleArray& weights);

// The same with scratch storage of its own, for callers outside the frame.
void evaluatePatchesAt(std::vector<Patch>& patches, const ControlMesh& mesh, double t,
                       InterpolationMode interpolationMode);

#pragma once

#include "patch/patch.h"

// The arrays one drawing of a patch sends to OpenGL. Kept between frames
// so that the per-frame path reuses their storage.
struct PatchArrays {
  DoubleArray coords;          // 3 per vertex: pos times the display scale
  DoubleArray lightDirections; // 3 per vertex: unit vector towards lightVec
  DoubleArray faceNormals;     // 3 per triangle, in triangle order
};

// Model coordinates are multiplied by this on their way to OpenGL.
constexpr double kDisplayScale = 1.5;

// patch.weights becomes a copy of `weights`.
void setWeights(Patch& patch, const DoubleArray& weights);

// Sets the positions of corner 0 (vertex 0), corner 1 (vertex 2^L) and
// corner 2 (the last vertex).
void pinCorners(Patch& patch, Vec3d c0, Vec3d c1, Vec3d c2);

// Rebuilds the position of every non-corner vertex from the pinned
// corners, the weights and the details, level by level. Needs no GL.
void rebuildPositions(Patch& patch);

// Fills `arrays` for the current positions and triangle list: scaled
// coordinates, face normals and, when `withLightDirections`, light
// directions. Degenerate normals and directions become zero vectors.
// Needs no GL.
void computePatchArrays(const Patch& patch, bool withLightDirections, PatchArrays& arrays);

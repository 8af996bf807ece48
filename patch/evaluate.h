#pragma once

#include <vector>

#include "patch/patch.h"

// The arrays one drawing of a patch sends to OpenGL. Kept between frames
// so that the per-frame path reuses their storage.
struct PatchArrays {
  DoubleArray coords;          // 3 per vertex: pos times the display scale
  DoubleArray lightDirections; // 3 per vertex: unit vector towards lightVec
  DoubleArray faceNormals;     // 3 per triangle, in triangle order
  // The same data as floats, one record per triangle corner in triangle
  // order (kCornerFloats each: position, face normal, then with light
  // directions the two atlas coordinates and the light direction), as the
  // drawing sends it with glDrawArrays. Filled by the drawing, not here.
  std::vector<float> corners;
};

// Model coordinates are multiplied by this on their way to OpenGL.
constexpr double kDisplayScale = 1.5;

// patch.weights becomes a copy of `weights`, one weight per shape.
void setWeights(Patch& patch, const DoubleArray& weights);

// Sets the positions of corner 0 (vertex 0), corner 1 (vertex 2^L) and
// corner 2 (vertex rowStart[2^L], the last one). Nothing else moves.
void pinCorners(Patch& patch, Vec3d c0, Vec3d c1, Vec3d c2);

// Rebuilds the position of every non-corner vertex from the pinned corners,
// the weights and the details: first pos = sum of weights[k] * detail[k],
// then level by level in split-table order pos += mean of the two
// endpoints. Starts from the details, never from the last positions, so
// two calls give the same result. Every detail array must hold at least as
// many entries as weights. Needs no GL.
void rebuildPositions(Patch& patch);

// Fills `arrays` for the current positions and triangle list: scaled
// coordinates, unit face normals (B - A) x (C - A) of the scaled corners
// and, when `withLightDirections`, unit vectors from each unscaled position
// towards lightVec (else lightDirections is left empty). A zero-area
// triangle gets a zero normal and a vertex exactly at lightVec a zero
// direction, so no NaN is produced. Reuses the arrays' storage. Needs no GL.
void computePatchArrays(const Patch& patch, bool withLightDirections, PatchArrays& arrays);

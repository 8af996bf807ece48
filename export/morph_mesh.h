#pragma once

#include <vector>

#include "core/vec3d.h"
#include "patch/patch.h"
#include "scene/place.h"
#include "scene/scene.h"

// One morph target: what it adds to every mesh vertex at full weight.
struct MorphTarget {
  Vec3dArray positionDeltas; // one per mesh vertex
  Vec3dArray normalDeltas;   // unit normal at the interval's end minus at its start
};

// The surface of every patch at its selected level as one indexed mesh,
// its morph carried by targets. Target j belongs to the interval
// [breakTimes[j], breakTimes[j + 1]] of the morph parameter: its weight is
// 0 before the interval, rises linearly across it and stays 1 after it.
// So at t in interval j, with s = (t - breakTimes[j]) / (breakTimes[j + 1]
// - breakTimes[j]):
//   position = positions + targets[0 .. j-1] + s * targets[j]
// which is the surface the viewer draws at t. Normals follow the same sum
// and are only an approximation between the breaks (a blend of unit
// normals is not the normal of the blended surface).
struct MorphMesh {
  Vec3dArray positions;             // one per vertex, at t = 0
  Vec3dArray normals;               // unit, at t = 0
  IntArray triangles;               // 3 vertex indices per triangle, patch by patch in stored order
  DoubleArray breakTimes;           // ascending from 0 to 1, targets.size() + 1 entries
  std::vector<MorphTarget> targets;
  int weldedCount = 0;              // patch vertices merged into a neighbouring patch's vertex
  double sceneSize = 0.0;           // diagonal of the box around the surface at every break
  // Largest distance, over vertices and intervals, between the surface the
  // viewer draws in the middle of an interval and the one the targets give
  // there. Near zero (float rounding of doubles) when the morph is exactly
  // piecewise linear in t, as the viewer's evaluation makes it.
  double midpointDeviation = 0.0;
};

// Welding tolerance, as a fraction of the scene size: vertices of two
// patches closer than this at every break (and in the middle of every
// interval) become one vertex.
constexpr double kWeldTolerance = 1e-9;

// The morph parameters at which the surface's motion changes direction.
// The linear mode moves every control vertex on one line from the first
// key to the last and blends the details by (1 - t, t): {0, 1}. In the
// Bezier mode the tracked vertices turn at every key: 0, the
// key times strictly between 0 and 1, and 1 (keys at or before 0 lie
// outside the morph).
DoubleArray computeMorphBreakTimes(const ControlMesh& controlMesh,
                                   InterpolationMode interpolationMode);

// Builds `mesh` from the triangles each patch holds (selectLevel) and the
// surface the viewer draws at each break time in `interpolationMode`.
// Grid vertices that no triangle uses are left out. A vertex on a patch's
// boundary is welded with vertices of other patches that stay within the
// welding tolerance of it at every break and mid-interval time, so that
// the mesh is connected and shading is smooth across seams; vertices that
// part at any time stay separate. Vertices are numbered in order of first
// use by the triangle lists. Per-vertex normals are the area-weighted mean
// of the face normals (B - A) x (C - A) around the vertex; where they
// cancel (zero-area surroundings) the normal is +z.
// `patches` is scratch: their positions are left at t = 1. Expects every
// patchCorners entry to name control vertices of every key.
void buildMorphMesh(std::vector<Patch>& patches, const ControlMesh& controlMesh,
                    InterpolationMode interpolationMode, MorphMesh& mesh);

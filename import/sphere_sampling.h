#pragma once

#include <vector>

#include "core/vec3d.h"
#include "import/base_mesh.h"

// The shared sampling of an imported scene: where on the sphere both
// shapes are sampled. Made once and handed on to sampling, measures and
// baking, so every stage looks up the same directions.
struct SphereSampling {
  BaseMesh base;                        // patch p is triangle p; its vertices are the control mesh
  int maxLevel = 0;                     // grid level of every patch
  std::vector<Vec3dArray> sphereGrids;  // [patch]: unit points in patch vertex order
};

// The sampling of the sphere base mesh `base` (makeSphereBaseMesh) at
// level `maxLevel`: every triangle's computeSphereGrid, so a point on an
// edge two patches share has the same bits in both grids.
SphereSampling makeSphereSampling(const BaseMesh& base, int maxLevel);

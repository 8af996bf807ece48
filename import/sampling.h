#pragma once

#include <vector>

#include "core/vec3d.h"
#include "import/base_mesh.h"
#include "import/correspondence.h"
#include "import/sphere_locator.h"
#include "import/sphere_sampling.h"
#include "mesh/mesh.h"
#include "scene/scene.h"

// One mesh ready to be sampled through its spherical map: the mesh in the
// scene's coordinates, its unit vertex normals there, and the locator of
// its spherical map. The map is turned by turning the directions looked
// up in it the opposite way, so that its points keep their bits (a turn of
// the points could, by rounding, fold a face that is nearly flat).
struct MappedShape {
  TriangleMesh mesh;
  Vec3dArray normals;    // one per position
  SphereLocator locator; // over the map's points and mesh.triangles
  Rotation directionTurn; // applied to a direction before it is located
};

// Where `direction` (any non-zero vector) lies in the shape's map:
// locateOnSphere of the direction turned by directionTurn.
SpherePosition locateOnShape(const MappedShape& shape, Vec3d direction);

// The surface point at a located position: the weights applied to the
// face's three positions, always in corner order, so equal positions give
// equal bits.
Vec3d samplePosition(const MappedShape& shape, const SpherePosition& position);

// The interpolated vertex normal at a located position, of unit length
// ((0, 0, 1) where the three normals cancel).
Vec3d sampleNormal(const MappedShape& shape, const SpherePosition& position);

// Two shapes sampled on one base mesh: for each shape the grid of every
// patch (three doubles per vertex in patch vertex order, patch p being
// triangle p of the base mesh) and the sampled base-mesh vertices, the
// control mesh's positions at that shape's key.
struct SampledScene {
  int maxLevel = 0;
  std::vector<DoubleArray> grids[2];   // [shape][patch]
  Vec3dArray controlPositions[2];      // [shape][base vertex]
  std::vector<IntArray> patchCorners;  // base triangle p's three vertices
};

// Samples both shapes at every grid point of `sampling` and at every base
// vertex. A grid corner and the control position of its base vertex get
// the same bits, and so do the points of an edge that two patches share.
// `shapes` holds shape 0 and shape 1.
SampledScene sampleScene(const SphereSampling& sampling, const MappedShape shapes[2]);

// The scene of `sampled`: patch p built from its two grids (makePatch), the
// control mesh with two keys, at 0 the base vertices sampled on shape 0 and
// at 1 those sampled on shape 1, and the base triangles as patch corners.
Scene makeImportedScene(const SampledScene& sampled);

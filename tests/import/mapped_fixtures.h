#pragma once

#include <functional>
#include <string>

#include "core/vec3d.h"
#include "import/sampling.h"
#include "import/sphere_sampling.h"
#include "mesh/mesh.h"

// Star-shaped test meshes, whose radial projection is a valid spherical map.

// The unit icosahedron split in four `splits` times, vertices on the unit
// sphere, wound outward.
TriangleMesh makeUnitIcosphere(int splits);

// Radius of a star-shaped body along a unit direction.
using RadiusFunction = std::function<double(Vec3d)>;

// The icosphere with each vertex d moved to radius(d) * d; `spherePoints`
// gets the unit directions d (the radial map).
TriangleMesh makeStarMesh(int splits, const RadiusFunction& radius, Vec3dArray& spherePoints);

// Area-weighted unit vertex normals.
Vec3dArray computeAreaNormals(const TriangleMesh& mesh);

// The shape as sampling needs it: mesh, normals, locator of `spherePoints`.
MappedShape makeMappedShape(const TriangleMesh& mesh, const Vec3dArray& spherePoints);

// A lumpy egg without symmetry: different extents along x, y, z and a
// bump towards +x +y, so that no axis flip maps it onto itself.
double computeEggRadius(Vec3d d);

// The names of the drawn dumbbell and hand (tests/mesh/test_shapes), in
// the order prepareDumbbellAndHand fills its shapes.
extern const char* const kDumbbellAndHandNames[2];

// The drawn dumbbell and hand of `shapeLevel`, each mapped to the sphere
// and prepared for sampling as the import prepares them. False with
// `error` when a map fails or keeps a flipped face.
bool prepareDumbbellAndHand(int shapeLevel, MappedShape shapes[2], std::string& error);

// countFoldedSamples of `shape`'s grids on `sampling`, with a tree of the
// shape's mesh made for the call.
int countMeshFolds(const SphereSampling& sampling, const std::vector<DoubleArray>& grids,
                   const MappedShape& shape);

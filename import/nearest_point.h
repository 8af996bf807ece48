#pragma once

#include "core/vec3d.h"
#include "import/sampling.h"

// The point of a mapped shape's mesh nearest to a point in space, found by
// a walk over the faces from a face close by (where the map puts the
// point's sphere direction), as a check that knows nothing of the map
// would find it by searching the whole mesh: on a thin limb the map's
// point and the nearest point can lie on faces whose normals part by 60 to
// 110 degrees.
//
// The walk steps to a face that holds a strictly nearer point, among the
// faces the current nearest point touches (across the edge it lies on, or
// around the vertex it lies at), and stops where none does: a nearest
// point of the surface around it. It ends at the global nearest point
// whenever no nearer part of the mesh lies beyond a farther one, and
// costs a few faces per step rather than a search of the mesh.

// The nearest point of the mesh of `shape` to `point` by the walk from
// `start` (a face of the mesh; its weights are not used), as a face and the
// weights of its corners. Equal inputs give equal bits.
SpherePosition findNearestOnShape(const MappedShape& shape, Vec3d point, const SpherePosition& start);

// The normal a drawn sample triangle of `shape` should point along: the
// interpolated normal at the mesh point nearest to `drawnCentre` (the mean
// of its three surface points), walked to from where the map puts
// `sphereCentre` (the sum of its three sphere points, any non-zero length).
Vec3d findExpectedNormal(const MappedShape& shape, Vec3d drawnCentre, Vec3d sphereCentre);

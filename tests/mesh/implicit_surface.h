#pragma once

#include <functional>

#include "core/vec3d.h"
#include "mesh/mesh.h"

// Closed surfaces drawn as the zero set of a smooth function, for test
// shapes with limbs that a deformed sphere cannot give (legs side by side,
// arms hanging beside a body).

// A field over space: negative inside the shape, positive outside, about
// the signed distance near the surface (model units).
using ImplicitField = std::function<double(Vec3d)>;

// Axis-aligned box of the grid and its cell size (model units).
struct ImplicitGrid {
  Vec3d low;
  Vec3d high;
  double cell = 0.0;
};

// The zero set of `field` over `grid`, by marching tetrahedra (each cube
// cut into the six tetrahedra around its diagonal, so neighbouring cubes
// agree on their faces): one vertex per grid edge that the surface crosses,
// placed by linear interpolation and kept a little away from the grid
// points, faces counter-clockwise seen from outside (the positive side).
// Then `smoothingPasses` passes move every vertex halfway towards the mean
// of its neighbours and back onto the zero set along the field's gradient,
// evening the triangles out. The field must be positive on the grid's
// border. The result is closed and manifold; its genus is that of the
// drawn shape, as far as the cell resolves it.
TriangleMesh makeImplicitSurface(const ImplicitField& field, const ImplicitGrid& grid,
                                 int smoothingPasses);

// Distance from `p` to the segment from `a` to `b`, less `radius`: a
// capsule's field.
double computeCapsuleField(Vec3d p, Vec3d a, Vec3d b, double radius);

// The smooth minimum of two fields (Quilez's polynomial smooth minimum):
// min(a, b) where they differ by more than `blend`, a rounded fillet of
// about `blend` where they meet.
double blendFields(double a, double b, double blend);

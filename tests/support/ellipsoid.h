#pragma once

#include "core/vec3d.h"

// An ellipsoid x^2/a^2 + y^2/b^2 + z^2/c^2 = 1 about the origin, its
// semi-axes a, b, c held in `semiAxes` (x, y, z): the shapes whose normals
// the tests know in closed form everywhere.

// The distance from the centre to the surface along the direction `d`
// (any length but zero).
double computeEllipsoidRadius(Vec3d semiAxes, Vec3d d);

// The unit outward normal at the surface point `p`: the direction of the
// gradient (x/a^2, y/b^2, z/c^2).
Vec3d computeEllipsoidNormal(Vec3d semiAxes, Vec3d p);

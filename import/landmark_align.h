#pragma once

#include "core/vec3d.h"
#include "import/correspondence.h"

// The rotation R that best turns the points `moving` onto the points
// `fixed` (same count, pair i being fixed[i] and moving[i]), about the
// origin: it maximises sum_i fixed[i] . R moving[i] + seedWeight *
// trace(R^T seed) (Kabsch, with a pull towards `seed`). Pairs that do not
// settle a turn (one pair, or all on one line through the origin) leave
// the turn about their line to the seed; seedWeight 0 with such pairs
// gives one of the equally good turns.
Rotation fitLandmarkRotation(const Vec3dArray& fixed, const Vec3dArray& moving,
                             const Rotation& seed, double seedWeight);

// Whether the pairs settle a turn on their own: the second largest
// singular value of sum_i fixed[i] moving[i]^T is above 1e-6 of the
// largest.
bool landmarksSettleRotation(const Vec3dArray& fixed, const Vec3dArray& moving);

#pragma once

#include <vector>

#include "import/base_mesh.h"
#include "scene/scene.h"

// Finest level of the default scene's patches.
constexpr int kDefaultSceneLevel = 5;

// Key times of the default scene: the first is 0, the last exactly 1.
extern const DoubleArray kDefaultKeyTimes;

// Builds the default scene over `mesh` at level `maxLevel`: patch p is
// triangle p, its grid points placed by computeGridRestPoint and projected
// onto venus (shape 0) and the tiger (shape 1), so neighbouring patches
// share their edge and corner vertices bit for bit. The first key holds
// venus' points at the control vertices, the last key the tiger's; the
// keys between move every control vertex on the straight blend except the
// tracked ones (11 and 12), which leave it on a loop in the view plane,
// lifted towards the viewer, so that their piecewise path differs visibly
// from the straight one and stays in front of the surface.
Scene makeDefaultScene(const BaseMesh& mesh, int maxLevel);

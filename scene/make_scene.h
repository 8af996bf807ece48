#pragma once

#include <vector>

#include "scene/scene.h"

// A scene of level `maxLevel` whose patch p is built from firstGrids[p]
// (shape 0) and secondGrids[p] (shape 1), each three doubles per grid
// vertex in vertex order (makePatch), with `mesh` as its control mesh.
// Expects as many second grids as first grids and 0 <= maxLevel <=
// kMaxSupportedLevel.
Scene makeScene(int maxLevel, const std::vector<DoubleArray>& firstGrids,
                const std::vector<DoubleArray>& secondGrids, const ControlMesh& mesh);

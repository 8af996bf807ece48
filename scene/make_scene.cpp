/*
 * Builds a scene in memory from raw shape grids and a copy of the given control mesh, checking
 * only that the grid counts agree.
 */
#include "scene/make_scene.h"

#include <cassert>

#include "patch/build.h"

Scene makeScene(int maxLevel, const std::vector<DoubleArray>& firstGrids,
                const std::vector<DoubleArray>& secondGrids, const ControlMesh& mesh) {
  assert(firstGrids.size() == secondGrids.size() && "one grid per shape and patch");
  Scene scene;
  scene.maxLevel = maxLevel;
  for (std::size_t p = 0; p < firstGrids.size(); ++p) {
    // Patch p keeps index p, which patchCorners relies on.
    scene.patches.push_back(makePatch(firstGrids[p], secondGrids[p], maxLevel));
  }
  scene.controlMesh = mesh;
  return scene;
}

/*
 * Brings a scene file into the viewer's state. The scene is read and prepared in a local object
 * and moved into the state last, so a failed read leaves the state as it was. At start-up
 * loadScene turns such a failure into the end of the program.
 */
#include "app/scene.h"

#include <algorithm>
#include <utility>

#include "core/fatal.h"
#include "patch/build.h"
#include "patch/level.h"
#include "render/atlas.h"
#include "scene/scene_file.h"

bool loadSceneFile(const char* path, AppState& state, std::string& error) {
  Scene scene;
  const SceneReadResult result = readScene(path, scene, error);
  // Other failures keep the reader's own text.
  if (result == SceneReadResult::kCannotOpen) error = kSceneNotFoundMessage;
  if (result != SceneReadResult::kRead) return false;
  installScene(scene, state);
  return true;
}

void installScene(Scene& scene, AppState& state) {
  // The display level never exceeds the finest level, so that every 'x'
  // coarsens the picture; the fixed start-up line still names level 4.
  state.displayLevel = std::min(state.displayLevel, scene.maxLevel);
  const int edgeVertexCount = computeEdgeVertexCount(scene.maxLevel);
  for (std::size_t p = 0; p < scene.patches.size(); ++p) {
    Patch& patch = scene.patches[p];
    // The patch's index picks its atlas tile, so reordering the patches would change their normal
    // maps.
    computeTileCoords(edgeVertexCount, static_cast<int>(p), patch.texCoords, state.textureSize,
                      state.tileInterior);
    selectLevel(patch, state.displayLevel);
  }
  state.scene = std::move(scene);
}

void loadScene(const char* path) {
  std::string error;
  if (!loadSceneFile(path, appState, error)) fatalError(error);
}

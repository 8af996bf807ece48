#pragma once

// Small scenes for the loader, frame and viewer tests, written out as text
// files in the scene format, and flat normal-map atlases to go with them.

#include <cstddef>
#include <string>
#include <vector>

#include "scene/scene.h"

// Everything a scene file holds, in memory.
struct SceneData {
  int maxLevel = 0;
  int reserved = 0;
  std::vector<DoubleArray> firstGrids;  // one per patch, 3 reals per vertex
  std::vector<DoubleArray> secondGrids;
  ControlMesh mesh;
};

// A four-sided pyramid seen from above: control vertex 0 is the apex,
// 1 .. 4 the base square, 11 and 12 the tracked vertices; 13 control
// vertices in all, keys at 0, 0.5 and 1. Patch p spans base vertices
// p + 1 and (p + 1) % 4 + 1 and the apex (corner 2); its shape 0 bulges
// up and shape 1 down, by amounts that differ per patch, so every grid
// number is distinct. Fits the view: all coordinates within +-0.75.
SceneData makePyramidScene(int maxLevel, int patchCount = 4);

// The scene record of `scene`, every patch built from its grids.
Scene makeSceneRecord(const SceneData& scene);

// Grids of shape `shape` (0 or 1), one per patch.
std::vector<DoubleArray>& shapeGrids(SceneData& scene, int shape);

// The numbers of the scene file in file order, as the scene writer writes
// them, with the reserved number replaced by scene.reserved.
std::vector<std::string> makeSceneTokens(const SceneData& scene);

// Index of V (control vertex count) in makeSceneTokens; K follows it.
std::size_t vertexCountTokenIndex(const SceneData& scene);

// Joins tokens, putting separators[i % size] after token i.
std::string joinTokens(const std::vector<std::string>& tokens,
                       const std::vector<std::string>& separators);

bool writeTextFile(const std::string& path, const std::string& text);

// Writes the scene's numbers one per line.
bool writeSceneFile(const std::string& path, const SceneData& scene);

// Writes venusN.tga and tigerN.tga (N = size) into `dir`: uncompressed
// BGR atlases, flat normals tilted differently in the two.
bool writeAtlasPair(const std::string& dir, int size);

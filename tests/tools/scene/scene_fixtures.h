#pragma once

#include <string>

#include "tests/support/scene_fixture.h"

// A closed tetrahedron of four L = 1 patches for the scene checker:
//
//   control vertices 0 (1, 1, 1), 1 (1, -1, -1), 2 (-1, 1, -1), 3 (-1, -1, 1)
//   patches (0 1 2), (0 3 1), (0 2 3), (1 3 2)
//
// Each grid holds the flat triangle: corners A, B, C and the midpoints
// v1 = (A + B) / 2, v3 = (A + C) / 2, v4 = (B + C) / 2. Shape 1 is shape 0
// halved; the first key holds shape 0's corners and the last shape 1's.
SceneData makeTetrahedronScene();

// Writes the scene with the scene writer to `dir`/`name` and returns the path.
std::string writeSceneFixture(const SceneData& scene, const std::string& dir,
                              const std::string& name);

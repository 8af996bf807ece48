#pragma once

#include "render/gl.h"

constexpr int kCubeMapSize = 32;

// Unit vector of texel (i, j) of face `face` (+X, -X, +Y, -Y, +Z, -Z).
void cubeFaceVector(int face, int size, int i, int j, float out[3]);

// Fills the six faces of the cube map bound on the active unit.
void makeNormalizedVectorCubeMap(int size);

#pragma once

#include <cstdint>

#include "render/gl.h"

// Texels along a face edge of the cube map that initRenderer builds.
constexpr int kCubeMapSize = 32;
constexpr int kCubeFaceCount = 6;
constexpr int kCubeTexelBytes = 3;

// Unit vector of texel (i, j) (column i, row j, both 0 .. size - 1) of face
// `face` (0 to 5: +X, -X, +Y, -Y, +Z, -Z), as single-precision floats. A
// lookup along it lands on that texel. Expects size > 0.
void cubeFaceVector(int face, int size, int i, int j, float out[3]);

// The byte that stores one vector component: v * 127 + 128 truncated
// toward zero, so -1 gives 1, 0 gives 128 and 1 gives 255.
std::uint8_t encodeUnitComponent(float v);

// Fills the six faces (GL_RGB8, level 0, size x size texels) of the cube
// map bound on the active texture unit with their unit vectors, and sets
// clamp-to-edge wrapping and linear filtering. The caller binds the texture
// first. Ends the program with "zelbrin: malloc failed in
// makeNormalizedVectorCubeMap" when the upload block cannot be allocated.
void makeNormalizedVectorCubeMap(int size);

#pragma once

#include <cstdint>
#include <string>

#include "core/vec3d.h"

// A tiny scene for the prelune-render tests, written into a folder with
// its six atlas images.
//
// Level 2 (5 vertices along the first edge, 15 per patch), two patches that
// tile a square, 13 control vertices, 3 keys at t = 0, 0.5, 1. Grid point
// (column c, row r) of a patch lies at C0 + c/4 (C1 - C0) + r/4 (C2 - C0):
//
//   control 0 (-a, a) ------ control 1 (a, a)
//        |  C2 of A  \   C0 of B  |
//        |  patch A   \  patch B  |
//        |  C0 of A    \ C2 of B  |
//   control 11 (-a,-a) ----- control 12 (a, -a)
//
// patch A pins (11, 12, 0), patch B pins (1, 0, 12). Shape 0 is the square
// with a = kStartHalfEdge, shape 1 the square with a = kEndHalfEdge, and the
// keys 0 and 2 put the control vertices at those squares, so shape s's
// corners are the corners of key 0 / key 2. Vertices off the shared
// diagonal (corners aside) carry a small in-plane ripple and interior ones
// a bump in z, different in the two shapes, so detail vectors are non-zero. Key 1 moves the
// control vertices 11 and 12 off the straight path (the Bezier mode).
// The whole surface faces +z, towards the camera.

constexpr int kFixtureLevel = 2;
constexpr int kFixtureEdgeVertices = 5;
constexpr int kFixtureVerticesPerPatch = 15;
constexpr int kFixturePatchCount = 2;
constexpr int kFixtureControlCount = 13;
constexpr int kFixtureKeyCount = 3;
constexpr double kStartHalfEdge = 0.4;
constexpr double kEndHalfEdge = 0.3;

// Position of grid point (c, r) of `patch` (0 or 1) in `shape` (0 or 1).
Vec3d fixtureShapePosition(int patch, int shape, int c, int r);

// Position of control vertex `vertex` at key `key`.
Vec3d fixtureControlPosition(int key, int vertex);

// Control vertex pinned to corner `corner` (0, 1, 2) of `patch`.
int fixtureCornerVertex(int patch, int corner);

// Key times 0, 0.5, 1.
double fixtureKeyTime(int key);

// Writes veti.prl and venus/tiger 256, 512 and 1024 into `dir`.
void writeRenderFixture(const std::string& dir);

// Writes a 24-bit uncompressed TGA of `size` by `size` texels, every texel
// the bytes bgr (blue, green, red).
void writeSolidTga(const std::string& path, int size, const std::uint8_t bgr[3]);

// The same with the tiles of patches 0 and 1 told apart: the texels of
// tile columns 0 and 1 of the first tile row (stored rows 0 .. size / 8 - 1)
// are tileBgr[0] and tileBgr[1], every other texel otherBgr.
void writePatchTileTga(const std::string& path, int size, const std::uint8_t tileBgr[2][3],
                       const std::uint8_t otherBgr[3]);

#pragma once

// Every triangle of the program (a mesh face, a patch, a triangle of a
// patch's list, a base-mesh triangle) has three corners, 0, 1 and 2,
// counter-clockwise seen from outside, so (B - A) x (C - A) with A, B, C
// at corners 0, 1, 2 points outwards. A triangle list holds
// kCornersPerTriangle vertex indices per triangle: corner k of triangle f
// is entry kCornersPerTriangle * f + k.
constexpr int kCornersPerTriangle = 3;

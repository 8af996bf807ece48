#pragma once

#include <vector>

// A point or a vector in model coordinates.
struct Vec3d {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// Growable arrays shared by every subsystem. They own their elements and
// copy them whole when copied.
using DoubleArray = std::vector<double>;
using IntArray = std::vector<int>;
using Vec3dArray = std::vector<Vec3d>;

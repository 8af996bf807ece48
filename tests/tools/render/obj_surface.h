#pragma once

#include <string>
#include <vector>

#include "core/vec3d.h"

// The "v" and "f" lines of an OBJ file, as read back by the tests.
struct ObjSurface {
  std::vector<Vec3d> vertices;
  std::vector<std::vector<long>> faces; // 1-based indices as written
  bool readable = false;
  bool onlyKnownLines = true;           // every line is "v", "f", "#" or empty
};

ObjSurface readObjSurface(const std::string& path);

// Grid index of point (c, r) in a patch of the fixture's level.
int fixtureGridIndex(int c, int r);

// The fixture's surface at t with the straight interpolation rule, by the
// evaluation written out in the test: corners on the straight path between
// keys 0 and 2; every other vertex, level by level, the midpoint of the
// edge it splits plus (1 - t) times its shape-0 detail plus t times its
// shape-1 detail. Indexed [patch][grid index].
std::vector<std::vector<Vec3d>> evaluateFixtureByHand(double t);

#pragma once

#include "patch/patch.h"

// Replaces patch.triangles with the 4^level triangles of display level
// `level`, three indices into patch.vertices per triangle. Any level above
// maxLevel gives the finest list. The winding is part of the contract:
// the face normal is (B - A) x (C - A). Reads only maxLevel and rowStart.
void selectLevel(Patch& patch, int level);

#pragma once

#include "patch/patch.h"

// Grid point (column, row).
struct GridPoint {
  int c = 0;
  int r = 0;
};

// Marks the corners, builds nodes and fills the split table. Expects
// vertices and rowStart complete and nodes empty.
void buildTree(Patch& patch);

// Records the node of triangle (p0, p1, p2) below `parent` and recurses;
// returns the new node's index.
int subdivide(Patch& patch, int parent, GridPoint p0, GridPoint p1, GridPoint p2, int depth);

// Records that vertex `mid` splits edge (endA, endB) at `level`, once per
// midpoint.
void registerSplit(Patch& patch, int mid, int endA, int endB, int level);

void markCorner(PatchVertex& vertex);
void setParents(PatchVertex& vertex, int a, int b);

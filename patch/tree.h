#pragma once

#include "patch/patch.h"

// Grid point (column, row); its vertex is rowStart[r] + c.
struct GridPoint {
  int c = 0;
  int r = 0;
};

// Marks the three corners, lays out the split table for maxLevel, builds
// nodes (depth-first pre-order, (4^(L+1) - 1) / 3 of them) and registers
// every midpoint with its parents. Expects vertices and rowStart complete,
// nodes empty and nodeCount 0.
void buildTree(Patch& patch);

// Records the node of triangle (p0, p1, p2) below `parent` (kNoIndex for
// the root) and, unless it is one grid step wide, registers the splits of
// its edges p0-p1, p1-p2 and p2-p0 at level depth + 1 and recurses into the
// corner-0, corner-1, corner-2 and centre children. Returns the new node's
// index.
int subdivide(Patch& patch, int parent, GridPoint p0, GridPoint p1, GridPoint p2, int depth);

// Appends the record (mid, endA, endB) to the list of `level` (1 .. L) and
// sets mid's parents, unless mid already has parents: then nothing changes.
// Writes into the table laid out by buildTree and allocates nothing.
void registerSplit(Patch& patch, int mid, int endA, int endB, int level);

// Sets isCorner.
void markCorner(PatchVertex& vertex);

// Sets parentA and parentB, clears isCorner and sets hasParents.
void setParents(PatchVertex& vertex, int a, int b);

#pragma once

#include "patch/patch.h"

// Builds a patch of level `maxLevel` from its two grids, each holding
// three doubles per vertex in vertex order (at least 3V doubles, with
// V = (2^L + 1)(2^L + 2) / 2). The grids are read, not kept. Expects
// 0 <= maxLevel <= kMaxSupportedLevel (the scene loader checks it).
// On return the patch holds its tree, split table, details and the
// triangle list of level maxLevel; weights and texCoords are empty.
Patch makePatch(const DoubleArray& firstGrid, const DoubleArray& secondGrid, int maxLevel);

// Number of vertices along the first edge, 2^maxLevel + 1.
int computeEdgeVertexCount(int maxLevel);

// Number of grid vertices, n(n + 1) / 2 with n the edge vertex count.
int computeVertexCount(int maxLevel);

// Fills patch.rowStart for patch.maxLevel.
void buildRowStart(Patch& patch);

// Replaces vertices[index].detail from the parents' shape positions.
void computeDetails(std::vector<PatchVertex>& vertices, int index);

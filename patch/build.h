#pragma once

#include "patch/patch.h"

// Builds a patch of level `maxLevel` from its two grids, each holding
// three doubles per vertex in vertex order (at least 3V doubles, with
// V = (2^L + 1)(2^L + 2) / 2). The grids are read, not kept. Expects
// 0 <= maxLevel <= kMaxSupportedLevel (the scene loader checks it).
// On return the patch holds its tree, split table, details and the
// triangle list of level maxLevel; weights and texCoords are empty,
// lightVec is (1, 0, 0) and every pos is (0, 0, 0) until pinned and rebuilt.
Patch makePatch(const DoubleArray& firstGrid, const DoubleArray& secondGrid, int maxLevel);

// Number of vertices along the first edge, 2^maxLevel + 1.
int computeEdgeVertexCount(int maxLevel);

// Number of grid vertices, n(n + 1) / 2 with n the edge vertex count.
int computeVertexCount(int maxLevel);

// Vertex index of corner `corner` (0, 1 or 2) of a patch whose rowStart
// is built: 0, 2^maxLevel and rowStart[2^maxLevel], the last vertex.
int findCornerVertex(const Patch& patch, int corner);

// Replaces patch.rowStart with the first vertex index of each of the
// 2^maxLevel + 1 rows: 0, then each row one vertex shorter than the last.
void buildRowStart(Patch& patch);

// Replaces vertices[index].detail, one entry per shapePos entry: a corner's
// own shape positions, any other vertex's offset from the midpoint of its
// parents' shape positions. Reads only shape positions, so the order in
// which vertices are visited does not matter.
void computeDetails(std::vector<PatchVertex>& vertices, int index);

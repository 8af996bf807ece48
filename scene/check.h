#pragma once

#include <string>
#include <vector>

#include "scene/scene.h"

// Axis-aligned box of one shape's grid positions over all patches.
struct ShapeBox {
  Vec3d low;
  Vec3d high;
};

// How the patches of a scene meet along the edges of the control mesh. An
// edge is a pair of control vertices that are consecutive corners of a
// patch (corner 0 to 1, 1 to 2, 2 to 0).
struct EdgeReport {
  int sharedEdgeCount = 0;  // edges of exactly two patches
  int openEdgeCount = 0;    // edges of one patch only
  int crowdedEdgeCount = 0; // edges of three or more patches
  double maxGap = 0.0;      // largest distance between matching edge vertices
  int gapPatchA = -1;       // a pair of patches with that gap; -1 without a gap
  int gapPatchB = -1;
  double gapMorphT = 0.0;   // morph parameter at which it was found
  int nonFiniteCount = 0;   // edge vertex positions with a NaN or infinite coordinate
  bool watertight = false;  // every edge in exactly two patches, all finite, no gap at all
};

// What the scene checker reports about a scene.
struct SceneSummary {
  int maxLevel = 0;           // L
  int patchCount = 0;         // P
  int controlVertexCount = 0; // V
  int keyCount = 0;           // K
  std::vector<double> keyTimes;
  std::vector<ShapeBox> shapeBoxes; // shape 0, shape 1; empty without patches
  int cornerMismatchCount = 0; // patch corners whose grid position differs from
                               // the first key (shape 0) or the last key (shape 1)
  EdgeReport edges;
};

// Morph parameters at which the edges are compared.
extern const std::vector<double> kCheckedMorphValues;

// Fills a summary of `scene`. The edges are compared after rebuilding
// every patch at each of kCheckedMorphValues t, with weights (1 - t, t)
// and its corners pinned to the control mesh on the straight path from
// the first key to the last: two patches that share an edge must give its
// vertices exactly equal, finite positions, in order. Leaves the patches
// evaluated at the last checked t.
SceneSummary summarizeScene(Scene& scene);

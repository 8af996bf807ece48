#pragma once

#include <string>
#include <vector>

#include "core/vec3d.h"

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
  bool watertight = false;  // closed (every edge shared by two) and no gap at all
};

// What `prelune-scene check` reports about a scene file.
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

// Reads the scene file `path` with the viewer's scene reader and fills
// `summary`. The edges are compared after rebuilding every patch at each
// of kCheckedMorphValues t, with weights (1 - t, t) and its corners pinned
// to the control mesh on the straight path from the first key to the last:
// two patches that share an edge must give its vertices exactly equal
// positions, in order. Returns false with the reader's one-line message
// when the file cannot be read or breaks a limit.
bool checkScene(const char* path, SceneSummary& summary, std::string& error);

// The summary as printed by the tool, several lines each ending in '\n';
// one of them starts "watertight: yes" or "watertight: no".
std::string formatSceneSummary(const char* path, const SceneSummary& summary);

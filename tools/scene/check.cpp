#include "tools/scene/check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "app/scene.h"
#include "app/state.h"
#include "morph/frame.h"
#include "patch/evaluate.h"
#include "core/vec3d_math.h"

constexpr int kSceneShapeCount = 2;
constexpr int kCornerCount = 3;
constexpr int kShortestDigits = 15; // tried before the full 17 digits
constexpr int kFullDigits = 17;
constexpr int kBoxDigits = 6;
constexpr int kTextBufferSize = 64;

const std::vector<double> kCheckedMorphValues = {0.0, 0.5, 1.0};

namespace {

// One side of a control-mesh edge: patch `patch` runs along it from its
// corner `edge` to corner (edge + 1) mod 3; `reversed` when that runs from
// the higher control vertex to the lower.
struct EdgeSide {
  int patch = 0;
  int edge = 0;
  bool reversed = false;
};

} // namespace

// Vertex indices along edge `edge` of a patch, from corner `edge` to
// corner (edge + 1) mod 3.
static IntArray listEdgeVertices(const Patch& patch, int edge) {
  const int n = static_cast<int>(patch.rowStart.size());
  IntArray indices;
  for (int i = 0; i < n; ++i) {
    if (edge == 0) {
      indices.push_back(patch.rowStart[0] + i);
    } else if (edge == 1) {
      indices.push_back(patch.rowStart[i] + (n - 1 - i));
    } else {
      indices.push_back(patch.rowStart[n - 1 - i]);
    }
  }
  return indices;
}

static std::map<std::pair<int, int>, std::vector<EdgeSide>> collectEdges(const ControlMesh& mesh) {
  std::map<std::pair<int, int>, std::vector<EdgeSide>> edges;
  for (size_t p = 0; p < mesh.patchCorners.size(); ++p) {
    const IntArray& corners = mesh.patchCorners[p];
    for (int e = 0; e < kCornerCount; ++e) {
      const int from = corners[e];
      const int to = corners[(e + 1) % kCornerCount];
      if (from == to) {
        continue;
      }
      edges[{std::min(from, to), std::max(from, to)}].push_back(
          {static_cast<int>(p), e, from > to});
    }
  }
  return edges;
}

// Positions of the edge's vertices from its lower control vertex to its higher.
static Vec3dArray collectEdgePositions(const Patch& patch, const EdgeSide& side) {
  IntArray indices = listEdgeVertices(patch, side.edge);
  if (side.reversed) {
    std::reverse(indices.begin(), indices.end());
  }
  Vec3dArray positions;
  for (int index : indices) {
    positions.push_back(patch.vertices[index].pos);
  }
  return positions;
}

static EdgeReport compareEdges(AppState& state) {
  EdgeReport report;
  const auto edges = collectEdges(state.controlMesh);
  for (const auto& entry : edges) {
    const size_t sides = entry.second.size();
    report.openEdgeCount += sides == 1 ? 1 : 0;
    report.sharedEdgeCount += sides == 2 ? 1 : 0;
    report.crowdedEdgeCount += sides > 2 ? 1 : 0;
  }
  for (double t : kCheckedMorphValues) {
    evaluatePatchesAt(state, t, kStraightInterpolation);
    for (const auto& entry : edges) {
      const std::vector<EdgeSide>& sides = entry.second;
      const Vec3dArray first = collectEdgePositions(state.patches[sides[0].patch], sides[0]);
      for (size_t s = 1; s < sides.size(); ++s) {
        const Vec3dArray other = collectEdgePositions(state.patches[sides[s].patch], sides[s]);
        for (size_t i = 0; i < first.size(); ++i) {
          const double gap = computeLength(subtractVectors(first[i], other[i]));
          if (gap > report.maxGap) {
            report.maxGap = gap;
            report.gapPatchA = sides[0].patch;
            report.gapPatchB = sides[s].patch;
            report.gapMorphT = t;
          }
        }
      }
    }
  }
  report.watertight = report.openEdgeCount == 0 && report.maxGap == 0.0;
  return report;
}

static std::vector<ShapeBox> computeShapeBoxes(const AppState& state) {
  std::vector<ShapeBox> boxes;
  if (state.patches.empty()) {
    return boxes;
  }
  for (int s = 0; s < kSceneShapeCount; ++s) {
    const Vec3d start = state.patches[0].vertices[0].shapePos[s];
    ShapeBox box{start, start};
    for (const Patch& patch : state.patches) {
      for (const PatchVertex& vertex : patch.vertices) {
        const Vec3d p = vertex.shapePos[s];
        box.low = {std::min(box.low.x, p.x), std::min(box.low.y, p.y), std::min(box.low.z, p.z)};
        box.high = {std::max(box.high.x, p.x), std::max(box.high.y, p.y),
                    std::max(box.high.z, p.z)};
      }
    }
    boxes.push_back(box);
  }
  return boxes;
}

static int countCornerMismatches(const AppState& state) {
  const ControlMesh& mesh = state.controlMesh;
  const Vec3dArray& firstKey = mesh.keyPositions.front();
  const Vec3dArray& lastKey = mesh.keyPositions.back();
  int mismatches = 0;
  for (int p = 0; p < state.patchCount; ++p) {
    const Patch& patch = state.patches[p];
    const int n = static_cast<int>(patch.rowStart.size());
    const int cornerVertices[kCornerCount] = {0, n - 1, patch.rowStart[n - 1]};
    for (int k = 0; k < kCornerCount; ++k) {
      const PatchVertex& vertex = patch.vertices[cornerVertices[k]];
      const int control = mesh.patchCorners[p][k];
      const Vec3d keyed[kSceneShapeCount] = {firstKey[control], lastKey[control]};
      for (int s = 0; s < kSceneShapeCount; ++s) {
        const Vec3d grid = vertex.shapePos[s];
        if (grid.x != keyed[s].x || grid.y != keyed[s].y || grid.z != keyed[s].z) {
          ++mismatches;
        }
      }
    }
  }
  return mismatches;
}

static std::string formatNumber(double value, int digits) {
  char text[kTextBufferSize];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// The shortest of 15 and 17 significant digits that reads back exactly.
static std::string formatExact(double value) {
  const std::string shortText = formatNumber(value, kShortestDigits);
  return std::strtod(shortText.c_str(), nullptr) == value ? shortText
                                                          : formatNumber(value, kFullDigits);
}

static std::string formatRange(double low, double high) {
  return "[" + formatNumber(low, kBoxDigits) + ", " + formatNumber(high, kBoxDigits) + "]";
}

bool checkScene(const char* path, SceneSummary& summary, std::string& error) {
  AppState state;
  if (!readScene(path, state, error)) {
    return false;
  }
  const ControlMesh& mesh = state.controlMesh;
  summary = SceneSummary();
  summary.maxLevel = state.maxLevel;
  summary.patchCount = state.patchCount;
  summary.keyCount = static_cast<int>(mesh.keyTimes.size());
  summary.controlVertexCount =
      mesh.keyPositions.empty() ? 0 : static_cast<int>(mesh.keyPositions[0].size());
  summary.keyTimes = mesh.keyTimes;
  summary.shapeBoxes = computeShapeBoxes(state);
  summary.cornerMismatchCount = countCornerMismatches(state);
  summary.edges = compareEdges(state);
  return true;
}

std::string formatSceneSummary(const char* path, const SceneSummary& summary) {
  std::string text = std::string("scene: ") + path + "\n";
  text += "L " + std::to_string(summary.maxLevel) + ", P " + std::to_string(summary.patchCount) +
          ", V " + std::to_string(summary.controlVertexCount) + ", K " +
          std::to_string(summary.keyCount) + "\n";
  text += "key times:";
  for (double time : summary.keyTimes) {
    text += " " + formatExact(time);
  }
  text += "\n";
  for (size_t s = 0; s < summary.shapeBoxes.size(); ++s) {
    const ShapeBox& box = summary.shapeBoxes[s];
    text += "shape " + std::to_string(s) + " box: x " + formatRange(box.low.x, box.high.x) +
            ", y " + formatRange(box.low.y, box.high.y) + ", z " +
            formatRange(box.low.z, box.high.z) + "\n";
  }
  text += "corners at first and last key: " +
          (summary.cornerMismatchCount == 0
               ? std::string("yes")
               : "no, " + std::to_string(summary.cornerMismatchCount) + " differ") +
          "\n";
  const EdgeReport& edges = summary.edges;
  std::string morphValues;
  for (size_t i = 0; i < kCheckedMorphValues.size(); ++i) {
    morphValues += (i > 0 ? ", " : "") + formatExact(kCheckedMorphValues[i]);
  }
  text += "edges: " + std::to_string(edges.sharedEdgeCount) + " shared, " +
          std::to_string(edges.openEdgeCount) + " open, " +
          std::to_string(edges.crowdedEdgeCount) + " in three or more patches\n";
  text += std::string("watertight: ") + (edges.watertight ? "yes" : "no") + " (t = " +
          morphValues + ": ";
  if (edges.maxGap == 0.0) {
    text += "shared edge vertices coincide exactly";
  } else {
    text += "largest gap " + formatNumber(edges.maxGap, kBoxDigits) + " between patches " +
            std::to_string(edges.gapPatchA) + " and " + std::to_string(edges.gapPatchB) +
            " at t = " + formatExact(edges.gapMorphT);
  }
  text += ")\n";
  return text;
}

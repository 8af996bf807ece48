/*
 * Tests whether a scene's patches meet without gaps and agree with its control mesh. Patch sides
 * are grouped by the pair of control vertices they join, then the patches are re-evaluated at
 * several morph parameters and the positions along each shared edge are compared exactly. Separate
 * passes over the stored shape grids give the bounding boxes and compare patch corners with the
 * first and last keys. The edge comparison moves the patches of the scene it is given.
 */
#include "scene/check.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "core/vec3d_math.h"
#include "patch/build.h"
#include "scene/place.h"


// The middle value 0.5 and its complement are exact in binary, so the weights are exactly (1, 0),
// (0.5, 0.5) and (0, 1).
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

static bool isFinitePoint(const Vec3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Vertex indices along edge `edge` of a patch, from corner `edge` to
// corner (edge + 1) mod 3.
static IntArray listEdgeVertices(const Patch& patch, int edge) {
  // There is one rowStart entry per vertex row, and row i ends n - 1 - i places after its start.
  // With rowStart {0, 3, 5}, edge 0 gives 0, 1, 2, edge 1 gives 2, 4, 5 and edge 2 gives 5, 3, 0.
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
    for (int e = 0; e < kCornersPerTriangle; ++e) {
      const int from = corners[e];
      const int to = corners[(e + 1) % kCornersPerTriangle];
      // A side that starts and ends at the same control vertex spans no edge, so it enters none of
      // the counts.
      if (from == to) {
        continue;
      }
      // Putting the smaller index first makes both directions land in one entry: corners {7, 3, 9}
      // give {3, 7} reversed, {3, 9} forward and {7, 9} reversed.
      edges[{std::min(from, to), std::max(from, to)}].push_back(
          {static_cast<int>(p), e, from > to});
    }
  }
  return edges;
}

// Positions of the edge's vertices from its lower control vertex to its higher.
static Vec3dArray collectEdgePositions(const Patch& patch, const EdgeSide& side) {
  IntArray indices = listEdgeVertices(patch, side.edge);
  // Neighbours may run along the edge in opposite directions; without the flip, entry i of one
  // side would be matched with the wrong end of the other.
  if (side.reversed) {
    std::reverse(indices.begin(), indices.end());
  }
  Vec3dArray positions;
  for (int index : indices) {
    positions.push_back(patch.vertices[index].pos);
  }
  return positions;
}

static EdgeReport compareEdges(Scene& scene) {
  EdgeReport report;
  const auto edges = collectEdges(scene.controlMesh);
  for (const auto& entry : edges) {
    const size_t sides = entry.second.size();
    report.openEdgeCount += sides == 1 ? 1 : 0;
    report.sharedEdgeCount += sides == 2 ? 1 : 0;
    report.crowdedEdgeCount += sides > 2 ? 1 : 0;
  }
  for (double t : kCheckedMorphValues) {
    // Has to come before the positions are collected, since it rebuilds them for this t.
    evaluatePatchesAt(scene.patches, scene.controlMesh, t, InterpolationMode::kLinear);
    for (const auto& entry : edges) {
      const std::vector<EdgeSide>& sides = entry.second;
      const Vec3dArray first = collectEdgePositions(scene.patches[sides[0].patch], sides[0]);
      for (size_t s = 1; s < sides.size(); ++s) {
        const Vec3dArray other = collectEdgePositions(scene.patches[sides[s].patch], sides[s]);
        for (size_t i = 0; i < first.size(); ++i) {
          // Infinity minus infinity is NaN, and a NaN gap fails the > test below, so the vertex
          // would pass as matching. It is counted once per compared pair and morph value.
          if (!isFinitePoint(first[i]) || !isFinitePoint(other[i])) {
            ++report.nonFiniteCount;
            continue;
          }
          const double gap = computeLength(first[i] - other[i]);
          // Strictly greater, so the first of several equal gaps is kept and the patch numbers
          // stay -1 while every gap is zero.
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
  report.watertight = report.openEdgeCount == 0 && report.crowdedEdgeCount == 0 &&
                      report.nonFiniteCount == 0 && report.maxGap == 0.0;
  return report;
}

static std::vector<ShapeBox> computeShapeBoxes(const Scene& scene) {
  std::vector<ShapeBox> boxes;
  if (scene.patches.empty()) {
    return boxes;
  }
  for (int s = 0; s < kSceneShapeCount; ++s) {
    // Seeded from a real vertex, not from zero, so that the origin does not stretch the box: x
    // values 2 and 5 give 2..5, not 0..5.
    const Vec3d start = scene.patches[0].vertices[0].shapePos[s];
    ShapeBox box{start, start};
    for (const Patch& patch : scene.patches) {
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

static int countCornerMismatches(const Scene& scene) {
  const ControlMesh& mesh = scene.controlMesh;
  const Vec3dArray& firstKey = mesh.keyPositions.front();
  const Vec3dArray& lastKey = mesh.keyPositions.back();
  int mismatches = 0;
  for (size_t p = 0; p < scene.patches.size(); ++p) {
    const Patch& patch = scene.patches[p];
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const PatchVertex& vertex = patch.vertices[findCornerVertex(patch, k)];
      const int control = mesh.patchCorners[p][k];
      const Vec3d keyed[kSceneShapeCount] = {firstKey[control], lastKey[control]};
      for (int s = 0; s < kSceneShapeCount; ++s) {
        const Vec3d grid = vertex.shapePos[s];
        // Compared without tolerance, and a NaN coordinate counts as different. Each corner is
        // tested once per shape, so one patch can add up to six.
        if (grid.x != keyed[s].x || grid.y != keyed[s].y || grid.z != keyed[s].z) {
          ++mismatches;
        }
      }
    }
  }
  return mismatches;
}


SceneSummary summarizeScene(Scene& scene) {
  const ControlMesh& mesh = scene.controlMesh;
  SceneSummary summary;
  summary.maxLevel = scene.maxLevel;
  summary.patchCount = static_cast<int>(scene.patches.size());
  summary.keyCount = static_cast<int>(mesh.keyTimes.size());
  summary.controlVertexCount =
      mesh.keyPositions.empty() ? 0 : static_cast<int>(mesh.keyPositions[0].size());
  summary.keyTimes = mesh.keyTimes;
  summary.shapeBoxes = computeShapeBoxes(scene);
  summary.cornerMismatchCount = countCornerMismatches(scene);
  // The one step here that modifies the scene, by re-evaluating its patches; the two helpers
  // before it only read.
  summary.edges = compareEdges(scene);
  return summary;
}

/*
 * Moves a scene's geometry to a morph parameter. Control positions are interpolated from the keys
 * first, then each patch receives the blend weights and its pinned corners, and only then are its
 * vertex positions rebuilt. Callers can pass scratch arrays to keep their storage between frames,
 * or use the overload that makes its own.
 */
#include "scene/place.h"

#include <algorithm>
#include <cassert>

#include "patch/evaluate.h"

namespace {

constexpr std::size_t kMinKeyCount = 2;

bool isTrackedVertex(int vertex) {
  return vertex == kTrackedVertexA || vertex == kTrackedVertexB;
}

// s * a + (1 - s) * b, component by component.
Vec3d blendPoints(double s, const Vec3d& a, const Vec3d& b) {
  // This form returns exactly a at s = 1 and exactly b at s = 0 for finite points, so the ends of
  // the morph reproduce the key positions.
  return Vec3d{s * a.x + (1.0 - s) * b.x, s * a.y + (1.0 - s) * b.y,
               s * a.z + (1.0 - s) * b.z};
}

}  // namespace

KeyInterval findKeyInterval(const ControlMesh& mesh, double t) {
  const int keyCount = static_cast<int>(mesh.keyTimes.size());
  assert(keyCount >= static_cast<int>(kMinKeyCount) && "a control mesh has at least two keys");
  int upper = 0;
  while (upper < keyCount && mesh.keyTimes[upper] <= t) ++upper;
  // At t = 1 the scan also passes the last key and stops at keyCount, one beyond the last index.
  if (t >= kMorphEnd) --upper;
  // A loaded scene starts at or before 0 and ends at 1, so the interval
  // already names two keys; the bound only keeps a hand-made mesh in range.
  upper = std::clamp(upper, 1, keyCount - 1);

  KeyInterval interval;
  interval.keyIndex = upper;
  // Key times must strictly ascend or this divides by zero. With times {0, 0.25, 1}, t = 0.4 gives
  // keyIndex 2 and local 0.15 / 0.75 = 0.2.
  interval.local = (t - mesh.keyTimes[upper - 1]) /
                   (mesh.keyTimes[upper] - mesh.keyTimes[upper - 1]);
  return interval;
}

void computeControlPositions(const ControlMesh& mesh, double t, InterpolationMode interpolationMode,
                             Vec3dArray& positions) {
  positions.clear();
  if (mesh.keyTimes.size() < kMinKeyCount) return;
  assert(mesh.keyPositions.size() == mesh.keyTimes.size() && "one position set per key");

  const double clamped = std::min(t, kMorphEnd);
  const KeyInterval interval = findKeyInterval(mesh, clamped);
  const Vec3dArray& first = mesh.keyPositions.front();
  const Vec3dArray& last = mesh.keyPositions.back();
  const Vec3dArray& lower = mesh.keyPositions[interval.keyIndex - 1];
  const Vec3dArray& upper = mesh.keyPositions[interval.keyIndex];
  const std::size_t vertexCount = upper.size();
  for (std::size_t k = 0; k < vertexCount; ++k) {
    // With key times {0, 0.5, 1} and x values 0, 4, 2, t = 0.5 puts a tracked vertex at 4, on the
    // middle key, while the linear branch gives 1.
    if (interpolationMode == InterpolationMode::kBezier && isTrackedVertex(static_cast<int>(k))) {
      positions.push_back(blendPoints(interval.local, upper[k], lower[k]));
    } else {
      positions.push_back(blendPoints(clamped, last[k], first[k]));
    }
  }
}

void placePatches(std::vector<Patch>& patches, const ControlMesh& mesh,
                  const Vec3dArray& controlPositions, const DoubleArray& weights) {
  // Patches and corner triples are matched by index, so reordering one list means reordering the
  // other.
  assert(mesh.patchCorners.size() >= patches.size() && "one corner triple per patch");
  for (std::size_t p = 0; p < patches.size(); ++p) {
    const IntArray& corners = mesh.patchCorners[p];
    for (int c = 0; c < kCornersPerTriangle; ++c) {
      assert(corners[c] >= 0 && corners[c] < static_cast<int>(controlPositions.size()) &&
             "the scene reader keeps corner indices below V");
    }
    Patch& patch = patches[p];
    setWeights(patch, weights);
    pinCorners(patch, controlPositions[corners[0]], controlPositions[corners[1]],
               controlPositions[corners[2]]);
  }
}

void evaluatePatchesAt(std::vector<Patch>& patches, const ControlMesh& mesh, double t,
                       InterpolationMode interpolationMode, Vec3dArray& controlPositions,
                       DoubleArray& weights) {
  // Clamped here as well because the weights below use it: t = 1.25 would otherwise give the
  // weights (-0.25, 1.25).
  const double clamped = std::min(t, kMorphEnd);
  computeControlPositions(mesh, clamped, interpolationMode, controlPositions);
  // Shape 0 comes first, so t = 0.25 gives {0.75, 0.25}.
  weights.assign({1.0 - clamped, clamped});
  placePatches(patches, mesh, controlPositions, weights);
  // Runs after placePatches so that the rebuild works from this frame's weights and corners.
  for (Patch& patch : patches) rebuildPositions(patch);
}

void evaluatePatchesAt(std::vector<Patch>& patches, const ControlMesh& mesh, double t,
                       InterpolationMode interpolationMode) {
  Vec3dArray controlPositions;
  DoubleArray weights;
  evaluatePatchesAt(patches, mesh, t, interpolationMode, controlPositions, weights);
}

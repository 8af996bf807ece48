#include "tools/scene/default_scene.h"

#include <cmath>

#include "patch/build.h"
#include "scene/make_scene.h"
#include "scene/place.h"
#include "tools/scene/shapes.h"
#include "core/vec3d_math.h"


// Route of the tracked control vertices at the keys between the first and
// the last: a loop in the view plane, radius * (sin(2 pi t) side +
// (1 - cos(2 pi t)) up), lifted towards the viewer (+z) by lift * sin(pi t)
// so that it stays in front of both shapes. Vertex 11 (front right) loops
// up and right first, vertex 12 (front left) down and left.
constexpr double kLoopRadius = 0.12;
constexpr double kLoopLift = 0.2;
constexpr Vec3d kLoopSideA = {1.0, 0.0, 0.0};
constexpr Vec3d kLoopUpA = {0.0, 1.0, 0.0};
constexpr Vec3d kLoopSideB = {-1.0, 0.0, 0.0};
constexpr Vec3d kLoopUpB = {0.0, -1.0, 0.0};
constexpr Vec3d kTowardsViewer = {0.0, 0.0, 1.0};

const DoubleArray kDefaultKeyTimes = {0.0, 0.3, 0.65, 1.0};

static DoubleArray makeGrid(const BaseMesh& mesh, int triangle, int maxLevel, int shape) {
  const int n = computeEdgeVertexCount(maxLevel);
  DoubleArray grid;
  grid.reserve(3 * static_cast<size_t>(computeVertexCount(maxLevel)));
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n - r; ++c) {
      const Vec3d p =
          computeShapePoint(shape, computeGridRestPoint(mesh, triangle, c, r, maxLevel));
      grid.push_back(p.x);
      grid.push_back(p.y);
      grid.push_back(p.z);
    }
  }
  return grid;
}

static Vec3d computeLoopOffset(Vec3d side, Vec3d up, double t) {
  const Vec3d inPlane = side * (kLoopRadius * std::sin(2.0 * kPi * t)) +
                        up * (kLoopRadius * (1.0 - std::cos(2.0 * kPi * t)));
  return inPlane + kTowardsViewer * (kLoopLift * std::sin(kPi * t));
}

static Vec3d blendKeys(Vec3d first, Vec3d last, double t) { return last * t + first * (1.0 - t); }

Scene makeDefaultScene(const BaseMesh& mesh, int maxLevel) {
  const int patchCount = static_cast<int>(mesh.triangles.size() / 3);
  std::vector<DoubleArray> shapeGrids[kShapeCount];
  for (int shape = 0; shape < kShapeCount; ++shape) {
    for (int p = 0; p < patchCount; ++p) {
      shapeGrids[shape].push_back(makeGrid(mesh, p, maxLevel, shape));
    }
  }

  ControlMesh control;
  control.keyTimes = kDefaultKeyTimes;
  Vec3dArray first, last;
  for (const Vec3d& rest : mesh.vertices) {
    first.push_back(computeShapePoint(kVenusShape, rest));
    last.push_back(computeShapePoint(kTigerShape, rest));
  }
  const int keyCount = static_cast<int>(control.keyTimes.size());
  for (int k = 0; k < keyCount; ++k) {
    if (k == 0 || k == keyCount - 1) {
      control.keyPositions.push_back(k == 0 ? first : last);
      continue;
    }
    const double t = control.keyTimes[k];
    Vec3dArray key;
    for (size_t v = 0; v < first.size(); ++v) {
      key.push_back(blendKeys(first[v], last[v], t));
    }
    key[kTrackedVertexA] = key[kTrackedVertexA] + computeLoopOffset(kLoopSideA, kLoopUpA, t);
    key[kTrackedVertexB] = key[kTrackedVertexB] + computeLoopOffset(kLoopSideB, kLoopUpB, t);
    control.keyPositions.push_back(key);
  }
  for (int p = 0; p < patchCount; ++p) {
    const int* corners = &mesh.triangles[3 * p];
    control.patchCorners.push_back({corners[0], corners[1], corners[2]});
  }
  return makeScene(maxLevel, shapeGrids[kVenusShape], shapeGrids[kTigerShape], control);
}

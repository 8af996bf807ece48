/*
 * Builds the in-memory tetrahedron scene for the scene checker's tests and saves scenes to disk
 * for them. The same scaled corners feed the control mesh's keys and the patch grids, so the two
 * agree exactly.
 */
#include "tests/tools/scene/scene_fixtures.h"

#include <gtest/gtest.h>

#include "scene/scene_file.h"

namespace {

// Every face is wound to face outward: for 0 1 2, (b - a) x (c - a) is (4, 4, -4), whose dot
// product with a is 4.
const Vec3d kTetraVertices[4] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
const int kTetraFaces[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};

Vec3d half(Vec3d a, double scale) { return {a.x * scale, a.y * scale, a.z * scale}; }

Vec3d middle(Vec3d a, Vec3d b) {
  return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5};
}

} // namespace

SceneData makeTetrahedronScene() {
  SceneData scene;
  scene.maxLevel = 1;
  scene.mesh.keyTimes = {0.0, 1.0};
  for (int shape = 0; shape < 2; ++shape) {
    const double scale = shape == 0 ? 1.0 : 0.5;
    Vec3dArray key;
    for (const Vec3d& v : kTetraVertices) key.push_back(half(v, scale));
    scene.mesh.keyPositions.push_back(key);
    for (const auto& face : kTetraFaces) {
      const Vec3d a = key[face[0]], b = key[face[1]], c = key[face[2]];
      // Row by row from edge AB towards C: three points, then two, then one, giving 18 numbers per
      // patch.
      const Vec3d grid[6] = {a, middle(a, b), b, middle(a, c), middle(b, c), c};
      DoubleArray values;
      for (const Vec3d& p : grid) {
        values.push_back(p.x);
        values.push_back(p.y);
        values.push_back(p.z);
      }
      shapeGrids(scene, shape).push_back(values);
    }
  }
  for (const auto& face : kTetraFaces) {
    scene.mesh.patchCorners.push_back({face[0], face[1], face[2]});
  }
  return scene;
}

std::string writeSceneFixture(const SceneData& scene, const std::string& dir,
                              const std::string& name) {
  const std::string path = dir + "/" + name;
  std::string error;
  EXPECT_TRUE(writeScene(path, makeSceneRecord(scene), error)) << error;
  return path;
}

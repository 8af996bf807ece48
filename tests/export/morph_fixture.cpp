/*
 * Supplies the export tests with a scene and with reference surfaces to compare against. The scene
 * is written and read back through the scene reader, then evaluated either patch by patch as the
 * viewer does or from a MorphMesh's base and deltas. Both ways give one point per triangle corner,
 * so findLargestDistance can compare them entry by entry even though the mesh shares vertices
 * between patches.
 */
#include "tests/export/morph_fixture.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "patch/level.h"
#include "scene/place.h"
#include "scene/scene_file.h"
#include "tests/tools/render/render_scene_fixture.h"

bool loadMorphFixture(const std::string& dir, MorphFixture& fixture, std::string& error) {
  writeRenderFixture(dir);
  Scene scene;
  if (readScene(dir + "/" + kDefaultSceneFile, scene, error) != SceneReadResult::kRead) {
    return false;
  }
  fixture.patches = scene.patches;
  fixture.controlMesh = scene.controlMesh;
  return true;
}

void selectFixtureLevel(MorphFixture& fixture, int level) {
  for (Patch& patch : fixture.patches) selectLevel(patch, level);
}

Vec3dArray computeViewerCorners(MorphFixture& fixture, double t,
                                InterpolationMode interpolationMode) {
  // Evaluation moves the vertices, so it works on a copy and the fixture keeps its state between
  // calls.
  std::vector<Patch> patches = fixture.patches;
  evaluatePatchesAt(patches, fixture.controlMesh, t, interpolationMode);
  Vec3dArray corners;
  for (const Patch& patch : patches) {
    for (int vertex : patch.triangles) corners.push_back(patch.vertices[vertex].pos);
  }
  return corners;
}

Vec3dArray computeMeshCorners(const MorphMesh& mesh, double t) {
  Vec3dArray positions = mesh.positions;
  for (std::size_t j = 0; j < mesh.targets.size(); ++j) {
    const double start = mesh.breakTimes[j];
    const double end = mesh.breakTimes[j + 1];
    // Finished intervals weigh 1 and later ones 0. With breaks 0, 0.5 and 1, t = 0.75 gives
    // weights 1 and 0.5.
    const double weight = std::clamp((t - start) / (end - start), 0.0, 1.0);
    for (std::size_t v = 0; v < positions.size(); ++v) {
      const Vec3d& d = mesh.targets[j].positionDeltas[v];
      positions[v] = Vec3d{positions[v].x + weight * d.x, positions[v].y + weight * d.y,
                           positions[v].z + weight * d.z};
    }
  }
  Vec3dArray corners;
  for (int vertex : mesh.triangles) corners.push_back(positions[vertex]);
  return corners;
}

double findLargestDistance(const Vec3dArray& a, const Vec3dArray& b) {
  // An infinite distance fails any upper limit, so a missing corner cannot pass unnoticed.
  if (a.size() != b.size()) return std::numeric_limits<double>::infinity();
  double largest = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double dx = a[i].x - b[i].x;
    const double dy = a[i].y - b[i].y;
    const double dz = a[i].z - b[i].z;
    largest = std::max(largest, std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  return largest;
}

double computeBoxDiagonal(const Vec3dArray& points) {
  // There is no first point to start the box from.
  if (points.empty()) return 0.0;
  Vec3d low = points.front();
  Vec3d high = points.front();
  for (const Vec3d& p : points) {
    low = Vec3d{std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = Vec3d{std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  const double dx = high.x - low.x;
  const double dy = high.y - low.y;
  const double dz = high.z - low.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

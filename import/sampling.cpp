/*
 * Samples two meshes at the same sphere directions and turns the results into a scene with two
 * keys. Each direction goes through a shape's locator to a face and three weights, which then
 * blend the values at that face's corners. sampleScene does this for every patch grid and base
 * vertex, and makeImportedScene passes its result on to makeScene.
 */
#include "import/sampling.h"

#include <cstddef>

#include "core/vec3d_math.h"
#include "scene/make_scene.h"

constexpr Vec3d kFallbackNormal = {0.0, 0.0, 1.0};

// position.face numbers a face of the mesh itself, since locateOnSphere undoes its packed order
// before returning, so it indexes `triangles` directly. The face must exist, so `triangles` may
// not be empty.
static Vec3d blendCorners(const Vec3dArray& values, const IntArray& triangles,
                          const SpherePosition& position) {
  const int* corners = &triangles[3 * static_cast<size_t>(position.face)];
  Vec3d sum = values[static_cast<size_t>(corners[0])] * position.weights[0];
  sum += values[static_cast<size_t>(corners[1])] * position.weights[1];
  return sum + values[static_cast<size_t>(corners[2])] * position.weights[2];
}

SpherePosition locateOnShape(const MappedShape& shape, Vec3d direction) {
  return locateOnSphere(shape.locator, rotateVector(shape.directionTurn, direction));
}

Vec3d samplePosition(const MappedShape& shape, const SpherePosition& position) {
  return blendCorners(shape.mesh.positions, shape.mesh.triangles, position);
}

Vec3d sampleNormal(const MappedShape& shape, const SpherePosition& position) {
  const Vec3d n = blendCorners(shape.normals, shape.mesh.triangles, position);
  const double length = computeLength(n);
  // Blending shortens unit normals: (1, 0, 0) and (0, 1, 0) at weight 0.5 each give length 0.707,
  // hence the rescaling.
  return length > 0.0 ? n * (1.0 / length) : kFallbackNormal;
}

SampledScene sampleScene(const SphereSampling& sampling, const MappedShape shapes[2]) {
  const BaseMesh& base = sampling.base;
  SampledScene scene;
  scene.maxLevel = sampling.maxLevel;
  const int patchCount = static_cast<int>(base.triangles.size() / 3);
  for (int p = 0; p < patchCount; ++p) {
    const Vec3dArray& sphereGrid = sampling.sphereGrids[static_cast<size_t>(p)];
    for (int s = 0; s < 2; ++s) {
      DoubleArray grid;
      grid.reserve(3 * sphereGrid.size());
      for (const Vec3d& direction : sphereGrid) {
        const Vec3d point = samplePosition(shapes[s], locateOnShape(shapes[s], direction));
        grid.push_back(point.x);
        grid.push_back(point.y);
        grid.push_back(point.z);
      }
      scene.grids[s].push_back(grid);
    }
    const int* corners = &base.triangles[3 * static_cast<size_t>(p)];
    scene.patchCorners.push_back({corners[0], corners[1], corners[2]});
  }
  // Runs over vertices, not patches, so a vertex that several patches share is sampled once and
  // the indices in patchCorners fit controlPositions unchanged.
  for (int s = 0; s < 2; ++s) {
    for (const Vec3d& direction : base.vertices) {
      scene.controlPositions[s].push_back(
          samplePosition(shapes[s], locateOnShape(shapes[s], direction)));
    }
  }
  return scene;
}

Scene makeImportedScene(const SampledScene& sampled) {
  ControlMesh controlMesh;
  controlMesh.keyTimes = {0.0, 1.0};
  controlMesh.keyPositions = {sampled.controlPositions[0], sampled.controlPositions[1]};
  controlMesh.patchCorners = sampled.patchCorners;
  return makeScene(sampled.maxLevel, sampled.grids[0], sampled.grids[1], controlMesh);
}

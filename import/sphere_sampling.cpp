/*
 * Computes the sphere grid of every base triangle at one common level and keeps the grids, in
 * triangle order, beside the base mesh.
 */
#include "import/sphere_sampling.h"

#include <cstddef>

SphereSampling makeSphereSampling(const BaseMesh& base, int maxLevel) {
  SphereSampling sampling;
  sampling.base = base;
  sampling.maxLevel = maxLevel;
  const size_t patchCount = base.triangles.size() / 3;
  sampling.sphereGrids.resize(patchCount);
  for (size_t p = 0; p < patchCount; ++p) {
    computeSphereGrid(base, static_cast<int>(p), maxLevel, sampling.sphereGrids[p]);
  }
  return sampling;
}

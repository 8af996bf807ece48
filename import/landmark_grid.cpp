/*
 * Moves grid points of a sampled scene onto landmarks, and measures how far a scene's points lie
 * from them. For each direction the nearest sphere point is searched over all patches; then each
 * copy of it, recognised by equal bits, is tested for folding and given the landmark's position in
 * both shapes. `gridPoints` keeps the landmarks' order, and the measurement relies on that and on
 * patch vertices being numbered like the grid points. The sphere grids themselves stay unchanged.
 */
#include "import/landmark_grid.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/fold.h"
#include "core/vec3d_math.h"

// Exact comparison finds copies of one point without a tolerance that could also catch a close
// neighbour. It treats 0.0 and -0.0 as different.
static bool sameBits(Vec3d a, Vec3d b) { return std::memcmp(&a, &b, sizeof(Vec3d)) == 0; }

static std::string nameOf(const std::vector<std::string>& names, size_t i) {
  return i < names.size() ? names[i] : std::to_string(i + 1);
}

// Whether every grid triangle of patch grid `points` (side 2^L + 1) that
// has vertex `vertex` stays positive with that vertex at `q`.
static bool keepsGridPositive(const Vec3dArray& points, int maxLevel, int vertex, Vec3d q) {
  const int steps = 1 << maxLevel;
  IntArray rowStart(static_cast<size_t>(steps + 1));
  // Row r holds steps + 1 - r points: at level 1 the rows have 3, 2 and 1 points and start at 0, 3
  // and 5.
  for (int r = 0, start = 0; r <= steps; start += steps + 1 - r, ++r) {
    rowStart[static_cast<size_t>(r)] = start;
  }
  auto index = [&](int c, int r) { return rowStart[static_cast<size_t>(r)] + c; };
  auto point = [&](int i) { return i == vertex ? q : points[static_cast<size_t>(i)]; };
  auto positive = [&](int a, int b, int c) {
    // Triangles without the moved vertex pass untested, so the answer depends only on those around
    // it in this patch.
    if (a != vertex && b != vertex && c != vertex) return true;
    return !isFolded(point(a), point(b), point(c));
  };
  for (int r = 0; r < steps; ++r) {
    for (int c = 0; c + r < steps; ++c) {
      if (!positive(index(c, r), index(c + 1, r), index(c, r + 1))) return false;
      // The last cell of a row has no second triangle. With steps = 2 there are three triangles of
      // the first kind and one of this kind, four in all.
      if (c + r + 1 < steps &&
          !positive(index(c + 1, r), index(c + 1, r + 1), index(c, r + 1))) {
        return false;
      }
    }
  }
  return true;
}

bool snapLandmarksToGrid(const SphereSampling& sampling, const Vec3dArray& directions,
                         const Vec3dArray landmarkPositions[2],
                         const std::vector<std::string>& names, SampledScene& sampled,
                         std::vector<LandmarkGridPoint>& gridPoints, std::string& error) {
  const BaseMesh& base = sampling.base;
  const int maxLevel = sampling.maxLevel;
  const std::vector<Vec3dArray>& sphereGrids = sampling.sphereGrids;
  const int patchCount = static_cast<int>(sphereGrids.size());
  gridPoints.clear();
  Vec3dArray taken;
  for (size_t i = 0; i < directions.size(); ++i) {
    const Vec3d d = normalizeVector(directions[i]);
    LandmarkGridPoint best;
    // This is below any dot product of unit vectors, so the first grid point is taken. The strict
    // comparison then keeps the earliest patch among equal copies.
    double bestDot = -2.0;
    for (int p = 0; p < patchCount; ++p) {
      const Vec3dArray& grid = sphereGrids[static_cast<size_t>(p)];
      for (size_t v = 0; v < grid.size(); ++v) {
        const double closeness = dot(grid[v], d);
        if (closeness > bestDot) {
          bestDot = closeness;
          best.patch = p;
          best.vertex = static_cast<int>(v);
        }
      }
    }
    const Vec3d g = sphereGrids[static_cast<size_t>(best.patch)][static_cast<size_t>(best.vertex)];
    // atan2 keeps small angles that an arc cosine would lose: at 1e-9 radians the cosine already
    // rounds to 1.
    best.shift = std::atan2(computeLength(cross(g, d)), dot(g, d));
    const std::string where = "landmarks: landmark \"" + nameOf(names, i) + "\": ";
    for (size_t j = 0; j < taken.size(); ++j) {
      if (sameBits(taken[j], g)) {
        error = where + "falls on the same grid point as landmark \"" + nameOf(names, j) +
                "\" (a higher --level separates them)";
        return false;
      }
    }
    taken.push_back(g);
    // A point on a patch edge or corner has a copy in each patch that meets there. All copies must
    // take the same position or the surface would tear, and each patch can test only its own
    // triangles.
    for (int p = 0; p < patchCount; ++p) {
      const Vec3dArray& grid = sphereGrids[static_cast<size_t>(p)];
      for (size_t v = 0; v < grid.size(); ++v) {
        if (!sameBits(grid[v], g)) continue;
        if (!keepsGridPositive(grid, maxLevel, static_cast<int>(v), d)) {
          error = where + "moving its grid point onto it would fold the grid (a higher --level "
                          "brings a grid point nearer)";
          return false;
        }
        for (int s = 0; s < 2; ++s) {
          // The sampled grids are flat x, y, z arrays, so point v starts at 3 * v.
          double* target = &sampled.grids[s][static_cast<size_t>(p)][3 * v];
          target[0] = landmarkPositions[s][i].x;
          target[1] = landmarkPositions[s][i].y;
          target[2] = landmarkPositions[s][i].z;
        }
      }
    }
    for (size_t k = 0; k < base.vertices.size(); ++k) {
      if (!sameBits(base.vertices[k], g)) continue;
      for (int s = 0; s < 2; ++s) sampled.controlPositions[s][k] = landmarkPositions[s][i];
    }
    gridPoints.push_back(best);
  }
  return true;
}

void measureLandmarkResiduals(const Scene& scene, const std::vector<LandmarkGridPoint>& gridPoints,
                              const Vec3dArray landmarkPositions[2], DoubleArray residuals[2]) {
  for (int s = 0; s < 2; ++s) {
    residuals[s].clear();
    for (size_t i = 0; i < gridPoints.size(); ++i) {
      const PatchVertex& vertex = scene.patches[static_cast<size_t>(gridPoints[i].patch)]
                                      .vertices[static_cast<size_t>(gridPoints[i].vertex)];
      residuals[s].push_back(
          computeLength(vertex.shapePos[static_cast<size_t>(s)] - landmarkPositions[s][i]));
    }
  }
}

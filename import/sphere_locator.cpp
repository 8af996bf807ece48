#include "import/sphere_locator.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

#include "core/connectivity.h"
#include "core/orientation.h"
#include "core/vec3d_math.h"

constexpr int kCubeFaceCount = 6;
// Start-table cells per cube face: about one vertex per cell.
constexpr int kMinCellResolution = 1;
constexpr int kMaxCellResolution = 256;
// A walk longer than this many steps per square root of the face count
// (plus a constant) is taken to cycle.
constexpr int kWalkStepsPerRootFace = 8;
constexpr int kWalkStepsExtra = 64;

// Cube face and cell of a direction: the face of its largest component,
// the cell from the other two divided by it.
static int findCell(int resolution, Vec3d d) {
  const double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  int face = 0;
  double u = 0.0, v = 0.0;
  if (ax >= ay && ax >= az) {
    face = d.x >= 0.0 ? 0 : 1;
    u = d.y / ax;
    v = d.z / ax;
  } else if (ay >= az) {
    face = d.y >= 0.0 ? 2 : 3;
    u = d.z / ay;
    v = d.x / ay;
  } else {
    face = d.z >= 0.0 ? 4 : 5;
    u = d.x / az;
    v = d.y / az;
  }
  auto toCell = [resolution](double w) {
    const int cell = static_cast<int>((w + 1.0) * 0.5 * resolution);
    return std::min(resolution - 1, std::max(0, cell));
  };
  return (face * resolution + toCell(u)) * resolution + toCell(v);
}

// The three edge determinants of `face` for direction q: entry k belongs
// to the edge opposite corner k and is positive when q lies on its inner side.
static void computeEdgeSides(const SphereLocator& locator, int face, Vec3d q, double sides[3]) {
  const int* corners = &locator.triangles[3 * static_cast<size_t>(face)];
  const Vec3d a = locator.points[static_cast<size_t>(corners[0])];
  const Vec3d b = locator.points[static_cast<size_t>(corners[1])];
  const Vec3d c = locator.points[static_cast<size_t>(corners[2])];
  sides[0] = computeOrientation(q, b, c);
  sides[1] = computeOrientation(q, c, a);
  sides[2] = computeOrientation(q, a, b);
}

static SpherePosition makePosition(int face, const double sides[3]) {
  SpherePosition position;
  position.face = face;
  const double s0 = std::max(0.0, sides[0]), s1 = std::max(0.0, sides[1]),
               s2 = std::max(0.0, sides[2]);
  const double sum = s0 + s1 + s2;
  if (sum > 0.0) {
    position.weights[0] = s0 / sum;
    position.weights[1] = s1 / sum;
    position.weights[2] = s2 / sum;
  }
  return position;
}

static SpherePosition searchEveryFace(const SphereLocator& locator, Vec3d q) {
  const int faceCount = static_cast<int>(locator.triangles.size() / 3);
  int best = 0;
  double bestScore = -HUGE_VAL;
  for (int face = 0; face < faceCount; ++face) {
    double sides[3];
    computeEdgeSides(locator, face, q, sides);
    const double sum = sides[0] + sides[1] + sides[2];
    if (sum <= 0.0) continue;
    const double score = std::min(sides[0], std::min(sides[1], sides[2])) / sum;
    if (score > bestScore) {
      bestScore = score;
      best = face;
    }
  }
  double sides[3];
  computeEdgeSides(locator, best, q, sides);
  return makePosition(best, sides);
}

SphereLocator makeSphereLocator(const Vec3dArray& points, const IntArray& triangles) {
  SphereLocator locator;
  locator.points = points;
  locator.triangles = triangles;
  const size_t faceCount = triangles.size() / 3;
  locator.neighbours =
      buildMeshConnectivity(triangles, static_cast<int>(points.size())).acrossEdge;

  const double perFace = std::sqrt(static_cast<double>(points.size()) / kCubeFaceCount);
  locator.cellResolution =
      std::min(kMaxCellResolution, std::max(kMinCellResolution, static_cast<int>(perFace)));
  const int resolution = locator.cellResolution;
  locator.cellFaces.assign(static_cast<size_t>(kCubeFaceCount) * resolution * resolution, kNoFace);
  for (size_t f = 0; f < faceCount; ++f) {
    const Vec3d centre = points[static_cast<size_t>(triangles[3 * f])] +
                         (points[static_cast<size_t>(triangles[3 * f + 1])] +
                          points[static_cast<size_t>(triangles[3 * f + 2])]);
    if (computeLength(centre) == 0.0) continue;
    int& cell = locator.cellFaces[static_cast<size_t>(findCell(resolution, centre))];
    if (cell == kNoFace) cell = static_cast<int>(f);
  }
  // Empty cells borrow the start face of a filled neighbour on the same
  // cube face, sweeping until none is left (or none can be filled).
  bool changed = true;
  while (changed) {
    changed = false;
    for (int face = 0; face < kCubeFaceCount; ++face) {
      for (int i = 0; i < resolution; ++i) {
        for (int j = 0; j < resolution; ++j) {
          int& cell = locator.cellFaces[static_cast<size_t>((face * resolution + i) * resolution + j)];
          if (cell != kNoFace) continue;
          static const int kSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
          for (const auto& step : kSteps) {
            const int ni = i + step[0], nj = j + step[1];
            if (ni < 0 || nj < 0 || ni >= resolution || nj >= resolution) continue;
            const int other =
                locator.cellFaces[static_cast<size_t>((face * resolution + ni) * resolution + nj)];
            if (other != kNoFace) {
              cell = other;
              changed = true;
              break;
            }
          }
        }
      }
    }
  }
  for (int& cell : locator.cellFaces) {
    if (cell == kNoFace) cell = 0;
  }
  return locator;
}

SpherePosition locateOnSphere(const SphereLocator& locator, Vec3d direction) {
  assert(!locator.triangles.empty() && "a locator of a map with faces");
  const Vec3d q = direction;
  int face = locator.cellFaces[static_cast<size_t>(findCell(locator.cellResolution, q))];
  const int faceCount = static_cast<int>(locator.triangles.size() / 3);
  const int maxSteps =
      kWalkStepsPerRootFace * static_cast<int>(std::sqrt(static_cast<double>(faceCount))) +
      kWalkStepsExtra;
  int previous = kNoFace;
  for (int step = 0; step < maxSteps; ++step) {
    double sides[3];
    computeEdgeSides(locator, face, q, sides);
    // Cross the edge that q lies farthest beyond, but never straight back
    // to the face just left, which would cycle.
    int worst = -1;
    double worstSide = 0.0;
    for (int k = 0; k < 3; ++k) {
      const int next = locator.neighbours[3 * static_cast<size_t>(face) + static_cast<size_t>(k)];
      if (sides[k] < worstSide && next != previous && next != kNoFace) {
        worstSide = sides[k];
        worst = k;
      }
    }
    if (worst < 0) {
      if (sides[0] >= 0.0 && sides[1] >= 0.0 && sides[2] >= 0.0 &&
          sides[0] + sides[1] + sides[2] > 0.0) {
        return makePosition(face, sides);
      }
      break;
    }
    previous = face;
    face = locator.neighbours[3 * static_cast<size_t>(face) + static_cast<size_t>(worst)];
  }
  return searchEveryFace(locator, q);
}

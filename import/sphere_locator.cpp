#include "import/sphere_locator.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// The three edge determinants of packed face `packed` for direction q:
// entry k belongs to the edge opposite corner k and is positive when q
// lies on its inner side.
static void computeEdgeSides(const SphereLocator& locator, int packed, Vec3d q, double sides[3]) {
  const int* corners = &locator.packedTriangles[3 * static_cast<size_t>(packed)];
  const Vec3d a = locator.packedPoints[static_cast<size_t>(corners[0])];
  const Vec3d b = locator.packedPoints[static_cast<size_t>(corners[1])];
  const Vec3d c = locator.packedPoints[static_cast<size_t>(corners[2])];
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
  const int faceCount = static_cast<int>(locator.faceOfPacked.size());
  int best = 0;
  double bestScore = -HUGE_VAL;
  for (int face = 0; face < faceCount; ++face) {
    double sides[3];
    computeEdgeSides(locator, locator.packedOfFace[static_cast<size_t>(face)], q, sides);
    const double sum = sides[0] + sides[1] + sides[2];
    if (sum <= 0.0) continue;
    const double score = std::min(sides[0], std::min(sides[1], sides[2])) / sum;
    if (score > bestScore) {
      bestScore = score;
      best = face;
    }
  }
  double sides[3];
  computeEdgeSides(locator, locator.packedOfFace[static_cast<size_t>(best)], q, sides);
  return makePosition(best, sides);
}

// Position of a direction along a curve that fills the cube faces: the
// cube face, then the cell at a fine resolution in Morton order.
constexpr int kOrderBits = 10;
static uint64_t computeOrderKey(Vec3d d) {
  constexpr int kOrderResolution = 1 << kOrderBits;
  const int cell = findCell(kOrderResolution, d);
  const uint64_t face = static_cast<uint64_t>(cell) / (kOrderResolution * kOrderResolution);
  const uint32_t i = static_cast<uint32_t>(cell / kOrderResolution % kOrderResolution);
  const uint32_t j = static_cast<uint32_t>(cell % kOrderResolution);
  uint64_t key = 0;
  for (int bit = 0; bit < kOrderBits; ++bit) {
    key |= static_cast<uint64_t>((i >> bit) & 1u) << (2 * bit + 1);
    key |= static_cast<uint64_t>((j >> bit) & 1u) << (2 * bit);
  }
  return (face << (2 * kOrderBits)) | key;
}

SphereLocator makeSphereLocator(const Vec3dArray& points, const IntArray& triangles) {
  SphereLocator locator;
  const size_t faceCount = triangles.size() / 3;
  locator.neighbours =
      buildMeshConnectivity(triangles, static_cast<int>(points.size())).acrossEdge;

  std::vector<uint64_t> keys(faceCount, 0);
  for (size_t f = 0; f < faceCount; ++f) {
    const Vec3d centre = points[static_cast<size_t>(triangles[3 * f])] +
                         (points[static_cast<size_t>(triangles[3 * f + 1])] +
                          points[static_cast<size_t>(triangles[3 * f + 2])]);
    if (computeLength(centre) > 0.0) keys[f] = computeOrderKey(centre);
  }
  locator.faceOfPacked.resize(faceCount);
  for (size_t f = 0; f < faceCount; ++f) locator.faceOfPacked[f] = static_cast<int>(f);
  std::stable_sort(locator.faceOfPacked.begin(), locator.faceOfPacked.end(),
                   [&keys](int a, int b) { return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)]; });
  locator.packedOfFace.resize(faceCount);
  for (size_t packed = 0; packed < faceCount; ++packed) {
    locator.packedOfFace[static_cast<size_t>(locator.faceOfPacked[packed])] = static_cast<int>(packed);
  }
  IntArray pointOrder(points.size());
  for (size_t v = 0; v < points.size(); ++v) pointOrder[v] = static_cast<int>(v);
  {
    std::vector<uint64_t> pointKeys(points.size(), 0);
    for (size_t v = 0; v < points.size(); ++v) {
      if (computeLength(points[v]) > 0.0) pointKeys[v] = computeOrderKey(points[v]);
    }
    std::stable_sort(pointOrder.begin(), pointOrder.end(), [&pointKeys](int a, int b) {
      return pointKeys[static_cast<size_t>(a)] < pointKeys[static_cast<size_t>(b)];
    });
  }
  IntArray packedOfPoint(points.size());
  locator.packedPoints.resize(points.size());
  for (size_t packed = 0; packed < points.size(); ++packed) {
    const size_t v = static_cast<size_t>(pointOrder[packed]);
    packedOfPoint[v] = static_cast<int>(packed);
    locator.packedPoints[packed] = points[v];
  }
  locator.packedTriangles.resize(3 * faceCount);
  locator.packedNeighbours.resize(3 * faceCount);
  for (size_t packed = 0; packed < faceCount; ++packed) {
    const size_t f = static_cast<size_t>(locator.faceOfPacked[packed]);
    for (size_t k = 0; k < 3; ++k) {
      locator.packedTriangles[3 * packed + k] = packedOfPoint[static_cast<size_t>(triangles[3 * f + k])];
      const int across = locator.neighbours[3 * f + k];
      locator.packedNeighbours[3 * packed + k] =
          across == kNoFace ? kNoFace : locator.packedOfFace[static_cast<size_t>(across)];
    }
  }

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
    cell = cell == kNoFace ? (faceCount > 0 ? locator.packedOfFace[0] : 0)
                           : locator.packedOfFace[static_cast<size_t>(cell)];
  }
  return locator;
}

// One step of a walk towards q from `face`: the edge to cross, or -1 when
// q lies on the inner side of every edge that leads anywhere but back to
// `previous`. `sides` gets the face's edge determinants. The straight
// walk crosses the edge q lies farthest beyond; on a map with long
// slivers it can circle a vertex, so the walk that follows picks one of
// the edges q lies beyond by `turn`, which does not cycle for good.
static int chooseEdge(const SphereLocator& locator, int face, int previous, Vec3d q, double sides[3],
                      unsigned turn, bool stochastic) {
  computeEdgeSides(locator, face, q, sides);
  int worst = -1;
  double worstSide = 0.0;
  int beyond[3];
  int beyondCount = 0;
  for (int k = 0; k < 3; ++k) {
    const int next = locator.packedNeighbours[3 * static_cast<size_t>(face) + static_cast<size_t>(k)];
    if (!(sides[k] < 0.0) || next == previous || next == kNoFace) continue;
    beyond[beyondCount++] = k;
    if (sides[k] < worstSide) {
      worstSide = sides[k];
      worst = k;
    }
  }
  if (!stochastic || beyondCount < 2) return worst;
  return beyond[turn % static_cast<unsigned>(beyondCount)];
}

SpherePosition locateOnSphere(const SphereLocator& locator, Vec3d direction) {
  assert(!locator.faceOfPacked.empty() && "a locator of a map with faces");
  const Vec3d q = direction;
  int face = locator.cellFaces[static_cast<size_t>(findCell(locator.cellResolution, q))];
  const int faceCount = static_cast<int>(locator.faceOfPacked.size());
  const int maxSteps =
      kWalkStepsPerRootFace * static_cast<int>(std::sqrt(static_cast<double>(faceCount))) +
      kWalkStepsExtra;
  // The straight walk first; when it has not arrived within maxSteps, as
  // many steps of the walk that picks among the edges q lies beyond.
  int previous = kNoFace;
  unsigned turn = 0;
  for (int step = 0; step < 2 * maxSteps; ++step) {
    double sides[3];
    const bool stochastic = step >= maxSteps;
    // A fixed pseudo-random sequence (linear congruential), begun afresh
    // on every call, so that the result depends on the direction alone.
    turn = turn * 1664525u + 1013904223u;
    const int worst = chooseEdge(locator, face, previous, q, sides, turn >> 16, stochastic);
    if (worst < 0) {
      if (sides[0] >= 0.0 && sides[1] >= 0.0 && sides[2] >= 0.0 &&
          sides[0] + sides[1] + sides[2] > 0.0) {
        return makePosition(locator.faceOfPacked[static_cast<size_t>(face)], sides);
      }
      break;
    }
    previous = face;
    face = locator.packedNeighbours[3 * static_cast<size_t>(face) + static_cast<size_t>(worst)];
  }
  return searchEveryFace(locator, q);
}

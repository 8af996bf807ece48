#include "mesh/sphere_map_relax.h"

#include <algorithm>
#include <limits>

#include "core/spherical_excess.h"
#include "core/vec3d_math.h"
#include "mesh/sphere_map_energy.h"
#include "mesh/sphere_ring.h"

constexpr double kInfinite = std::numeric_limits<double>::infinity();
constexpr int kStepTries = 8;         // halvings of a rejected step
constexpr double kLargestStep = 0.5;  // longest stretch step, relative to the mean ring edge
constexpr double kStepGrowth = 4.0;   // next first try after an accepted step
constexpr double kSettledGain =
    1e-4;  // a move lowering its ring's energy less than this share is a trifle
constexpr int kSweepSteps = 1;  // descent steps per vertex in a sweep
// Sweeps while refining: as many as kLevelSweepBudget vertex moves allow,
// within these bounds, stopping once a sweep gains less than kLevelSweepGain.
constexpr int kLevelSweepBudget = 20000;
constexpr int kLevelSweepsLeast = 2;
constexpr int kLevelSweepsMost = 30;
constexpr double kLevelSweepGain = 1e-3;
// Final sweeps: as many as kFinalSweepBudget vertex moves allow, within
// these bounds, stopping once a sweep lowers the energy less than
// kFinalSweepGain of it.
constexpr int kFinalSweepBudget = 4000000;
constexpr int kFinalSweepsLeast = 30;
constexpr int kFinalSweepsMost = 150;
constexpr double kFinalSweepGain = 2e-4;
// Mending pleats: at most so many rounds, each of so many untangling
// steps of every vertex around a pleat, then descent steps of the energy.
constexpr int kMendRounds = 12;
constexpr int kMendUntangleSteps = 4;
constexpr int kMendDescentSteps = 2;
constexpr double kEquilateralSideSquaredPerArea = 2.3094010767585030;  // 4 / sqrt(3)

// One descent step of the ring's stretch energy along the sphere; the step halves
// until the energy drops with every face positive. Returns the gain as a
// share of the ring's energy.
static double lowerStretch(SphereMapWork& work, int vertex) {
  const Vec3d q = work.sphere[vertex];
  Vec3d gradient;
  double mean = 0.0;
  const double energy = computeRingEnergyGradient(work, vertex, gradient, mean);
  if (energy == kInfinite) return 0.0;
  const double gradientLength = computeLength(gradient);
  if (!(gradientLength > 0.0)) return 0.0;
  const Vec3d direction = gradient * (-1.0 / gradientLength);
  const double largest = kLargestStep * mean;
  double step = work.stepSize[vertex] > 0.0 ? std::min(work.stepSize[vertex], largest) : largest;
  for (int attempt = 0; attempt < kStepTries; ++attempt, step *= 0.5) {
    const Vec3d candidate = normalizeVector(q + direction * step);
    const double moved = computeRingEnergy(work, vertex, candidate);
    if (moved < energy) {
      work.sphere[vertex] = candidate;
      work.stepSize[vertex] = step * kStepGrowth;
      return (energy - moved) / energy;
    }
  }
  work.stepSize[vertex] = step;
  return 0.0;
}

// Up to `steps` descent steps of the stretch around `vertex`, after a push

// Relaxes every active vertex once. A vertex that hardly moves rests until
// a neighbour moves.
static void sweep(SphereMapWork& work, IntArray& ring) {
  const int vertexCount = static_cast<int>(work.vertexAlive.size());
  for (int v = 0; v < vertexCount; ++v) {
    if (!work.vertexAlive[v] || !work.active[v]) continue;
    work.active[v] = 0;
    if (!relaxVertex(work, v, ring, kSweepSteps)) continue;
    for (int face : work.vertexFaces[v]) {
      for (int k = 0; k < kCornersPerTriangle; ++k) work.active[faceCorner(work, face, k)] = 1;
    }
  }
}

// Sweeps until one lowers the energy by less than `gain` of it, at most
// `limit` times. Returns the number of sweeps run.
static int relaxAll(SphereMapWork& work, IntArray& ring, int limit, double gain,
                    const SphereMapProgress& progress) {
  std::fill(work.active.begin(), work.active.end(), 1);
  // Nothing changes the surface measures during the sweeps.
  if (work.fans.empty()) layOutFans(work);
  TotalEnergyMemo memo;
  double energy = updateTotalEnergy(work, memo);
  for (int s = 0; s < limit; ++s) {
    if (progress) progress("relaxing", double(s) / limit);
    sweep(work, ring);
    const double lowered = updateTotalEnergy(work, memo);
    const bool settled = !(energy - lowered > gain * energy);
    energy = lowered;
    if (settled) return s + 1;
  }
  return limit;
}

bool raiseSmallestOrientation(SphereMapWork& work, int vertex, IntArray& ring) {
  return moveTowardsRingCentroid(work.sphere, work.corners, facesAround(work, vertex), vertex,
                                 kStepTries, ring);
}

bool relaxVertex(SphereMapWork& work, int vertex, IntArray& ring, int steps) {
  bool moved = false;
  if (work.aliveCount < kCoarseVertexCount) moved = raiseSmallestOrientation(work, vertex, ring);
  for (int step = 0; step < steps; ++step) {
    const double gain = lowerStretch(work, vertex);
    if (gain > kSettledGain) moved = true;
    if (!(gain > 0.0)) break;
  }
  return moved;
}

int relaxLevel(SphereMapWork& work, IntArray& ring) {
  const int limit =
      std::max(kLevelSweepsLeast, std::min(kLevelSweepsMost, kLevelSweepBudget / work.aliveCount));
  return relaxAll(work, ring, limit, kLevelSweepGain, SphereMapProgress{});
}

void findPleats(const SphereMapWork& work, IntArray& pleats) {
  pleats.clear();
  const int faceCount = 2 * work.aliveCount - 4;
  const double side2 = 4.0 * kPi / faceCount * kEquilateralSideSquaredPerArea;
  const double longest2 = kPleatEdgeFactor * kPleatEdgeFactor * side2;
  const int allFaces = static_cast<int>(work.faceAlive.size());
  for (int f = 0; f < allFaces; ++f) {
    if (!work.faceAlive[f]) continue;
    const Vec3d& qa = work.sphere[faceCorner(work, f, 0)];
    const Vec3d& qb = work.sphere[faceCorner(work, f, 1)];
    const Vec3d& qc = work.sphere[faceCorner(work, f, 2)];
    const Vec3d ab = qb - qa;
    const Vec3d bc = qc - qb;
    const Vec3d ca = qa - qc;
    if (std::max({dot(ab, ab), dot(bc, bc), dot(ca, ca)}) > longest2) {
      pleats.push_back(f);
      continue;
    }
    const double sphereShare = computeSphericalExcess(qa, qb, qc) / (4.0 * kPi);
    const double surfaceShare = (work.faceArea[f] + work.floorArea) / work.surfaceArea;
    if (sphereShare > kPleatAreaRatio * surfaceShare) pleats.push_back(f);
  }
}

int mendPleats(SphereMapWork& work, IntArray& ring) {
  IntArray pleats;
  findPleats(work, pleats);
  if (pleats.empty()) return 0;
  std::vector<char> chosen(work.vertexAlive.size(), 0);
  IntArray vertices;
  for (int round = 0; round < kMendRounds && !pleats.empty(); ++round) {
    for (int v : vertices) chosen[v] = 0;
    vertices.clear();
    for (int face : pleats) {
      for (int k = 0; k < kCornersPerTriangle; ++k) {
        const int corner = faceCorner(work, face, k);
        for (int around : work.vertexFaces[corner]) {
          for (int j = 0; j < kCornersPerTriangle; ++j) {
            const int w = faceCorner(work, around, j);
            if (!chosen[w]) {
              chosen[w] = 1;
              vertices.push_back(w);
            }
          }
        }
      }
    }
    for (int step = 0; step < kMendUntangleSteps; ++step) {
      for (int v : vertices) raiseSmallestOrientation(work, v, ring);
    }
    for (int v : vertices) relaxVertex(work, v, ring, kMendDescentSteps);
    const size_t before = pleats.size();
    findPleats(work, pleats);
    if (pleats.size() >= before) break;
  }
  return static_cast<int>(pleats.size());
}

int relaxFinal(SphereMapWork& work, IntArray& ring, const SphereMapProgress& progress) {
  const int vertexCount = static_cast<int>(work.vertexAlive.size());
  const int limit =
      std::max(kFinalSweepsLeast, std::min(kFinalSweepsMost, kFinalSweepBudget / vertexCount));
  return relaxAll(work, ring, limit, kFinalSweepGain, progress);
}

#include "mesh/sphere_map_refine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/orientation.h"
#include "core/vec3d_math.h"
#include "mesh/sphere_map_energy.h"
#include "mesh/sphere_map_hierarchy.h"
#include "mesh/sphere_map_relax.h"
#include "mesh/sphere_ring.h"

constexpr double kInfinite = std::numeric_limits<double>::infinity();
// Sweeps over the whole mesh run each time the vertex count grows by this
// factor.
constexpr double kSweepGrowth = 1.25;
constexpr int kSplitSteps = 2;           // descent steps for the two vertices of a split
constexpr int kNeighbourSteps = 1;       // descent steps for each neighbour of a split
constexpr int kPlacementTries = 120;     // halvings of a split's step until it is valid
constexpr int kPlacementChoices = 5;     // valid steps compared, each half the last
constexpr double kPlacementReach = 0.9;  // first step, relative to the nearest obstacle
// Below this |x| of a unit vector the tangent frame starts from the x axis.
constexpr double kFrameAxisLimit = 0.6;
constexpr int kProgressSteps = 100;  // progress calls per stage

static void makeTangentFrame(const Vec3d& q, Vec3d& t1, Vec3d& t2) {
  const Vec3d helper =
      std::fabs(q.x) < kFrameAxisLimit ? Vec3d{1.0, 0.0, 0.0} : Vec3d{0.0, 1.0, 0.0};
  t1 = normalizeVector(cross(q, helper));
  t2 = cross(q, t1);
}

// The vector n with det(face, removed at d) = n . d.
static Vec3d slotGradient(const SphereMapWork& work, int face, int vertex) {
  const int k = findCorner(work, face, vertex);
  const Vec3d& b = work.sphere[faceCorner(work, face, (k + 1) % 3)];
  const Vec3d& c = work.sphere[faceCorner(work, face, (k + 2) % 3)];
  return cross(b, c);
}

static Vec3d projectToTangent(const Vec3d& v, const Vec3d& q) { return v - q * dot(v, q); }

// Places the restored vertex a small step from its partner inside the
// wedge where both thin faces are positive, short enough that the faces it
// takes back stay positive. Returns false, leaving the vertex on its
// partner's point, if no step works in doubles.
static bool placeSplitVertex(SphereMapWork& work, const Collapse& record) {
  const int v = record.removed;
  const Vec3d q = work.sphere[record.kept];
  work.sphere[v] = q;
  Vec3d nA = projectToTangent(slotGradient(work, record.faceA, v), q);
  Vec3d nB = projectToTangent(slotGradient(work, record.faceB, v), q);
  const double lengthA = computeLength(nA);
  const double lengthB = computeLength(nB);
  Vec3d direction;
  if (lengthA > 0.0 && lengthB > 0.0) {
    nA = nA * (1.0 / lengthA);
    nB = nB * (1.0 / lengthB);
    direction = nA + nB;
  }
  if (!(computeLength(direction) > 0.0)) {
    Vec3d t2;
    makeTangentFrame(q, direction, t2);
  }
  direction = normalizeVector(direction);
  // Largest step keeping the taken-back faces positive, to first order.
  double step = kInfinite;
  for (int face : work.vertexFaces[v]) {
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const int w = faceCorner(work, face, k);
      if (w != v && w != record.kept) {
        step = std::min(step, kPlacementReach * computeLength(work.sphere[w] - q));
      }
    }
  }
  for (int face : work.vertexFaces[v]) {
    if (face == record.faceA || face == record.faceB) continue;
    const Vec3d n = slotGradient(work, face, v);
    const double slope = dot(n, direction);
    const double det = dot(n, q);
    if (slope < 0.0) step = std::min(step, kPlacementReach * det / -slope);
  }
  // The first step that keeps every face positive, then shorter ones: the
  // one with the least stretch around both vertices wins.
  int attempt = 0;
  for (; attempt < kPlacementTries; ++attempt, step *= 0.5) {
    const Vec3d candidate = normalizeVector(q + direction * step);
    if (computeSmallestRingOrientation(work.sphere, work.corners, facesAround(work, v), v,
                                       candidate) > -kInfinite) {
      break;
    }
  }
  if (attempt == kPlacementTries) return false;
  double best = kInfinite;
  Vec3d bestPoint = q;
  for (int tried = 0; tried < kPlacementChoices; ++tried, step *= 0.5) {
    const Vec3d candidate = normalizeVector(q + direction * step);
    work.sphere[v] = candidate;
    const double energy = computeRingEnergy(work, v, candidate) +
                          computeRingEnergy(work, record.kept, work.sphere[record.kept]);
    if (energy < best) {
      best = energy;
      bestPoint = candidate;
    }
  }
  work.sphere[v] = bestPoint;
  return best < kInfinite;
}

void placeTetrahedron(SphereMapWork& work) {
  const double s = 1.0 / std::sqrt(3.0);
  const Vec3d corners[kTetrahedronVertexCount] = {
      {s, s, s}, {s, -s, -s}, {-s, s, -s}, {-s, -s, s}};
  IntArray alive;
  for (int v = 0; v < static_cast<int>(work.vertexAlive.size()); ++v) {
    if (work.vertexAlive[v]) alive.push_back(v);
  }
  for (int i = 0; i < kTetrahedronVertexCount; ++i) work.sphere[alive[i]] = corners[i];
  const int face = work.vertexFaces[alive[0]].front();
  const Vec3d& a = work.sphere[faceCorner(work, face, 0)];
  const Vec3d& b = work.sphere[faceCorner(work, face, 1)];
  const Vec3d& c = work.sphere[faceCorner(work, face, 2)];
  if (computeOrientation(a, b, c) < 0.0) std::swap(work.sphere[alive[0]], work.sphere[alive[1]]);
}

bool refineSphereMap(SphereMapWork& work, const Vec3dArray& positions,
                     const SphereMapProgress& progress, int& unplacedVertex) {
  IntArray ring;
  std::vector<char> changed(work.faceAlive.size(), 0);
  double nextSweepAt = kTetrahedronVertexCount * kSweepGrowth;
  const int total = static_cast<int>(work.collapses.size());
  const int progressEvery = std::max(1, total / kProgressSteps);
  for (int i = total - 1; i >= 0; --i) {
    const Collapse& record = work.collapses[i];
    splitVertex(work, record, changed);
    updateFloorArea(work);
    for (int face : work.vertexFaces[record.removed]) updateFaceMetrics(work, positions, face);
    const bool placed = placeSplitVertex(work, record);
    const bool untangled = raiseSmallestOrientation(work, record.removed, ring);
    if (!placed && !untangled) {
      unplacedVertex = record.removed;
      return false;
    }
    relaxVertex(work, record.removed, ring, kSplitSteps);
    relaxVertex(work, record.kept, ring, kSplitSteps);
    collectRing(work, record.removed, ring);
    const IntArray neighbours = ring;
    for (int w : neighbours) relaxVertex(work, w, ring, kNeighbourSteps);
    relaxVertex(work, record.removed, ring, kSplitSteps);
    if (work.aliveCount >= nextSweepAt && i > 0) {
      relaxLevel(work, ring);
      mendPleats(work, ring);
      nextSweepAt = work.aliveCount * kSweepGrowth;
    }
    const int done = total - i;
    if (progress && done % progressEvery == 0) progress("refining", double(done) / total);
  }
  return true;
}

// The spherical map: simplification by edge collapses to a tetrahedron,
// then refinement by undoing them while relaxing the L2 stretch of the
// faces (Sander, Snyder, Gortler and Hoppe, "Texture mapping progressive
// meshes", 2001; the coarse-to-fine spherical set-up follows Praun and
// Hoppe, "Spherical parametrization and remeshing", 2003), plus a share of
// the Dirichlet energy of the map from the surface to the sphere. Every
// accepted move keeps every face positively oriented under a guarded test,
// so the map never folds.
//
// The stretch alone is indifferent to how much the map spreads a part of
// the surface over the sphere, only not to how much it squeezes it: where
// the sphere must give a thin part more room in one direction than the
// surface has (around a thin neck joining two large parts, across a palm
// between fingers), it leaves the map wavy and strongly anisotropic, and
// sample triangles there come out as folded slivers on the surface. The
// Dirichlet term (the cotangent energy of the sphere points, which
// penalises spreading and, being conformally invariant, not the area
// given to a part as such) smooths those regions. While the mesh is
// refined it has one weight everywhere; in the final sweeps each face
// keeps it in proportion to the share of the sphere it then has for its
// share of the surface, up to 1, so the term stays strong where the map
// spreads the surface and lets the squeezed parts regain area.
//
// The stretch of each face is weighted by how much the surface bends
// there, 1 + c (k R)^2 with k the face's curvature and R the radius of the
// sphere of the surface's area: the sample spacing a part needs shrinks
// with its radius of curvature, and a thin finger or neck gets more of
// the sphere than its area alone would give it.
#include "mesh/sphere_map.h"

#include <algorithm>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <limits>
#include <queue>

#include "core/vec3d_math.h"
#include "mesh/normals.h"

constexpr int kBaseVertexCount = 4;  // the tetrahedron
constexpr double kInfinite = std::numeric_limits<double>::infinity();
// A determinant counts as positive only above this multiple of the
// rounding bound of its terms (about five units of rounding at most).
constexpr double kOrientationGuard = 8.0 * DBL_EPSILON;
// Vertex counts below which the ring of a vertex may span more than a
// hemisphere: moves there also push towards the ring's centroid.
constexpr int kCoarseVertexCount = 64;
// Global sweeps run each time the vertex count grows by this factor.
constexpr double kSweepGrowth = 1.25;
// Sweeps per level: as many as kLevelSweepBudget vertex moves allow,
// within these bounds, stopping once a sweep gains less than kLevelSweepGain.
constexpr int kLevelSweepBudget = 20000;
constexpr int kLevelSweepsLeast = 2;
constexpr int kLevelSweepsMost = 30;
constexpr double kLevelSweepGain = 1e-3;
constexpr double kSettledGain = 1e-4;  // a move lowering its ring's energy less than this share is a trifle
constexpr int kSweepSteps = 1;   // descent steps per vertex in a sweep
constexpr int kSplitSteps = 2;   // descent steps for the two vertices of a split
// Final sweeps: as many as kFinalSweepBudget vertex moves allow, within
// these bounds, stopping once a sweep lowers the energy less than
// kFinalSweepGain of it.
constexpr int kFinalSweepBudget = 4000000;
constexpr int kFinalSweepsLeast = 30;
constexpr int kFinalSweepsMost = 150;
constexpr double kFinalSweepGain = 2e-4;
// Weight of the Dirichlet energy against the stretch energy, each taken
// at a map that spreads the surface evenly over the sphere: while
// refining, and in the final sweeps for faces that have at least their
// share of the sphere.
constexpr double kRefineDirichletShare = 2.0;
constexpr double kFinalDirichletShare = 3.0;
// c in the curvature weight of the stretch, 1 + c (k R)^2.
constexpr double kCurvatureWeight = 0.03;
constexpr int kStepTries = 8;            // halvings of a rejected step
constexpr double kLargestStep = 0.5;     // longest stretch step, relative to the mean ring edge
constexpr double kStepGrowth = 4.0;      // next first try after an accepted step
constexpr int kPlacementTries = 120;     // halvings of a split's step until it is valid
constexpr int kPlacementChoices = 5;     // valid steps compared, each half the last
constexpr double kPlacementReach = 0.9;  // first step, relative to the nearest obstacle
// Padding of each face, relative to the mean face area of the current level.
constexpr double kAreaFloorFraction = 0.05;
constexpr double kEquilateralSideSquaredPerArea = 2.3094010767585030;  // 4 / sqrt(3)
// A collapse may not leave a face thinner than this quality (see
// computeShapeQuality) and than this share of its own quality before.
constexpr double kSliverQuality = 0.1;
constexpr double kSliverLoss = 0.5;
constexpr double kSeriesLimit = 0.1;  // arc tangent series used below this ratio (error < 1e-10)
constexpr int kProgressSteps = 100;      // progress calls per stage
constexpr double kLowPercentile = 0.01;
constexpr double kHighPercentile = 0.99;

// One undone-able edge collapse: `removed` merged into `kept`.
struct Collapse {
  int removed;
  int kept;
  int faceA;         // the two faces that vanished, still holding their corners
  int faceB;
  int firstChange;   // range in SphereMapWork::changes: corners that held `removed`
  int changeCount;
};

struct SphereMapWork {
  const Vec3dArray* positions = nullptr;
  IntArray corners;                  // 3 per face, edited by collapses
  std::vector<char> faceAlive;
  std::vector<IntArray> vertexFaces;  // alive faces around each vertex
  std::vector<char> vertexAlive;
  std::vector<Collapse> collapses;
  IntArray changes;                  // face * 3 + corner
  Vec3dArray sphere;                 // unit points of placed vertices
  DoubleArray stepSize;              // last good relaxation step per vertex
  std::vector<char> active;          // vertices a sweep still relaxes
  IntArray mark;                     // scratch marks, compared against markStamp
  int markStamp = 0;
  int aliveCount = 0;
  double surfaceArea = 0.0;          // of the input mesh
  double floorArea = 0.0;            // padding of every face's area, see SurfaceMetric
  DoubleArray oppositeSide2;         // 3 per face: squared surface edge opposite each corner
  DoubleArray faceArea;              // surface area of each face with its current corners
  DoubleArray stretchWeight;         // per face, see computeStretchWeights
  DoubleArray dirichletWeight;       // per face: factor of its Dirichlet energy
};

struct QueuedEdge {
  double length;
  int a;
  int b;
  bool operator<(const QueuedEdge& other) const { return length > other.length; }
};

using Clock = std::chrono::steady_clock;

static double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

static double computeDeterminant(const Vec3d& a, const Vec3d& b, const Vec3d& c) {
  return a.x * (b.y * c.z - b.z * c.y) + a.y * (b.z * c.x - b.x * c.z) +
         a.z * (b.x * c.y - b.y * c.x);
}

// det(a, b, c) when it is positive beyond any rounding of its evaluation,
// otherwise 0.
static double computeCertainDeterminant(const Vec3d& a, const Vec3d& b, const Vec3d& c) {
  const double det = computeDeterminant(a, b, c);
  const double permanent = std::fabs(a.x) * (std::fabs(b.y * c.z) + std::fabs(b.z * c.y)) +
                           std::fabs(a.y) * (std::fabs(b.z * c.x) + std::fabs(b.x * c.z)) +
                           std::fabs(a.z) * (std::fabs(b.x * c.y) + std::fabs(b.y * c.x));
  return det > kOrientationGuard * permanent ? det : 0.0;
}

// Twice the arc tangent of y / x for y > 0, the angle of (x, y): a short
// series where y / x is small, as it is for all but the coarsest faces.
static double computeDoubleAngle(double y, double x) {
  if (x > 0.0 && y < kSeriesLimit * x) {
    const double t = y / x;
    const double t2 = t * t;
    return 2.0 * t * (1.0 - t2 * (1.0 / 3.0 - t2 * (1.0 / 5.0 - t2 * (1.0 / 7.0 - t2 / 9.0))));
  }
  return 2.0 * std::atan2(y, x);
}

// det(a, b, c) > 0 beyond any rounding of its evaluation.
static bool isCertainlyPositive(const Vec3d& a, const Vec3d& b, const Vec3d& c) {
  return computeCertainDeterminant(a, b, c) > 0.0;
}

static int faceCorner(const SphereMapWork& work, int face, int k) {
  return work.corners[kCornersPerTriangle * face + k];
}

static int findCorner(const SphereMapWork& work, int face, int vertex) {
  for (int k = 0; k < kCornersPerTriangle; ++k) {
    if (faceCorner(work, face, k) == vertex) return k;
  }
  return -1;
}

static void removeFace(IntArray& faces, int face) {
  const auto at = std::find(faces.begin(), faces.end(), face);
  if (at != faces.end()) {
    *at = faces.back();
    faces.pop_back();
  }
}

static int nextMarkStamp(SphereMapWork& work) {
  if (++work.markStamp == std::numeric_limits<int>::max()) {
    std::fill(work.mark.begin(), work.mark.end(), 0);
    work.markStamp = 1;
  }
  return work.markStamp;
}

// Neighbours of `vertex`, each once.
static void collectRing(SphereMapWork& work, int vertex, IntArray& ring) {
  ring.clear();
  const int stamp = nextMarkStamp(work);
  for (int face : work.vertexFaces[vertex]) {
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const int w = faceCorner(work, face, k);
      if (w != vertex && work.mark[w] != stamp) {
        work.mark[w] = stamp;
        ring.push_back(w);
      }
    }
  }
}

// ---- Simplification ------------------------------------------------------

static double edgeLength(const SphereMapWork& work, int a, int b) {
  return computeLength((*work.positions)[a] - (*work.positions)[b]);
}

// The two faces holding edge (a, b); false unless there are exactly two.
static bool findEdgeFaces(const SphereMapWork& work, int a, int b, int& faceA, int& faceB) {
  faceA = faceB = -1;
  for (int face : work.vertexFaces[a]) {
    if (findCorner(work, face, b) >= 0) {
      if (faceA < 0) {
        faceA = face;
      } else if (faceB < 0) {
        faceB = face;
      } else {
        return false;
      }
    }
  }
  return faceB >= 0;
}

// The link condition: a and b share exactly the two neighbours opposite
// their edge.
static bool meetsLinkCondition(SphereMapWork& work, int a, int b, IntArray& scratch) {
  collectRing(work, a, scratch);
  const int stamp = work.markStamp;
  int shared = 0;
  for (int face : work.vertexFaces[b]) {
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const int w = faceCorner(work, face, k);
      if (w != a && w != b && work.mark[w] == stamp) {
        work.mark[w] = 0;  // no stamp is 0: each shared neighbour counts once
        ++shared;
      }
    }
  }
  return shared == 2;
}

// 2 area / longest edge squared: 0.87 for an equilateral triangle, 0 for
// a degenerate one.
static double computeShapeQuality(const Vec3d& a, const Vec3d& b, const Vec3d& c, Vec3d& normal) {
  const Vec3d ab = b - a;
  const Vec3d ac = c - a;
  const Vec3d bc = c - b;
  normal = cross(ab, ac);
  const double longest = std::max({dot(ab, ab), dot(ac, ac), dot(bc, bc)});
  return longest > 0.0 ? computeLength(normal) / longest : 0.0;
}

// Whether moving `removed` onto `kept` leaves every face of `removed`
// facing the same side and not much thinner than it was, so the coarse
// meshes stay faithful to the surface and give the map room to work.
static bool keepsSurfaceShape(const SphereMapWork& work, int removed, int kept, int faceA, int faceB) {
  const Vec3dArray& p = *work.positions;
  for (int face : work.vertexFaces[removed]) {
    if (face == faceA || face == faceB) continue;
    const int k = findCorner(work, face, removed);
    const Vec3d& b = p[faceCorner(work, face, (k + 1) % 3)];
    const Vec3d& c = p[faceCorner(work, face, (k + 2) % 3)];
    Vec3d before;
    Vec3d after;
    const double oldQuality = computeShapeQuality(p[removed], b, c, before);
    const double newQuality = computeShapeQuality(p[kept], b, c, after);
    if (!(dot(before, after) > 0.0)) return false;
    if (newQuality < kSliverQuality && newQuality < kSliverLoss * oldQuality) return false;
  }
  return true;
}

static void collapseEdge(SphereMapWork& work, int removed, int kept, int faceA, int faceB) {
  Collapse record{removed, kept, faceA, faceB, static_cast<int>(work.changes.size()), 0};
  for (int face : {faceA, faceB}) {
    work.faceAlive[face] = 0;
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const int w = faceCorner(work, face, k);
      if (w != removed) removeFace(work.vertexFaces[w], face);
    }
  }
  for (int face : work.vertexFaces[removed]) {
    if (face == faceA || face == faceB) continue;
    const int corner = findCorner(work, face, removed);
    work.corners[kCornersPerTriangle * face + corner] = kept;
    work.changes.push_back(kCornersPerTriangle * face + corner);
    work.vertexFaces[kept].push_back(face);
    ++record.changeCount;
  }
  work.vertexFaces[removed].clear();
  work.vertexAlive[removed] = 0;
  --work.aliveCount;
  work.collapses.push_back(record);
}

static void pushEdges(SphereMapWork& work, int vertex, std::priority_queue<QueuedEdge>& queue,
                      IntArray& ring) {
  collectRing(work, vertex, ring);
  for (int w : ring) queue.push(QueuedEdge{edgeLength(work, vertex, w), vertex, w});
}

static bool simplify(SphereMapWork& work, const SphereMapProgress& progress) {
  const int vertexCount = static_cast<int>(work.vertexFaces.size());
  std::priority_queue<QueuedEdge> queue;
  std::vector<QueuedEdge> deferred;
  IntArray ring;
  IntArray scratch;
  for (int v = 0; v < vertexCount; ++v) {
    collectRing(work, v, ring);
    for (int w : ring) {
      if (v < w) queue.push(QueuedEdge{edgeLength(work, v, w), v, w});
    }
  }
  const int total = vertexCount - kBaseVertexCount;
  const int progressEvery = std::max(1, total / kProgressSteps);
  int collapsedSinceRefill = 0;
  bool keepShape = true;
  while (work.aliveCount > kBaseVertexCount) {
    if (queue.empty()) {
      if (collapsedSinceRefill == 0) {
        // Stuck on shape alone: the link condition is all a sphere needs.
        if (!keepShape) return false;
        keepShape = false;
      }
      for (const QueuedEdge& edge : deferred) queue.push(edge);
      deferred.clear();
      collapsedSinceRefill = 0;
      continue;
    }
    const QueuedEdge edge = queue.top();
    queue.pop();
    if (!work.vertexAlive[edge.a] || !work.vertexAlive[edge.b]) continue;
    int faceA = 0;
    int faceB = 0;
    if (!findEdgeFaces(work, edge.a, edge.b, faceA, faceB)) continue;
    if (!meetsLinkCondition(work, edge.a, edge.b, scratch)) {
      deferred.push_back(edge);
      continue;
    }
    // Keep the vertex of higher degree so degrees stay even, unless only
    // the other way keeps the surface's shape.
    int removed = edge.a;
    int kept = edge.b;
    if (work.vertexFaces[removed].size() > work.vertexFaces[kept].size()) std::swap(removed, kept);
    if (keepShape && !keepsSurfaceShape(work, removed, kept, faceA, faceB)) {
      std::swap(removed, kept);
      if (!keepsSurfaceShape(work, removed, kept, faceA, faceB)) {
        deferred.push_back(edge);
        continue;
      }
    }
    collapseEdge(work, removed, kept, faceA, faceB);
    ++collapsedSinceRefill;
    pushEdges(work, kept, queue, ring);
    const int done = static_cast<int>(work.collapses.size());
    if (progress && done % progressEvery == 0) progress("simplifying", double(done) / total);
  }
  return true;
}

// ---- Energy --------------------------------------------------------------

// The surface triangle of a face seen from one corner a, padded with an
// equilateral triangle of area floorArea so that slivers and zero-area
// faces (common in coarse meshes) still resist being squeezed to nothing
// on the sphere: the Gram matrix of its edges from a, and its area.
struct SurfaceMetric {
  double h11;  // |b - a|^2
  double h12;  // (b - a) . (c - a)
  double h22;  // |c - a|^2
  double area;       // weighted by the face's stretch weight
  double dirichlet;  // factor of the stretch numerator in the face's Dirichlet energy
};

static void updateFaceMetrics(SphereMapWork& work, int face) {
  const Vec3dArray& p = *work.positions;
  const Vec3d& a = p[faceCorner(work, face, 0)];
  const Vec3d& b = p[faceCorner(work, face, 1)];
  const Vec3d& c = p[faceCorner(work, face, 2)];
  const Vec3d sides[kCornersPerTriangle] = {c - b, a - c, b - a};
  for (int k = 0; k < kCornersPerTriangle; ++k) {
    work.oppositeSide2[kCornersPerTriangle * face + k] = dot(sides[k], sides[k]);
  }
  work.faceArea[face] = 0.5 * computeLength(cross(sides[2], c - a));
}

static SurfaceMetric computeSurfaceMetric(const SphereMapWork& work, int face, int corner) {
  const double* side2 = &work.oppositeSide2[kCornersPerTriangle * face];
  const double ab = side2[(corner + 2) % 3];
  const double ac = side2[(corner + 1) % 3];
  const double bc = side2[corner];
  const double pad = work.floorArea * kEquilateralSideSquaredPerArea;
  const double area = work.faceArea[face] + work.floorArea;
  return SurfaceMetric{ab + pad, 0.5 * (ab + ac - bc) + 0.5 * pad, ac + pad,
                       area * work.stretchWeight[face], work.dirichletWeight[face] / (4.0 * area)};
}

// The factor of the Dirichlet energy that makes it `share` of the stretch
// energy on a map spreading the surface evenly and without distortion
// over the sphere: there the (unweighted) stretch energy is S^2 / (4 pi)
// (S the surface area) and the Dirichlet energy, the same for every
// conformal map, 8 pi.
static double computeDirichletFactor(const SphereMapWork& work, double share) {
  return share * work.surfaceArea * work.surfaceArea / (32.0 * kPi * kPi);
}

// Area of the surface triangle times its squared L2 stretch under the map
// from the chord triangle of its sphere points, scaled to the spherical
// triangle's area, plus the face's Dirichlet energy; infinite when the
// sphere triangle is not certainly positive. The stretch is
// trace(G^-1 H) / 2 with G the chord metric scaled to the area of the
// spherical triangle, so that the energy grows without bound as the
// triangle degenerates even when its corners spread over a great circle.
// Written S N / (4 X C) with N the stretch numerator, X the spherical
// excess and C twice the chord area, its gradient with respect to qa is
// E (dN / N - dX / X - dC / C). The Dirichlet energy of the map from the
// surface to the chord triangle, trace(H^-1 G) times the surface area, has
// the same numerator: w N / (4 S) with w the face's factor, of gradient
// w dN / (4 S). `gradient`, when given, gets the sum (in space, not yet
// projected onto the sphere's tangent plane).
static double computeFaceEnergy(const Vec3d& qa, const Vec3d& qb, const Vec3d& qc,
                                const SurfaceMetric& surface, Vec3d* gradient) {
  const double det = computeCertainDeterminant(qa, qb, qc);
  if (!(det > 0.0)) return kInfinite;
  const Vec3d e1 = qb - qa;
  const Vec3d e2 = qc - qa;
  const Vec3d chordNormal = cross(e1, e2);
  const double chordArea = computeLength(chordNormal);
  // Spherical excess: tan(X / 2) = det / (1 + a.b + b.c + c.a).
  const double denominator = 1.0 + dot(qa, qb) + dot(qb, qc) + dot(qc, qa);
  const double excess = computeDoubleAngle(det, denominator);
  if (!(chordArea > 0.0) || !(excess > 0.0)) return kInfinite;
  const double numerator =
      dot(e2, e2) * surface.h11 - 2.0 * dot(e1, e2) * surface.h12 + dot(e1, e1) * surface.h22;
  const double stretch = surface.area * numerator / (4.0 * excess * chordArea);
  const double energy = stretch + surface.dirichlet * numerator;
  if (gradient != nullptr) {
    // dN = -2 (h22 e1 + h11 e2 - h12 (e1 + e2)).
    const Vec3d dNumerator = (e1 * surface.h22 + e2 * surface.h11 - (e1 + e2) * surface.h12) * -2.0;
    // dX = 2 (D (qb x qc) - det (qb + qc)) / (D^2 + det^2).
    const Vec3d dExcess = (cross(qb, qc) * denominator - (qb + qc) * det) *
                          (2.0 / (denominator * denominator + det * det));
    // dC = (qb - qc) x n / |n|.
    const Vec3d dChord = cross(qb - qc, chordNormal) * (1.0 / chordArea);
    const Vec3d dStretch = (dNumerator * (1.0 / numerator) +
                            (dExcess * (-1.0 / excess) + dChord * (-1.0 / chordArea))) *
                           stretch;
    *gradient = dStretch + dNumerator * surface.dirichlet;
  }
  return energy;
}

// Energy of the faces around `vertex` and its gradient along the sphere.
static double computeRingEnergyGradient(const SphereMapWork& work, int vertex, Vec3d& gradient) {
  const Vec3d& q = work.sphere[vertex];
  double energy = 0.0;
  Vec3d sum;
  for (int face : work.vertexFaces[vertex]) {
    const int k = findCorner(work, face, vertex);
    const Vec3d& qb = work.sphere[faceCorner(work, face, (k + 1) % 3)];
    const Vec3d& qc = work.sphere[faceCorner(work, face, (k + 2) % 3)];
    Vec3d faceGradient;
    energy += computeFaceEnergy(q, qb, qc, computeSurfaceMetric(work, face, k), &faceGradient);
    if (energy == kInfinite) return kInfinite;
    sum += faceGradient;
  }
  gradient = sum - q * dot(sum, q);
  return energy;
}

// Energy of the faces around `vertex` with the vertex at `q`.
static double computeRingEnergy(const SphereMapWork& work, int vertex, const Vec3d& q) {
  double energy = 0.0;
  for (int face : work.vertexFaces[vertex]) {
    const int k = findCorner(work, face, vertex);
    const Vec3d& qb = work.sphere[faceCorner(work, face, (k + 1) % 3)];
    const Vec3d& qc = work.sphere[faceCorner(work, face, (k + 2) % 3)];
    energy += computeFaceEnergy(q, qb, qc, computeSurfaceMetric(work, face, k), nullptr);
    if (energy == kInfinite) return kInfinite;
  }
  return energy;
}

// Smallest determinant of the faces around `vertex` with it at `q`, or
// minus infinity when one is not certainly positive.
static double computeRingMinDeterminant(const SphereMapWork& work, int vertex, const Vec3d& q) {
  double smallest = kInfinite;
  for (int face : work.vertexFaces[vertex]) {
    const int k = findCorner(work, face, vertex);
    const Vec3d& b = work.sphere[faceCorner(work, face, (k + 1) % 3)];
    const Vec3d& c = work.sphere[faceCorner(work, face, (k + 2) % 3)];
    if (!isCertainlyPositive(q, b, c)) return -kInfinite;
    smallest = std::min(smallest, computeDeterminant(q, b, c));
  }
  return smallest;
}

static double computeTotalEnergy(const SphereMapWork& work) {
  double energy = 0.0;
  const int faceCount = static_cast<int>(work.faceAlive.size());
  for (int f = 0; f < faceCount; ++f) {
    if (!work.faceAlive[f]) continue;
    const Vec3d& qa = work.sphere[faceCorner(work, f, 0)];
    const Vec3d& qb = work.sphere[faceCorner(work, f, 1)];
    const Vec3d& qc = work.sphere[faceCorner(work, f, 2)];
    energy += computeFaceEnergy(qa, qb, qc, computeSurfaceMetric(work, f, 0), nullptr);
  }
  return energy;
}

// ---- Moves ---------------------------------------------------------------

static void makeTangentFrame(const Vec3d& q, Vec3d& t1, Vec3d& t2) {
  const Vec3d helper = std::fabs(q.x) < 0.6 ? Vec3d{1.0, 0.0, 0.0} : Vec3d{0.0, 1.0, 0.0};
  t1 = normalizeVector(cross(q, helper));
  t2 = cross(q, t1);
}

// Shortest and mean distance from `vertex` to the corners of its faces.
static void measureRing(const SphereMapWork& work, int vertex, double& shortest, double& mean) {
  const Vec3d& q = work.sphere[vertex];
  shortest = kInfinite;
  double sum = 0.0;
  int count = 0;
  for (int face : work.vertexFaces[vertex]) {
    const int k = findCorner(work, face, vertex);
    const Vec3d& w = work.sphere[faceCorner(work, face, (k + 1) % 3)];
    const double distance = computeLength(w - q);
    shortest = std::min(shortest, distance);
    sum += distance;
    ++count;
  }
  mean = count > 0 ? sum / count : 0.0;
}

// Moves `vertex` towards the centroid of its ring on the sphere when that
// raises the smallest determinant of its faces. For coarse meshes whose
// rings span more than a hemisphere.
static bool raiseSmallestDeterminant(SphereMapWork& work, int vertex, IntArray& ring) {
  collectRing(work, vertex, ring);
  Vec3d sum;
  for (int w : ring) sum += work.sphere[w];
  if (!(computeLength(sum) > 0.0)) return false;
  const Vec3d target = normalizeVector(sum);
  const Vec3d q = work.sphere[vertex];
  const double current = computeRingMinDeterminant(work, vertex, q);
  double fraction = 1.0;
  for (int attempt = 0; attempt < kStepTries; ++attempt, fraction *= 0.5) {
    const Vec3d moved = q + (target - q) * fraction;
    if (!(computeLength(moved) > 0.0)) continue;
    const Vec3d candidate = normalizeVector(moved);
    if (computeRingMinDeterminant(work, vertex, candidate) > current) {
      work.sphere[vertex] = candidate;
      return true;
    }
  }
  return false;
}

// One descent step of the ring's stretch energy along the sphere; the step halves
// until the energy drops with every face positive. Returns the gain as a
// share of the ring's energy.
static double lowerStretch(SphereMapWork& work, int vertex) {
  const Vec3d q = work.sphere[vertex];
  Vec3d gradient;
  const double energy = computeRingEnergyGradient(work, vertex, gradient);
  if (energy == kInfinite) return 0.0;
  double shortest = 0.0;
  double mean = 0.0;
  measureRing(work, vertex, shortest, mean);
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
// towards the ring's centroid on coarse meshes.
// Returns whether the vertex moved by more than a trifle.
static bool relaxVertex(SphereMapWork& work, int vertex, IntArray& ring, int steps) {
  bool moved = false;
  if (work.aliveCount < kCoarseVertexCount) moved = raiseSmallestDeterminant(work, vertex, ring);
  for (int step = 0; step < steps; ++step) {
    const double gain = lowerStretch(work, vertex);
    if (gain > kSettledGain) moved = true;
    if (!(gain > 0.0)) break;
  }
  return moved;
}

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
  double energy = computeTotalEnergy(work);
  for (int s = 0; s < limit; ++s) {
    if (progress) progress("relaxing", double(s) / limit);
    sweep(work, ring);
    const double lowered = computeTotalEnergy(work);
    const bool settled = !(energy - lowered > gain * energy);
    energy = lowered;
    if (settled) return s + 1;
  }
  return limit;
}

// ---- Refinement ----------------------------------------------------------

static void placeTetrahedron(SphereMapWork& work) {
  const double s = 1.0 / std::sqrt(3.0);
  const Vec3d corners[kBaseVertexCount] = {{s, s, s}, {s, -s, -s}, {-s, s, -s}, {-s, -s, s}};
  IntArray alive;
  for (int v = 0; v < static_cast<int>(work.vertexAlive.size()); ++v) {
    if (work.vertexAlive[v]) alive.push_back(v);
  }
  for (int i = 0; i < kBaseVertexCount; ++i) work.sphere[alive[i]] = corners[i];
  const int face = work.vertexFaces[alive[0]].front();
  const Vec3d& a = work.sphere[faceCorner(work, face, 0)];
  const Vec3d& b = work.sphere[faceCorner(work, face, 1)];
  const Vec3d& c = work.sphere[faceCorner(work, face, 2)];
  if (computeDeterminant(a, b, c) < 0.0) std::swap(work.sphere[alive[0]], work.sphere[alive[1]]);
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
// takes back stay positive. Returns false if no step works in doubles.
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
    if (computeRingMinDeterminant(work, v, candidate) > -kInfinite) break;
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

static void updateFloorArea(SphereMapWork& work) {
  const int faceCount = 2 * work.aliveCount - 4;
  work.floorArea = kAreaFloorFraction * work.surfaceArea / faceCount;
}

static void splitVertex(SphereMapWork& work, const Collapse& record, std::vector<char>& changed) {
  const int v = record.removed;
  const int u = record.kept;
  for (int face : {record.faceA, record.faceB}) {
    work.faceAlive[face] = 1;
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const int w = faceCorner(work, face, k);
      work.vertexFaces[w].push_back(face);
    }
  }
  for (int i = 0; i < record.changeCount; ++i) {
    const int corner = work.changes[record.firstChange + i];
    const int face = corner / kCornersPerTriangle;
    work.corners[corner] = v;
    work.vertexFaces[v].push_back(face);
    changed[face] = 1;
  }
  IntArray& kept = work.vertexFaces[u];
  kept.erase(std::remove_if(kept.begin(), kept.end(), [&](int face) { return changed[face] != 0; }),
             kept.end());
  for (int i = 0; i < record.changeCount; ++i) {
    changed[work.changes[record.firstChange + i] / kCornersPerTriangle] = 0;
  }
  work.vertexAlive[v] = 1;
  ++work.aliveCount;
  updateFloorArea(work);
}

// ---- Energy weights ------------------------------------------------------

// 1 + c (k R)^2 per face, with k the largest change of the unit vertex
// normal per unit length along the face's edges and R the radius of the
// sphere of the surface's area (so that the weights do not depend on the
// mesh's scale; a sphere gets 1 + c everywhere).
static DoubleArray computeStretchWeights(const TriangleMesh& mesh, double surfaceArea) {
  Vec3dArray normals;
  computeVertexNormals(mesh, normals);
  const double radius2 = surfaceArea / (4.0 * kPi);
  const int faceCount = countTriangles(mesh);
  DoubleArray weights(faceCount, 1.0);
  for (int f = 0; f < faceCount; ++f) {
    const int* corner = &mesh.triangles[kCornersPerTriangle * f];
    double curvature2 = 0.0;
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      const int a = corner[k];
      const int b = corner[(k + 1) % 3];
      const Vec3d side = mesh.positions[b] - mesh.positions[a];
      const Vec3d turn = normals[b] - normals[a];
      const double length2 = dot(side, side);
      if (length2 > 0.0) curvature2 = std::max(curvature2, dot(turn, turn) / length2);
    }
    weights[f] = 1.0 + kCurvatureWeight * curvature2 * radius2;
  }
  return weights;
}

// The final sweeps' Dirichlet factors: `share` for each face times its
// area ratio (its share of the sphere over its share of the surface) now,
// at most 1.
static void setFinalDirichletWeights(SphereMapWork& work, double share) {
  const double factor = computeDirichletFactor(work, share);
  const int faceCount = static_cast<int>(work.faceAlive.size());
  for (int f = 0; f < faceCount; ++f) {
    const Vec3d& qa = work.sphere[faceCorner(work, f, 0)];
    const Vec3d& qb = work.sphere[faceCorner(work, f, 1)];
    const Vec3d& qc = work.sphere[faceCorner(work, f, 2)];
    const double det = computeDeterminant(qa, qb, qc);
    const double excess = 2.0 * std::atan2(det, 1.0 + dot(qa, qb) + dot(qb, qc) + dot(qc, qa));
    const double ratio = (excess / (4.0 * kPi)) / ((work.faceArea[f] + work.floorArea) / work.surfaceArea);
    work.dirichletWeight[f] = factor * std::min(1.0, std::max(0.0, ratio));
  }
}

// ---- Figures -------------------------------------------------------------

static double percentile(DoubleArray& values, double fraction) {
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * (values.size() - 1) + 0.5));
  std::nth_element(values.begin(), values.begin() + index, values.end());
  return values[index];
}

bool computeSphereMap(const std::string& name, const TriangleMesh& mesh, Vec3dArray& spherePoints,
                      SphereMapFigures& figures, const SphereMapProgress& progress,
                      std::string& error) {
  figures = SphereMapFigures{};
  const int vertexCount = countVertices(mesh);
  const int faceCount = countTriangles(mesh);
  if (vertexCount < kBaseVertexCount || faceCount != 2 * vertexCount - 4) {
    error = "mesh: " + name + ": cannot be mapped onto the sphere: " + std::to_string(vertexCount) +
            " vertices and " + std::to_string(faceCount) + " faces do not close a sphere-like surface";
    return false;
  }
  SphereMapWork work;
  work.positions = &mesh.positions;
  work.corners = mesh.triangles;
  work.faceAlive.assign(faceCount, 1);
  work.vertexFaces.assign(vertexCount, IntArray{});
  for (int f = 0; f < faceCount; ++f) {
    for (int k = 0; k < kCornersPerTriangle; ++k) work.vertexFaces[faceCorner(work, f, k)].push_back(f);
  }
  work.vertexAlive.assign(vertexCount, 1);
  work.aliveCount = vertexCount;
  work.mark.assign(vertexCount, 0);
  work.sphere.assign(vertexCount, Vec3d{});
  work.stepSize.assign(vertexCount, 0.0);
  work.active.assign(vertexCount, 1);

  Clock::time_point start = Clock::now();
  if (!simplify(work, progress)) {
    error = "mesh: " + name + ": cannot be simplified to a tetrahedron: stopped at " +
            std::to_string(work.aliveCount) + " vertices";
    return false;
  }
  figures.simplifySeconds = secondsSince(start);

  start = Clock::now();
  placeTetrahedron(work);
  work.oppositeSide2.assign(mesh.triangles.size(), 0.0);
  work.faceArea.assign(faceCount, 0.0);
  for (int f = 0; f < faceCount; ++f) {
    const Vec3d& a = mesh.positions[mesh.triangles[kCornersPerTriangle * f]];
    const Vec3d& b = mesh.positions[mesh.triangles[kCornersPerTriangle * f + 1]];
    const Vec3d& c = mesh.positions[mesh.triangles[kCornersPerTriangle * f + 2]];
    work.surfaceArea += 0.5 * computeLength(cross(b - a, c - a));
    if (work.faceAlive[f]) updateFaceMetrics(work, f);
  }
  updateFloorArea(work);
  work.stretchWeight = computeStretchWeights(mesh, work.surfaceArea);
  work.dirichletWeight.assign(faceCount, computeDirichletFactor(work, kRefineDirichletShare));
  IntArray ring;
  std::vector<char> changed(faceCount, 0);
  double nextSweepAt = kBaseVertexCount * kSweepGrowth;
  const int total = static_cast<int>(work.collapses.size());
  const int progressEvery = std::max(1, total / kProgressSteps);
  for (int i = total - 1; i >= 0; --i) {
    const Collapse& record = work.collapses[i];
    splitVertex(work, record, changed);
    for (int face : work.vertexFaces[record.removed]) updateFaceMetrics(work, face);
    placeSplitVertex(work, record);
    raiseSmallestDeterminant(work, record.removed, ring);
    relaxVertex(work, record.removed, ring, kSplitSteps);
    relaxVertex(work, record.kept, ring, kSplitSteps);
    collectRing(work, record.removed, ring);
    const IntArray neighbours = ring;
    for (int w : neighbours) relaxVertex(work, w, ring, 1);
    relaxVertex(work, record.removed, ring, kSplitSteps);
    if (work.aliveCount >= nextSweepAt && i > 0) {
      const int limit = std::max(kLevelSweepsLeast, std::min(kLevelSweepsMost, kLevelSweepBudget / work.aliveCount));
      relaxAll(work, ring, limit, kLevelSweepGain, SphereMapProgress{});
      nextSweepAt = work.aliveCount * kSweepGrowth;
    }
    const int done = total - i;
    if (progress && done % progressEvery == 0) progress("refining", double(done) / total);
  }
  figures.refineSeconds = secondsSince(start);

  start = Clock::now();
  setFinalDirichletWeights(work, kFinalDirichletShare);
  figures.relaxSweepCount = relaxAll(
      work, ring,
      std::max(kFinalSweepsLeast, std::min(kFinalSweepsMost, kFinalSweepBudget / vertexCount)),
      kFinalSweepGain, progress);
  figures.relaxSeconds = secondsSince(start);

  spherePoints = work.sphere;
  const SphereMapFigures measured = measureSphereMap(mesh, spherePoints);
  figures.flippedFaceCount = measured.flippedFaceCount;
  figures.areaRatioSpread = measured.areaRatioSpread;
  figures.worstAreaRatio = measured.worstAreaRatio;
  return true;
}

SphereMapFigures measureSphereMap(const TriangleMesh& mesh, const Vec3dArray& spherePoints) {
  SphereMapFigures figures;
  const int faceCount = countTriangles(mesh);
  DoubleArray sphereArea(faceCount);
  DoubleArray surfaceArea(faceCount);
  double surfaceTotal = 0.0;
  for (int f = 0; f < faceCount; ++f) {
    const int* corner = &mesh.triangles[kCornersPerTriangle * f];
    const Vec3d& a = spherePoints[corner[0]];
    const Vec3d& b = spherePoints[corner[1]];
    const Vec3d& c = spherePoints[corner[2]];
    if (!isCertainlyPositive(a, b, c)) ++figures.flippedFaceCount;
    // Spherical excess: tan(E / 2) = det / (1 + a.b + b.c + c.a).
    const double det = computeDeterminant(a, b, c);
    double excess = 2.0 * std::atan2(det, 1.0 + dot(a, b) + dot(b, c) + dot(c, a));
    sphereArea[f] = std::max(0.0, excess);
    const Vec3d& pa = mesh.positions[corner[0]];
    const Vec3d& pb = mesh.positions[corner[1]];
    const Vec3d& pc = mesh.positions[corner[2]];
    surfaceArea[f] = 0.5 * computeLength(cross(pb - pa, pc - pa));
    surfaceTotal += surfaceArea[f];
  }
  DoubleArray ratios;
  ratios.reserve(faceCount);
  double worst = 1.0;
  for (int f = 0; f < faceCount; ++f) {
    if (!(surfaceArea[f] > 0.0)) continue;
    const double ratio = (sphereArea[f] / (4.0 * kPi)) / (surfaceArea[f] / surfaceTotal);
    ratios.push_back(ratio);
    worst = std::max(worst, ratio > 0.0 ? std::max(ratio, 1.0 / ratio) : kInfinite);
  }
  if (!ratios.empty()) {
    const double low = percentile(ratios, kLowPercentile);
    const double high = percentile(ratios, kHighPercentile);
    figures.areaRatioSpread = low > 0.0 ? high / low : kInfinite;
  }
  figures.worstAreaRatio = worst;
  return figures;
}

#include "import/sample_relaxation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <utility>

#include "core/vec3d_math.h"

constexpr int kShapeCount = 2;
// Levels below this are not relaxed: their few points already lie where
// the base mesh put them, and a move there shifts whole patches.
constexpr int kFirstRelaxedLevel = 1;
// Sweeps over every point per level: more on the coarse levels, where
// they are cheap and carry points far; fewer on the two finest.
constexpr int kCoarseSweepCount = 24;
constexpr int kFineSweepCount = 8;
constexpr int kFinestSweepCount = 6;
// Shares of the way to the target tried in turn, the first kept that
// leaves no more bad triangles around the point.
constexpr double kStepShares[] = {1.0, 0.5, 0.25};
// A sweep whose largest move is below this share of the level's mean
// sample spacing on the sphere ends the level's sweeps.
constexpr double kSettledMoveShare = 1e-3;
// Passes of the mending over the points around bad triangles, judged by
// the corners' normals and then by the normal at each centre; and how
// many rings of neighbours around a bad triangle's corners move too.
constexpr int kMendPassCount = 12;
constexpr int kExactMendPassCount = 6;
constexpr int kMendRingCount = 1;
// Levels from this one up to the one below the finest are shaped and
// mended before they are refined: a long, thin or folded sample triangle
// left at a coarse level splits into several at each finer one, and a
// coarse point's move carries the finer points around it along, a group
// move that the finest level's one-point moves cannot make.
constexpr int kFirstShapedLevel = 2;
// Sweeps of the shaping moves at each shaped level, over the points of
// the triangles whose MIPS energy (1 for an equilateral triangle, 2 for an
// isosceles one whose base is 4.3 times its height, growing without bound
// as a triangle thins) on either shape exceeds kThinTriangleEnergy.
constexpr int kShapingSweepCount = 2;
constexpr double kThinTriangleEnergy = 2.0;
// Mending passes at each shaped level: fewer than at the finest, as most
// of what a coarse level leaves folded unfolds in its first passes and
// the finer levels mend the rest.
constexpr int kCoarseMendPassCount = 4;
// A triangle pulls the points around it by its area on the surfaces to
// this power.
constexpr double kAreaWeightPower = 1.0;
// How much more a bent triangle pulls than a flat one of the same area:
// its area on a shape counts 1 + kBendWeight b times, with b the largest
// squared difference of its corners' unit normals there (0 flat, 2 at a
// right angle, 4 turned back). Where a surface turns sharply (a fingertip,
// the end of a leg) the samples then lie closer, so the sampled surface
// cuts less off it; the area alone spreads them as on a flat part.
constexpr double kBendWeight = 4.0;
// Shares of the way towards each neighbour of the fallback steps, long
// to short: a long step can carry a point out of a fold the short ones
// cannot, a short one settles what a long one overshoots.
constexpr double kNeighbourStepShares[] = {0.5, 0.2, 0.05};
// Shares of the way towards each neighbour of the first step of a chain
// move (tryChainMoves), and passes of chain moves over the points of bad
// triangles at the finest level.
constexpr double kChainStepShares[] = {0.5};
constexpr int kChainPassCount = 3;
constexpr int kExactChainPassCount = 1;
// 4 sqrt 3: the MIPS energy's denominator per unit of twice the area.
constexpr double kMipsScale = 2.0 * 1.7320508075688772;
// Weight of the area term beside the shape term of the energy.
constexpr double kAreaEnergyWeight = 2.0;

namespace {

// All patches' grids at one level as one mesh on the sphere, every point
// stored once.
struct SampleMesh {
  int level = 0;
  Vec3dArray points;
  IntArray triangles;             // grid triangles, drawn winding
  std::vector<IntArray> patchIds; // [patch] point per grid vertex, patch vertex order
};

// Per point, the sample on each shape; per triangle, whether it is bad.
struct ShapeSamples {
  Vec3dArray positions[kShapeCount];
  Vec3dArray normals[kShapeCount];
};

// Where a point would sample both shapes.
struct PointSamples {
  Vec3d positions[kShapeCount];
  Vec3d normals[kShapeCount];
};

} // namespace

static int countRowVertices(int steps) { return (steps + 1) * (steps + 2) / 2; }

// Index of grid point (c, r) in patch vertex order for 2^L = steps.
static int gridIndex(int steps, int c, int r) { return r * (steps + 1) - r * (r - 1) / 2 + c; }

// The drawn triangles of a patch grid of 2^L = steps, as in the viewer:
// per cell (c, r), (c + 1, r), (c, r + 1) and, where it fits, (c, r + 1),
// (c + 1, r), (c + 1, r + 1).
static void appendPatchTriangles(const IntArray& ids, int steps, IntArray& triangles) {
  for (int r = 0; r < steps; ++r) {
    for (int c = 0; c < steps - r; ++c) {
      const int a = ids[static_cast<size_t>(gridIndex(steps, c, r))];
      const int b = ids[static_cast<size_t>(gridIndex(steps, c + 1, r))];
      const int d = ids[static_cast<size_t>(gridIndex(steps, c, r + 1))];
      triangles.insert(triangles.end(), {a, b, d});
      if (c + 1 < steps - r) {
        const int e = ids[static_cast<size_t>(gridIndex(steps, c + 1, r + 1))];
        triangles.insert(triangles.end(), {d, b, e});
      }
    }
  }
}

static SampleMesh makeBaseSampleMesh(const BaseMesh& base) {
  SampleMesh mesh;
  mesh.points = base.vertices;
  const size_t patchCount = base.triangles.size() / 3;
  for (size_t p = 0; p < patchCount; ++p) {
    mesh.patchIds.push_back({base.triangles[3 * p], base.triangles[3 * p + 1],
                             base.triangles[3 * p + 2]});
  }
  for (const IntArray& ids : mesh.patchIds) appendPatchTriangles(ids, 1, mesh.triangles);
  return mesh;
}

// The next level: every edge split at the normalised sum of its ends, as
// computeSphereGrid splits it, one new point per edge for all patches.
static SampleMesh refineSampleMesh(const SampleMesh& coarse) {
  SampleMesh fine;
  fine.level = coarse.level + 1;
  fine.points = coarse.points;
  const int coarseSteps = 1 << coarse.level, steps = 2 * coarseSteps;
  std::map<std::pair<int, int>, int> midpoints;
  auto midpoint = [&](int a, int b) {
    const std::pair<int, int> key = {std::min(a, b), std::max(a, b)};
    const auto found = midpoints.find(key);
    if (found != midpoints.end()) return found->second;
    const int index = static_cast<int>(fine.points.size());
    fine.points.push_back(
        normalizeVector(fine.points[static_cast<size_t>(a)] + fine.points[static_cast<size_t>(b)]));
    midpoints.emplace(key, index);
    return index;
  };
  for (const IntArray& coarseIds : coarse.patchIds) {
    IntArray ids(static_cast<size_t>(countRowVertices(steps)), 0);
    auto at = [&](int c, int r) -> int& { return ids[static_cast<size_t>(gridIndex(steps, c, r))]; };
    for (int r = 0; r <= steps; r += 2) {
      for (int c = 0; c + r <= steps; c += 2) {
        at(c, r) = coarseIds[static_cast<size_t>(gridIndex(coarseSteps, c / 2, r / 2))];
      }
    }
    for (int r = 0; r <= steps; ++r) {
      for (int c = 0; c + r <= steps; ++c) {
        const bool oddC = c % 2 == 1, oddR = r % 2 == 1;
        if (!oddC && !oddR) continue;
        if (oddC && !oddR) {
          at(c, r) = midpoint(at(c - 1, r), at(c + 1, r));
        } else if (!oddC && oddR) {
          at(c, r) = midpoint(at(c, r - 1), at(c, r + 1));
        } else {
          at(c, r) = midpoint(at(c + 1, r - 1), at(c - 1, r + 1));
        }
      }
    }
    fine.patchIds.push_back(std::move(ids));
  }
  for (const IntArray& ids : fine.patchIds) appendPatchTriangles(ids, steps, fine.triangles);
  return fine;
}

static PointSamples samplePoint(const MappedShape shapes[kShapeCount], Vec3d direction) {
  PointSamples samples;
  for (int s = 0; s < kShapeCount; ++s) {
    const SpherePosition position = locateOnShape(shapes[s], direction);
    samples.positions[s] = samplePosition(shapes[s], position);
    samples.normals[s] = sampleNormal(shapes[s], position);
  }
  return samples;
}

// How a neighbourhood of sample triangles fares: the bad ones (turned
// over on the sphere, or drawn against the expected normal on a shape)
// and the energy of the rest, compared in that order.
struct Judgement {
  int badCount = 0;
  double energy = 0.0;
};

static bool isBetter(const Judgement& a, const Judgement& b) {
  return a.badCount < b.badCount || (a.badCount == b.badCount && a.energy < b.energy);
}

// The MIPS energy of the triangle a, b, c in space; infinite for a
// degenerate one.
static double computeMipsEnergy(Vec3d a, Vec3d b, Vec3d c) {
  const double doubleArea = computeLength(cross(b - a, c - a));
  const double squares = dot(b - a, b - a) + dot(c - a, c - a) + dot(c - b, c - b);
  return doubleArea > 0.0 ? squares / (kMipsScale * doubleArea) : std::numeric_limits<double>::infinity();
}

// Adds a sample triangle to `judgement`. On each shape its energy is the
// MIPS energy (Hormann and Greiner 2000; as combined with an area term by
// Fu, Liu and Guo, "Computing locally injective mappings by advanced
// MIPS", 2015): |e1|^2 + |e2|^2 + |e3|^2 over 4 sqrt 3 times its area,
// 1 for an equilateral triangle and unbounded as it degenerates, plus
// kAreaEnergyWeight times (a + 1 / a) with a its area over the shape's
// mean, lowest at the mean area. The area counts with its sign along
// `expected` (any length), so a drawn triangle turned against it is bad.
static void judgeTriangle(const Vec3d sphere[3], const Vec3d positions[kShapeCount][3],
                          const Vec3d expected[kShapeCount], const double areaScale[kShapeCount],
                          Judgement& judgement) {
  if (!(dot(sphere[0], cross(sphere[1], sphere[2])) > 0.0)) {
    ++judgement.badCount;
    return;
  }
  double energy = 0.0;
  for (int s = 0; s < kShapeCount; ++s) {
    const Vec3d* p = positions[s];
    const Vec3d e1 = p[1] - p[0], e2 = p[2] - p[0], e3 = p[2] - p[1];
    const double expectedLength = computeLength(expected[s]);
    const double doubleArea = expectedLength > 0.0 ? dot(cross(e1, e2), expected[s]) / expectedLength : 0.0;
    if (!(doubleArea > 0.0)) {
      ++judgement.badCount;
      return;
    }
    const double relativeArea = doubleArea / areaScale[s];
    energy += (dot(e1, e1) + dot(e2, e2) + dot(e3, e3)) / (kMipsScale * doubleArea) +
              kAreaEnergyWeight * (relativeArea + 1.0 / relativeArea);
  }
  judgement.energy += energy;
}

namespace {

// One level being relaxed: the mesh, its samples on both shapes and its
// connectivity.
struct Relaxation {
  const MappedShape* shapes = nullptr;
  SampleMesh mesh;
  ShapeSamples samples;
  std::vector<IntArray> pointTriangles; // triangles around each point
  std::vector<IntArray> neighbours;     // points joined to each point by a grid edge
  std::vector<char> pinned;
  double areaScale[kShapeCount] = {1.0, 1.0}; // twice the mean sample triangle area on each shape

  // The normals a sample triangle should point along on each shape: at
  // the point the map gives for its centre.
  void judgeByMapNormals(const Vec3d sphere[3], Vec3d expected[kShapeCount]) const {
    const Vec3d centre = sphere[0] + (sphere[1] + sphere[2]);
    if (!(computeLength(centre) > 0.0)) return;
    for (int s = 0; s < kShapeCount; ++s) {
      expected[s] = sampleNormal(shapes[s], locateOnShape(shapes[s], centre));
    }
  }

  // The triangles around `point` were it at `direction` sampling
  // `moved`; `exact` judges by the normal at each triangle's centre,
  // otherwise by the sum of its corners' normals.
  Judgement judgeAround(int point, Vec3d direction, const PointSamples& moved, bool exact) const {
    Judgement judgement;
    for (int t : pointTriangles[static_cast<size_t>(point)]) {
      Vec3d sphere[3];
      Vec3d positions[kShapeCount][3];
      Vec3d expected[kShapeCount];
      for (int k = 0; k < 3; ++k) {
        const int v = mesh.triangles[3 * static_cast<size_t>(t) + static_cast<size_t>(k)];
        const bool isPoint = v == point;
        sphere[k] = isPoint ? direction : mesh.points[static_cast<size_t>(v)];
        for (int s = 0; s < kShapeCount; ++s) {
          positions[s][k] = isPoint ? moved.positions[s] : samples.positions[s][static_cast<size_t>(v)];
          const Vec3d normal = isPoint ? moved.normals[s] : samples.normals[s][static_cast<size_t>(v)];
          expected[s] = k == 0 ? normal : (expected[s] + normal);
        }
      }
      if (exact) judgeByMapNormals(sphere, expected);
      judgeTriangle(sphere, positions, expected, areaScale, judgement);
    }
    return judgement;
  }

  PointSamples currentSamples(int point) const {
    PointSamples current;
    for (int s = 0; s < kShapeCount; ++s) {
      current.positions[s] = samples.positions[s][static_cast<size_t>(point)];
      current.normals[s] = samples.normals[s][static_cast<size_t>(point)];
    }
    return current;
  }

  // The surface area of triangle `t` on both shapes, each over its
  // shape's mean and raised by its bend (kBendWeight), to the power
  // kAreaWeightPower.
  double computeTriangleWeight(int t) const {
    double weight = 0.0;
    const int* corners = &mesh.triangles[3 * static_cast<size_t>(t)];
    for (int s = 0; s < kShapeCount; ++s) {
      const Vec3d a = samples.positions[s][static_cast<size_t>(corners[0])];
      const Vec3d b = samples.positions[s][static_cast<size_t>(corners[1])];
      const Vec3d c = samples.positions[s][static_cast<size_t>(corners[2])];
      const Vec3d na = samples.normals[s][static_cast<size_t>(corners[0])];
      const Vec3d nb = samples.normals[s][static_cast<size_t>(corners[1])];
      const Vec3d nc = samples.normals[s][static_cast<size_t>(corners[2])];
      const double bend = std::max(dot(nb - na, nb - na), std::max(dot(nc - na, nc - na), dot(nc - nb, nc - nb)));
      weight += computeLength(cross(b - a, c - a)) / areaScale[s] * (1.0 + kBendWeight * bend);
    }
    return std::pow(weight, kAreaWeightPower);
  }

  // The centroid on the sphere of the triangles around the point, each
  // weighted by computeTriangleWeight.
  Vec3d computeTarget(int point) const {
    Vec3d sum;
    for (int t : pointTriangles[static_cast<size_t>(point)]) {
      const int* corners = &mesh.triangles[3 * static_cast<size_t>(t)];
      const Vec3d centre =
          mesh.points[static_cast<size_t>(corners[0])] +
          (mesh.points[static_cast<size_t>(corners[1])] + mesh.points[static_cast<size_t>(corners[2])]);
      sum = sum + centre * computeTriangleWeight(t);
    }
    return computeLength(sum) > 0.0 ? normalizeVector(sum) : mesh.points[static_cast<size_t>(point)];
  }

  // Whether moving `point` to `candidate` fares better than `current`;
  // if so the move is made and `current` updated.
  bool tryCandidate(int point, Vec3d candidate, bool exact, Judgement& current) {
    const PointSamples moved = samplePoint(shapes, candidate);
    const Judgement judgement = judgeAround(point, candidate, moved, exact);
    if (!isBetter(judgement, current)) return false;
    mesh.points[static_cast<size_t>(point)] = candidate;
    for (int s = 0; s < kShapeCount; ++s) {
      samples.positions[s][static_cast<size_t>(point)] = moved.positions[s];
      samples.normals[s][static_cast<size_t>(point)] = moved.normals[s];
    }
    current = judgement;
    return true;
  }

  Vec3d stepTowards(int point, Vec3d to, double share) const {
    const Vec3d here = mesh.points[static_cast<size_t>(point)];
    const Vec3d step = here + (to - here) * share;
    return computeLength(step) > 0.0 ? normalizeVector(step) : here;
  }

  // Moves the point towards its area-weighted target by the first of
  // kStepShares that leaves no more bad triangles around it. Returns the
  // length of the move, or a negative value.
  double relaxPoint(int point) {
    const Vec3d here = mesh.points[static_cast<size_t>(point)];
    Judgement current = judgeAround(point, here, currentSamples(point), false);
    current.badCount += 1; // an equal count is enough
    current.energy = 0.0;
    const Vec3d target = computeTarget(point);
    for (double share : kStepShares) {
      const Vec3d candidate = stepTowards(point, target, share);
      const PointSamples moved = samplePoint(shapes, candidate);
      Judgement judgement = judgeAround(point, candidate, moved, false);
      judgement.energy = 0.0;
      if (!isBetter(judgement, current)) continue;
      mesh.points[static_cast<size_t>(point)] = candidate;
      for (int s = 0; s < kShapeCount; ++s) {
        samples.positions[s][static_cast<size_t>(point)] = moved.positions[s];
        samples.normals[s][static_cast<size_t>(point)] = moved.normals[s];
      }
      return computeLength(candidate - here);
    }
    return -1.0;
  }

  // Moves the point to whichever of the steps towards its target and
  // towards each neighbour fares best by judgeAround, if better than where
  // it is. Returns whether it moved.
  bool mendPoint(int point, bool exact) {
    const Vec3d here = mesh.points[static_cast<size_t>(point)];
    Judgement current = judgeAround(point, here, currentSamples(point), exact);
    const Vec3d target = computeTarget(point);
    bool moved = false;
    for (double share : kStepShares) {
      if (tryCandidate(point, stepTowards(point, target, share), exact, current)) {
        moved = true;
        break;
      }
    }
    const IntArray ring = neighbours[static_cast<size_t>(point)];
    for (double share : kNeighbourStepShares) {
      for (int w : ring) {
        const Vec3d to = mesh.points[static_cast<size_t>(w)];
        moved |= tryCandidate(point, stepTowards(point, to, share), exact, current);
      }
    }
    return moved;
  }

  // Moves the point a step towards each neighbour in turn, even where that
  // alone fares worse, then mends its neighbours (mendPoint) around it;
  // keeps the first such chain after which the triangles around the point
  // and its neighbours hold fewer bad ones than before. Two crossed rows
  // of samples unfold only so: the point steps over the row beside it and
  // its neighbours follow.
  bool tryChainMoves(int point, bool exact) {
    const IntArray ring = neighbours[static_cast<size_t>(point)];
    IntArray group = ring;
    group.push_back(point);
    IntArray around;
    for (int v : group) {
      for (int t : pointTriangles[static_cast<size_t>(v)]) {
        if (std::find(around.begin(), around.end(), t) == around.end()) around.push_back(t);
      }
    }
    std::vector<char> badBefore(around.size(), 0);
    int before = 0;
    for (size_t i = 0; i < around.size(); ++i) {
      badBefore[i] = isTriangleBad(around[i], exact) ? 1 : 0;
      before += badBefore[i];
    }
    if (before == 0) return false;
    Vec3dArray saved(group.size());
    std::vector<PointSamples> savedSamples(group.size());
    for (size_t i = 0; i < group.size(); ++i) {
      saved[i] = mesh.points[static_cast<size_t>(group[i])];
      savedSamples[i] = currentSamples(group[i]);
    }
    auto restore = [&]() {
      for (size_t i = 0; i < group.size(); ++i) {
        const size_t v = static_cast<size_t>(group[i]);
        mesh.points[v] = saved[i];
        for (int s = 0; s < kShapeCount; ++s) {
          samples.positions[s][v] = savedSamples[i].positions[s];
          samples.normals[s][v] = savedSamples[i].normals[s];
        }
      }
    };
    const Vec3d here = saved.back();
    std::vector<char> changed(around.size(), 0);
    auto markChanged = [&](int v) {
      for (int t : pointTriangles[static_cast<size_t>(v)]) {
        changed[static_cast<size_t>(std::find(around.begin(), around.end(), t) - around.begin())] = 1;
      }
    };
    for (double share : kChainStepShares) {
      for (int w : ring) {
        const Vec3d to = mesh.points[static_cast<size_t>(w)];
        const Vec3d step = here + (to - here) * share;
        if (!(computeLength(step) > 0.0)) continue;
        const Vec3d candidate = normalizeVector(step);
        const PointSamples moved = samplePoint(shapes, candidate);
        mesh.points[static_cast<size_t>(point)] = candidate;
        for (int s = 0; s < kShapeCount; ++s) {
          samples.positions[s][static_cast<size_t>(point)] = moved.positions[s];
          samples.normals[s][static_cast<size_t>(point)] = moved.normals[s];
        }
        std::fill(changed.begin(), changed.end(), 0);
        markChanged(point);
        for (int v : ring) {
          if (pinned[static_cast<size_t>(v)]) continue;
          if (judgeAround(v, mesh.points[static_cast<size_t>(v)], currentSamples(v), exact).badCount > 0 &&
              mendPoint(v, exact)) {
            markChanged(v);
          }
        }
        int after = before;
        for (size_t i = 0; i < around.size(); ++i) {
          if (changed[i]) after += (isTriangleBad(around[i], exact) ? 1 : 0) - badBefore[i];
        }
        if (after < before) return true;
        restore();
      }
    }
    return false;
  }

  // Whether triangle `t` is bad as it stands.
  bool isTriangleBad(int t, bool exact) const {
    Judgement judgement;
    Vec3d sphere[3];
    Vec3d positions[kShapeCount][3];
    Vec3d expected[kShapeCount];
    for (int k = 0; k < 3; ++k) {
      const size_t v = static_cast<size_t>(mesh.triangles[3 * static_cast<size_t>(t) + static_cast<size_t>(k)]);
      sphere[k] = mesh.points[v];
      for (int s = 0; s < kShapeCount; ++s) {
        positions[s][k] = samples.positions[s][v];
        expected[s] = k == 0 ? samples.normals[s][v] : (expected[s] + samples.normals[s][v]);
      }
    }
    if (exact) judgeByMapNormals(sphere, expected);
    judgeTriangle(sphere, positions, expected, areaScale, judgement);
    return judgement.badCount > 0;
  }
};

} // namespace

static void sampleAllPoints(Relaxation& relaxation) {
  const size_t count = relaxation.mesh.points.size();
  for (int s = 0; s < kShapeCount; ++s) {
    relaxation.samples.positions[s].resize(count);
    relaxation.samples.normals[s].resize(count);
  }
  for (size_t v = 0; v < count; ++v) {
    const PointSamples point = samplePoint(relaxation.shapes, relaxation.mesh.points[v]);
    for (int s = 0; s < kShapeCount; ++s) {
      relaxation.samples.positions[s][v] = point.positions[s];
      relaxation.samples.normals[s][v] = point.normals[s];
    }
  }
}

static void connectPoints(Relaxation& relaxation) {
  const SampleMesh& mesh = relaxation.mesh;
  relaxation.pointTriangles.assign(mesh.points.size(), IntArray());
  relaxation.neighbours.assign(mesh.points.size(), IntArray());
  for (size_t t = 0; t < mesh.triangles.size(); t += 3) {
    for (int k = 0; k < 3; ++k) {
      const int v = mesh.triangles[t + static_cast<size_t>(k)];
      const int w = mesh.triangles[t + static_cast<size_t>((k + 1) % 3)];
      relaxation.pointTriangles[static_cast<size_t>(v)].push_back(static_cast<int>(t / 3));
      IntArray& ring = relaxation.neighbours[static_cast<size_t>(v)];
      if (std::find(ring.begin(), ring.end(), w) == ring.end()) ring.push_back(w);
      IntArray& back = relaxation.neighbours[static_cast<size_t>(w)];
      if (std::find(back.begin(), back.end(), v) == back.end()) back.push_back(v);
    }
  }
}

static void measureAreaScales(Relaxation& relaxation) {
  const SampleMesh& mesh = relaxation.mesh;
  const size_t triangleCount = mesh.triangles.size() / 3;
  for (int s = 0; s < kShapeCount; ++s) {
    const Vec3dArray& p = relaxation.samples.positions[s];
    double sum = 0.0;
    for (size_t t = 0; t < triangleCount; ++t) {
      const Vec3d a = p[static_cast<size_t>(mesh.triangles[3 * t])];
      const Vec3d b = p[static_cast<size_t>(mesh.triangles[3 * t + 1])];
      const Vec3d c = p[static_cast<size_t>(mesh.triangles[3 * t + 2])];
      sum += computeLength(cross(b - a, c - a));
    }
    relaxation.areaScale[s] = triangleCount > 0 && sum > 0.0 ? sum / triangleCount : 1.0;
  }
}

// The pinned grid points of the finest level as point indices, each put
// on its sphere point.
static void placePinnedPoints(const std::vector<PinnedSample>& pinned, Relaxation& relaxation,
                              SampleRelaxationFigures& figures) {
  SampleMesh& mesh = relaxation.mesh;
  relaxation.pinned.assign(mesh.points.size(), 0);
  for (const PinnedSample& pin : pinned) {
    int point = -1;
    if (pin.patch == kNearestGridPoint) {
      double best = -2.0;
      for (size_t v = 0; v < mesh.points.size(); ++v) {
        const double closeness = dot(mesh.points[v], pin.spherePoint);
        if (!relaxation.pinned[v] && closeness > best) {
          best = closeness;
          point = static_cast<int>(v);
        }
      }
    } else if (pin.patch >= 0 && static_cast<size_t>(pin.patch) < mesh.patchIds.size()) {
      const IntArray& ids = mesh.patchIds[static_cast<size_t>(pin.patch)];
      if (pin.gridIndex >= 0 && static_cast<size_t>(pin.gridIndex) < ids.size()) {
        point = ids[static_cast<size_t>(pin.gridIndex)];
      }
    }
    if (point < 0 || !(computeLength(pin.spherePoint) > 0.0)) continue;
    mesh.points[static_cast<size_t>(point)] = pin.spherePoint;
    relaxation.pinned[static_cast<size_t>(point)] = 1;
    ++figures.pinnedCount;
  }
}

static double computeMeanSphereSpacing(const Relaxation& relaxation) {
  double sum = 0.0;
  int count = 0;
  for (size_t v = 0; v < relaxation.neighbours.size(); ++v) {
    for (int w : relaxation.neighbours[v]) {
      sum += computeLength(relaxation.mesh.points[v] - relaxation.mesh.points[static_cast<size_t>(w)]);
      ++count;
    }
  }
  return count > 0 ? sum / count : 0.0;
}

static void relaxLevel(Relaxation& relaxation, int sweepCount, SampleRelaxationFigures& figures) {
  const double settled = kSettledMoveShare * computeMeanSphereSpacing(relaxation);
  const int pointCount = static_cast<int>(relaxation.mesh.points.size());
  for (int sweep = 0; sweep < sweepCount; ++sweep) {
    ++figures.sweepCount;
    double largest = 0.0;
    for (int v = 0; v < pointCount; ++v) {
      if (relaxation.pinned[static_cast<size_t>(v)]) continue;
      const double moved = relaxation.relaxPoint(v);
      if (moved > 0.0) {
        ++figures.movedPointCount;
        largest = std::max(largest, moved);
      }
    }
    if (largest < settled) break;
  }
}

// Sweeps over the points of long, thin sample triangles on either shape,
// each moved where mendPoint fares best: fewer bad triangles around it,
// then a lower MIPS and area energy. The area-weighted relaxation evens
// out how much surface each triangle covers but not its shape, and
// triangles stretched along a limb at a coarse level become rows of thin
// ones at the finer levels, which fold where the limb bends.
static void shapeThinTriangles(Relaxation& relaxation, SampleRelaxationFigures& figures) {
  const SampleMesh& mesh = relaxation.mesh;
  for (int sweep = 0; sweep < kShapingSweepCount; ++sweep) {
    std::vector<char> thin(mesh.points.size(), 0);
    for (size_t t = 0; t < mesh.triangles.size(); t += 3) {
      const size_t a = static_cast<size_t>(mesh.triangles[t]);
      const size_t b = static_cast<size_t>(mesh.triangles[t + 1]);
      const size_t c = static_cast<size_t>(mesh.triangles[t + 2]);
      for (int s = 0; s < kShapeCount; ++s) {
        const Vec3dArray& p = relaxation.samples.positions[s];
        if (!(computeMipsEnergy(p[a], p[b], p[c]) <= kThinTriangleEnergy)) {
          thin[a] = thin[b] = thin[c] = 1;
        }
      }
    }
    for (size_t v = 0; v < thin.size(); ++v) {
      if (!thin[v] || relaxation.pinned[v]) continue;
      if (relaxation.mendPoint(static_cast<int>(v), false)) ++figures.movedPointCount;
    }
  }
}

// Passes over the points around bad triangles (and their neighbours,
// kMendRingCount rings out), each moved where judgeAround fares best:
// first fewer bad triangles, then the lower energy. `exact` judges by the
// normal at each triangle's centre, as countFoldedSamples does.
static void mendFolds(Relaxation& relaxation, bool exact, int passCount,
                      SampleRelaxationFigures& figures) {
  const SampleMesh& mesh = relaxation.mesh;
  const int triangleCount = static_cast<int>(mesh.triangles.size() / 3);
  for (int pass = 0; pass < passCount; ++pass) {
    std::vector<char> suspect(mesh.points.size(), 0);
    bool any = false;
    for (int t = 0; t < triangleCount; ++t) {
      if (!relaxation.isTriangleBad(t, exact)) continue;
      for (int k = 0; k < 3; ++k) suspect[static_cast<size_t>(mesh.triangles[3 * static_cast<size_t>(t) + static_cast<size_t>(k)])] = 1;
      any = true;
    }
    if (!any) return;
    for (int ring = 0; ring < kMendRingCount; ++ring) {
      std::vector<char> grown = suspect;
      for (size_t v = 0; v < suspect.size(); ++v) {
        if (!suspect[v]) continue;
        for (int w : relaxation.neighbours[v]) grown[static_cast<size_t>(w)] = 1;
      }
      suspect.swap(grown);
    }
    int mended = 0;
    for (size_t v = 0; v < suspect.size(); ++v) {
      if (!suspect[v] || relaxation.pinned[v]) continue;
      if (relaxation.mendPoint(static_cast<int>(v), exact)) ++mended;
    }
    figures.mendedPointCount += mended;
    if (mended == 0) return;
  }
}

// Passes of chain moves (tryChainMoves) over the corners of bad
// triangles; `exact` judges by the normal at each triangle's centre,
// otherwise by its corners' normals.
static void mendByChains(Relaxation& relaxation, bool exact, int passCount, SampleRelaxationFigures& figures) {
  const SampleMesh& mesh = relaxation.mesh;
  const int triangleCount = static_cast<int>(mesh.triangles.size() / 3);
  for (int pass = 0; pass < passCount; ++pass) {
    int mended = 0;
    for (int t = 0; t < triangleCount; ++t) {
      if (!relaxation.isTriangleBad(t, exact)) continue;
      for (int k = 0; k < 3; ++k) {
        const int v = mesh.triangles[3 * static_cast<size_t>(t) + static_cast<size_t>(k)];
        if (relaxation.pinned[static_cast<size_t>(v)]) continue;
        if (relaxation.tryChainMoves(v, exact)) {
          ++mended;
          break;
        }
      }
    }
    figures.mendedPointCount += mended;
    if (mended == 0) return;
  }
}

// The last passes at the finest level: one-point mending and chain moves
// judged by the corners' normals, then both judged by the normal at each
// triangle's centre.
static void mendFinestLevel(Relaxation& relaxation, bool chains, SampleRelaxationFigures& figures) {
  mendFolds(relaxation, false, kMendPassCount, figures);
  if (chains) mendByChains(relaxation, false, kChainPassCount, figures);
  mendFolds(relaxation, true, kExactMendPassCount, figures);
  if (chains) mendByChains(relaxation, true, kExactChainPassCount, figures);
}

static SphereSampling writeSampling(const BaseMesh& base, const SampleMesh& mesh) {
  SphereSampling sampling;
  sampling.base = base;
  sampling.maxLevel = mesh.level;
  for (size_t v = 0; v < base.vertices.size(); ++v) sampling.base.vertices[v] = mesh.points[v];
  for (const IntArray& ids : mesh.patchIds) {
    Vec3dArray grid;
    grid.reserve(ids.size());
    for (int id : ids) grid.push_back(mesh.points[static_cast<size_t>(id)]);
    sampling.sphereGrids.push_back(std::move(grid));
  }
  return sampling;
}

SphereSampling relaxSphereSampling(const BaseMesh& base, int maxLevel, const MappedShape shapes[2],
                                   const std::vector<PinnedSample>& pinned,
                                   SampleRelaxationFigures& figures) {
  figures = SampleRelaxationFigures();
  Relaxation relaxation;
  relaxation.shapes = shapes;
  relaxation.mesh = makeBaseSampleMesh(base);
  for (int level = 0;; ++level) {
    const bool finest = level == maxLevel;
    connectPoints(relaxation);
    if (finest) {
      placePinnedPoints(pinned, relaxation, figures);
    } else {
      relaxation.pinned.assign(relaxation.mesh.points.size(), 0);
    }
    sampleAllPoints(relaxation);
    if (level >= kFirstRelaxedLevel) {
      measureAreaScales(relaxation);
      const int sweeps = finest ? kFinestSweepCount
                         : level + 1 == maxLevel ? kFineSweepCount : kCoarseSweepCount;
      relaxLevel(relaxation, sweeps, figures);
      if (!finest && level >= kFirstShapedLevel) {
        shapeThinTriangles(relaxation, figures);
        mendFolds(relaxation, false, kCoarseMendPassCount, figures);
      }
    }
    if (finest) break;
    relaxation.mesh = refineSampleMesh(relaxation.mesh);
  }
  mendFinestLevel(relaxation, true, figures);
  return writeSampling(base, relaxation.mesh);
}

void mendSphereSampling(SphereSampling& sampling, const MappedShape shapes[2], bool chains,
                        SampleRelaxationFigures& figures) {
  figures = SampleRelaxationFigures();
  Relaxation relaxation;
  relaxation.shapes = shapes;
  relaxation.mesh = makeBaseSampleMesh(sampling.base);
  while (relaxation.mesh.level < sampling.maxLevel) relaxation.mesh = refineSampleMesh(relaxation.mesh);
  for (size_t p = 0; p < relaxation.mesh.patchIds.size() && p < sampling.sphereGrids.size(); ++p) {
    const IntArray& ids = relaxation.mesh.patchIds[p];
    const Vec3dArray& grid = sampling.sphereGrids[p];
    for (size_t i = 0; i < ids.size() && i < grid.size(); ++i) relaxation.mesh.points[static_cast<size_t>(ids[i])] = grid[i];
  }
  connectPoints(relaxation);
  relaxation.pinned.assign(relaxation.mesh.points.size(), 0);
  sampleAllPoints(relaxation);
  measureAreaScales(relaxation);
  mendFinestLevel(relaxation, chains, figures);
  sampling = writeSampling(sampling.base, relaxation.mesh);
}

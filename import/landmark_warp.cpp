#include "import/landmark_warp.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include <Eigen/Dense>

#include "core/fold.h"
#include "core/vec3d_math.h"

// Width of a landmark's field: at most this (chord of the unit sphere) and
// at most this share of the distance to the nearest other landmark.
constexpr double kFieldWidth = 1.2;
constexpr double kFieldWidthShare = 0.7;
// The field is taken as zero beyond this many widths (exp(-16) ~ 1e-7).
constexpr double kFieldCutoff = 4.0;
// How far a path bows to its left, relative to its length, at its middle.
constexpr double kPathBow = 0.35;
// Steepest slope of exp(-r^2 / w^2) over r is this / w: sqrt(2 / e).
constexpr double kGaussianSlope = 0.8577638849607068;
// Bound on the derivative of one step's displacement: below 1 the step is
// one to one; this keeps it well clear, so that each step is a gentle
// diffeomorphism of the sphere.
constexpr double kMaxStepStretch = 0.3;
// Share of the whole way tried for the first step.
constexpr double kFirstStep = 0.05;
constexpr int kMaxSteps = 20000;
constexpr int kMaxHalvings = 60;
// Rounds of splitting the edges of faces that the warp folds, and the
// most vertices they may add relative to the mesh's own count.
constexpr int kMaxSplitRounds = 60;
// Most faces followed from a folded face to the edge that is split for it.
constexpr int kMaxLongestEdgeHops = 64;
constexpr double kMaxSplitGrowth = 1.0;

// Angle between two unit vectors, accurate for small and large angles.
static double computeAngle(Vec3d a, Vec3d b) {
  return std::atan2(computeLength(cross(a, b)), dot(a, b));
}

// A unit vector at a right angle to unit vector a.
static Vec3d computePerpendicular(Vec3d a) {
  const Vec3d axis = std::fabs(a.x) < 0.5 ? Vec3d{1.0, 0.0, 0.0} : Vec3d{0.0, 1.0, 0.0};
  return normalizeVector(cross(a, axis));
}

// One landmark's way from its start to its target.
struct LandmarkPath {
  Vec3d start;
  Vec3d target;
  Vec3d side;     // unit, at a right angle to the path's great circle (its left)
  double angle;   // start to target, radians
};

static LandmarkPath makePath(Vec3d start, Vec3d target) {
  LandmarkPath path{start, target, {}, computeAngle(start, target)};
  const Vec3d normal = cross(start, target);
  path.side = computeLength(normal) > 0.0 ? normalizeVector(normal) : computePerpendicular(start);
  return path;
}

// The point at share u of the path: the great-circle point pushed sideways
// by a bump that is zero at both ends. The end is the target exactly.
static Vec3d computePathPoint(const LandmarkPath& path, double u) {
  if (u >= 1.0) return path.target;
  if (u <= 0.0) return path.start;
  const double sinAngle = std::sin(path.angle);
  Vec3d onCircle;
  if (sinAngle > std::numeric_limits<double>::epsilon()) {
    onCircle = path.start * (std::sin((1.0 - u) * path.angle) / sinAngle) +
               path.target * (std::sin(u * path.angle) / sinAngle);
  } else {
    onCircle = path.start * (1.0 - u) + path.target * u;
  }
  const double bow = kPathBow * path.angle * std::sin(kPi * u);
  return normalizeVector(normalizeVector(onCircle) + path.side * bow);
}

Vec3d computeLandmarkWayPoint(Vec3d start, Vec3d target, double share) {
  return computePathPoint(makePath(start, target), share);
}

// One step of the flow: x goes to normalise(x + sum_j c_j exp(-|x - p_j|^2
// / w_j^2)), a field of Gaussian bumps centred on the landmarks.
struct FieldStep {
  Vec3dArray centres;      // p_j, where the landmarks stand before the step
  DoubleArray widths;      // w_j
  Vec3dArray coefficients; // c_j
};

// The width of each landmark's field: a share of the distance to the
// nearest other landmark, and at most kFieldWidth.
static DoubleArray computeFieldWidths(const Vec3dArray& centres) {
  const size_t count = centres.size();
  DoubleArray widths(count, kFieldWidth);
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = 0; j < count; ++j) {
      if (i != j) widths[i] = std::min(widths[i], kFieldWidthShare * computeLength(centres[i] - centres[j]));
    }
  }
  return widths;
}

// The step that takes each landmark from `from[i]` to `to[i]`, or false
// when the kernel cannot be solved.
static bool makeFieldStep(const Vec3dArray& from, const Vec3dArray& to, const DoubleArray& widths,
                          FieldStep& step) {
  const size_t count = from.size();
  const auto n = static_cast<Eigen::Index>(count);
  Eigen::MatrixXd kernel(n, n);
  Eigen::MatrixXd moves(n, 3);
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = 0; j < count; ++j) {
      const double r = computeLength(from[i] - from[j]) / widths[j];
      kernel(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = std::exp(-r * r);
    }
    const Vec3d d = to[i] - from[i];
    moves.row(static_cast<Eigen::Index>(i)) << d.x, d.y, d.z;
  }
  const Eigen::FullPivLU<Eigen::MatrixXd> solver(kernel);
  if (!solver.isInvertible()) return false;
  const Eigen::MatrixXd solved = solver.solve(moves);
  if (!solved.allFinite()) return false;
  step.centres = from;
  step.widths = widths;
  step.coefficients.resize(count);
  for (size_t j = 0; j < count; ++j) {
    const auto row = solved.row(static_cast<Eigen::Index>(j));
    step.coefficients[j] = {row(0), row(1), row(2)};
  }
  return true;
}

// A bound on the derivative of the step's displacement anywhere.
static double computeStepStretch(const FieldStep& step) {
  double stretch = 0.0;
  for (size_t j = 0; j < step.centres.size(); ++j) {
    stretch += computeLength(step.coefficients[j]) * kGaussianSlope / step.widths[j];
  }
  return stretch;
}

static Vec3d applyFieldStep(const FieldStep& step, Vec3d x) {
  Vec3d d;
  bool touched = false;
  for (size_t j = 0; j < step.centres.size(); ++j) {
    const Vec3d offset = x - step.centres[j];
    const double squared = dot(offset, offset);
    const double limit = kFieldCutoff * step.widths[j];
    if (squared > limit * limit) continue;
    d = d + step.coefficients[j] * std::exp(-squared / (step.widths[j] * step.widths[j]));
    touched = true;
  }
  return touched ? normalizeVector(x + d) : x;
}

static Vec3d applyFlow(const std::vector<FieldStep>& flow, Vec3d x) {
  for (const FieldStep& step : flow) x = applyFieldStep(step, x);
  return x;
}

// Plans the flow that takes every landmark along its path: steps as long
// as kMaxStepStretch allows. False, with `stuck` the landmark whose field
// was narrowest, when the steps would become too short or too many.
static bool planFlow(const std::vector<LandmarkPath>& paths, std::vector<FieldStep>& flow,
                     LandmarkWarp& warp, int& stuck) {
  const size_t count = paths.size();
  Vec3dArray from(count), to(count);
  for (size_t i = 0; i < count; ++i) from[i] = paths[i].start;
  double u = 0.0, share = kFirstStep;
  while (u < 1.0) {
    const DoubleArray widths = computeFieldWidths(from);
    stuck = static_cast<int>(std::min_element(widths.begin(), widths.end()) - widths.begin());
    if (static_cast<int>(flow.size()) >= kMaxSteps) return false;
    double trial = std::min(share, 1.0 - u);
    bool accepted = false;
    FieldStep step;
    double next = u;
    for (int halving = 0; halving < kMaxHalvings && !accepted; ++halving) {
      next = u + trial >= 1.0 ? 1.0 : u + trial;
      for (size_t i = 0; i < count; ++i) to[i] = computePathPoint(paths[i], next);
      accepted = makeFieldStep(from, to, widths, step) && computeStepStretch(step) <= kMaxStepStretch;
      if (!accepted) {
        trial *= 0.5;
        ++warp.shortenedCount;
      }
    }
    if (!accepted) return false;
    flow.push_back(std::move(step));
    from = to;
    u = next;
    share = trial * 2.0;
  }
  return true;
}

struct MapEdge {
  double length; // chord on the sphere
  int a, b;      // a < b
};

// Splits the edges `edges` (in that order; an edge whose faces another
// split already changed waits for the next call) at their middles: the
// new vertex lies at the middle of the edge in the mesh and in
// `alsoPositions` and at the normalised sum of its ends in `spherePoints`.
// Returns the number of vertices added.
static int splitMapEdges(TriangleMesh& mesh, Vec3dArray& alsoPositions, Vec3dArray& spherePoints,
                         const std::vector<MapEdge>& edges) {
  std::map<std::pair<int, int>, int> faceOfEdge;
  const size_t faceCount = mesh.triangles.size() / 3;
  for (size_t f = 0; f < faceCount; ++f) {
    for (int k = 0; k < 3; ++k) {
      faceOfEdge[{mesh.triangles[3 * f + static_cast<size_t>(k)],
                  mesh.triangles[3 * f + static_cast<size_t>((k + 1) % 3)]}] = static_cast<int>(f);
    }
  }
  int added = 0;
  std::vector<char> touched(faceCount, 0);
  for (const MapEdge& e : edges) {
    const auto one = faceOfEdge.find({e.a, e.b});
    const auto other = faceOfEdge.find({e.b, e.a});
    if (one == faceOfEdge.end() || other == faceOfEdge.end()) continue;
    const size_t f = static_cast<size_t>(one->second), g = static_cast<size_t>(other->second);
    if (touched[f] || touched[g]) continue;
    touched[f] = touched[g] = 1;
    auto third = [&](size_t face, int x, int y) {
      for (int k = 0; k < 3; ++k) {
        const int w = mesh.triangles[3 * face + static_cast<size_t>(k)];
        if (w != x && w != y) return w;
      }
      return x;
    };
    const int c = third(f, e.a, e.b), d = third(g, e.a, e.b);
    const int m = countVertices(mesh);
    const size_t ia = static_cast<size_t>(e.a), ib = static_cast<size_t>(e.b);
    mesh.positions.push_back((mesh.positions[ia] + mesh.positions[ib]) * 0.5);
    alsoPositions.push_back((alsoPositions[ia] + alsoPositions[ib]) * 0.5);
    spherePoints.push_back(normalizeVector(spherePoints[ia] + spherePoints[ib]));
    // (a, b, c) becomes (a, m, c), (m, b, c); (b, a, d) becomes (b, m, d), (m, a, d).
    const int faceF[3] = {e.a, m, c}, faceG[3] = {e.b, m, d};
    for (int k = 0; k < 3; ++k) {
      mesh.triangles[3 * f + static_cast<size_t>(k)] = faceF[k];
      mesh.triangles[3 * g + static_cast<size_t>(k)] = faceG[k];
    }
    mesh.triangles.insert(mesh.triangles.end(), {m, e.b, c, m, e.a, d});
    ++added;
  }
  return added;
}

// The edges to split so that the faces folded in `points` get smaller
// where the warp stretched them: for each folded face, its longest edge in
// the warped map `points`, or, where that edge is not also the longest of
// the face across it, the edge found by following longest edges from face
// to face until two faces share their longest edge. Bisecting the warped
// faces across their longest sides keeps them from thinning however often
// they are split, where the warp stretches one way and squeezes the other;
// bisecting across the longest sides of the map before the warp left
// stretched faces long and folded round after round.
static std::vector<MapEdge> findFoldedFaceEdges(const IntArray& triangles, const Vec3dArray& points,
                                                int& foldedCount, int& firstFolded) {
  foldedCount = 0;
  firstFolded = -1;
  const size_t faceCount = triangles.size() / 3;
  std::vector<size_t> folded;
  for (size_t f = 0; f < faceCount; ++f) {
    if (!isFolded(points[static_cast<size_t>(triangles[3 * f])],
                  points[static_cast<size_t>(triangles[3 * f + 1])],
                  points[static_cast<size_t>(triangles[3 * f + 2])])) {
      continue;
    }
    if (foldedCount++ == 0) firstFolded = triangles[3 * f];
    folded.push_back(f);
  }
  std::vector<MapEdge> edges;
  if (folded.empty()) return edges;
  std::map<std::pair<int, int>, size_t> faceOfEdge;
  for (size_t f = 0; f < faceCount; ++f) {
    for (size_t k = 0; k < 3; ++k) faceOfEdge[{triangles[3 * f + k], triangles[3 * f + (k + 1) % 3]}] = f;
  }
  const auto lengthOf = [&](int a, int b) {
    return computeLength(points[static_cast<size_t>(a)] - points[static_cast<size_t>(b)]);
  };
  // The longest edge of face f, as it runs in f.
  const auto longestOf = [&](size_t f) {
    std::pair<int, int> best{triangles[3 * f], triangles[3 * f + 1]};
    for (size_t k = 1; k < 3; ++k) {
      const std::pair<int, int> e{triangles[3 * f + k], triangles[3 * f + (k + 1) % 3]};
      if (lengthOf(e.first, e.second) > lengthOf(best.first, best.second)) best = e;
    }
    return best;
  };
  std::set<std::pair<int, int>> chosen;
  for (size_t f : folded) {
    std::pair<int, int> e = longestOf(f);
    for (int hop = 0; hop < kMaxLongestEdgeHops; ++hop) {
      const auto across = faceOfEdge.find({e.second, e.first});
      if (across == faceOfEdge.end()) break;
      const std::pair<int, int> next = longestOf(across->second);
      if (next == std::make_pair(e.second, e.first)) break;
      e = next;
    }
    chosen.insert({std::min(e.first, e.second), std::max(e.first, e.second)});
  }
  for (const auto& e : chosen) edges.push_back({lengthOf(e.first, e.second), e.first, e.second});
  std::sort(edges.begin(), edges.end(),
            [](const MapEdge& x, const MapEdge& y) { return x.length > y.length; });
  return edges;
}

// The landmark whose target lies nearest `point`.
static int findNearestLandmark(const Vec3dArray& targets, Vec3d point) {
  int nearest = 0;
  for (size_t i = 1; i < targets.size(); ++i) {
    if (computeLength(targets[i] - point) < computeLength(targets[static_cast<size_t>(nearest)] - point)) {
      nearest = static_cast<int>(i);
    }
  }
  return nearest;
}

bool warpSphereMap(TriangleMesh& mesh, Vec3dArray& alsoPositions, const IntArray& landmarkVertices,
                   const Vec3dArray& targets, Vec3dArray& spherePoints, LandmarkWarp& warp) {
  warp = LandmarkWarp();
  const size_t count = landmarkVertices.size();
  std::vector<LandmarkPath> paths;
  double longest = 0.0;
  for (size_t i = 0; i < count; ++i) {
    paths.push_back(makePath(spherePoints[static_cast<size_t>(landmarkVertices[i])], targets[i]));
    longest = std::max(longest, paths.back().angle);
  }
  if (count == 0 || longest == 0.0) return true;
  std::vector<FieldStep> flow;
  int stuck = 0;
  const bool planned = planFlow(paths, flow, warp, stuck);
  if (!planned) {
    warp.stepCount = static_cast<int>(flow.size());
    warp.failedLandmark = stuck;
    return false;
  }
  warp.stepCount = static_cast<int>(flow.size());

  // The flow is applied to every point; where it folds a face (its faces
  // are too large for the flow's bends), the face's edges are split and the
  // new points flowed too, until none is folded.
  TriangleMesh refined = mesh;
  Vec3dArray also = alsoPositions, original = spherePoints, points(original.size());
  for (size_t v = 0; v < original.size(); ++v) points[v] = applyFlow(flow, original[v]);
  for (size_t i = 0; i < count; ++i) points[static_cast<size_t>(landmarkVertices[i])] = targets[i];
  const int growthLimit = static_cast<int>(kMaxSplitGrowth * static_cast<double>(countVertices(mesh)));
  int foldedCount = 0, firstFolded = -1;
  for (int round = 0;; ++round) {
    const std::vector<MapEdge> edges =
        findFoldedFaceEdges(refined.triangles, points, foldedCount, firstFolded);
    if (foldedCount == 0) break;
    if (round == kMaxSplitRounds || warp.splitVertexCount > growthLimit) {
      warp.failedLandmark = findNearestLandmark(targets, points[static_cast<size_t>(firstFolded)]);
      return false;
    }
    const size_t before = original.size();
    const int added = splitMapEdges(refined, also, original, edges);
    if (added == 0) {
      warp.failedLandmark = findNearestLandmark(targets, points[static_cast<size_t>(firstFolded)]);
      return false;
    }
    warp.splitVertexCount += added;
    for (size_t v = before; v < original.size(); ++v) points.push_back(applyFlow(flow, original[v]));
  }
  mesh = std::move(refined);
  alsoPositions.swap(also);
  spherePoints.swap(points);
  return true;
}

int refineLongMapEdges(TriangleMesh& mesh, Vec3dArray& alsoPositions, Vec3dArray& spherePoints,
                       double longest) {
  int added = 0;
  for (;;) {
    std::vector<MapEdge> edges;
    for (size_t t = 0; t < mesh.triangles.size(); ++t) {
      const int a = mesh.triangles[t];
      const int b = mesh.triangles[t % 3 == 2 ? t - 2 : t + 1];
      const double length =
          computeLength(spherePoints[static_cast<size_t>(a)] - spherePoints[static_cast<size_t>(b)]);
      if (a < b && length > longest) edges.push_back({length, a, b});
    }
    if (edges.empty()) return added;
    std::sort(edges.begin(), edges.end(),
              [](const MapEdge& x, const MapEdge& y) { return x.length > y.length; });
    const int split = splitMapEdges(mesh, alsoPositions, spherePoints, edges);
    if (split == 0) return added;
    added += split;
  }
}

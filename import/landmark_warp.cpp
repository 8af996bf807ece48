#include "import/landmark_warp.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <utility>

#include <Eigen/Dense>

#include "core/fold.h"
#include "core/vec3d_math.h"

// Largest move of any point in one step, radians (chord, nearly).
constexpr double kMaxStepMove = 0.02;
// Largest move of a landmark in one step relative to its field's width.
constexpr double kMaxStepPerWidth = 0.2;
// Width of a landmark's field: at most this (chord of the unit sphere) and
// at most this share of the distance to the nearest other landmark.
constexpr double kFieldWidth = 1.2;
constexpr double kFieldWidthShare = 0.7;
constexpr double kRingWidthFactor = 1.5;
// The field is taken as zero beyond this many widths (exp(-16) ~ 1e-7).
constexpr double kFieldCutoff = 4.0;
// How far a path bows to its left, relative to its length, at its middle.
constexpr double kPathBow = 0.35;
constexpr int kMaxSteps = 20000;
// A face is squeezed when its determinant is below this share of the
// cube of its longest side: such faces have a corner relaxed after a step.
constexpr double kSqueezedShape = 0.05;
constexpr int kRelaxPasses = 3;
// A flow that cannot take even a short step relaxes longer and tries again,
// this many times in all.
constexpr int kStuckRelaxPasses = 30;
constexpr int kMaxStuckRetries = 8;
constexpr int kMaxRelaxHalvings = 8;
constexpr int kMaxHalvings = 40;
constexpr double kSmallestStep = 1e-9;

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

static double computeShape(Vec3d a, Vec3d b, Vec3d c) {
  const double longest = std::max({computeLength(b - a), computeLength(c - b), computeLength(a - c)});
  return longest > 0.0 ? dot(a, cross(b, c)) / (longest * longest * longest) : 0.0;
}

static Vec3d cornerPoint(const Vec3dArray& points, const IntArray& triangles, int face, int k) {
  return points[static_cast<size_t>(triangles[3 * static_cast<size_t>(face) + static_cast<size_t>(k)])];
}

static double computeFaceShape(const Vec3dArray& points, const IntArray& triangles, int face) {
  return computeShape(cornerPoint(points, triangles, face, 0), cornerPoint(points, triangles, face, 1),
                      cornerPoint(points, triangles, face, 2));
}

// The worst shape of the faces around `vertex` with the vertex at `q`.
static double computeRingShape(const Vec3dArray& points, const IntArray& triangles,
                               const IntArray& faces, int vertex, Vec3d q) {
  double worst = std::numeric_limits<double>::infinity();
  for (int face : faces) {
    Vec3d corners[3];
    for (int k = 0; k < 3; ++k) {
      const int w = triangles[3 * static_cast<size_t>(face) + static_cast<size_t>(k)];
      corners[k] = w == vertex ? q : points[static_cast<size_t>(w)];
    }
    worst = std::min(worst, computeShape(corners[0], corners[1], corners[2]));
  }
  return worst;
}

// Moves the free corners of squeezed faces towards the centroids of their
// rings, each move kept only when it improves the worst face around it.
static void relaxSqueezedFaces(Vec3dArray& points, const IntArray& triangles,
                               const std::vector<IntArray>& vertexFaces,
                               const std::vector<char>& pinned, int passCount) {
  const int faceCount = static_cast<int>(triangles.size() / 3);
  for (int pass = 0; pass < passCount; ++pass) {
    bool moved = false;
    for (int face = 0; face < faceCount; ++face) {
      if (computeFaceShape(points, triangles, face) >= kSqueezedShape) continue;
      for (int k = 0; k < 3; ++k) {
        const int vertex = triangles[3 * static_cast<size_t>(face) + static_cast<size_t>(k)];
        if (pinned[static_cast<size_t>(vertex)]) continue;
        const IntArray& faces = vertexFaces[static_cast<size_t>(vertex)];
        Vec3d sum;
        for (int f : faces) {
          for (int j = 0; j < 3; ++j) {
            const int w = triangles[3 * static_cast<size_t>(f) + static_cast<size_t>(j)];
            if (w != vertex) sum = (sum + (points[static_cast<size_t>(w)]));
          }
        }
        if (!(computeLength(sum) > 0.0)) continue;
        const Vec3d q = points[static_cast<size_t>(vertex)];
        const Vec3d centre = normalizeVector(sum);
        const double before = computeRingShape(points, triangles, faces, vertex, q);
        double share = 1.0;
        for (int halving = 0; halving < kMaxRelaxHalvings; ++halving, share *= 0.5) {
          const Vec3d candidate = normalizeVector(q + (centre - q) * share);
          if (computeRingShape(points, triangles, faces, vertex, candidate) > before) {
            points[static_cast<size_t>(vertex)] = candidate;
            moved = true;
            break;
          }
        }
      }
    }
    if (!moved) break;
  }
}

static bool anyFaceFolded(const Vec3dArray& points, const IntArray& triangles) {
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const Vec3d a = points[static_cast<size_t>(triangles[t])];
    const Vec3d b = points[static_cast<size_t>(triangles[t + 1])];
    const Vec3d c = points[static_cast<size_t>(triangles[t + 2])];
    if (isFolded(a, b, c)) return true;
  }
  return false;
}

// Moves every point by the field that takes each landmark from `from[i]`
// to `to[i]`; the landmarks get `to` exactly. Returns false when the
// field cannot be made (the kernel matrix is singular).
// The width of each landmark's field: a share of the distance to the
// nearest other landmark, but at least a share more than the reach of its
// own faces (so that they move with it), and at most kFieldWidth.
static DoubleArray computeFieldWidths(const Vec3dArray& points, const IntArray& triangles,
                                      const std::vector<IntArray>& vertexFaces,
                                      const IntArray& landmarkVertices, const Vec3dArray& from) {
  const size_t count = from.size();
  DoubleArray widths(count, kFieldWidth);
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = 0; j < count; ++j) {
      if (i == j) continue;
      widths[i] = std::min(widths[i], kFieldWidthShare * computeLength(from[i] - from[j]));
    }
    const int v = landmarkVertices[i];
    double reach = 0.0;
    for (int face : vertexFaces[static_cast<size_t>(v)]) {
      for (int k = 0; k < 3; ++k) {
        reach = std::max(reach, computeLength(from[i] - cornerPoint(points, triangles, face, k)));
      }
    }
    widths[i] = std::min(std::max(widths[i], kRingWidthFactor * reach), kFieldWidth);
  }
  return widths;
}

static bool applyStep(const Vec3dArray& points, const IntArray& landmarkVertices,
                      const DoubleArray& widths, const Vec3dArray& from, const Vec3dArray& to,
                      Vec3dArray& moved) {
  const size_t count = from.size();
  Eigen::MatrixXd kernel(count, count);
  Eigen::MatrixXd moves(count, 3);
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = 0; j < count; ++j) {
      const double r = computeLength(from[i] - from[j]) / widths[j];
      kernel(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = std::exp(-r * r);
    }
    const Vec3d d = (to[i] - from[i]);
    moves.row(static_cast<Eigen::Index>(i)) << d.x, d.y, d.z;
  }
  const Eigen::FullPivLU<Eigen::MatrixXd> solver(kernel);
  if (!solver.isInvertible()) return false;
  const Eigen::MatrixXd coefficients = solver.solve(moves);
  if (!coefficients.allFinite()) return false;

  moved = points;
  for (size_t v = 0; v < points.size(); ++v) {
    const Vec3d x = points[v];
    Vec3d d;
    bool touched = false;
    for (size_t j = 0; j < count; ++j) {
      const Vec3d offset = (x - from[j]);
      const double limit = kFieldCutoff * widths[j];
      const double squared = dot(offset, offset);
      if (squared > limit * limit) continue;
      const double weight = std::exp(-squared / (widths[j] * widths[j]));
      const auto row = coefficients.row(static_cast<Eigen::Index>(j));
      d = d + Vec3d{row(0), row(1), row(2)} * weight;
      touched = true;
    }
    if (touched && (d.x != 0.0 || d.y != 0.0 || d.z != 0.0)) {
      const Vec3d q = (x + d);
      if (!(computeLength(q) > 0.0)) return false;
      moved[v] = normalizeVector(q);
    }
  }
  for (size_t i = 0; i < count; ++i) moved[static_cast<size_t>(landmarkVertices[i])] = to[i];
  return true;
}

bool warpSphereMap(const IntArray& triangles, const IntArray& landmarkVertices,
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
  Vec3dArray points = spherePoints, moved;
  std::vector<IntArray> vertexFaces(points.size());
  for (size_t t = 0; t < triangles.size(); ++t) {
    vertexFaces[static_cast<size_t>(triangles[t])].push_back(static_cast<int>(t / 3));
  }
  std::vector<char> pinned(points.size(), 0);
  for (int v : landmarkVertices) pinned[static_cast<size_t>(v)] = 1;
  Vec3dArray from(count), to(count);
  for (size_t i = 0; i < count; ++i) from[i] = paths[i].start;
  double u = 0.0;
  double step = longest > 0.0 ? std::min(1.0, kMaxStepMove / longest) : 1.0;
  bool placed = false;
  int stuckRetries = 0;
  while (warp.stepCount < kMaxSteps) {
    // The step is also kept short against the narrowest field it moves.
    const DoubleArray widths =
        computeFieldWidths(points, triangles, vertexFaces, landmarkVertices, from);
    const double narrowest = *std::min_element(widths.begin(), widths.end());
    const double widthLimit =
        longest > 0.0 ? kMaxStepPerWidth * narrowest / ((1.0 + kPathBow) * longest) : 1.0;
    double trial = std::min({step, widthLimit, 1.0 - u});
    bool accepted = false;
    for (int halving = 0; halving < kMaxHalvings && trial >= kSmallestStep; ++halving) {
      const double next = u + trial >= 1.0 ? 1.0 : u + trial;
      for (size_t i = 0; i < count; ++i) to[i] = computePathPoint(paths[i], next);
      if (applyStep(points, landmarkVertices, widths, from, to, moved) &&
          !anyFaceFolded(moved, triangles)) {
        points.swap(moved);
        relaxSqueezedFaces(points, triangles, vertexFaces, pinned, kRelaxPasses);
        from = to;
        u = next;
        accepted = true;
        break;
      }
      trial *= 0.5;
      ++warp.shortenedCount;
    }
    if (!accepted && stuckRetries < kMaxStuckRetries) {
      ++stuckRetries;
      relaxSqueezedFaces(points, triangles, vertexFaces, pinned, kStuckRelaxPasses);
      continue;
    }
    if (!accepted) break;
    ++warp.stepCount;
    // A step that went through is tried a little longer next time.
    step = std::min(trial * 2.0, longest > 0.0 ? kMaxStepMove / longest : 1.0);
    if (u >= 1.0) {
      placed = true;
      break;
    }
  }
  if (!placed) {
    double worst = -1.0;
    for (size_t i = 0; i < count; ++i) {
      const double left = computeAngle(from[i], targets[i]);
      if (left > worst) {
        worst = left;
        warp.failedLandmark = static_cast<int>(i);
      }
    }
    return false;
  }
  spherePoints.swap(points);
  return true;
}

int refineLongMapEdges(TriangleMesh& mesh, Vec3dArray& alsoPositions, Vec3dArray& spherePoints,
                       double longest) {
  int added = 0;
  for (;;) {
    // Long edges, longest first, each with the face holding it as (a, b).
    struct LongEdge {
      double length;
      int a, b;
    };
    std::vector<LongEdge> edges;
    std::map<std::pair<int, int>, int> faceOfEdge;
    const size_t faceCount = mesh.triangles.size() / 3;
    for (size_t f = 0; f < faceCount; ++f) {
      for (int k = 0; k < 3; ++k) {
        const int a = mesh.triangles[3 * f + static_cast<size_t>(k)];
        const int b = mesh.triangles[3 * f + static_cast<size_t>((k + 1) % 3)];
        faceOfEdge[{a, b}] = static_cast<int>(f);
        const double length =
            computeLength(spherePoints[static_cast<size_t>(a)] - spherePoints[static_cast<size_t>(b)]);
        if (a < b && length > longest) edges.push_back({length, a, b});
      }
    }
    if (edges.empty()) return added;
    std::sort(edges.begin(), edges.end(),
              [](const LongEdge& x, const LongEdge& y) { return x.length > y.length; });
    std::vector<char> touched(faceCount, 0);
    for (const LongEdge& e : edges) {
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
  }
}

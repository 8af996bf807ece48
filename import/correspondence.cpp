#include "import/correspondence.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "core/connectivity.h"
#include "core/fold.h"
#include "core/triangle_area.h"
#include "core/vec3d_math.h"
#include "mesh/sphere_ring.h"

constexpr int kAlignmentSampleCount = 1024;
// Irrational steps of the low-discrepancy sequence that places the samples.
constexpr double kSampleStepA = 0.6180339887498949;
constexpr double kSampleStepB = 0.7548776662466927;
constexpr int kMaxStepHalvings = 30;
// The point of the ball a single step takes to the centre lies at most
// this far from it, so no point is pushed through the numerically
// delicate neighbourhood of the pole.
constexpr double kMaxStepOffset = 0.5;
// Shortenings of the move that takes a vertex towards its ring's centroid
// to turn a folded face back.
constexpr int kMaxUnfoldHalvings = 30;

static Eigen::Matrix3d toMatrix(const Rotation& rotation) {
  Eigen::Matrix3d m;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m(i, j) = rotation.m[i][j];
  }
  return m;
}

static Rotation toRotation(const Eigen::Matrix3d& m) {
  Rotation rotation;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) rotation.m[i][j] = m(i, j);
  }
  return rotation;
}

static Eigen::Vector3d toEigen(Vec3d v) { return {v.x, v.y, v.z}; }

static double computeFaceArea(const TriangleMesh& mesh, size_t face) {
  const Vec3d a = mesh.positions[static_cast<size_t>(mesh.triangles[3 * face])];
  const Vec3d b = mesh.positions[static_cast<size_t>(mesh.triangles[3 * face + 1])];
  const Vec3d c = mesh.positions[static_cast<size_t>(mesh.triangles[3 * face + 2])];
  return computeTriangleArea(a, b, c);
}

// A third of the area of every face at each of its corners.
static DoubleArray computeVertexAreas(const TriangleMesh& mesh) {
  DoubleArray areas(mesh.positions.size(), 0.0);
  const size_t faceCount = mesh.triangles.size() / 3;
  for (size_t f = 0; f < faceCount; ++f) {
    const double third = computeFaceArea(mesh, f) / 3.0;
    for (int k = 0; k < 3; ++k) areas[static_cast<size_t>(mesh.triangles[3 * f + k])] += third;
  }
  return areas;
}

// Second moment of the surface about the origin: the integral of x x^T
// over the area.
static Eigen::Matrix3d computeSecondMoment(const TriangleMesh& mesh) {
  Eigen::Matrix3d moment = Eigen::Matrix3d::Zero();
  const size_t faceCount = mesh.triangles.size() / 3;
  for (size_t f = 0; f < faceCount; ++f) {
    const Eigen::Vector3d a = toEigen(mesh.positions[static_cast<size_t>(mesh.triangles[3 * f])]);
    const Eigen::Vector3d b =
        toEigen(mesh.positions[static_cast<size_t>(mesh.triangles[3 * f + 1])]);
    const Eigen::Vector3d c =
        toEigen(mesh.positions[static_cast<size_t>(mesh.triangles[3 * f + 2])]);
    const Eigen::Vector3d s = a + b + c;
    moment += computeFaceArea(mesh, f) / 12.0 *
              (a * a.transpose() + b * b.transpose() + c * c.transpose() + s * s.transpose());
  }
  return moment;
}

// Principal axes as the columns, in increasing order of moment.
static Eigen::Matrix3d computePrincipalAxes(const TriangleMesh& mesh) {
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(computeSecondMoment(mesh));
  return solver.eigenvectors();
}

// kAlignmentSampleCount points spread over the surface by area, the same
// points on every call.
static std::vector<Eigen::Vector3d> sampleSurface(const TriangleMesh& mesh) {
  const size_t faceCount = mesh.triangles.size() / 3;
  DoubleArray cumulative(faceCount, 0.0);
  double total = 0.0;
  for (size_t f = 0; f < faceCount; ++f) {
    total += computeFaceArea(mesh, f);
    cumulative[f] = total;
  }
  std::vector<Eigen::Vector3d> samples;
  if (faceCount == 0) return samples;
  for (int i = 0; i < kAlignmentSampleCount; ++i) {
    const double target = (i + 0.5) / kAlignmentSampleCount * total;
    const size_t face = std::min<size_t>(
        faceCount - 1,
        static_cast<size_t>(std::lower_bound(cumulative.begin(), cumulative.end(), target) -
                            cumulative.begin()));
    double r1 = std::fmod(i * kSampleStepA, 1.0), r2 = std::fmod(i * kSampleStepB, 1.0);
    if (r1 + r2 > 1.0) {
      r1 = 1.0 - r1;
      r2 = 1.0 - r2;
    }
    const Eigen::Vector3d a = toEigen(mesh.positions[static_cast<size_t>(mesh.triangles[3 * face])]);
    const Eigen::Vector3d b =
        toEigen(mesh.positions[static_cast<size_t>(mesh.triangles[3 * face + 1])]);
    const Eigen::Vector3d c =
        toEigen(mesh.positions[static_cast<size_t>(mesh.triangles[3 * face + 2])]);
    samples.push_back(a + r1 * (b - a) + r2 * (c - a));
  }
  return samples;
}

// Mean squared distance from each point of `from` to the nearest of `to`.
static double computeMeanNearest(const std::vector<Eigen::Vector3d>& from,
                                 const std::vector<Eigen::Vector3d>& to) {
  double sum = 0.0;
  for (const Eigen::Vector3d& p : from) {
    double best = std::numeric_limits<double>::infinity();
    for (const Eigen::Vector3d& q : to) best = std::min(best, (p - q).squaredNorm());
    sum += best;
  }
  return from.empty() ? 0.0 : sum / from.size();
}

// The Moebius transformation of the unit sphere that takes the point
// `centre` of the ball to its centre: x -> (1 - |c|^2)(x - c) / |x - c|^2 - c.
static Vec3d applyMoebius(Vec3d x, Vec3d c) {
  const Vec3d d = x - c;
  const double scale = (1.0 - dot(c, c)) / dot(d, d);
  return normalizeVector(d * scale - c);
}

static Vec3d computeAreaCentroid(const DoubleArray& areas, const Vec3dArray& points) {
  Vec3d sum;
  double total = 0.0;
  for (size_t v = 0; v < points.size(); ++v) {
    sum += points[v] * areas[v];
    total += areas[v];
  }
  return total > 0.0 ? sum * (1.0 / total) : sum;
}

// ---- Unfolding faces after a centring step ------------------------------
//
// A Moebius transformation keeps the orientation of circle-arc triangles,
// but a face is judged by the plane through its three points: when one
// point lies almost on the great circle through the other two (a sliver
// on the sphere, whatever its shape on the surface), bending that circle
// even slightly can turn the face over. Such a face is turned back by
// moving one of its corners towards the centroid of its ring.

// The faces of `triangles` that isFolded under `points`, in order.
static void collectFoldedFaces(const Vec3dArray& points, const IntArray& triangles, IntArray& folded) {
  folded.clear();
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    if (isFolded(points[static_cast<size_t>(triangles[t])], points[static_cast<size_t>(triangles[t + 1])],
                 points[static_cast<size_t>(triangles[t + 2])])) {
      folded.push_back(static_cast<int>(t / 3));
    }
  }
}

// Tries to turn every face of `folded` (the folded faces of `points`, in
// order) back: its corners are tried nearest the great circle through the
// other two first (the corner opposite the longest side), the first that
// can be moved without folding any of its own faces is moved. No move
// folds a face, so `folded` is left holding the faces still folded.
// Returns the number of vertices moved.
static int unfoldFaces(Vec3dArray& points, const IntArray& triangles,
                       const MeshConnectivity& connectivity, IntArray& folded) {
  int movedCount = 0;
  IntArray ring;
  size_t kept = 0;
  for (const int face : folded) {
    const size_t t = 3 * static_cast<size_t>(face);
    const int corners[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
    const Vec3d p[3] = {points[static_cast<size_t>(corners[0])],
                        points[static_cast<size_t>(corners[1])],
                        points[static_cast<size_t>(corners[2])]};
    if (!isFolded(p[0], p[1], p[2])) continue;
    double opposite[3];
    int order[3] = {0, 1, 2};
    for (int k = 0; k < 3; ++k) {
      opposite[k] = computeLength(p[(k + 2) % 3] - p[(k + 1) % 3]);
    }
    std::sort(order, order + 3, [&opposite](int i, int j) { return opposite[i] > opposite[j]; });
    bool moved = false;
    for (int k : order) {
      const int vertex = corners[k];
      if (moveTowardsRingCentroid(points, triangles, facesAround(connectivity, vertex), vertex,
                                  kMaxUnfoldHalvings, ring)) {
        ++movedCount;
        moved = true;
        break;
      }
    }
    if (!moved) folded[kept++] = face;
  }
  folded.resize(kept);
  // A face left folded may have been turned back by a later move of a
  // corner it shares.
  folded.erase(std::remove_if(folded.begin(), folded.end(),
                              [&](int face) {
                                const size_t t = 3 * static_cast<size_t>(face);
                                return !isFolded(points[static_cast<size_t>(triangles[t])],
                                                 points[static_cast<size_t>(triangles[t + 1])],
                                                 points[static_cast<size_t>(triangles[t + 2])]);
                              }),
               folded.end());
  return movedCount;
}

Vec3d rotateVector(const Rotation& rotation, Vec3d v) {
  const auto& m = rotation.m;
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
          m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

Rotation chainRotations(const Rotation& first, const Rotation& second) {
  return toRotation(toMatrix(second) * toMatrix(first));
}

Rotation invertRotation(const Rotation& rotation) {
  return toRotation(toMatrix(rotation).transpose());
}

Rotation makeRotationFromDegrees(Vec3d degrees) {
  const Eigen::Matrix3d m =
      (Eigen::AngleAxisd(degrees.z * kPi / 180.0, Eigen::Vector3d::UnitZ()) *
       Eigen::AngleAxisd(degrees.y * kPi / 180.0, Eigen::Vector3d::UnitY()) *
       Eigen::AngleAxisd(degrees.x * kPi / 180.0, Eigen::Vector3d::UnitX()))
          .toRotationMatrix();
  return toRotation(m);
}

void rotatePoints(const Rotation& rotation, Vec3dArray& points) {
  for (Vec3d& p : points) p = rotateVector(rotation, p);
}

// Of `candidates` (turns of `moving`), the one whose turned surface lies
// closest to `fixed`: the least mean squared distance between area
// samples of the two, both ways.
static Rotation chooseClosestTurn(const TriangleMesh& fixed, const TriangleMesh& moving,
                                  const std::vector<Eigen::Matrix3d>& candidates) {
  const std::vector<Eigen::Vector3d> fixedSamples = sampleSurface(fixed);
  const std::vector<Eigen::Vector3d> movingSamples = sampleSurface(moving);
  Eigen::Matrix3d best = Eigen::Matrix3d::Identity();
  double bestCost = std::numeric_limits<double>::infinity();
  std::vector<Eigen::Vector3d> turned(movingSamples.size());
  for (const Eigen::Matrix3d& candidate : candidates) {
    for (size_t i = 0; i < movingSamples.size(); ++i) turned[i] = candidate * movingSamples[i];
    const double cost =
        computeMeanNearest(fixedSamples, turned) + computeMeanNearest(turned, fixedSamples);
    if (cost < bestCost) {
      bestCost = cost;
      best = candidate;
    }
  }
  return toRotation(best);
}

Rotation computeAxisAlignment(const TriangleMesh& fixed, const TriangleMesh& moving) {
  const Eigen::Matrix3d fixedAxes = computePrincipalAxes(fixed);
  const Eigen::Matrix3d movingAxes = computePrincipalAxes(moving);
  std::vector<Eigen::Matrix3d> candidates;
  for (int signs = 0; signs < 8; ++signs) {
    Eigen::Matrix3d flip = Eigen::Matrix3d::Identity();
    for (int axis = 0; axis < 3; ++axis) {
      if ((signs >> axis) & 1) flip(axis, axis) = -1.0;
    }
    const Eigen::Matrix3d candidate = fixedAxes * flip * movingAxes.transpose();
    if (candidate.determinant() > 0.0) candidates.push_back(candidate);
  }
  return chooseClosestTurn(fixed, moving, candidates);
}

// Angle about y (counter-clockwise seen from +y, x towards -z) of the
// larger principal axis of the surface's second moment in x and z.
static double computeHorizontalAxisAngle(const TriangleMesh& mesh) {
  const Eigen::Matrix3d moment = computeSecondMoment(mesh);
  Eigen::Matrix2d horizontal;
  horizontal << moment(0, 0), moment(0, 2), moment(2, 0), moment(2, 2);
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix2d> solver(horizontal);
  const Eigen::Vector2d axis = solver.eigenvectors().col(1); // (x, z), larger moment
  return std::atan2(-axis(1), axis(0));
}

Rotation computeUprightAlignment(const TriangleMesh& fixed, const TriangleMesh& moving) {
  constexpr int kQuarterTurnCount = 4;
  const double start = computeHorizontalAxisAngle(fixed) - computeHorizontalAxisAngle(moving);
  std::vector<Eigen::Matrix3d> candidates;
  for (int quarter = 0; quarter < kQuarterTurnCount; ++quarter) {
    candidates.push_back(
        Eigen::AngleAxisd(start + quarter * kPi / 2.0, Eigen::Vector3d::UnitY()).toRotationMatrix());
  }
  return chooseClosestTurn(fixed, moving, candidates);
}

// The point c of the ball whose Moebius transformation takes the area
// centroid `centroid` of `points` to the centre to first order: c = (I -
// M)^-1 g / 2 with M the area-weighted mean of x x^T, at most
// kMaxStepOffset from the centre. I - M is positive semi-definite (the
// eigenvalues of M are at least 0 and sum to 1); where it cannot be
// solved (all the area on one axis) the step is the centroid itself.
static Vec3d computeCentringStep(const DoubleArray& areas, const Vec3dArray& points,
                                 Vec3d centroid) {
  Eigen::Matrix3d moment = Eigen::Matrix3d::Zero();
  double total = 0.0;
  for (size_t v = 0; v < points.size(); ++v) {
    const Eigen::Vector3d x = toEigen(points[v]);
    moment += areas[v] * (x * x.transpose());
    total += areas[v];
  }
  if (!(total > 0.0)) return centroid;
  const Eigen::Matrix3d spread = Eigen::Matrix3d::Identity() - moment / total;
  const Eigen::Vector3d solved = 0.5 * spread.ldlt().solve(toEigen(centroid));
  Vec3d step = {solved.x(), solved.y(), solved.z()};
  if (!std::isfinite(computeLength(step)) || !(dot(step, centroid) > 0.0)) step = centroid;
  const double length = computeLength(step);
  return length > kMaxStepOffset ? step * (kMaxStepOffset / length) : step;
}

MapCentring centreSphereMap(const TriangleMesh& mesh, Vec3dArray& spherePoints) {
  MapCentring result;
  const DoubleArray areas = computeVertexAreas(mesh);
  Vec3d centroid = computeAreaCentroid(areas, spherePoints);
  result.startOffset = computeLength(centroid);
  double offset = result.startOffset;
  const int startFolds = countFoldedFaces(spherePoints, mesh.triangles);
  MeshConnectivity connectivity;  // made when a step first folds a face
  Vec3dArray moved(spherePoints.size());
  IntArray folded;
  int startHalving = 0;
  while (offset > kCentredOffset) {
    if (result.stepCount == kMaxCentringSteps) {
      result.stop = CentringStop::kStepLimit;
      break;
    }
    const Vec3d step = computeCentringStep(areas, spherePoints, centroid);
    bool accepted = false;
    int blockingCount = 0; // faces left folded by the shortest share that came closer
    // Shares step * 2^-h for h in [first, last), longest first, until one
    // brings the centroid closer without more folds.
    auto tryShares = [&](int first, int last) {
      double fraction = std::ldexp(1.0, -first);
      for (int halving = first; halving < last && !accepted; ++halving, fraction *= 0.5) {
        const Vec3d c = step * fraction;
        for (size_t v = 0; v < spherePoints.size(); ++v) {
          moved[v] = applyMoebius(spherePoints[v], c);
        }
        collectFoldedFaces(moved, mesh.triangles, folded);
        int unfoldedCount = 0;
        if (static_cast<int>(folded.size()) > startFolds) {
          if (connectivity.faceStart.empty()) {
            connectivity = buildMeshConnectivity(mesh.triangles, countVertices(mesh));
          }
          unfoldedCount = unfoldFaces(moved, mesh.triangles, connectivity, folded);
        }
        const int folds = static_cast<int>(folded.size());
        const Vec3d movedCentroid = computeAreaCentroid(areas, moved);
        const double movedOffset = computeLength(movedCentroid);
        if (!(movedOffset < offset)) continue;
        if (folds > startFolds) {
          blockingCount = folds - startFolds;
          continue;
        }
        spherePoints.swap(moved);
        centroid = movedCentroid;
        offset = movedOffset;
        result.unfoldedVertexCount += unfoldedCount;
        accepted = true;
        startHalving = std::max(0, halving - 1);
      }
    };
    // A step is first tried from twice the share the last step needed: a
    // sliver that the longer steps bent over mostly still is, and each
    // share tried costs a pass over the whole map. Only when none of those
    // shares serves are the longer ones tried, so that centring stops only
    // when no share at all serves.
    const int first = startHalving;
    tryShares(first, kMaxStepHalvings);
    if (!accepted && first > 0) {
      const int shortestBlocking = blockingCount;
      blockingCount = 0;
      tryShares(0, first);
      if (shortestBlocking > 0) blockingCount = shortestBlocking;
    }
    if (!accepted) {
      result.stop = blockingCount > 0 ? CentringStop::kFoldsFaces : CentringStop::kNoCloser;
      result.blockingFaceCount = blockingCount;
      break;
    }
    ++result.stepCount;
  }
  result.endOffset = offset;
  return result;
}

std::string describeCentringStop(const MapCentring& centring) {
  if (centring.endOffset <= kCentringGoal) return "";
  char text[200];
  const int written = std::snprintf(text, sizeof text, "centring stopped at %.3g after %d steps: ",
                                    centring.endOffset, centring.stepCount);
  std::string line(text, static_cast<size_t>(std::max(0, written)));
  switch (centring.stop) {
    case CentringStop::kStepLimit:
      return line + "the step limit was reached";
    case CentringStop::kFoldsFaces:
      return line + "every step that brings the centroid closer folds " +
             std::to_string(centring.blockingFaceCount) +
             (centring.blockingFaceCount == 1 ? " face" : " faces") + " that cannot be turned back";
    case CentringStop::kNoCloser:
    case CentringStop::kCentred:
      break;
  }
  return line + "no step brings the centroid closer";
}

Rotation computeMapRotation(const TriangleMesh& mesh, const Vec3dArray& spherePoints) {
  const DoubleArray areas = computeVertexAreas(mesh);
  Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
  for (size_t v = 0; v < mesh.positions.size(); ++v) {
    const double length = computeLength(mesh.positions[v]);
    if (length == 0.0) continue;
    covariance +=
        areas[v] * toEigen(mesh.positions[v]) / length * toEigen(spherePoints[v]).transpose();
  }
  // Kabsch: R = U diag(1, 1, d) V^T from covariance = U S V^T, so that
  // R maximises trace(R^T covariance).
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(covariance,
                                              Eigen::ComputeFullU | Eigen::ComputeFullV);
  Eigen::Matrix3d correction = Eigen::Matrix3d::Identity();
  correction(2, 2) = (svd.matrixU() * svd.matrixV().transpose()).determinant() < 0.0 ? -1.0 : 1.0;
  return toRotation(svd.matrixU() * correction * svd.matrixV().transpose());
}

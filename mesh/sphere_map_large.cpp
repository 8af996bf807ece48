// Large meshes are mapped through a working mesh: half-edge collapses
// (reduceMesh) keep a subset of the vertices, the working mesh is mapped
// as any mesh, and the other vertices follow it.
//
// Carrying: each vertex is cast onto the working faces near it along the
// working mesh's vertex normals interpolated over each face (the normals
// agree along shared edges, so the casting is continuous from face to
// face, unlike the nearest point, which piles points onto the ridges of
// convex edges and doubles them under concave ones); only faces that face
// the way the vertex's own faces do count, which keeps a vertex from
// landing across a thin part. Its sphere point is the working face's
// sphere points blended by the weights of the point it lands on. The
// search starts from the nearest point on a triangle (Ericson, "Real-Time
// Collision Detection", 2005, 5.1.5).
//
// Untangling: vertices of folded faces (and their neighbours) move towards
// the centroid of their ring as far as that leaves fewer of their faces
// folded; folds that remain, grown by a few rings, form regions whose inner
// vertices are moved to the centroid of their neighbours (Tutte's
// embedding, which is fold-free for a convex boundary) by Gauss-Seidel
// sweeps while the region's rim stays; a region that still folds grows
// and is solved again.
#include "mesh/sphere_map_large.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <queue>
#include <utility>
#include <vector>

#include "core/fold.h"
#include "core/orientation.h"
#include "core/vec3d_math.h"
#include "mesh/check.h"
#include "mesh/reduce.h"

constexpr int kNoIndex = -1;
// Samples per shape times this gives the working mesh's vertex count.
constexpr int kWorkingVerticesPerSampleTriangle = 2;
// A mesh is mapped through a working mesh only above this multiple of its size.
constexpr int kLargeMeshFactor = 2;
// Untangling: rings grown around the folded faces at first, the growth
// after each failed solve, and the most rings tried.
constexpr int kFirstRegionRings = 2;
constexpr int kRegionRingGrowth = 2;
constexpr int kMostRegionRings = 8;
// Gauss-Seidel sweeps per solve: this many per squared ring count, at
// least kLeastTutteSweeps.
constexpr int kTutteSweepsPerRing2 = 4;
constexpr int kLeastTutteSweeps = 50;
constexpr int kProgressSteps = 100;
// Local untangling: sweeps over the folds' vertices, and how often a move
// towards the ring's centroid is halved before it is given up.
constexpr int kLocalSweeps = 50;
constexpr int kLocalHalvings = 6;
// Casting along the interpolated normals: fixed-point steps, and the least
// cosine between that normal and the face's for a cast to count.
constexpr int kProjectionSteps = 3;
// Working faces farther than this many mean working edges from a vertex
// are not searched; the face grid has this many cells per face.
constexpr double kSearchMargin = 1.0;
constexpr double kCellsPerFace = 1.0;
constexpr double kInfinitesimal = 1e-300;
// Faces a point's search may walk across from its first guess.
constexpr int kMostWalkSteps = 64;
constexpr double kLeastNormalShare = 0.1;
// Weights down to this below zero still count as inside a face (the
// point lies on its edge, up to rounding).
constexpr double kInsideTolerance = 1e-9;
constexpr double kInfinite = std::numeric_limits<double>::infinity();

// Why a large mesh was mapped whole.
constexpr const char* kNoWorkingMeshText = "its simplification was not sphere-like";
constexpr const char* kWorkingMapFoldsText = "the map of its simplification folded";
constexpr const char* kFoldsRemainText = "the carried map kept folds";

using Clock = std::chrono::steady_clock;

static double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Compressed lists: the items of entry i are items[start[i] .. start[i + 1]).
struct CompressedLists {
  IntArray start;
  IntArray items;
};

// Faces around each vertex.
static CompressedLists makeVertexFaces(int vertexCount, const IntArray& triangles) {
  CompressedLists lists;
  lists.start.assign(vertexCount + 1, 0);
  for (int v : triangles) ++lists.start[v + 1];
  for (int v = 0; v < vertexCount; ++v) lists.start[v + 1] += lists.start[v];
  lists.items.resize(triangles.size());
  IntArray next(lists.start.begin(), lists.start.end() - 1);
  const int faceCount = static_cast<int>(triangles.size()) / kCornersPerTriangle;
  for (int f = 0; f < faceCount; ++f) {
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      lists.items[next[triangles[kCornersPerTriangle * f + k]]++] = f;
    }
  }
  return lists;
}

static bool isFacePositive(const IntArray& triangles, const Vec3dArray& points, int face) {
  const int* corner = &triangles[kCornersPerTriangle * face];
  return !isFolded(points[corner[0]], points[corner[1]], points[corner[2]]);
}

// The point of triangle (a, b, c) nearest to p, as weights of a, b, c.
static void findNearestWeights(const Vec3d& p, const Vec3d& a, const Vec3d& b, const Vec3d& c,
                               double weights[3]) {
  const Vec3d ab = subtractVectors(b, a), ac = subtractVectors(c, a), ap = subtractVectors(p, a);
  const double d1 = dotVectors(ab, ap), d2 = dotVectors(ac, ap);
  auto set = [weights](double u, double v, double w) {
    weights[0] = u;
    weights[1] = v;
    weights[2] = w;
  };
  if (d1 <= 0.0 && d2 <= 0.0) return set(1.0, 0.0, 0.0);
  const Vec3d bp = subtractVectors(p, b);
  const double d3 = dotVectors(ab, bp), d4 = dotVectors(ac, bp);
  if (d3 >= 0.0 && d4 <= d3) return set(0.0, 1.0, 0.0);
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
    const double t = d1 / (d1 - d3);
    return set(1.0 - t, t, 0.0);
  }
  const Vec3d cp = subtractVectors(p, c);
  const double d5 = dotVectors(ab, cp), d6 = dotVectors(ac, cp);
  if (d6 >= 0.0 && d5 <= d6) return set(0.0, 0.0, 1.0);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
    const double t = d2 / (d2 - d6);
    return set(1.0 - t, 0.0, t);
  }
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
    const double t = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return set(0.0, 1.0 - t, t);
  }
  const double sum = va + vb + vc;
  if (!(sum > 0.0)) return set(1.0, 0.0, 0.0); // a triangle of zero area: its first corner
  set(va / sum, vb / sum, vc / sum);
}

// Sum of the area vectors of each vertex's faces, normalised (zero where
// they cancel).
static Vec3dArray computeAreaNormals(const TriangleMesh& mesh) {
  Vec3dArray normals(mesh.positions.size());
  for (size_t f = 0; f < mesh.triangles.size(); f += kCornersPerTriangle) {
    const int* corner = &mesh.triangles[f];
    const Vec3d& a = mesh.positions[corner[0]];
    const Vec3d area = crossVectors(subtractVectors(mesh.positions[corner[1]], a),
                                    subtractVectors(mesh.positions[corner[2]], a));
    for (int k = 0; k < kCornersPerTriangle; ++k) normals[corner[k]] = addVectors(normals[corner[k]], area);
  }
  for (Vec3d& n : normals) {
    const double length = computeLength(n);
    if (length > 0.0) n = scaleVector(n, 1.0 / length);
  }
  return normals;
}

// Clamps barycentric weights into the triangle: negative ones to zero,
// the rest rescaled to sum to 1.
static void clampWeights(double weights[3]) {
  double sum = 0.0;
  for (int k = 0; k < 3; ++k) {
    weights[k] = std::max(0.0, weights[k]);
    sum += weights[k];
  }
  if (!(sum > 0.0)) {
    weights[0] = 1.0;
    weights[1] = weights[2] = 0.0;
    return;
  }
  for (int k = 0; k < 3; ++k) weights[k] /= sum;
}

static Vec3d blendPoints(const Vec3d& a, const Vec3d& b, const Vec3d& c, const double weights[3]) {
  return addVectors(addVectors(scaleVector(a, weights[0]), scaleVector(b, weights[1])),
                    scaleVector(c, weights[2]));
}

// The working mesh: reduceMesh to `targetVertexCount` vertices, kept only
// when checkMesh accepts it as it is (reduceMesh keeps the topology, so
// this is a guard). `workingIndex` gets each vertex's index in the
// working mesh or kNoIndex.
static bool makeWorkingMesh(const TriangleMesh& mesh, int targetVertexCount,
                            TriangleMesh& working, IntArray& workingIndex) {
  IntArray keptVertices;
  reduceMesh(mesh, targetVertexCount, working, keptVertices);
  workingIndex.assign(countVertices(mesh), kNoIndex);
  for (int i = 0; i < static_cast<int>(keptVertices.size()); ++i) workingIndex[keptVertices[i]] = i;
  TriangleMesh checked = working;
  MeshCheckReport report;
  std::string ignored;
  return checkMesh("working mesh", checked, report, ignored) && report.reorientedFaceCount == 0 &&
         !report.turnedInsideOut;
}

// The weights (unclamped, summing to 1) of the point of `face`'s plane
// from which `p` lies along the face's interpolated vertex normal, and
// p's distance from it: fixed-point steps from the nearest point, each
// casting p along the normal interpolated at the last weights. The
// interpolated normals agree along shared edges, so neighbouring points
// land on neighbouring points, across edges too.
static void projectAlongNormals(const Vec3d& p, const TriangleMesh& working,
                                const Vec3dArray& normals, int face, double weights[3],
                                double& height) {
  const int* corner = &working.triangles[kCornersPerTriangle * face];
  const Vec3d& a = working.positions[corner[0]];
  const Vec3d& b = working.positions[corner[1]];
  const Vec3d& c = working.positions[corner[2]];
  findNearestWeights(p, a, b, c, weights);
  height = computeLength(subtractVectors(p, blendPoints(a, b, c, weights)));
  const Vec3d ab = subtractVectors(b, a), ac = subtractVectors(c, a);
  const Vec3d area = crossVectors(ab, ac);
  const double area2 = dotVectors(area, area);
  if (!(area2 > 0.0)) return;
  for (int step = 0; step < kProjectionSteps; ++step) {
    const Vec3d n = blendPoints(normals[corner[0]], normals[corner[1]], normals[corner[2]], weights);
    const double along = dotVectors(n, area);
    if (!(std::fabs(along) > kLeastNormalShare * computeLength(n) * std::sqrt(area2))) return;
    const double s = dotVectors(subtractVectors(a, p), area) / along;
    const Vec3d q = addVectors(p, scaleVector(n, s));
    // Weights of q in the plane, from the areas of the sub-triangles.
    const Vec3d aq = subtractVectors(q, a);
    weights[1] = dotVectors(crossVectors(aq, ac), area) / area2;
    weights[2] = dotVectors(crossVectors(ab, aq), area) / area2;
    weights[0] = 1.0 - weights[1] - weights[2];
    height = std::fabs(s) * computeLength(n);
  }
}

// A uniform grid over the working faces: each cell lists the faces whose
// bounding box, grown by `margin`, meets it.
struct FaceGrid {
  Vec3d origin;
  double cellSize = 1.0;
  int cells[3] = {1, 1, 1};
  CompressedLists cellFaces;
};

static int clampCell(double at, int count) {
  return std::max(0, std::min(count - 1, static_cast<int>(std::floor(at))));
}

static FaceGrid makeFaceGrid(const TriangleMesh& mesh, double margin) {
  FaceGrid grid;
  Vec3d low{kInfinite, kInfinite, kInfinite}, high{-kInfinite, -kInfinite, -kInfinite};
  for (const Vec3d& p : mesh.positions) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  grid.origin = subtractVectors(low, Vec3d{margin, margin, margin});
  const Vec3d extent = addVectors(subtractVectors(high, low), Vec3d{2 * margin, 2 * margin, 2 * margin});
  const double volume = std::max(extent.x * extent.y * extent.z, kInfinitesimal);
  grid.cellSize = std::max(std::cbrt(volume / (kCellsPerFace * countTriangles(mesh))), kInfinitesimal);
  const double extents[3] = {extent.x, extent.y, extent.z};
  for (int axis = 0; axis < 3; ++axis) {
    grid.cells[axis] = std::max(1, static_cast<int>(std::ceil(extents[axis] / grid.cellSize)));
  }
  const int faceCount = countTriangles(mesh);
  auto forEachCell = [&](int f, auto&& visit) {
    const int* corner = &mesh.triangles[kCornersPerTriangle * f];
    int from[3], to[3];
    for (int axis = 0; axis < 3; ++axis) {
      double lo = kInfinite, hi = -kInfinite;
      for (int k = 0; k < kCornersPerTriangle; ++k) {
        const Vec3d& q = mesh.positions[corner[k]];
        const double at = axis == 0 ? q.x - grid.origin.x : axis == 1 ? q.y - grid.origin.y : q.z - grid.origin.z;
        lo = std::min(lo, at);
        hi = std::max(hi, at);
      }
      from[axis] = clampCell((lo - margin) / grid.cellSize, grid.cells[axis]);
      to[axis] = clampCell((hi + margin) / grid.cellSize, grid.cells[axis]);
    }
    for (int x = from[0]; x <= to[0]; ++x) {
      for (int y = from[1]; y <= to[1]; ++y) {
        for (int z = from[2]; z <= to[2]; ++z) visit((x * grid.cells[1] + y) * grid.cells[2] + z);
      }
    }
  };
  const size_t cellCount = static_cast<size_t>(grid.cells[0]) * grid.cells[1] * grid.cells[2];
  grid.cellFaces.start.assign(cellCount + 1, 0);
  for (int f = 0; f < faceCount; ++f) forEachCell(f, [&](size_t cell) { ++grid.cellFaces.start[cell + 1]; });
  for (size_t c = 0; c < cellCount; ++c) grid.cellFaces.start[c + 1] += grid.cellFaces.start[c];
  grid.cellFaces.items.resize(grid.cellFaces.start[cellCount]);
  IntArray next(grid.cellFaces.start.begin(), grid.cellFaces.start.end() - 1);
  for (int f = 0; f < faceCount; ++f) forEachCell(f, [&](size_t cell) { grid.cellFaces.items[next[cell]++] = f; });
  return grid;
}

static size_t findCell(const FaceGrid& grid, const Vec3d& p) {
  const Vec3d at = scaleVector(subtractVectors(p, grid.origin), 1.0 / grid.cellSize);
  return (static_cast<size_t>(clampCell(at.x, grid.cells[0])) * grid.cells[1] +
          clampCell(at.y, grid.cells[1])) * grid.cells[2] + clampCell(at.z, grid.cells[2]);
}

static double computeMeanEdgeLength(const TriangleMesh& mesh) {
  double sum = 0.0;
  for (size_t f = 0; f < mesh.triangles.size(); f += kCornersPerTriangle) {
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      sum += computeLength(subtractVectors(mesh.positions[mesh.triangles[f + k]],
                                           mesh.positions[mesh.triangles[f + (k + 1) % kCornersPerTriangle]]));
    }
  }
  return mesh.triangles.empty() ? 0.0 : sum / static_cast<double>(mesh.triangles.size());
}

// Sphere points of every vertex from the working map. A vertex is cast
// along the working mesh's interpolated normals onto each working face
// near it whose normal faces the same way as the vertex's; of the faces it
// lands inside, the nearest counts (of none, the one it lands least
// outside, its weights clamped).
static void carryVertices(const TriangleMesh& mesh, const TriangleMesh& working,
                          const Vec3dArray& workingPoints, const IntArray& workingIndex,
                          Vec3dArray& spherePoints, const SphereMapProgress& progress) {
  const int vertexCount = countVertices(mesh);
  const Vec3dArray normals = computeAreaNormals(working);
  const Vec3dArray vertexNormals = computeAreaNormals(mesh);
  const double margin = kSearchMargin * computeMeanEdgeLength(working);
  const FaceGrid grid = makeFaceGrid(working, margin);
  spherePoints.assign(vertexCount, Vec3d{});
  const int progressEvery = std::max(1, vertexCount / kProgressSteps);
  for (int v = 0; v < vertexCount; ++v) {
    if (progress && v % progressEvery == 0) progress("carrying", double(v) / vertexCount);
    if (workingIndex[v] != kNoIndex) {
      spherePoints[v] = workingPoints[workingIndex[v]];
      continue;
    }
    const Vec3d& p = mesh.positions[v];
    const size_t cell = findCell(grid, p);
    int face = kNoIndex;
    double weights[3] = {1.0, 0.0, 0.0};
    double height = kInfinite, outside = kInfinite;
    for (int i = grid.cellFaces.start[cell]; i < grid.cellFaces.start[cell + 1]; ++i) {
      const int f = grid.cellFaces.items[i];
      const int* corner = &working.triangles[kCornersPerTriangle * f];
      const Vec3d& a = working.positions[corner[0]];
      const Vec3d facing = crossVectors(subtractVectors(working.positions[corner[1]], a),
                                        subtractVectors(working.positions[corner[2]], a));
      if (!(dotVectors(facing, vertexNormals[v]) > 0.0)) continue;
      double w[3], h = 0.0;
      projectAlongNormals(p, working, normals, f, w, h);
      const double o = std::max(-std::min({w[0], w[1], w[2]}), 0.0);
      const bool inside = o <= kInsideTolerance;
      const bool better = inside ? (outside > kInsideTolerance || h < height) : o < outside;
      if (!better) continue;
      face = f;
      outside = o;
      height = h;
      std::copy(w, w + 3, weights);
    }
    if (face == kNoIndex) {
      // No face near faces the same way (a vertex on a spike of noise):
      // its nearest kept neighbour's point, untangling settles it.
      continue;
    }
    clampWeights(weights);
    const int* corner = &working.triangles[kCornersPerTriangle * face];
    spherePoints[v] = normalizeVector(blendPoints(workingPoints[corner[0]], workingPoints[corner[1]],
                                                  workingPoints[corner[2]], weights));
  }
}

// Vertices left at the zero vector by carrying take the normalised mean of
// their placed neighbours' points, spreading inwards until all are placed.
static void fillUnplaced(const TriangleMesh& mesh, const CompressedLists& vertexFaces,
                         Vec3dArray& points) {
  IntArray waiting;
  for (int v = 0; v < countVertices(mesh); ++v) {
    if (dotVectors(points[v], points[v]) == 0.0) waiting.push_back(v);
  }
  while (!waiting.empty()) {
    IntArray still;
    Vec3dArray found(waiting.size());
    for (size_t i = 0; i < waiting.size(); ++i) {
      const int v = waiting[i];
      for (int j = vertexFaces.start[v]; j < vertexFaces.start[v + 1]; ++j) {
        const int* corner = &mesh.triangles[kCornersPerTriangle * vertexFaces.items[j]];
        for (int k = 0; k < kCornersPerTriangle; ++k) found[i] = addVectors(found[i], points[corner[k]]);
      }
    }
    for (size_t i = 0; i < waiting.size(); ++i) {
      const double length = computeLength(found[i]);
      if (length > 0.0) {
        points[waiting[i]] = scaleVector(found[i], 1.0 / length);
      } else {
        still.push_back(waiting[i]);
      }
    }
    if (still.size() == waiting.size()) return; // nothing placed near them: left for the count of folds
    waiting.swap(still);
  }
}

// Gauss-Seidel sweeps moving every vertex of `region` to the normalised centroid of its neighbours.
static void solveRegion(const TriangleMesh& mesh, const CompressedLists& vertexFaces,
                        const IntArray& region, int sweepCount, Vec3dArray& points) {
  for (int sweep = 0; sweep < sweepCount; ++sweep) {
    for (int v : region) {
      Vec3d sum;
      for (int i = vertexFaces.start[v]; i < vertexFaces.start[v + 1]; ++i) {
        const int* corner = &mesh.triangles[kCornersPerTriangle * vertexFaces.items[i]];
        // Each neighbour is in two faces of the ring: count the corner after v only.
        for (int k = 0; k < kCornersPerTriangle; ++k) {
          if (corner[k] == v) sum = addVectors(sum, points[corner[(k + 1) % kCornersPerTriangle]]);
        }
      }
      const double length = computeLength(sum);
      if (length > 0.0) points[v] = scaleVector(sum, 1.0 / length);
    }
  }
}

// The smallest determinant of the faces around v with v at q, and how
// many of them are not certainly positive.
static double measureRing(const TriangleMesh& mesh, const CompressedLists& vertexFaces,
                          const Vec3dArray& points, int v, const Vec3d& q, int& badCount) {
  double least = kInfinite;
  badCount = 0;
  for (int i = vertexFaces.start[v]; i < vertexFaces.start[v + 1]; ++i) {
    const int* corner = &mesh.triangles[kCornersPerTriangle * vertexFaces.items[i]];
    Vec3d at[3];
    for (int k = 0; k < kCornersPerTriangle; ++k) at[k] = corner[k] == v ? q : points[corner[k]];
    least = std::min(least, computeOrientation(at[0], at[1], at[2]));
    badCount += isFolded(at[0], at[1], at[2]);
  }
  return least;
}

// The normalised centroid of v's neighbours (each counted once, as the
// corner after v in its faces).
static Vec3d computeRingCentroid(const TriangleMesh& mesh, const CompressedLists& vertexFaces,
                                 const Vec3dArray& points, int v) {
  Vec3d sum;
  for (int i = vertexFaces.start[v]; i < vertexFaces.start[v + 1]; ++i) {
    const int* corner = &mesh.triangles[kCornersPerTriangle * vertexFaces.items[i]];
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      if (corner[k] == v) sum = addVectors(sum, points[corner[(k + 1) % kCornersPerTriangle]]);
    }
  }
  const double length = computeLength(sum);
  return length > 0.0 ? scaleVector(sum, 1.0 / length) : points[v];
}

// Sweeps over the corners of the folded faces and their neighbours, each
// moved towards the centroid of its ring (the whole way, else half, a
// quarter...) when that leaves fewer of its faces folded, or as many with
// a larger smallest determinant. `folded` is updated to the faces still
// folded.
static void turnBackLocally(const TriangleMesh& mesh, const CompressedLists& vertexFaces,
                            Vec3dArray& points, IntArray& folded, std::vector<char>& moved,
                            int& movedCount) {
  IntArray active, stamp(countVertices(mesh), kNoIndex);
  for (int sweep = 0; sweep < kLocalSweeps && !folded.empty(); ++sweep) {
    active.clear();
    for (int f : folded) {
      for (int k = 0; k < kCornersPerTriangle; ++k) {
        const int v = mesh.triangles[kCornersPerTriangle * f + k];
        for (int i = vertexFaces.start[v]; i < vertexFaces.start[v + 1]; ++i) {
          const int* corner = &mesh.triangles[kCornersPerTriangle * vertexFaces.items[i]];
          for (int j = 0; j < kCornersPerTriangle; ++j) {
            if (stamp[corner[j]] == sweep) continue;
            stamp[corner[j]] = sweep;
            active.push_back(corner[j]);
          }
        }
      }
    }
    for (int v : active) {
      int badBefore = 0;
      const double leastBefore = measureRing(mesh, vertexFaces, points, v, points[v], badBefore);
      const Vec3d target = computeRingCentroid(mesh, vertexFaces, points, v);
      double share = 1.0;
      for (int halving = 0; halving < kLocalHalvings; ++halving, share *= 0.5) {
        const Vec3d q = normalizeVector(addVectors(points[v], scaleVector(subtractVectors(target, points[v]), share)));
        int badAfter = 0;
        const double leastAfter = measureRing(mesh, vertexFaces, points, v, q, badAfter);
        if (badAfter < badBefore || (badAfter == badBefore && badBefore > 0 && leastAfter > leastBefore)) {
          points[v] = q;
          if (!moved[v]) ++movedCount;
          moved[v] = 1;
          break;
        }
      }
    }
    IntArray still;
    for (int v : active) {
      for (int i = vertexFaces.start[v]; i < vertexFaces.start[v + 1]; ++i) {
        if (!isFacePositive(mesh.triangles, points, vertexFaces.items[i])) still.push_back(vertexFaces.items[i]);
      }
    }
    std::sort(still.begin(), still.end());
    still.erase(std::unique(still.begin(), still.end()), still.end());
    folded.swap(still);
  }
}

// Turns back every folded face by re-solving growing regions around the
// folds. Returns false when folds remain after the largest regions.
static bool untangle(const TriangleMesh& mesh, const CompressedLists& vertexFaces,
                     Vec3dArray& points, int& movedCount, const SphereMapProgress& progress) {
  const int vertexCount = countVertices(mesh);
  const int faceCount = countTriangles(mesh);
  IntArray folded;
  for (int f = 0; f < faceCount; ++f) {
    if (!isFacePositive(mesh.triangles, points, f)) folded.push_back(f);
  }
  std::vector<char> inRegion(vertexCount, 0), moved(vertexCount, 0);
  IntArray region, frontier, next;
  movedCount = 0;
  turnBackLocally(mesh, vertexFaces, points, folded, moved, movedCount);
  for (int rings = kFirstRegionRings; !folded.empty(); rings *= kRegionRingGrowth) {
    if (rings > kMostRegionRings) return false;
    if (progress) progress("untangling", double(rings) / kMostRegionRings);
    region.clear();
    frontier.clear();
    for (int f : folded) {
      for (int k = 0; k < kCornersPerTriangle; ++k) {
        const int v = mesh.triangles[kCornersPerTriangle * f + k];
        if (!inRegion[v]) {
          inRegion[v] = 1;
          region.push_back(v);
          frontier.push_back(v);
        }
      }
    }
    for (int ring = 0; ring < rings; ++ring) {
      next.clear();
      for (int v : frontier) {
        for (int i = vertexFaces.start[v]; i < vertexFaces.start[v + 1]; ++i) {
          const int* corner = &mesh.triangles[kCornersPerTriangle * vertexFaces.items[i]];
          for (int k = 0; k < kCornersPerTriangle; ++k) {
            if (!inRegion[corner[k]]) {
              inRegion[corner[k]] = 1;
              region.push_back(corner[k]);
              next.push_back(corner[k]);
            }
          }
        }
      }
      frontier.swap(next);
    }
    const int sweepCount = std::max(kLeastTutteSweeps, kTutteSweepsPerRing2 * rings * rings);
    solveRegion(mesh, vertexFaces, region, sweepCount, points);
    for (int v : region) {
      if (!moved[v]) ++movedCount;
      moved[v] = 1;
    }
    // Only faces touching the region can have changed.
    IntArray stillFolded;
    for (int v : region) {
      for (int i = vertexFaces.start[v]; i < vertexFaces.start[v + 1]; ++i) {
        const int f = vertexFaces.items[i];
        if (!isFacePositive(mesh.triangles, points, f)) stillFolded.push_back(f);
      }
    }
    std::sort(stillFolded.begin(), stillFolded.end());
    stillFolded.erase(std::unique(stillFolded.begin(), stillFolded.end()), stillFolded.end());
    for (int v : region) inRegion[v] = 0;
    folded.swap(stillFolded);
  }
  return true;
}

int computeWorkingVertexCount(int sampleTriangleCount) {
  return std::max(kLeastWorkingVertexCount, kWorkingVerticesPerSampleTriangle * sampleTriangleCount);
}

bool computeLargeSphereMap(const std::string& name, const TriangleMesh& mesh,
                           int workingVertexCount, Vec3dArray& spherePoints,
                           LargeSphereMapFigures& figures, const SphereMapProgress& progress,
                           std::string& error) {
  figures = LargeSphereMapFigures();
  const int vertexCount = countVertices(mesh);
  auto mapWhole = [&](const char* reason) {
    figures.wholeMapReason = reason;
    figures.workingVertexCount = 0;
    const Clock::time_point start = Clock::now();
    const bool mapped = computeSphereMap(name, mesh, spherePoints, figures.map, progress, error);
    figures.workingMapSeconds = secondsSince(start);
    return mapped;
  };
  if (vertexCount <= kLargeMeshFactor * workingVertexCount) return mapWhole("");

  Clock::time_point start = Clock::now();
  if (progress) progress("reducing", 0.0);
  TriangleMesh working;
  IntArray workingIndex;
  const bool reduced = makeWorkingMesh(mesh, workingVertexCount, working, workingIndex);
  figures.reduceSeconds = secondsSince(start);
  if (!reduced) return mapWhole(kNoWorkingMeshText);

  start = Clock::now();
  Vec3dArray workingPoints;
  SphereMapFigures workingFigures;
  if (!computeSphereMap(name, working, workingPoints, workingFigures, progress, error)) {
    return false;
  }
  figures.workingMapSeconds = secondsSince(start);
  if (workingFigures.flippedFaceCount > 0) return mapWhole(kWorkingMapFoldsText);

  start = Clock::now();
  const CompressedLists vertexFaces = makeVertexFaces(vertexCount, mesh.triangles);
  carryVertices(mesh, working, workingPoints, workingIndex, spherePoints, progress);
  fillUnplaced(mesh, vertexFaces, spherePoints);
  figures.carrySeconds = secondsSince(start);

  start = Clock::now();
  const SphereMapFigures carried = measureSphereMap(mesh, spherePoints);
  figures.carriedFoldCount = carried.flippedFaceCount;
  const bool untangled = untangle(mesh, vertexFaces, spherePoints, figures.untangledVertexCount, progress);
  figures.map = measureSphereMap(mesh, spherePoints);
  figures.untangleSeconds = secondsSince(start);
  figures.workingVertexCount = countVertices(working);
  figures.map.simplifySeconds = workingFigures.simplifySeconds;
  figures.map.refineSeconds = workingFigures.refineSeconds;
  figures.map.relaxSeconds = workingFigures.relaxSeconds;
  figures.map.relaxSweepCount = workingFigures.relaxSweepCount;
  if (!untangled || figures.map.flippedFaceCount > 0) return mapWhole(kFoldsRemainText);
  return true;
}

// Large meshes are mapped through a working mesh: half-edge collapses
// (reduceMesh) keep a subset of the vertices, the working mesh is mapped
// as any mesh, and the other vertices follow it by undoing the collapses.
//
// Wanted points: each vertex is cast onto the working faces near it along
// the working mesh's vertex normals interpolated over each face (the
// normals agree along shared edges, so the casting is continuous from face
// to face, unlike the nearest point, which piles points onto the ridges of
// convex edges and doubles them under concave ones); only faces that face
// the way the vertex's own faces do count, which keeps a vertex from
// landing across a thin part. Its wanted sphere point is the working
// face's sphere points blended by the weights of the point it lands on.
// The search starts from the nearest point on a triangle (Ericson,
// "Real-Time Collision Detection", 2005, 5.1.5).
//
// Splits: the collapses are undone newest first. Each restored vertex goes
// to its wanted point when every face it takes back is positive there
// (drawn towards its ring's centroid when it would hug an edge of the
// ring, which would crowd the splits still to come), else a step from its
// partner into the wedge of those faces, the step shortened until they are
// all positive. Where the map has crowded neighbours onto the partner so
// closely that no place can be told positive by rounding, the placed
// vertices around the partner are spread out (each towards its ring's
// centroid, in fold-free moves, over a wider region each time) and the
// split is tried again. Every move keeps every face positive, so the map
// cannot fold. Then sweeps move each vertex towards its wanted point as
// far as its faces stay positive.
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
constexpr int kWorkingVerticesPerSampleTriangle = 1;
// A mesh is mapped through a working mesh only above this multiple of its size.
constexpr int kLargeMeshFactor = 2;
constexpr int kProgressSteps = 100;
// Splits: the first step into the wedge is this share of the distance to
// the farthest neighbour, halved at most this many times.
constexpr double kSplitStepShare = 0.25;
constexpr int kMostSplitHalvings = 80;
// A split vertex keeps at least this clearance (computeClearance) from the
// far edges of its faces where it can: tried at these shares of the way
// from its wanted point to the centroid of its ring.
constexpr double kLeastClearance = 0.1;
constexpr double kClearingShares[] = {0.25, 0.5, 0.75, 1.0};
// Sweeps towards the wanted points, and how often a move is halved
// before it is given up.
constexpr int kMostPullSweeps = 20;
constexpr int kPullHalvings = 8;
// A split that finds no place spreads the region around its partner out
// to this many edges, doubled up to the last, each time in this many
// sweeps.
constexpr int kFirstSpreadRadius = 2;
constexpr int kLastSpreadRadius = 32;
constexpr int kSpreadSweeps = 10;
// Casting along the interpolated normals: fixed-point steps, and the least
// cosine between that normal and the face's for a cast to count.
constexpr int kProjectionSteps = 3;
// Working faces farther than this many mean working edges from a vertex
// are not searched; the face grid has at most this many cells per face.
constexpr double kSearchMargin = 1.0;
constexpr double kCellsPerFace = 8.0;
// Faces nearer a vertex than this share of the search margin are cast onto
// first, found through a finer grid of at most kNearCellsPerFace cells per
// face: most vertices land inside one of them, and then no farther face
// can matter.
constexpr double kNearShare = 0.25;
constexpr double kNearCellsPerFace = 64.0;
constexpr double kCellsPerEdge = 2.0; // a cell's size in mean working edges
constexpr double kInfinitesimal = 1e-300;
constexpr double kLeastNormalShare = 0.1;
// Weights down to this below zero still count as inside a face (the
// point lies on its edge, up to rounding).
constexpr double kInsideTolerance = 1e-9;
constexpr double kInfinite = std::numeric_limits<double>::infinity();

// A working mesh whose splits find no place is made again half as large,
// at most this many times, before the mesh is mapped whole.
constexpr int kMostSmallerWorkingMeshes = 3;
// Why a large mesh was mapped whole.
constexpr const char* kNoWorkingMeshText = "its simplification was not sphere-like";
constexpr const char* kWorkingMapFoldsText = "the map of its simplification folded";
constexpr const char* kSplitFailedText = "a vertex of its simplification found no place without folds";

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

// The point of triangle (a, b, c) nearest to p, as weights of a, b, c.
static void findNearestWeights(const Vec3d& p, const Vec3d& a, const Vec3d& b, const Vec3d& c,
                               double weights[3]) {
  const Vec3d ab = (b - a), ac = (c - a), ap = (p - a);
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  auto set = [weights](double u, double v, double w) {
    weights[0] = u;
    weights[1] = v;
    weights[2] = w;
  };
  if (d1 <= 0.0 && d2 <= 0.0) return set(1.0, 0.0, 0.0);
  const Vec3d bp = (p - b);
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0.0 && d4 <= d3) return set(0.0, 1.0, 0.0);
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
    const double t = d1 / (d1 - d3);
    return set(1.0 - t, t, 0.0);
  }
  const Vec3d cp = (p - c);
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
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
    const Vec3d area = cross(mesh.positions[corner[1]] - a, mesh.positions[corner[2]] - a);
    for (int k = 0; k < kCornersPerTriangle; ++k) normals[corner[k]] = (normals[corner[k]] + area);
  }
  for (Vec3d& n : normals) {
    const double length = computeLength(n);
    if (length > 0.0) n = (n * 1.0 / length);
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
  return a * weights[0] + b * weights[1] + c * weights[2];
}

// The working mesh: reduceMesh to `targetVertexCount` vertices, kept only
// when checkMesh accepts it as it is (reduceMesh keeps the topology, so
// this is a guard). `workingIndex` gets each vertex's index in the
// working mesh or kNoIndex.
static bool makeWorkingMesh(const TriangleMesh& mesh, int targetVertexCount,
                            TriangleMesh& working, IntArray& workingIndex, ReductionHistory& history) {
  IntArray keptVertices;
  reduceMesh(mesh, targetVertexCount, working, keptVertices, history);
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
  height = computeLength(p - blendPoints(a, b, c, weights));
  const Vec3d ab = (b - a), ac = (c - a);
  const Vec3d area = cross(ab, ac);
  const double area2 = dot(area, area);
  if (!(area2 > 0.0)) return;
  for (int step = 0; step < kProjectionSteps; ++step) {
    const Vec3d n = blendPoints(normals[corner[0]], normals[corner[1]], normals[corner[2]], weights);
    const double along = dot(n, area);
    if (!(std::fabs(along) > kLeastNormalShare * computeLength(n) * std::sqrt(area2))) return;
    const double s = dot(a - p, area) / along;
    const Vec3d q = (p + (n * s));
    // Weights of q in the plane, from the areas of the sub-triangles.
    const Vec3d aq = (q - a);
    weights[1] = dot(cross(aq, ac), area) / area2;
    weights[2] = dot(cross(ab, aq), area) / area2;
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

static FaceGrid makeFaceGrid(const TriangleMesh& mesh, double margin, double cellsPerFace) {
  FaceGrid grid;
  Vec3d low{kInfinite, kInfinite, kInfinite}, high{-kInfinite, -kInfinite, -kInfinite};
  for (const Vec3d& p : mesh.positions) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  grid.origin = (low - Vec3d{margin, margin, margin});
  const Vec3d extent = high - low + Vec3d{2 * margin, 2 * margin, 2 * margin};
  const double volume = std::max(extent.x * extent.y * extent.z, kInfinitesimal);
  // Cells about as large as the faces, unless that makes more than
  // `cellsPerFace` cells per face (a mesh whose faces are far from even).
  grid.cellSize = std::max({std::cbrt(volume / (cellsPerFace * countTriangles(mesh))),
                            kCellsPerEdge * margin / kSearchMargin, kInfinitesimal});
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
  const Vec3d at = (p - grid.origin) / grid.cellSize;
  return (static_cast<size_t>(clampCell(at.x, grid.cells[0])) * grid.cells[1] +
          clampCell(at.y, grid.cells[1])) * grid.cells[2] + clampCell(at.z, grid.cells[2]);
}

static double computeMeanEdgeLength(const TriangleMesh& mesh) {
  double sum = 0.0;
  for (size_t f = 0; f < mesh.triangles.size(); f += kCornersPerTriangle) {
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      sum += computeLength(mesh.positions[mesh.triangles[f + k]] - mesh.positions[mesh.triangles[f + (k + 1) % kCornersPerTriangle]]);
    }
  }
  return mesh.triangles.empty() ? 0.0 : sum / static_cast<double>(mesh.triangles.size());
}

// The faces that `grid` lists for p's cell, facing the way of `normal`
// and no farther from p than sqrt(`reach2`): their squared nearest
// distance from p and their index, in `candidates`.
static void gatherCandidates(const Vec3d& p, const Vec3d& normal, const TriangleMesh& working,
                             const Vec3dArray& faceAreas, const FaceGrid& grid, double reach2,
                             std::vector<std::pair<double, int>>& candidates) {
  candidates.clear();
  const size_t cell = findCell(grid, p);
  for (int i = grid.cellFaces.start[cell]; i < grid.cellFaces.start[cell + 1]; ++i) {
    const int f = grid.cellFaces.items[i];
    const int* corner = &working.triangles[kCornersPerTriangle * f];
    if (!(dot(faceAreas[f], normal) > 0.0)) continue;
    const Vec3d& a = working.positions[corner[0]];
    const Vec3d& b = working.positions[corner[1]];
    const Vec3d& c = working.positions[corner[2]];
    double w[3];
    findNearestWeights(p, a, b, c, w);
    const Vec3d offset = p - blendPoints(a, b, c, w);
    const double distance2 = dot(offset, offset);
    if (distance2 <= reach2) candidates.push_back({distance2, f});
  }
}

// Where a vertex lands: the face, the weights there, the height above it
// and how far outside it (0 inside).
struct Landing {
  int face = kNoIndex;
  double weights[3] = {1.0, 0.0, 0.0};
  double height = kInfinite;
  double outside = kInfinite;
};

// Casts p onto the candidate faces nearest first: a landing inside a face
// is at least that face's nearest distance away, so once one is found the
// faces beyond it need no casting. Of the faces it lands inside, the
// nearest counts (of none, the one it lands least outside).
static Landing castOntoCandidates(const Vec3d& p, const TriangleMesh& working,
                                  const Vec3dArray& normals,
                                  std::vector<std::pair<double, int>>& candidates) {
  Landing landing;
  // Nearest first, by picking the nearest left: most vertices land in
  // the first or second face, so sorting them all would cost more.
  for (size_t left = candidates.size(); left > 0; --left) {
    const auto nearest = std::min_element(candidates.begin(), candidates.begin() + left);
    const std::pair<double, int> candidate = *nearest;
    std::swap(*nearest, candidates[left - 1]);
    if (landing.outside <= kInsideTolerance && candidate.first >= landing.height * landing.height) {
      break;
    }
    const int f = candidate.second;
    double w[3], h = 0.0;
    projectAlongNormals(p, working, normals, f, w, h);
    const double o = std::max(-std::min({w[0], w[1], w[2]}), 0.0);
    const bool inside = o <= kInsideTolerance;
    const bool better =
        inside ? (landing.outside > kInsideTolerance || h < landing.height) : o < landing.outside;
    if (!better) continue;
    landing.face = f;
    landing.outside = o;
    landing.height = h;
    std::copy(w, w + 3, landing.weights);
  }
  return landing;
}

// Sphere points of every vertex from the working map. A vertex is cast
// along the working mesh's interpolated normals onto each working face
// near it whose normal faces the same way as the vertex's; of the faces it
// lands inside, the nearest counts (of none, the one it lands least
// outside, its weights clamped).
//
// The faces within a quarter of the margin are tried first, through a
// finer grid: they are the nearest-first prefix of all the faces near the
// vertex, so when the vertex lands inside one of them no higher above it
// than that quarter, every farther face would have ended the search
// untried, and the landing is the one the search of all would give. Only
// the other vertices search all the faces near them.
void carryVerticesOntoSphere(const TriangleMesh& mesh, const TriangleMesh& working,
                             const Vec3dArray& workingPoints, const IntArray& workingIndex,
                             Vec3dArray& spherePoints, const SphereMapProgress& progress) {
  const int vertexCount = countVertices(mesh);
  const Vec3dArray normals = computeAreaNormals(working);
  const Vec3dArray vertexNormals = computeAreaNormals(mesh);
  const double margin = kSearchMargin * computeMeanEdgeLength(working);
  const double nearReach = kNearShare * margin;
  const FaceGrid grid = makeFaceGrid(working, margin, kCellsPerFace);
  const FaceGrid nearGrid = makeFaceGrid(working, nearReach, kNearCellsPerFace);
  spherePoints.assign(vertexCount, Vec3d{});
  const int progressEvery = std::max(1, vertexCount / kProgressSteps);
  std::vector<std::pair<double, int>> candidates; // squared nearest distance, face
  Vec3dArray faceAreas(countTriangles(working));
  for (int f = 0; f < countTriangles(working); ++f) {
    const int* corner = &working.triangles[kCornersPerTriangle * f];
    const Vec3d& a = working.positions[corner[0]];
    faceAreas[f] = cross(working.positions[corner[1]] - a, working.positions[corner[2]] - a);
  }
  for (int v = 0; v < vertexCount; ++v) {
    if (progress && v % progressEvery == 0) progress("carrying", double(v) / vertexCount);
    if (workingIndex[v] != kNoIndex) {
      spherePoints[v] = workingPoints[workingIndex[v]];
      continue;
    }
    const Vec3d& p = mesh.positions[v];
    gatherCandidates(p, vertexNormals[v], working, faceAreas, nearGrid, nearReach * nearReach,
                     candidates);
    Landing landing = castOntoCandidates(p, working, normals, candidates);
    if (!(landing.outside <= kInsideTolerance && landing.height <= nearReach)) {
      gatherCandidates(p, vertexNormals[v], working, faceAreas, grid, kInfinite, candidates);
      landing = castOntoCandidates(p, working, normals, candidates);
    }
    if (landing.face == kNoIndex) {
      // No face near faces the same way (a vertex on a spike of noise):
      // no wanted point: its split places it beside its partner.
      continue;
    }
    clampWeights(landing.weights);
    const int* corner = &working.triangles[kCornersPerTriangle * landing.face];
    spherePoints[v] = normalizeVector(blendPoints(workingPoints[corner[0]], workingPoints[corner[1]],
                                                  workingPoints[corner[2]], landing.weights));
  }
}

// Whether every face of `faces` (indices into `corners`, three per face)
// is positive with v at q.
static bool keepsFacesPositive(const IntArray& corners, const Vec3dArray& points, const int* faces,
                               int faceCount, int v, const Vec3d& q) {
  for (int i = 0; i < faceCount; ++i) {
    const int* corner = &corners[kCornersPerTriangle * faces[i]];
    Vec3d at[3];
    for (int k = 0; k < kCornersPerTriangle; ++k) at[k] = corner[k] == v ? q : points[corner[k]];
    if (isFolded(at[0], at[1], at[2])) return false;
  }
  return true;
}

// How clear of the far edges of its faces `v` is at q: the least, over
// `faces` (indices into `corners`, each with v as a corner), of the
// distance of q from the plane through the origin and the far edge (a, b),
// relative to the edge's length. Near 0.87 for the apex of an equilateral
// face; 0 or below on or across the edge.
static double computeClearance(const IntArray& corners, const Vec3dArray& points, const int* faces,
                               int faceCount, int v, const Vec3d& q) {
  double least = kInfinite;
  for (int i = 0; i < faceCount; ++i) {
    const int* corner = &corners[kCornersPerTriangle * faces[i]];
    int k = 0;
    while (k < kCornersPerTriangle && corner[k] != v) ++k;
    if (k == kCornersPerTriangle) continue;
    const Vec3d& a = points[corner[(k + 1) % kCornersPerTriangle]];
    const Vec3d& b = points[corner[(k + 2) % kCornersPerTriangle]];
    const Vec3d normal = cross(a, b);
    const double scale = computeLength(normal) * computeLength(b - a);
    if (!(scale > 0.0)) return 0.0;
    least = std::min(least, dot(q, normal) / scale);
  }
  return least;
}

// The unit tangent at p pointing towards q along the great circle, or
// zero when q is at p or opposite it.
static Vec3d computeTangentTowards(const Vec3d& p, const Vec3d& q) {
  const Vec3d t = q - p * dot(p, q);
  const double length = computeLength(t);
  return length > 0.0 ? t * (1.0 / length) : Vec3d{};
}

// A point a step from `from` along the tangent `direction`: the steps
// tried are `step`, halved up to kMostSplitHalvings times.
static bool findStepInside(const IntArray& corners, const Vec3dArray& points, const int* faces,
                           int faceCount, int v, const Vec3d& from, const Vec3d& direction,
                           double step, Vec3d& placed) {
  if (!(dot(direction, direction) > 0.0)) return false;
  for (int halving = 0; halving < kMostSplitHalvings; ++halving, step *= 0.5) {
    const Vec3d q = normalizeVector(from + direction * step);
    if (keepsFacesPositive(corners, points, faces, faceCount, v, q)) {
      placed = q;
      return true;
    }
  }
  return false;
}

// Places the vertex `record.removed` that a split brings back beside
// `record.kept`, its faces `faces` (in `corners` as they are after the
// split; the last two are the faces of their edge): at `wanted` when that
// keeps them positive, else a step from its partner into their wedge.
// The two faces of the edge, (removed, kept, a) and (kept, removed, b),
// are positive for a step towards n x (ua - ub), where n is the partner's
// point and ua, ub the tangents from it towards a and b: that direction
// turns left of ua and right of ub, the wedge's bisector when it is
// convex and the middle of what both faces allow when it is not. Its
// other faces are positive at the partner's place, so a short enough
// step keeps them positive too. The centroid of its neighbours and
// directions towards each face's centre are tried after it.
static bool placeSplitVertex(const IntArray& corners, Vec3dArray& points, const EdgeCollapse& record,
                             const int* faces, int faceCount, const Vec3d& wanted) {
  const int v = record.removed;
  Vec3d ringSum;
  for (int i = 0; i < faceCount; ++i) {
    const int* corner = &corners[kCornersPerTriangle * faces[i]];
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      if (corner[k] == v) ringSum = ringSum + points[corner[(k + 1) % kCornersPerTriangle]];
    }
  }
  const double ringLength = computeLength(ringSum);
  if (dot(wanted, wanted) > 0.0 && keepsFacesPositive(corners, points, faces, faceCount, v, wanted)) {
    // The wanted point, or, when it hugs an edge of the ring, the first
    // point towards the ring's centroid that keeps clear of them all (the
    // clearest one tried when none does): a vertex pressed against an
    // edge leaves no room for the splits still to come beside it.
    Vec3d best = wanted;
    double bestClearance = computeClearance(corners, points, faces, faceCount, v, wanted);
    if (bestClearance < kLeastClearance && ringLength > 0.0) {
      const Vec3d centroid = ringSum * (1.0 / ringLength);
      for (double share : kClearingShares) {
        const Vec3d q = normalizeVector(wanted * (1.0 - share) + centroid * share);
        if (!keepsFacesPositive(corners, points, faces, faceCount, v, q)) continue;
        const double clearance = computeClearance(corners, points, faces, faceCount, v, q);
        if (clearance <= bestClearance) continue;
        best = q;
        bestClearance = clearance;
        if (clearance >= kLeastClearance) break;
      }
    }
    points[v] = best;
    return true;
  }
  const Vec3d& from = points[record.kept];
  // Steps from a share of the nearest neighbour's distance down, then
  // from the farthest's: in a region the map squeezes, the nearest may be
  // too close for any step the rounding can tell from none.
  double nearest = kInfinite, farthest = 0.0;
  for (int i = 0; i < faceCount; ++i) {
    const int* corner = &corners[kCornersPerTriangle * faces[i]];
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      if (corner[k] == v || corner[k] == record.kept) continue;
      const double distance = computeLength(points[corner[k]] - from);
      nearest = std::min(nearest, distance);
      farthest = std::max(farthest, distance);
    }
  }
  const double steps[] = {kSplitStepShare * nearest, kSplitStepShare * farthest};
  // The corners across the edge: after v in (v, kept, a), before v in (kept, v, b).
  int across[2] = {kNoIndex, kNoIndex};
  for (int i = 0; i < 2; ++i) {
    const int* corner = &corners[kCornersPerTriangle * record.gone[i]];
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      if (corner[k] != v) continue;
      const int next = corner[(k + 1) % kCornersPerTriangle];
      const int after = corner[(k + 2) % kCornersPerTriangle];
      if (next == record.kept) across[0] = after; // (v, kept, a)
      else across[1] = next;                      // (v, b, kept) = (kept, v, b)
    }
  }
  if (across[0] != kNoIndex && across[1] != kNoIndex) {
    const Vec3d direction = cross(from, computeTangentTowards(from, points[across[0]]) -
                                            computeTangentTowards(from, points[across[1]]));
    const double length = computeLength(direction);
    for (double step : steps) {
      if (length > 0.0 && findStepInside(corners, points, faces, faceCount, v, from,
                                         direction * (1.0 / length), step, points[v])) {
        return true;
      }
    }
  }
  // The normalised centroid of its neighbours, as the map's own
  // refinement tries when no step from the partner does.
  if (ringLength > 0.0) {
    const Vec3d centroid = ringSum * (1.0 / ringLength);
    if (keepsFacesPositive(corners, points, faces, faceCount, v, centroid)) {
      points[v] = centroid;
      return true;
    }
  }
  for (int i = 0; i < faceCount; ++i) {
    const int* corner = &corners[kCornersPerTriangle * faces[i]];
    Vec3d centre = from;
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      if (corner[k] != v) centre = centre + points[corner[k]];
    }
    for (double step : steps) {
      if (findStepInside(corners, points, faces, faceCount, v, from, computeTangentTowards(from, centre),
                         step, points[v])) {
        return true;
      }
    }
  }
  return false;
}

// The mesh while the collapses are undone: every face's corners as they
// are now, which faces are live, and, from the first split that needs
// them on, the live faces around each vertex.
struct ReplayMesh {
  IntArray corners;
  std::vector<char> faceLive;
  std::vector<IntArray> vertexFaces; // empty until a split first fails
};

static void removeFaceFrom(IntArray& faces, int face) {
  const auto at = std::find(faces.begin(), faces.end(), face);
  if (at != faces.end()) faces.erase(at);
}

// The faces collapse `index` of `history` renamed.
static std::pair<int, int> findRenamedRange(const ReductionHistory& history, int index) {
  const int collapseCount = static_cast<int>(history.collapses.size());
  const int end = index + 1 < collapseCount ? history.collapses[index + 1].renamedStart
                                            : static_cast<int>(history.renamedFaces.size());
  return {history.collapses[index].renamedStart, end};
}

// Undoes collapse `index` (`undo`) or makes it again (!`undo`) in `replay`:
// corners kept -> removed in its renamed faces and its two gone faces live
// again, or the reverse.
static void switchCollapse(const ReductionHistory& history, int index, bool undo, ReplayMesh& replay) {
  const EdgeCollapse& record = history.collapses[index];
  const int from = undo ? record.kept : record.removed;
  const int to = undo ? record.removed : record.kept;
  const bool withRings = !replay.vertexFaces.empty();
  const std::pair<int, int> range = findRenamedRange(history, index);
  for (int r = range.first; r < range.second; ++r) {
    const int f = history.renamedFaces[r];
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      int& corner = replay.corners[kCornersPerTriangle * f + k];
      if (corner == from) corner = to;
    }
    if (withRings) {
      removeFaceFrom(replay.vertexFaces[from], f);
      replay.vertexFaces[to].push_back(f);
    }
  }
  for (int f : record.gone) {
    replay.faceLive[f] = undo ? 1 : 0;
    if (!withRings) continue;
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      IntArray& ring = replay.vertexFaces[replay.corners[kCornersPerTriangle * f + k]];
      if (undo) ring.push_back(f);
      else removeFaceFrom(ring, f);
    }
  }
}

// The live faces around each vertex, from the live faces' corners.
static void buildRings(int vertexCount, ReplayMesh& replay) {
  replay.vertexFaces.assign(vertexCount, IntArray{});
  const int faceCount = static_cast<int>(replay.faceLive.size());
  for (int f = 0; f < faceCount; ++f) {
    if (!replay.faceLive[f]) continue;
    for (int k = 0; k < kCornersPerTriangle; ++k) {
      replay.vertexFaces[replay.corners[kCornersPerTriangle * f + k]].push_back(f);
    }
  }
}

// Spreads out the placed vertices around `centre`: those fewer than
// `radius` edges from it move, sweep after sweep, towards the normalised
// centroid of their neighbours (the whole way, else half, a quarter...) as
// far as their live faces stay positive; those `radius` edges away hold
// the region in place. A map squeezed there, with neighbours crowded
// onto a vertex, gets room for the vertices still to be split in.
static void spreadRegion(ReplayMesh& replay, Vec3dArray& points, int centre, int radius,
                         IntArray& depth, IntArray& region) {
  region.assign(1, centre);
  depth[centre] = 0;
  for (size_t head = 0; head < region.size(); ++head) {
    const int u = region[head];
    if (depth[u] >= radius) continue;
    for (int f : replay.vertexFaces[u]) {
      for (int k = 0; k < kCornersPerTriangle; ++k) {
        const int w = replay.corners[kCornersPerTriangle * f + k];
        if (depth[w] != kNoIndex) continue;
        depth[w] = depth[u] + 1;
        region.push_back(w);
      }
    }
  }
  for (int sweep = 0; sweep < kSpreadSweeps; ++sweep) {
    for (int u : region) {
      if (depth[u] >= radius) continue;
      const IntArray& faces = replay.vertexFaces[u];
      Vec3d sum;
      for (int f : faces) {
        const int* corner = &replay.corners[kCornersPerTriangle * f];
        for (int k = 0; k < kCornersPerTriangle; ++k) {
          if (corner[k] == u) sum = sum + points[corner[(k + 1) % kCornersPerTriangle]];
        }
      }
      const double length = computeLength(sum);
      if (!(length > 0.0)) continue;
      const Vec3d target = sum * (1.0 / length);
      double share = 1.0;
      for (int halving = 0; halving < kPullHalvings; ++halving, share *= 0.5) {
        const Vec3d q = halving == 0 ? target : normalizeVector(points[u] + (target - points[u]) * share);
        if (keepsFacesPositive(replay.corners, points, faces.data(), static_cast<int>(faces.size()), u, q)) {
          points[u] = q;
          break;
        }
      }
    }
  }
  for (int u : region) depth[u] = kNoIndex;
}

// replaySplitsOnSphere: each split tried as it comes, then, while it
// finds no place, again after spreading out a wider region around its
// partner.
bool replaySplitsOnSphere(const ReductionHistory& history, const Vec3dArray& wanted,
                          Vec3dArray& points, int& unplaced, int& spreadCount,
                          const SphereMapProgress& progress) {
  const int vertexCount = static_cast<int>(points.size());
  ReplayMesh replay;
  replay.corners = history.corners;
  replay.faceLive.assign(replay.corners.size() / kCornersPerTriangle, 1);
  for (const EdgeCollapse& record : history.collapses) {
    for (int f : record.gone) replay.faceLive[f] = 0;
  }
  IntArray faces, depth, region;
  spreadCount = 0;
  const int collapseCount = static_cast<int>(history.collapses.size());
  const int progressEvery = std::max(1, collapseCount / kProgressSteps);
  for (int i = collapseCount - 1; i >= 0; --i) {
    if (progress && i % progressEvery == 0) progress("splitting", double(collapseCount - 1 - i) / collapseCount);
    const EdgeCollapse& record = history.collapses[i];
    const std::pair<int, int> range = findRenamedRange(history, i);
    faces.assign(history.renamedFaces.begin() + range.first, history.renamedFaces.begin() + range.second);
    faces.push_back(record.gone[0]);
    faces.push_back(record.gone[1]);
    switchCollapse(history, i, true, replay);
    bool placed = placeSplitVertex(replay.corners, points, record, faces.data(),
                                   static_cast<int>(faces.size()), wanted[record.removed]);
    for (int radius = kFirstSpreadRadius; !placed && radius <= kLastSpreadRadius; radius *= 2) {
      switchCollapse(history, i, false, replay);
      if (replay.vertexFaces.empty()) {
        buildRings(vertexCount, replay);
        depth.assign(vertexCount, kNoIndex);
      }
      spreadRegion(replay, points, record.kept, radius, depth, region);
      switchCollapse(history, i, true, replay);
      placed = placeSplitVertex(replay.corners, points, record, faces.data(),
                                static_cast<int>(faces.size()), wanted[record.removed]);
      spreadCount += placed;
    }
    if (!placed) {
      unplaced = record.removed;
      return false;
    }
  }
  return true;
}

// Sweeps moving every vertex towards its wanted point (the whole way,
// else half, a quarter...) as far as its faces stay positive, until a
// sweep moves none or kMostPullSweeps have run. Returns the vertices
// moved in the last sweep.
static int pullTowardsWanted(const TriangleMesh& mesh, const CompressedLists& vertexFaces,
                             const Vec3dArray& wanted, Vec3dArray& points) {
  const int vertexCount = countVertices(mesh);
  int moved = 0;
  for (int sweep = 0; sweep < kMostPullSweeps; ++sweep) {
    moved = 0;
    for (int v = 0; v < vertexCount; ++v) {
      const Vec3d& target = wanted[v];
      if (!(dot(target, target) > 0.0) || (target.x == points[v].x && target.y == points[v].y &&
                                           target.z == points[v].z)) {
        continue;
      }
      const int* faces = &vertexFaces.items[vertexFaces.start[v]];
      const int faceCount = vertexFaces.start[v + 1] - vertexFaces.start[v];
      double share = 1.0;
      for (int halving = 0; halving < kPullHalvings; ++halving, share *= 0.5) {
        const Vec3d q = halving == 0 ? target : normalizeVector(points[v] + (target - points[v]) * share);
        if (keepsFacesPositive(mesh.triangles, points, faces, faceCount, v, q)) {
          points[v] = q;
          ++moved;
          break;
        }
      }
    }
    if (moved == 0) break;
  }
  return moved;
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
    figures.workingMapSeconds += secondsSince(start);
    return mapped;
  };
  if (vertexCount <= kLargeMeshFactor * workingVertexCount) return mapWhole("");

  int target = workingVertexCount;
  for (int retry = 0; retry <= kMostSmallerWorkingMeshes; ++retry, target /= 2) {
    figures.smallerWorkingMeshCount = retry;
    Clock::time_point start = Clock::now();
    if (progress) progress("reducing", 0.0);
    TriangleMesh working;
    IntArray workingIndex;
    ReductionHistory history;
    const bool reduced = makeWorkingMesh(mesh, target, working, workingIndex, history);
    figures.reduceSeconds += secondsSince(start);
    if (!reduced) return mapWhole(kNoWorkingMeshText);

    start = Clock::now();
    Vec3dArray workingPoints;
    SphereMapFigures workingFigures;
    if (!computeSphereMap(name, working, workingPoints, workingFigures, progress, error)) {
      return false;
    }
    figures.workingMapSeconds += secondsSince(start);
    if (workingFigures.flippedFaceCount > 0) return mapWhole(kWorkingMapFoldsText);

    start = Clock::now();
    Vec3dArray wanted;
    carryVerticesOntoSphere(mesh, working, workingPoints, workingIndex, wanted, progress);
    figures.carrySeconds += secondsSince(start);

    start = Clock::now();
    spherePoints.assign(vertexCount, Vec3d{});
    for (int v = 0; v < vertexCount; ++v) {
      if (workingIndex[v] != kNoIndex) spherePoints[v] = workingPoints[workingIndex[v]];
    }
    int unplaced = kNoIndex;
    const bool split =
        replaySplitsOnSphere(history, wanted, spherePoints, unplaced, figures.spreadSplitCount, progress);
    figures.splitSeconds += secondsSince(start);
    // No place even in a spread-out region: a coarser working mesh leaves
    // more of the shape to the splits, and its map is less crowded.
    if (!split) continue;

    start = Clock::now();
    if (progress) progress("pulling", 0.0);
    const CompressedLists vertexFaces = makeVertexFaces(vertexCount, mesh.triangles);
    figures.unsettledVertexCount = pullTowardsWanted(mesh, vertexFaces, wanted, spherePoints);
    figures.map = measureSphereMap(mesh, spherePoints);
    figures.pullSeconds += secondsSince(start);
    figures.workingVertexCount = countVertices(working);
    figures.map.simplifySeconds = workingFigures.simplifySeconds;
    figures.map.refineSeconds = workingFigures.refineSeconds;
    figures.map.relaxSeconds = workingFigures.relaxSeconds;
    figures.map.relaxSweepCount = workingFigures.relaxSweepCount;
    // Every split and every move kept its faces positive; a count above
    // zero would be a fault of this code, and such a map is never returned.
    if (figures.map.flippedFaceCount > 0) return mapWhole(kSplitFailedText);
    return true;
  }
  return mapWhole(kSplitFailedText);
}

#include "tests/mesh/implicit_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/vec3d_math.h"

// An edge crossing is kept this share of the edge away from either grid
// point, so that no two surface vertices coincide.
constexpr double kSmallestEdgeShare = 0.02;
// Share of the way to the neighbours' mean moved per smoothing pass.
constexpr double kSmoothingStep = 0.5;
// Newton steps back onto the zero set after each move.
constexpr int kProjectionSteps = 3;
// Central-difference step of the gradient, in cells.
constexpr double kGradientStepInCells = 0.01;

// The six tetrahedra of a cube around its diagonal from corner 0 to corner
// 7 (corner bits: 1 = +x, 2 = +y, 4 = +z).
static const int kCubeTetrahedra[6][4] = {{0, 1, 3, 7}, {0, 3, 2, 7}, {0, 2, 6, 7},
                                          {0, 6, 4, 7}, {0, 4, 5, 7}, {0, 5, 1, 7}};

// Ways to step up from a grid point along any non-empty set of axes, and
// none.
constexpr std::uint64_t kAxisCodeCount = 8;

namespace {

struct Polygoniser {
  const ImplicitField& field;
  ImplicitGrid grid;
  int nx = 0, ny = 0, nz = 0; // grid points along each axis
  std::vector<double> values;
  std::unordered_map<std::uint64_t, int> edgeVertices;
  TriangleMesh mesh;

  int64_t pointIndex(int i, int j, int k) const {
    return (static_cast<int64_t>(k) * ny + j) * nx + i;
  }
  Vec3d pointAt(int64_t index) const {
    const int64_t i = index % nx, j = (index / nx) % ny, k = index / (static_cast<int64_t>(nx) * ny);
    return {grid.low.x + i * grid.cell, grid.low.y + j * grid.cell, grid.low.z + k * grid.cell};
  }
  // The surface vertex on the edge between grid points a and b, made once.
  int edgeVertex(int64_t a, int64_t b) {
    const int64_t low = std::min(a, b), high = std::max(a, b);
    // Every edge of the tetrahedra runs from a grid point to one a step
    // up along some of the axes: the key is the lower point and those axes.
    std::uint64_t axes = 0;
    for (std::uint64_t code = 1; code < kAxisCodeCount; ++code) {
      if (high - low == pointIndex(code & 1, (code >> 1) & 1, (code >> 2) & 1)) axes = code;
    }
    const std::uint64_t key = static_cast<std::uint64_t>(low) * kAxisCodeCount + axes;
    const auto found = edgeVertices.find(key);
    if (found != edgeVertices.end()) return found->second;
    const double fa = values[static_cast<size_t>(a)], fb = values[static_cast<size_t>(b)];
    double share = fa / (fa - fb);
    share = std::min(1.0 - kSmallestEdgeShare, std::max(kSmallestEdgeShare, share));
    const Vec3d pa = pointAt(a), pb = pointAt(b);
    mesh.positions.push_back(pa + (pb - pa) * share);
    const int index = static_cast<int>(mesh.positions.size()) - 1;
    edgeVertices.emplace(key, index);
    return index;
  }
  void addTriangle(int a, int b, int c, Vec3d outward) {
    const Vec3d pa = mesh.positions[static_cast<size_t>(a)];
    const Vec3d n =
        cross(mesh.positions[static_cast<size_t>(b)] - pa, mesh.positions[static_cast<size_t>(c)] - pa);
    if (dot(n, outward) < 0.0) std::swap(b, c);
    mesh.triangles.insert(mesh.triangles.end(), {a, b, c});
  }
  void polygoniseTetrahedron(const int64_t corners[4]) {
    int inside[4], outside[4], insideCount = 0, outsideCount = 0;
    for (int v = 0; v < 4; ++v) {
      if (values[static_cast<size_t>(corners[v])] < 0.0) {
        inside[insideCount++] = v;
      } else {
        outside[outsideCount++] = v;
      }
    }
    if (insideCount == 0 || outsideCount == 0) return;
    Vec3d insideMean, outsideMean;
    for (int v = 0; v < insideCount; ++v) insideMean = insideMean + pointAt(corners[inside[v]]);
    for (int v = 0; v < outsideCount; ++v) outsideMean = outsideMean + pointAt(corners[outside[v]]);
    const Vec3d outward = outsideMean * (1.0 / outsideCount) - insideMean * (1.0 / insideCount);
    if (insideCount == 1 || outsideCount == 1) {
      const bool loneInside = insideCount == 1;
      const int lone = loneInside ? inside[0] : outside[0];
      const int* others = loneInside ? outside : inside;
      const int q[3] = {edgeVertex(corners[lone], corners[others[0]]),
                        edgeVertex(corners[lone], corners[others[1]]),
                        edgeVertex(corners[lone], corners[others[2]])};
      addTriangle(q[0], q[1], q[2], outward);
      return;
    }
    // Inside a, b and outside c, d: the crossings ac, ad, bd, bc go round
    // a quad, cut along ac-bd; the second half follows the first's turn.
    const int64_t a = corners[inside[0]], b = corners[inside[1]];
    const int64_t c = corners[outside[0]], d = corners[outside[1]];
    const int q[4] = {edgeVertex(a, c), edgeVertex(a, d), edgeVertex(b, d), edgeVertex(b, c)};
    const Vec3d p0 = mesh.positions[static_cast<size_t>(q[0])];
    const Vec3d n =
        cross(mesh.positions[static_cast<size_t>(q[1])] - p0, mesh.positions[static_cast<size_t>(q[2])] - p0);
    if (dot(n, outward) >= 0.0) {
      mesh.triangles.insert(mesh.triangles.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    } else {
      mesh.triangles.insert(mesh.triangles.end(), {q[0], q[2], q[1], q[0], q[3], q[2]});
    }
  }
};

} // namespace

static Vec3d computeGradient(const ImplicitField& field, Vec3d p, double step) {
  const Vec3d dx = {step, 0, 0}, dy = {0, step, 0}, dz = {0, 0, step};
  return Vec3d{field(p + dx) - field(p - dx), field(p + dy) - field(p - dy), field(p + dz) - field(p - dz)} *
         (0.5 / step);
}

static void smoothOntoZeroSet(const ImplicitField& field, double cell, TriangleMesh& mesh) {
  std::vector<IntArray> neighbours(mesh.positions.size());
  for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
    for (int k = 0; k < 3; ++k) {
      const int a = mesh.triangles[t + static_cast<size_t>(k)];
      const int b = mesh.triangles[t + static_cast<size_t>((k + 1) % 3)];
      neighbours[static_cast<size_t>(a)].push_back(b);
    }
  }
  const Vec3dArray start = mesh.positions;
  for (size_t v = 0; v < start.size(); ++v) {
    const IntArray& ring = neighbours[v];
    if (ring.empty()) continue;
    Vec3d mean;
    for (int w : ring) mean = mean + start[static_cast<size_t>(w)];
    mean = mean * (1.0 / static_cast<double>(ring.size()));
    Vec3d p = start[v] + (mean - start[v]) * kSmoothingStep;
    for (int step = 0; step < kProjectionSteps; ++step) {
      const Vec3d gradient = computeGradient(field, p, kGradientStepInCells * cell);
      const double squared = dot(gradient, gradient);
      if (!(squared > 0.0)) break;
      p = p - gradient * (field(p) / squared);
    }
    mesh.positions[v] = p;
  }
}

TriangleMesh makeImplicitSurface(const ImplicitField& field, const ImplicitGrid& grid,
                                 int smoothingPasses) {
  Polygoniser polygoniser{field, grid, 0, 0, 0, {}, {}, {}};
  Polygoniser& g = polygoniser;
  g.nx = static_cast<int>(std::ceil((grid.high.x - grid.low.x) / grid.cell)) + 1;
  g.ny = static_cast<int>(std::ceil((grid.high.y - grid.low.y) / grid.cell)) + 1;
  g.nz = static_cast<int>(std::ceil((grid.high.z - grid.low.z) / grid.cell)) + 1;
  g.values.resize(static_cast<size_t>(g.nx) * g.ny * g.nz);
  for (int64_t index = 0; index < static_cast<int64_t>(g.values.size()); ++index) {
    g.values[static_cast<size_t>(index)] = field(g.pointAt(index));
  }
  for (int k = 0; k + 1 < g.nz; ++k) {
    for (int j = 0; j + 1 < g.ny; ++j) {
      for (int i = 0; i + 1 < g.nx; ++i) {
        int64_t cube[8];
        for (int corner = 0; corner < 8; ++corner) {
          cube[corner] = g.pointIndex(i + (corner & 1), j + ((corner >> 1) & 1), k + ((corner >> 2) & 1));
        }
        for (const auto& tetrahedron : kCubeTetrahedra) {
          const int64_t corners[4] = {cube[tetrahedron[0]], cube[tetrahedron[1]],
                                      cube[tetrahedron[2]], cube[tetrahedron[3]]};
          g.polygoniseTetrahedron(corners);
        }
      }
    }
  }
  for (int pass = 0; pass < smoothingPasses; ++pass) smoothOntoZeroSet(field, grid.cell, g.mesh);
  return g.mesh;
}

double computeCapsuleField(Vec3d p, Vec3d a, Vec3d b, double radius) {
  const Vec3d ab = b - a, ap = p - a;
  const double length = dot(ab, ab);
  const double t = length > 0.0 ? std::min(1.0, std::max(0.0, dot(ap, ab) / length)) : 0.0;
  return computeLength(ap - ab * t) - radius;
}

double blendFields(double a, double b, double blend) {
  const double h = std::max(blend - std::fabs(a - b), 0.0) / blend;
  return std::min(a, b) - h * h * blend * 0.25;
}

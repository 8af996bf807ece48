/*
 * Builds the octahedron and tetrahedron base meshes from constant tables and places grid points on
 * their triangles. Both builders split faces through appendQuarters, so the order of the face
 * tables fixes the triangle numbers. Octahedron midpoints have indices known in advance from the
 * edge table, while the tetrahedron's are numbered as they are met. The point functions only read
 * a finished mesh: two stay in the flat plane of the triangle, and computeSphereGrid works inwards
 * from its three corners on the sphere.
 */
#include "import/base_mesh.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <utility>

#include "core/vec3d_math.h"

constexpr int kTipCount = 6;
constexpr int kOctahedronEdgeCount = 12;
constexpr int kOctahedronFaceCount = 8;

static const Vec3d kTips[kTipCount] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                       {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// Edge e's midpoint is vertex kTipCount + e.
static const int kOctahedronEdges[kOctahedronEdgeCount][2] = {
    {0, 2}, {2, 1}, {1, 3}, {3, 0}, {2, 4}, {0, 4},
    {1, 4}, {3, 4}, {0, 5}, {2, 5}, {1, 5}, {3, 5}};

// Wound so that (b - a) x (c - a) points outward.
static const int kOctahedronFaces[kOctahedronFaceCount][3] = {
    {0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};

// Matches the edge in either direction, because the two faces that share it run along it in
// opposite senses: faces {0, 2, 4} and {2, 0, 5} both get vertex 6.
static int findMidpoint(int a, int b) {
  for (int e = 0; e < kOctahedronEdgeCount; ++e) {
    const int* edge = kOctahedronEdges[e];
    if ((edge[0] == a && edge[1] == b) || (edge[0] == b && edge[1] == a)) {
      return kTipCount + e;
    }
  }
  assert(false && "octahedron faces use only octahedron edges");
  return 0;
}

static void appendTriangle(BaseMesh& mesh, int a, int b, int c) {
  mesh.triangles.push_back(a);
  mesh.triangles.push_back(b);
  mesh.triangles.push_back(c);
}

// Face (a, b, c) with edge midpoints ab, bc and ca becomes its three corner
// triangles and the middle one, all keeping the face's winding.
static void appendQuarters(BaseMesh& mesh, int a, int b, int c, int ab, int bc, int ca) {
  appendTriangle(mesh, a, ab, ca);
  appendTriangle(mesh, ab, b, bc);
  appendTriangle(mesh, ca, bc, c);
  appendTriangle(mesh, ab, bc, ca);
}

BaseMesh makeBaseMesh() {
  BaseMesh mesh;
  for (const Vec3d& tip : kTips) {
    mesh.vertices.push_back(tip);
  }
  // Must follow the tips and keep the table's order, since findMidpoint computes the index instead
  // of searching the vertices.
  for (const auto& edge : kOctahedronEdges) {
    mesh.vertices.push_back((kTips[edge[0]] + kTips[edge[1]]) * 0.5);
  }
  for (const auto& face : kOctahedronFaces) {
    const int a = face[0], b = face[1], c = face[2];
    appendQuarters(mesh, a, b, c, findMidpoint(a, b), findMidpoint(b, c), findMidpoint(c, a));
  }
  return mesh;
}

Vec3d computeGridRestPoint(const BaseMesh& mesh, int triangle, int c, int r, int maxLevel) {
  const int steps = 1 << maxLevel;
  assert(c >= 0 && r >= 0 && c + r <= steps && "grid point outside the triangle");
  struct Term {
    int vertex;
    int numerator;
  };
  const int* corners = &mesh.triangles[3 * triangle];
  // The numerators sum to `steps`: at level 2, c = 1, r = 1 gives 2, 1, 1 over 4.
  Term terms[3] = {{corners[0], steps - c - r}, {corners[1], c}, {corners[2], r}};
  // Insertion sort by vertex index. Floating-point sums depend on their order, and neighbouring
  // triangles list shared vertices in different orders.
  for (int i = 1; i < 3; ++i) {
    for (int j = i; j > 0 && terms[j].vertex < terms[j - 1].vertex; --j) {
      const Term swapped = terms[j];
      terms[j] = terms[j - 1];
      terms[j - 1] = swapped;
    }
  }
  Vec3d point;
  const double denominator = steps;
  for (const Term& term : terms) {
    if (term.numerator != 0) {
      // Exact, as the denominator is a power of two; at a corner the weight is exactly 1.
      const double weight = term.numerator / denominator;
      point += mesh.vertices[term.vertex] * weight;
    }
  }
  return point;
}

// Works from the triangle's own first corner, so two triangles may round a shared point
// differently; computeGridRestPoint is the one that matches bit for bit.
Vec3d computeRestPoint(const BaseMesh& mesh, int triangle, double u, double v) {
  const int* corners = &mesh.triangles[3 * triangle];
  const Vec3d a = mesh.vertices[corners[0]];
  const Vec3d b = mesh.vertices[corners[1]];
  const Vec3d c = mesh.vertices[corners[2]];
  return a + ((b - a) * u + (c - a) * v);
}

static const Vec3d kTetrahedronTips[4] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
// Wound outward too: face {0, 1, 2} has the normal (4, 4, -4), pointing away from tip 3.
static const int kTetrahedronFaces[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};

// Splits every triangle of `mesh` in four like makeBaseMesh, the new
// vertex of each edge being the normalised sum of its ends, numbered in
// order of first use.
static BaseMesh splitOnSphere(const BaseMesh& mesh) {
  BaseMesh split;
  // Old vertices keep their indices, so the corners a, b and c stay valid in `split`.
  split.vertices = mesh.vertices;
  std::map<std::pair<int, int>, int> midpoints;
  auto midpoint = [&](int a, int b) {
    // The sorted key lets both triangles of an edge find one entry.
    const std::pair<int, int> key = {std::min(a, b), std::max(a, b)};
    const auto found = midpoints.find(key);
    if (found != midpoints.end()) return found->second;
    const int index = static_cast<int>(split.vertices.size());
    split.vertices.push_back(normalizeVector(mesh.vertices[key.first] + mesh.vertices[key.second]));
    midpoints[key] = index;
    return index;
  };
  const size_t triangleCount = mesh.triangles.size() / 3;
  for (size_t t = 0; t < triangleCount; ++t) {
    const int a = mesh.triangles[3 * t], b = mesh.triangles[3 * t + 1],
              c = mesh.triangles[3 * t + 2];
    // Separate declarators run left to right. As arguments of one call their order would be
    // unspecified, and the numbering of new vertices with it.
    const int ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
    appendQuarters(split, a, b, c, ab, bc, ca);
  }
  return split;
}

BaseMesh makeSphereBaseMesh(int patchCount) {
  if (patchCount == kSphereBasePatchCount) {
    BaseMesh mesh = makeBaseMesh();
    for (Vec3d& vertex : mesh.vertices) vertex = normalizeVector(vertex);
    return mesh;
  }
  if (patchCount != kFineSphereBasePatchCount) return BaseMesh();
  BaseMesh tetrahedron;
  for (const Vec3d& tip : kTetrahedronTips) tetrahedron.vertices.push_back(normalizeVector(tip));
  for (const auto& face : kTetrahedronFaces) appendTriangle(tetrahedron, face[0], face[1], face[2]);
  // Triangles go 4, 16, 64 and vertices 4, 10, 34, one more per edge each time.
  return splitOnSphere(splitOnSphere(tetrahedron));
}

void computeSphereGrid(const BaseMesh& mesh, int triangle, int maxLevel, Vec3dArray& points) {
  const int steps = 1 << maxLevel;
  const int n = steps + 1;
  // Row starts of the patch vertex order: point (c, r) is rowStart[r] + c.
  std::vector<int> rowStart(static_cast<size_t>(n));
  // At level 2 (n = 5) the rows start at 0, 5, 9, 12 and 14, 15 points in all.
  for (int r = 0, start = 0; r < n; start += n - r, ++r) rowStart[static_cast<size_t>(r)] = start;
  auto at = [&](int c, int r) -> Vec3d& {
    return points[static_cast<size_t>(rowStart[static_cast<size_t>(r)] + c)];
  };
  points.assign(static_cast<size_t>(n) * (n + 1) / 2, Vec3d());
  const int* corners = &mesh.triangles[3 * static_cast<size_t>(triangle)];
  // Corners are copied without normalising, so the mesh must already have its vertices on the unit
  // sphere.
  at(0, 0) = mesh.vertices[corners[0]];
  at(steps, 0) = mesh.vertices[corners[1]];
  at(0, steps) = mesh.vertices[corners[2]];
  // Level by level, every point whose coordinates are multiples of `half`
  // but not both of `step` splits an edge of the coarser level: along a
  // row, along a column, or across the diagonal.
  for (int step = steps; step > 1; step /= 2) {
    const int half = step / 2;
    for (int r = 0; r <= steps; r += half) {
      for (int c = 0; c + r <= steps; c += half) {
        const bool oddC = (c / half) % 2 == 1, oddR = (r / half) % 2 == 1;
        // Set by a coarser level or as a corner. A pass reads only such points, so the order
        // within it is free.
        if (!oddC && !oddR) continue;
        Vec3d sum;
        if (oddC && !oddR) {
          // In range: c + r is an odd multiple of `half` here and `steps` an even one, so c + half
          // + r <= steps.
          sum = at(c - half, r) + at(c + half, r);
        } else if (!oddC && oddR) {
          sum = at(c, r - half) + at(c, r + half);
        } else {
          // Both ends keep the same c + r; at level 2, point (2, 2) comes from (4, 0) and (0, 4).
          sum = at(c + half, r - half) + at(c - half, r + half);
        }
        at(c, r) = normalizeVector(sum);
      }
    }
  }
}

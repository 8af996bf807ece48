#include "import/base_mesh.h"

#include <cassert>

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

BaseMesh makeBaseMesh() {
  BaseMesh mesh;
  for (const Vec3d& tip : kTips) {
    mesh.vertices.push_back(tip);
  }
  for (const auto& edge : kOctahedronEdges) {
    mesh.vertices.push_back(scaleVector(addVectors(kTips[edge[0]], kTips[edge[1]]), 0.5));
  }
  // Each face (a, b, c) becomes its three corner triangles and the middle
  // one, all keeping the face's winding.
  for (const auto& face : kOctahedronFaces) {
    const int a = face[0], b = face[1], c = face[2];
    const int ab = findMidpoint(a, b), bc = findMidpoint(b, c), ca = findMidpoint(c, a);
    appendTriangle(mesh, a, ab, ca);
    appendTriangle(mesh, ab, b, bc);
    appendTriangle(mesh, ca, bc, c);
    appendTriangle(mesh, ab, bc, ca);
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
  Term terms[3] = {{corners[0], steps - c - r}, {corners[1], c}, {corners[2], r}};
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
      const double weight = term.numerator / denominator;
      point = addVectors(point, scaleVector(mesh.vertices[term.vertex], weight));
    }
  }
  return point;
}

Vec3d computeRestPoint(const BaseMesh& mesh, int triangle, double u, double v) {
  const int* corners = &mesh.triangles[3 * triangle];
  const Vec3d a = mesh.vertices[corners[0]];
  const Vec3d b = mesh.vertices[corners[1]];
  const Vec3d c = mesh.vertices[corners[2]];
  return addVectors(a, addVectors(scaleVector(subtractVectors(b, a), u),
                                  scaleVector(subtractVectors(c, a), v)));
}

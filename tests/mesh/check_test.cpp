#include "mesh/check.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/mesh/test_shapes.h"

// Two tetrahedra touching at one vertex (0): every edge has two faces, but
// the faces around vertex 0 form two fans.
static TriangleMesh makePinchedTetrahedra() {
  TriangleMesh mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  mesh.triangles = {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3,
                    0, 5, 4, 0, 4, 6, 4, 5, 6, 5, 0, 6};
  return mesh;
}

// The projective plane with six vertices: closed and manifold, but no
// orientation of its faces agrees along every edge.
static TriangleMesh makeProjectivePlane() {
  TriangleMesh mesh;
  for (int i = 0; i < 6; ++i) {
    mesh.positions.push_back(Vec3d{std::cos(i * 1.1), std::sin(i * 1.7), 0.3 * i});
  }
  const int faces[10][3] = {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 6}, {1, 6, 2},
                            {2, 3, 5}, {3, 4, 6}, {4, 5, 2}, {5, 6, 3}, {6, 2, 4}};
  for (const auto& f : faces) {
    for (int k = 0; k < 3; ++k) mesh.triangles.push_back(f[k] - 1);
  }
  return mesh;
}

// Two tori joined where each lost the same square (its first two
// triangles): the second is a mirror image with its faces turned, and its
// rim vertices become the first's, so the sum is closed and orientable
// with two handles.
static TriangleMesh makeDoubleTorus() {
  const TriangleMesh torus = makeTorus(8, 6);
  TriangleMesh mesh = torus;
  mesh.triangles.erase(mesh.triangles.begin(), mesh.triangles.begin() + 6);
  IntArray index(torus.positions.size(), -1);
  for (int k : {0, 1, 2, 5}) index[torus.triangles[k]] = torus.triangles[k];
  for (size_t i = 0; i < torus.positions.size(); ++i) {
    if (index[i] >= 0) continue;
    index[i] = static_cast<int>(mesh.positions.size());
    const Vec3d& p = torus.positions[i];
    mesh.positions.push_back(Vec3d{p.x, p.y, -p.z});
  }
  for (size_t f = 6; f < torus.triangles.size(); f += 3) {
    mesh.triangles.insert(mesh.triangles.end(), {index[torus.triangles[f]], index[torus.triangles[f + 2]],
                                                 index[torus.triangles[f + 1]]});
  }
  return mesh;
}

// The tetrahedron of makeTetrahedronWithNan without its flaw, and with
// `strayCount` vertices that no face uses: each adds one to V - E + F.
static TriangleMesh makeTetrahedronWithStrayVertices(int strayCount) {
  TriangleMesh mesh = makeTetrahedronWithNan();
  mesh.positions[3].z = 1.0;
  for (int i = 0; i < strayCount; ++i) mesh.positions.push_back(Vec3d{2.0 + i, 2, 2});
  return mesh;
}

TEST(CheckMesh, RefusesWhatCannotBeMappedWithOneLineAndCounts) {
  struct Case {
    const char* name;
    TriangleMesh mesh;
    const char* expected;
  };
  const Case cases[] = {
      {"nan", makeTetrahedronWithNan(),
       "mesh: nan: 1 vertex with a coordinate that is not a finite number (vertex 3: z = nan)"},
      {"empty", TriangleMesh{}, "mesh: empty: has no triangles"},
      {"box", makeOpenBox(), "mesh: box: not closed: 4 boundary edges"},
      {"cubes", makeCubesSharingEdge(), "mesh: cubes: not manifold: 1 edge shared by more than two faces"},
      {"pinched", makePinchedTetrahedra(),
       "mesh: pinched: not manifold: 1 vertex whose faces do not form one fan"},
      {"plane", makeProjectivePlane(), "mesh: plane: faces cannot be oriented consistently"},
      {"two", makeTwoTetrahedra(), "mesh: two: has 2 separate pieces"},
      {"torus", makeTorus(8, 6),
       "mesh: torus: has 1 handle (Euler characteristic 0; a sphere-like mesh has 2)"},
      {"pretzel", makeDoubleTorus(),
       "mesh: pretzel: has 2 handles (Euler characteristic -2; a sphere-like mesh has 2)"},
      {"stray", makeTetrahedronWithStrayVertices(1),
       "mesh: stray: is not sphere-like (Euler characteristic 3; a sphere-like mesh has 2)"},
      {"strays", makeTetrahedronWithStrayVertices(2),
       "mesh: strays: is not sphere-like (Euler characteristic 4; a sphere-like mesh has 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleMesh mesh = c.mesh;
    MeshCheckReport report;
    std::string error;
    EXPECT_FALSE(checkMesh(c.name, mesh, report, error));
    EXPECT_EQ(error, c.expected);
  }
}

TEST(CheckMesh, AcceptsClosedShapesUnchanged) {
  for (const TriangleMesh& shape : {makeCube(), makeIcosphere(2), makeDumbbell(2), makeUTube(2),
                                    makeHand(2), makeSpikyStar(2)}) {
    TriangleMesh mesh = shape;
    MeshCheckReport report;
    std::string error;
    EXPECT_TRUE(checkMesh("shape", mesh, report, error)) << error;
    EXPECT_EQ(report.reorientedFaceCount, 0);
    EXPECT_FALSE(report.turnedInsideOut);
    EXPECT_EQ(mesh.triangles, shape.triangles);
  }
}

static void reverseFace(TriangleMesh& mesh, int face) {
  std::swap(mesh.triangles[3 * face + 1], mesh.triangles[3 * face + 2]);
}

// Faces of the cube turned by hand; the check must turn exactly the
// smaller set back (and all of them when the whole mesh is inside out).
TEST(CheckMesh, TurnsFacesBackToTheOutwardWinding) {
  struct Case {
    const char* name;
    bool allTurned;    // every face turned first
    IntArray alsoTurned;  // then these faces turned (back)
    int reorientedFaceCount;
    bool turnedInsideOut;
  };
  const Case cases[] = {
      {"two faces disagree", false, {3, 7}, 2, false},
      {"inside out, one face disagrees", true, {5}, 1, true},
      {"inside out, five faces disagree", true, {0, 2, 4, 6, 8}, 5, true},
  };
  const TriangleMesh cube = makeCube();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleMesh mesh = cube;
    if (c.allTurned) {
      for (int f = 0; f < countTriangles(mesh); ++f) reverseFace(mesh, f);
    }
    for (int f : c.alsoTurned) reverseFace(mesh, f);
    MeshCheckReport report;
    std::string error;
    ASSERT_TRUE(checkMesh("cube", mesh, report, error)) << error;
    EXPECT_EQ(report.reorientedFaceCount, c.reorientedFaceCount);
    EXPECT_EQ(report.turnedInsideOut, c.turnedInsideOut);
    EXPECT_EQ(mesh.triangles, cube.triangles);
  }
}

TEST(CheckMesh, CountsZeroAreaFacesAndKeepsThem) {
  const TriangleMesh mesh0 = makeFlatTopBipyramid();
  TriangleMesh mesh = mesh0;
  MeshCheckReport report;
  std::string error;
  ASSERT_TRUE(checkMesh("flat", mesh, report, error)) << error;
  EXPECT_EQ(report.zeroAreaFaceCount, 1);
  EXPECT_EQ(mesh.triangles, mesh0.triangles);
}

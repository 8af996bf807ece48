/*
 * Checks the two steps that tie a landmark to a surface: finding the nearest point of a triangle
 * with its corner weights, and making that point a vertex of a closed mesh. Insertion changes the
 * mesh in place, so each row starts from a new octahedron, small enough to count its vertices and
 * faces by hand. Accepted landmarks must leave a closed, consistently wound mesh, refused ones the
 * old counts.
 */
#include "import/landmark_mesh.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/vec3d_math.h"
#include "mesh/check.h"

namespace {

// The triangle (0,0,0), (2,0,0), (0,2,0) in the plane z = 0.
const Vec3d kA = {0, 0, 0}, kB = {2, 0, 0}, kC = {0, 2, 0};

TEST(ComputeNearestTrianglePoint, EachRegionGivesItsPointAndWeights) {
  static const struct {
    const char* name;
    Vec3d p;
    Vec3d nearest;
    // Weights of A, B and C in that order, summing to 1 and giving back the nearest point: beyond
    // AB, 0.25 A + 0.75 B = (1.5, 0, 0). The rows cover the inside, the three corners and the
    // three edges.
    double weights[3];
  } kCases[] = {
      {"above the inside", {0.5, 0.5, 3}, {0.5, 0.5, 0}, {0.5, 0.25, 0.25}},
      {"beyond corner A", {-1, -1, 1}, {0, 0, 0}, {1, 0, 0}},
      {"beyond corner B", {3, -1, 0}, {2, 0, 0}, {0, 1, 0}},
      {"beyond corner C", {-0.5, 4, 0}, {0, 2, 0}, {0, 0, 1}},
      {"beyond edge AB", {1.5, -2, 0}, {1.5, 0, 0}, {0.25, 0.75, 0}},
      {"beyond edge CA", {-2, 0.5, 1}, {0, 0.5, 0}, {0.75, 0, 0.25}},
      {"beyond edge BC", {2, 2, -1}, {1, 1, 0}, {0, 0.5, 0.5}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    double weights[3];
    const Vec3d q = computeNearestTrianglePoint(c.p, kA, kB, kC, weights);
    EXPECT_NEAR(q.x, c.nearest.x, 1e-15);
    EXPECT_NEAR(q.y, c.nearest.y, 1e-15);
    EXPECT_NEAR(q.z, c.nearest.z, 1e-15);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(weights[k], c.weights[k], 1e-15) << k;
  }
}

TEST(ComputeNearestTrianglePoint, AFlatTriangleGivesItsNearestSide) {
  double weights[3];
  const Vec3d q = computeNearestTrianglePoint({1, 1, 0}, {0, 0, 0}, {2, 0, 0}, {4, 0, 0}, weights);
  EXPECT_EQ(q.x, 1.0);
  EXPECT_EQ(q.y, 0.0);
}

// The octahedron with tips at +-1 on each axis, wound outward:
//   0 +x  1 -x  2 +y  3 -y  4 +z  5 -z
TriangleMesh makeOctahedron() {
  TriangleMesh mesh;
  mesh.positions = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  mesh.triangles = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
  return mesh;
}

TEST(InsertLandmarks, FacesEdgesAndVerticesKeepAClosedMesh) {
  static const struct {
    const char* name;
    Vec3d point;
    // A point inside a face splits it into three, one on an edge halves the two faces beside it;
    // both add 1 vertex and 2 faces. A point at a vertex reuses that vertex.
    int addedVertices;
    int addedFaces;
    Vec3d onMesh;
  } kCases[] = {
      {"inside a face, a little outside", {0.35, 0.35, 0.35}, 1, 2, {1.0 / 3, 1.0 / 3, 1.0 / 3}},
      {"on an edge", {0.5, 0.5, 0.0}, 1, 2, {0.5, 0.5, 0.0}},
      {"at a vertex", {0, 0, 1.01}, 0, 0, {0, 0, 1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TriangleMesh mesh = makeOctahedron();
    LandmarkPlacement placement;
    std::string error;
    ASSERT_TRUE(insertLandmarks("oct.obj", {c.point}, {"p"}, mesh, placement, error)) << error;
    EXPECT_EQ(countVertices(mesh), 6 + c.addedVertices);
    EXPECT_EQ(countTriangles(mesh), 8 + c.addedFaces);
    ASSERT_EQ(placement.vertices.size(), 1u);
    const Vec3d at = mesh.positions[static_cast<size_t>(placement.vertices[0])];
    EXPECT_NEAR(computeLength(at - c.onMesh), 0.0, 1e-15);
    // The distance runs from the landmark as given to its place on the mesh: (0, 0, 1.01) gives
    // 0.01.
    EXPECT_NEAR(placement.distances[0], computeLength(c.point - c.onMesh), 1e-15);
    EXPECT_NEAR(placement.diagonal, 2.0 * std::sqrt(3.0), 1e-15);
    MeshCheckReport report;
    EXPECT_TRUE(checkMesh("oct.obj", mesh, report, error)) << error;
    // The new faces must keep the winding of those they replace, or the check would have to turn
    // some round.
    EXPECT_EQ(report.reorientedFaceCount, 0);
    EXPECT_FALSE(report.turnedInsideOut);
  }
}

// The tip is at z = 1, so (0, 0, 1.1) lies 0.1 away, and 0.1 / 3.464 = 2.89 %. The close pair is
// at most 1e-7 apart, under the 3.46e-6 that 0.0001 % allows.
TEST(InsertLandmarks, RefusesPointsTooFarOrTooClose) {
  // Diagonal 2 sqrt 3 = 3.46: 2 % of it is 0.069.
  static const struct {
    const char* name;
    Vec3dArray points;
    const char* message;
  } kCases[] = {
      {"too far", {{0.35, 0.35, 0.35}, {0, 0, 1.1}},
       "landmarks: oct.obj: landmark \"b\": lies 2.89% of the bounding-box diagonal from the mesh "
       "(at most 2%)"},
      {"too close", {{0.5, 0.5, 0.0}, {0.5, 0.5 + 1e-7, 0.0}},
       "landmarks: oct.obj: landmark \"b\": lies on the mesh within 0.0001% of the bounding-box "
       "diagonal of landmark \"a\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TriangleMesh mesh = makeOctahedron();
    LandmarkPlacement placement;
    std::string error;
    EXPECT_FALSE(insertLandmarks("oct.obj", c.points, {"a", "b"}, mesh, placement, error));
    EXPECT_EQ(error, c.message);
    // Landmark "a" could be inserted by itself in both rows, yet refusing "b" must leave the mesh
    // without it too.
    EXPECT_EQ(countVertices(mesh), 6);
    EXPECT_EQ(countTriangles(mesh), 8);
  }
}

} // namespace

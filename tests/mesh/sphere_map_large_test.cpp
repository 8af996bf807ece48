#include "mesh/sphere_map_large.h"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "core/fold.h"
#include "core/vec3d_math.h"
#include "mesh/check.h"
#include "mesh/normalise.h"
#include "tests/mesh/scan_shapes.h"
#include "tests/mesh/test_shapes.h"

constexpr int kShapeLevel = 3;         // 642 vertices before cutting
constexpr int kSegments = 5;           // 642 + 1920 * 4 + 1280 * 6 = 16,002 vertices
constexpr int kWorkingVertexCount = 2000;
constexpr double kRoughness = 0.25;  // of each vertex's shortest edge
constexpr double kUnitTolerance = 1e-12;

// A scan-like copy of a drawn shape: cut, roughened, checked and
// normalised as the import does.
static TriangleMesh makeScan(const TriangleMesh& drawn, unsigned seed) {
  TriangleMesh mesh = subdivideFaces(drawn, kSegments);
  roughenSurface(mesh, kRoughness, seed);
  MeshCheckReport report;
  std::string error;
  EXPECT_TRUE(checkMesh("scan", mesh, report, error)) << error;
  MeshTransform transform;
  EXPECT_TRUE(computeNormalisingTransform("scan", mesh, transform, error)) << error;
  applyTransform(transform, mesh);
  return mesh;
}

// Faces whose spherical triangle is not positively oriented, by the plain
// sign of det(a, b, c) = a . (b x c).
static int countNegativeFaces(const TriangleMesh& mesh, const Vec3dArray& points) {
  int negative = 0;
  for (size_t f = 0; f < mesh.triangles.size(); f += 3) {
    const Vec3d& a = points[mesh.triangles[f]];
    const Vec3d& b = points[mesh.triangles[f + 1]];
    const Vec3d& c = points[mesh.triangles[f + 2]];
    negative += !(dot(a, cross(b, c)) > 0.0);
  }
  return negative;
}

struct ScanCase {
  const char* name;
  std::function<TriangleMesh()> draw;
};

static const ScanCase kScanCases[] = {
    {"ball", [] { return makeIcosphere(kShapeLevel); }},
    {"dumbbell", [] { return makeDumbbell(kShapeLevel); }},
    {"hand", [] { return makeHand(kShapeLevel); }},
    {"spiky star", [] { return makeSpikyStar(kShapeLevel); }},
};

// Scans are mapped through a working mesh; the map has unit points and no
// folded face, and its figures say so.
TEST(ComputeLargeSphereMap, ScansMapWithoutFolds) {
  for (const ScanCase& c : kScanCases) {
    SCOPED_TRACE(c.name);
    const TriangleMesh mesh = makeScan(c.draw(), 1u);
    Vec3dArray points;
    LargeSphereMapFigures figures;
    std::string error;
    ASSERT_TRUE(computeLargeSphereMap(c.name, mesh, kWorkingVertexCount, points, figures, {}, error))
        << error;
    ASSERT_EQ(points.size(), mesh.positions.size());
    for (const Vec3d& p : points) ASSERT_NEAR(computeLength(p), 1.0, kUnitTolerance);
    EXPECT_EQ(countNegativeFaces(mesh, points), 0);
    EXPECT_EQ(figures.map.flippedFaceCount, 0);
    EXPECT_EQ(measureSphereMap(mesh, points).flippedFaceCount, 0);
    // Undoing the simplification never gives up on these: each goes
    // through its working mesh.
    EXPECT_EQ(figures.wholeMapReason, "");
    EXPECT_EQ(figures.workingVertexCount, kWorkingVertexCount);
  }
}

// A roughened ball is carried through its working mesh without giving up.
TEST(ComputeLargeSphereMap, BallIsCarriedThroughItsWorkingMesh) {
  const TriangleMesh mesh = makeScan(makeIcosphere(kShapeLevel), 2u);
  Vec3dArray points;
  LargeSphereMapFigures figures;
  std::string error;
  ASSERT_TRUE(computeLargeSphereMap("ball", mesh, kWorkingVertexCount, points, figures, {}, error))
      << error;
  EXPECT_EQ(figures.wholeMapReason, "");
  EXPECT_EQ(figures.workingVertexCount, kWorkingVertexCount);
  EXPECT_EQ(countNegativeFaces(mesh, points), 0);
}

// A mesh at most twice the working size is mapped whole, bit for bit as
// computeSphereMap maps it.
TEST(ComputeLargeSphereMap, SmallMeshIsMappedWhole) {
  const TriangleMesh mesh = makeHand(kShapeLevel);
  Vec3dArray whole, large;
  SphereMapFigures wholeFigures;
  LargeSphereMapFigures largeFigures;
  std::string error;
  ASSERT_TRUE(computeSphereMap("hand", mesh, whole, wholeFigures, {}, error)) << error;
  ASSERT_TRUE(computeLargeSphereMap("hand", mesh, countVertices(mesh) / 2, large, largeFigures, {},
                                    error))
      << error;
  EXPECT_EQ(largeFigures.workingVertexCount, 0);
  EXPECT_EQ(largeFigures.wholeMapReason, "");
  ASSERT_EQ(whole.size(), large.size());
  for (size_t v = 0; v < whole.size(); ++v) {
    ASSERT_EQ(whole[v].x, large[v].x);
    ASSERT_EQ(whole[v].y, large[v].y);
    ASSERT_EQ(whole[v].z, large[v].z);
  }
}

// An octahedron of radius 2 as the working mesh, mapped onto its own unit
// directions, and a mesh with the same six vertices and each face cut in
// three about its centre, the centre moved `lift` along its direction
// (up, or down when negative). Vertex 6 + i is the centre of face i.
struct CentredOctahedron {
  TriangleMesh working;
  TriangleMesh mesh;
  Vec3dArray workingPoints;
  IntArray workingIndex;
};

static CentredOctahedron makeCentredOctahedron(double lift) {
  constexpr double kRadius = 2.0;
  CentredOctahedron shape;
  for (int axis = 0; axis < 3; ++axis) {
    for (double sign : {1.0, -1.0}) {
      Vec3d p;
      (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = sign;
      shape.workingPoints.push_back(p);
      shape.working.positions.push_back(p * kRadius);
    }
  }
  shape.mesh.positions = shape.working.positions;
  for (int v = 0; v < 6; ++v) shape.workingIndex.push_back(v);
  for (int sx : {0, 1}) {
    for (int sy : {0, 1}) {
      for (int sz : {0, 1}) {
        int a = sx, b = 2 + sy, c = 4 + sz;  // the +x or -x, +y or -y, +z or -z corners
        if ((sx + sy + sz) % 2 == 1) std::swap(b, c);  // keep the winding outward
        shape.working.triangles.insert(shape.working.triangles.end(), {a, b, c});
        const Vec3d centre = (shape.working.positions[a] + shape.working.positions[b] +
                              shape.working.positions[c]) * (1.0 / 3.0);
        const int m = static_cast<int>(shape.mesh.positions.size());
        shape.mesh.positions.push_back(centre + normalizeVector(centre) * lift);
        shape.workingIndex.push_back(-1);
        shape.mesh.triangles.insert(shape.mesh.triangles.end(), {a, b, m, b, c, m, c, a, m});
      }
    }
  }
  return shape;
}

// Each face centre is cast onto its own face, whether it lies on it, just
// above or below, or higher than the first, nearest faces searched; it
// gets the direction of the blend of that face's sphere points. The
// corners keep their own points.
TEST(CarryVerticesOntoSphere, FaceCentresLandOnTheirFaceAtAnyHeightWithinTheMargin) {
  for (double lift : {0.0, 0.1, -0.1, 0.9, -0.9}) {
    SCOPED_TRACE(lift);
    const CentredOctahedron shape = makeCentredOctahedron(lift);
    Vec3dArray wanted;
    carryVerticesOntoSphere(shape.mesh, shape.working, shape.workingPoints, shape.workingIndex,
                            wanted, {});
    ASSERT_EQ(wanted.size(), shape.mesh.positions.size());
    for (int v = 0; v < 6; ++v) {
      EXPECT_EQ(wanted[v].x, shape.workingPoints[v].x);
      EXPECT_EQ(wanted[v].y, shape.workingPoints[v].y);
      EXPECT_EQ(wanted[v].z, shape.workingPoints[v].z);
    }
    for (int f = 0; f < 8; ++f) {
      const int* corner = &shape.working.triangles[3 * f];
      const Vec3d expected =
          normalizeVector(shape.workingPoints[corner[0]] + shape.workingPoints[corner[1]] +
                          shape.workingPoints[corner[2]]);
      const Vec3d& got = wanted[6 + f];
      EXPECT_NEAR(got.x, expected.x, kUnitTolerance) << "face " << f;
      EXPECT_NEAR(got.y, expected.y, kUnitTolerance) << "face " << f;
      EXPECT_NEAR(got.z, expected.z, kUnitTolerance) << "face " << f;
    }
  }
}

TEST(ComputeWorkingVertexCount, OneVertexPerSampleTriangleAndNeverFewerThanTheLeast) {
  EXPECT_EQ(computeWorkingVertexCount(64 * 1024), 65536);  // 64 patches at level 5
  EXPECT_EQ(computeWorkingVertexCount(32 * 1024), 32768);  // 32 patches at level 5
  EXPECT_EQ(computeWorkingVertexCount(32 * 16), kLeastWorkingVertexCount);
}

// One split in a crowded ring, drawn in a chart around the point
// `kChartCentre` of the sphere (chart point (x, y) is the unit vector
// along centre + x e1 + y e2; orientation in the chart is orientation on
// the sphere). The partner k sits at the centre; the corners a and b
// across its edge with v are 3e-8 from it, and the ring dips to r2,
// 1e-8 below it:
//
//          r5 (-.5, .5)        r4 (.5, .5)
//
//          a (-3e-8, 0)   k   b (3e-8, 0)
//                        r2 (0, -1e-8)
//          r1 (-.5, -.3)       r3 (.5, -.3)
//
// v comes back below k, in faces (v, a, r1) ... (v, r3, b) and the two
// faces of its edge, (v, k, a) and (k, v, b): its every place lies in
// the sliver between y = -1e-8 and y = 0, where (v, k, a) is too thin for
// rounding to tell its side. S, opposite the chart's centre, closes the
// mesh with a fan over the ring.
TEST(ReplaySplitsOnSphere, SplitInACrowdedRingFindsAPlaceOnceTheRingIsSpread) {
  enum { k, v, a, r1, r2, r3, b, r4, r5, S, vertexCount };
  const Vec3d centre = normalizeVector(Vec3d{0.3, -0.5, 0.8});
  const Vec3d e1 = normalizeVector(cross(Vec3d{0.0, 0.0, 1.0}, centre));
  const Vec3d e2 = cross(centre, e1);
  auto chart = [&](double x, double y) { return normalizeVector(centre + e1 * x + e2 * y); };
  Vec3dArray points(vertexCount);
  points[k] = chart(0.0, 0.0);
  points[a] = chart(-3e-8, 0.0);
  points[b] = chart(3e-8, 0.0);
  points[r1] = chart(-0.5, -0.3);
  points[r2] = chart(0.0, -1e-8);
  points[r3] = chart(0.5, -0.3);
  points[r4] = chart(0.5, 0.5);
  points[r5] = chart(-0.5, 0.5);
  points[S] = centre * -1.0;
  const IntArray triangles = {
      v, a, r1,  v, r1, r2,  v, r2, r3,  v, r3, b, // faces 0-3: v's, renamed to k by the collapse
      v, k, a,   k, v, b,                          // faces 4, 5: the edge's, dropped
      k, b, r4,  k, r4, r5,  k, r5, a,             // k's own
      S, r1, a,  S, r2, r1,  S, r3, r2,  S, b, r3, S, r4, b,  S, r5, r4,  S, a, r5};
  ReductionHistory history;
  history.collapses.push_back({v, k, {4, 5}, 0});
  history.renamedFaces = {0, 1, 2, 3};
  history.corners = triangles;
  for (int f : history.renamedFaces) {
    for (int c = 0; c < 3; ++c) {
      if (history.corners[3 * f + c] == v) history.corners[3 * f + c] = k;
    }
  }
  // The collapsed mesh is fold-free, as a working map is.
  IntArray collapsed;
  for (int f = 0; f < 16; ++f) {
    if (f == 4 || f == 5) continue;
    for (int c = 0; c < 3; ++c) collapsed.push_back(history.corners[3 * f + c]);
  }
  ASSERT_EQ(countFoldedFaces(points, collapsed), 0);

  const Vec3dArray wanted(vertexCount); // no wanted points
  int unplaced = -1, spreadCount = 0;
  ASSERT_TRUE(replaySplitsOnSphere(history, wanted, points, unplaced, spreadCount, {}));
  EXPECT_EQ(spreadCount, 1);
  EXPECT_EQ(countFoldedFaces(points, triangles), 0);
  for (const Vec3d& p : points) EXPECT_NEAR(computeLength(p), 1.0, kUnitTolerance);
}

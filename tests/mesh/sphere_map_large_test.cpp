#include "mesh/sphere_map_large.h"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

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

TEST(ComputeWorkingVertexCount, TwoVerticesPerSampleTriangleAndNeverFewerThanTheLeast) {
  EXPECT_EQ(computeWorkingVertexCount(32 * 1024), 65536);  // 32 patches at level 5
  EXPECT_EQ(computeWorkingVertexCount(32 * 16), kLeastWorkingVertexCount);
}

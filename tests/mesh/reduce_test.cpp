#include "mesh/reduce.h"

#include <functional>

#include <gtest/gtest.h>

#include "core/vec3d_math.h"
#include "mesh/check.h"
#include "tests/mesh/test_shapes.h"

constexpr int kShapeLevel = 4;  // 2,562 vertices
constexpr int kTargetVertexCount = 400;

// Six times the enclosed volume: the sum of det(a, b, c) over the faces,
// positive for outward winding.
static double computeSixVolume(const TriangleMesh& mesh) {
  double sum = 0.0;
  for (size_t f = 0; f < mesh.triangles.size(); f += 3) {
    sum += dotVectors(mesh.positions[mesh.triangles[f]],
                      crossVectors(mesh.positions[mesh.triangles[f + 1]], mesh.positions[mesh.triangles[f + 2]]));
  }
  return sum;
}

struct ReduceCase {
  const char* name;
  std::function<TriangleMesh()> draw;
};

static const ReduceCase kReduceCases[] = {
    {"icosphere", [] { return makeIcosphere(kShapeLevel); }},
    {"dumbbell", [] { return makeDumbbell(kShapeLevel); }},
    {"hand", [] { return makeHand(kShapeLevel); }},
    {"spiky star", [] { return makeSpikyStar(kShapeLevel); }},
};

TEST(ReduceMesh, KeepsASphereLikeMeshOfTheTargetSizeOnItsOwnVertices) {
  for (const ReduceCase& c : kReduceCases) {
    SCOPED_TRACE(c.name);
    const TriangleMesh mesh = c.draw();
    TriangleMesh reduced;
    IntArray kept;
    reduceMesh(mesh, kTargetVertexCount, reduced, kept);
    EXPECT_EQ(countVertices(reduced), kTargetVertexCount);
    ASSERT_EQ(kept.size(), reduced.positions.size());
    // A closed genus-0 triangle mesh has 2V - 4 faces.
    EXPECT_EQ(countTriangles(reduced), 2 * kTargetVertexCount - 4);
    for (size_t i = 0; i < kept.size(); ++i) {
      if (i > 0) ASSERT_LT(kept[i - 1], kept[i]);
      ASSERT_EQ(reduced.positions[i].x, mesh.positions[kept[i]].x);
      ASSERT_EQ(reduced.positions[i].y, mesh.positions[kept[i]].y);
      ASSERT_EQ(reduced.positions[i].z, mesh.positions[kept[i]].z);
    }
    TriangleMesh checked = reduced;
    MeshCheckReport report;
    std::string error;
    EXPECT_TRUE(checkMesh(c.name, checked, report, error)) << error;
    EXPECT_EQ(report.reorientedFaceCount, 0);
    EXPECT_FALSE(report.turnedInsideOut);
    EXPECT_GT(computeSixVolume(reduced), 0.0);
  }
}

TEST(ReduceMesh, TargetAtOrAboveTheSizeLeavesTheMeshAsItIs) {
  const TriangleMesh mesh = makeIcosphere(2);
  TriangleMesh reduced;
  IntArray kept;
  reduceMesh(mesh, countVertices(mesh), reduced, kept);
  EXPECT_EQ(reduced.triangles, mesh.triangles);
  ASSERT_EQ(static_cast<int>(kept.size()), countVertices(mesh));
  for (int v = 0; v < countVertices(mesh); ++v) EXPECT_EQ(kept[v], v);
}

TEST(ReduceMesh, ATetrahedronCannotShrink) {
  // Every edge of a tetrahedron meets the link condition, yet collapsing
  // one would leave two faces back to back.
  TriangleMesh tetrahedron;
  tetrahedron.positions = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
  tetrahedron.triangles = {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2};
  TriangleMesh reduced;
  IntArray kept;
  reduceMesh(tetrahedron, 1, reduced, kept);
  EXPECT_EQ(reduced.triangles, tetrahedron.triangles);
  EXPECT_EQ(kept, (IntArray{0, 1, 2, 3}));
}

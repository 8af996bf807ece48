/*
 * Thins four test shapes down to 400 vertices with reduceMesh and checks that the result is still
 * a closed, outward-facing surface built on vertices of the input. Two edge cases follow: a target
 * that asks for no reduction and a tetrahedron that allows none. The last test uses the overload
 * that records its collapses, and replays the record backwards until the input's faces are back.
 */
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
    // One term is six times the signed volume between the origin and a face. For a closed mesh the
    // parts outside it cancel, so the origin may lie anywhere.
    sum += dot(mesh.positions[mesh.triangles[f]], cross(mesh.positions[mesh.triangles[f + 1]], mesh.positions[mesh.triangles[f + 2]]));
  }
  return sum;
}

struct ReduceCase {
  const char* name;
  // A function, so that the mesh is built inside the test that asks for it and not at program
  // start.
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
      if (i > 0) {
        // Strictly rising, so no input vertex is kept twice and the input's order stays.
        ASSERT_LT(kept[i - 1], kept[i]);
      }
      ASSERT_EQ(reduced.positions[i].x, mesh.positions[kept[i]].x);
      ASSERT_EQ(reduced.positions[i].y, mesh.positions[kept[i]].y);
      ASSERT_EQ(reduced.positions[i].z, mesh.positions[kept[i]].z);
    }
    // checkMesh gets a copy it may change, so that the volume below is that of reduceMesh's own
    // result.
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

// The history walks the reduction back to the mesh: the faces not dropped
// are the reduction's (in the mesh's indices), and undoing the collapses
// newest first gives back every face's corners.
TEST(ReduceMesh, UndoingTheHistoryGivesBackTheMesh) {
  for (const ReduceCase& c : kReduceCases) {
    SCOPED_TRACE(c.name);
    const TriangleMesh mesh = c.draw();
    TriangleMesh reduced;
    IntArray kept;
    ReductionHistory history;
    reduceMesh(mesh, kTargetVertexCount, reduced, kept, history);
    ASSERT_EQ(history.corners.size(), mesh.triangles.size());
    EXPECT_EQ(static_cast<int>(history.collapses.size()), countVertices(mesh) - kTargetVertexCount);
    std::vector<char> dropped(mesh.triangles.size() / 3, 0);
    for (const EdgeCollapse& record : history.collapses) {
      // A collapse takes out one vertex and two faces: for the icosphere, 2,562 - 400 = 2,162
      // collapses turn 5,120 faces into 5,120 - 4,324 = 796.
      dropped[record.gone[0]] = dropped[record.gone[1]] = 1;
    }
    IntArray live;
    for (size_t f = 0; f < dropped.size(); ++f) {
      for (int k = 0; k < 3 && !dropped[f]; ++k) live.push_back(history.corners[3 * f + k]);
    }
    IntArray reducedInMesh;
    // `reduced` numbers its own vertices; kept maps them back to the mesh's numbers, which the
    // history uses.
    for (int v : reduced.triangles) reducedInMesh.push_back(kept[v]);
    EXPECT_EQ(live, reducedInMesh);

    IntArray corners = history.corners;
    const int collapseCount = static_cast<int>(history.collapses.size());
    for (int i = collapseCount - 1; i >= 0; --i) {
      const EdgeCollapse& record = history.collapses[i];
      // renamedFaces is one flat list: a collapse owns the stretch from its renamedStart up to the
      // next one's, the last collapse the rest.
      const int end = i + 1 < collapseCount ? history.collapses[i + 1].renamedStart
                                            : static_cast<int>(history.renamedFaces.size());
      for (int r = record.renamedStart; r < end; ++r) {
        const int f = history.renamedFaces[r];
        for (int k = 0; k < 3; ++k) {
          // Only listed faces change back; others may hold record.kept from before the collapse
          // and must keep it.
          if (corners[3 * f + k] == record.kept) corners[3 * f + k] = record.removed;
        }
      }
      for (int f : record.gone) {
        // Newer collapses are already undone here, so a dropped face must show both ends of the
        // collapsed edge, the reason it was dropped.
        int both = 0;
        for (int k = 0; k < 3; ++k) both += corners[3 * f + k] == record.kept || corners[3 * f + k] == record.removed;
        ASSERT_EQ(both, 2) << "collapse " << i << ": a dropped face lacks its edge";
      }
    }
    EXPECT_EQ(corners, mesh.triangles);
  }
}

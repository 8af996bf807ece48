#include "mesh/sphere_map_hierarchy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/mesh/test_shapes.h"

namespace {

// The faces around each vertex as sorted lists, to compare as sets.
std::vector<IntArray> sortedFaceLists(const SphereMapWork& work) {
  std::vector<IntArray> lists = work.vertexFaces;
  for (IntArray& faces : lists) std::sort(faces.begin(), faces.end());
  return lists;
}

}  // namespace

// Collapsing down to a tetrahedron and undoing every collapse in reverse
// gives the input mesh back exactly, whatever the shape.
TEST(SphereMapHierarchy, UndoingEveryCollapseRestoresTheMesh) {
  struct Case {
    const char* name;
    TriangleMesh mesh;
  };
  const Case cases[] = {{"icosphere", makeIcosphere(2)}, {"dumbbell", makeDumbbell(2)},
                        {"flat-topped bipyramid", makeFlatTopBipyramid()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SphereMapWork work = makeSphereMapWork(c.mesh);
    const std::vector<IntArray> before = sortedFaceLists(work);
    ASSERT_TRUE(simplifyToTetrahedron(work, c.mesh.positions, {}));
    EXPECT_EQ(work.aliveCount, kTetrahedronVertexCount);
    EXPECT_EQ(std::count(work.faceAlive.begin(), work.faceAlive.end(), 1), 4);
    EXPECT_EQ(static_cast<int>(work.collapses.size()),
              countVertices(c.mesh) - kTetrahedronVertexCount);
    // Every alive face of the tetrahedron has three different alive corners.
    for (int f = 0; f < countTriangles(c.mesh); ++f) {
      if (!work.faceAlive[f]) continue;
      const int a = faceCorner(work, f, 0), b = faceCorner(work, f, 1), d = faceCorner(work, f, 2);
      EXPECT_TRUE(a != b && b != d && d != a);
      EXPECT_TRUE(work.vertexAlive[a] && work.vertexAlive[b] && work.vertexAlive[d]);
    }
    std::vector<char> changed(work.faceAlive.size(), 0);
    for (int i = static_cast<int>(work.collapses.size()) - 1; i >= 0; --i) {
      splitVertex(work, work.collapses[i], changed);
    }
    EXPECT_EQ(work.corners, c.mesh.triangles);
    EXPECT_EQ(sortedFaceLists(work), before);
    EXPECT_EQ(work.aliveCount, countVertices(c.mesh));
    EXPECT_EQ(std::count(changed.begin(), changed.end(), 1), 0);
  }
}

TEST(SphereMapHierarchy, AHandleStopsTheSimplification) {
  const TriangleMesh torus = makeTorus(8, 6);
  SphereMapWork work = makeSphereMapWork(torus);
  EXPECT_FALSE(simplifyToTetrahedron(work, torus.positions, {}));
  EXPECT_GT(work.aliveCount, kTetrahedronVertexCount);
}

TEST(CollectRing, GivesEachNeighbourOnce) {
  // The icosahedron (level 0) has five neighbours per vertex; the
  // expected rings come from the input faces directly.
  const TriangleMesh mesh = makeIcosphere(0);
  SphereMapWork work = makeSphereMapWork(mesh);
  IntArray ring;
  for (int v = 0; v < countVertices(mesh); ++v) {
    collectRing(work, v, ring);
    IntArray expected;
    for (int f = 0; f < countTriangles(mesh); ++f) {
      for (int k = 0; k < 3; ++k) {
        const int w = mesh.triangles[3 * f + k];
        if (faceCorner(work, f, (k + 1) % 3) == v || faceCorner(work, f, (k + 2) % 3) == v) {
          expected.push_back(w);
        }
      }
    }
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    std::sort(ring.begin(), ring.end());
    EXPECT_EQ(ring, expected) << "vertex " << v;
    EXPECT_EQ(ring.size(), 5u);
  }
}

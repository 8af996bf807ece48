#include "mesh/sphere_map_refine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/vec3d_math.h"
#include "tests/mesh/sphere_map_stages_fixture.h"
#include "tests/mesh/test_shapes.h"

TEST(PlaceTetrahedron, PutsTheFourCornersOnTheSphereFacingOut) {
  const TriangleMesh mesh = makeDumbbell(1);
  const SphereMapWork work = makePlacedTetrahedronWork(mesh);
  int placed = 0;
  for (int v = 0; v < countVertices(mesh); ++v) {
    if (!work.vertexAlive[v]) continue;
    ++placed;
    EXPECT_NEAR(computeLength(work.sphere[v]), 1.0, 1e-15);
  }
  EXPECT_EQ(placed, kTetrahedronVertexCount);
  EXPECT_EQ(countNegativeAliveFaces(work), 0);
}

TEST(RefineSphereMap, RestoresEveryVertexWithoutAFold) {
  const TriangleMesh mesh = makeUTube(1);
  SphereMapWork work = makePlacedTetrahedronWork(mesh);
  int unplaced = -1;
  ASSERT_TRUE(refineSphereMap(work, mesh.positions, {}, unplaced));
  EXPECT_EQ(unplaced, -1);
  EXPECT_EQ(work.aliveCount, countVertices(mesh));
  EXPECT_EQ(work.corners, mesh.triangles);
  for (const Vec3d& q : work.sphere) EXPECT_NEAR(computeLength(q), 1.0, 1e-12);
  EXPECT_EQ(countNegativeAliveFaces(work), 0);
}

// With the tetrahedron mirrored every face is turned over: the first
// restored vertex finds no place where its faces are positive, and the
// refinement stops there instead of handing on a folded map.
TEST(RefineSphereMap, StopsAtAVertexThatCannotBePlaced) {
  const TriangleMesh mesh = makeIcosphere(1);
  SphereMapWork work = makePlacedTetrahedronWork(mesh);
  for (Vec3d& q : work.sphere) q.z = -q.z;
  ASSERT_EQ(countNegativeAliveFaces(work), 4);
  int unplaced = -1;
  EXPECT_FALSE(refineSphereMap(work, mesh.positions, {}, unplaced));
  EXPECT_EQ(unplaced, work.collapses.back().removed);
}

#include "core/connectivity.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A tetrahedron, outward:
//        3
//       /|\        faces 0: 0 2 1   1: 0 1 3
//      / | \             2: 1 2 3   3: 2 0 3
//     0--|--2
//      \ | /
//        1
const IntArray kTetrahedron = {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3};

IntArray toArray(FaceRange range) { return IntArray(range.begin(), range.end()); }

}  // namespace

TEST(BuildMeshConnectivity, FacesAroundEachVertexInFaceOrder) {
  const MeshConnectivity connectivity = buildMeshConnectivity(kTetrahedron, 4);
  EXPECT_EQ(toArray(facesAround(connectivity, 0)), (IntArray{0, 1, 3}));
  EXPECT_EQ(toArray(facesAround(connectivity, 1)), (IntArray{0, 1, 2}));
  EXPECT_EQ(toArray(facesAround(connectivity, 2)), (IntArray{0, 2, 3}));
  EXPECT_EQ(toArray(facesAround(connectivity, 3)), (IntArray{1, 2, 3}));
  EXPECT_EQ(facesAround(connectivity, 3).size(), 3);
}

TEST(BuildMeshConnectivity, FaceAcrossEachEdgeHoldsItTheOtherWayRound) {
  const MeshConnectivity connectivity = buildMeshConnectivity(kTetrahedron, 4);
  // Face 0 (0 2 1): opposite corner 0 is edge 2->1, in face 2 as 1->2;
  // opposite corner 1 is edge 1->0, in face 1 as 0->1; opposite corner 2
  // is edge 0->2, in face 3 as 2->0. By hand for the others likewise.
  const IntArray expected = {2, 1, 3,   // face 0
                             2, 3, 0,   // face 1: edges 1->3, 3->0, 0->1
                             3, 1, 0,   // face 2: edges 2->3, 3->1, 1->2
                             1, 2, 0};  // face 3: edges 0->3, 3->2, 2->0
  EXPECT_EQ(connectivity.acrossEdge, expected);
}

TEST(BuildMeshConnectivity, OpenEdgesAndUnusedVerticesHaveNoNeighbours) {
  // Two triangles sharing edge 1-2, vertex 4 unused:
  //   0---1
  //    \ / \   face 0: 0 2 1
  //     2---3  face 1: 1 2 3
  const IntArray strip = {0, 2, 1, 1, 2, 3};
  const MeshConnectivity connectivity = buildMeshConnectivity(strip, 5);
  EXPECT_EQ(connectivity.acrossEdge, (IntArray{1, kNoFace, kNoFace, kNoFace, kNoFace, 0}));
  EXPECT_EQ(facesAround(connectivity, 4).size(), 0);
  EXPECT_EQ(toArray(facesAround(connectivity, 1)), (IntArray{0, 1}));
}

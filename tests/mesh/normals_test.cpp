#include "mesh/normals.h"

#include <gtest/gtest.h>

#include "core/vec3d_math.h"
#include "tests/mesh/test_shapes.h"

TEST(VertexNormals, PointOutwardOnASphere) {
  const TriangleMesh mesh = makeIcosphere(3);
  Vec3dArray normals;
  computeVertexNormals(mesh, normals);
  ASSERT_EQ(normals.size(), mesh.positions.size());
  for (size_t i = 0; i < normals.size(); ++i) {
    EXPECT_NEAR(computeLength(normals[i]), 1.0, 1e-12);
    EXPECT_GT(dot(normals[i], mesh.positions[i]), 0.999);
  }
}

// At corner 0 of the cube the bottom and front bring two triangles each,
// the left side one; weighted by angle every side counts 90 degrees, so
// the normal is the diagonal (-1, -1, -1) / sqrt(3).
TEST(VertexNormals, WeighFacesByTheirAngleAtTheVertex) {
  const TriangleMesh mesh = makeCube();
  Vec3dArray normals;
  computeVertexNormals(mesh, normals);
  const double s = 1.0 / std::sqrt(3.0);
  EXPECT_NEAR(normals[0].x, -s, 1e-12);
  EXPECT_NEAR(normals[0].y, -s, 1e-12);
  EXPECT_NEAR(normals[0].z, -s, 1e-12);
}

TEST(VertexNormals, ZeroAreaFacesAddNothing) {
  const TriangleMesh mesh = makeFlatTopBipyramid();
  Vec3dArray normals;
  computeVertexNormals(mesh, normals);
  for (const Vec3d& n : normals) EXPECT_NEAR(computeLength(n), 1.0, 1e-12);
  // The top apex lies in the flat top only: its normal is straight up.
  EXPECT_NEAR(normals[3].z, 1.0, 1e-12);
}

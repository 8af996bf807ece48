#include "mesh/normalise.h"

#include <cmath>

#include <gtest/gtest.h>

#include "core/vec3d_math.h"
#include "tests/mesh/test_shapes.h"
#include "tools/scene/shapes.h"

TEST(Normalise, FramesLikeTheDefaultScene) { EXPECT_EQ(kFramedRadius, kShapeMaxRadius); }

// A cube from (0,0,0) to (1,1,1): the area centroid is its centre, the
// farthest corner sqrt(3) / 2 away.
TEST(Normalise, CentresTheAreaCentroidAndScalesTheFarthestVertexToTheFramedRadius) {
  TriangleMesh mesh = makeCube();
  for (Vec3d& p : mesh.positions) p = Vec3d{10.0 + 4.0 * p.x, -3.0 + 4.0 * p.y, 4.0 * p.z};
  MeshTransform transform;
  std::string error;
  ASSERT_TRUE(computeNormalisingTransform("cube", mesh, transform, error)) << error;
  EXPECT_NEAR(transform.centre.x, 12.0, 1e-12);
  EXPECT_NEAR(transform.centre.y, -1.0, 1e-12);
  EXPECT_NEAR(transform.centre.z, 2.0, 1e-12);
  EXPECT_NEAR(transform.scale, kFramedRadius / (2.0 * std::sqrt(3.0)), 1e-12);
  applyTransform(transform, mesh);
  for (const Vec3d& p : mesh.positions) EXPECT_NEAR(computeLength(p), kFramedRadius, 1e-12);
}

// The unit cube with its top split into four triangles around a middle
// vertex (8): the vertex mean rises to z = 5/9, the area centroid stays
// at the cube's centre.
TEST(Normalise, WeighsFacesByArea) {
  TriangleMesh mesh = makeCube();
  mesh.positions.push_back(Vec3d{0.5, 0.5, 1.0});
  mesh.triangles.erase(mesh.triangles.begin() + 6, mesh.triangles.begin() + 12);
  mesh.triangles.insert(mesh.triangles.end(), {4, 5, 8, 5, 6, 8, 6, 7, 8, 7, 4, 8});
  MeshTransform transform;
  std::string error;
  ASSERT_TRUE(computeNormalisingTransform("cube", mesh, transform, error)) << error;
  EXPECT_NEAR(transform.centre.x, 0.5, 1e-12);
  EXPECT_NEAR(transform.centre.y, 0.5, 1e-12);
  EXPECT_NEAR(transform.centre.z, 0.5, 1e-12);
}

TEST(Normalise, RefusesAMeshAtOnePoint) {
  TriangleMesh mesh = makeCube();
  for (Vec3d& p : mesh.positions) p = Vec3d{1.0, 2.0, 3.0};
  MeshTransform transform;
  std::string error;
  EXPECT_FALSE(computeNormalisingTransform("dot.obj", mesh, transform, error));
  EXPECT_EQ(error, "mesh: dot.obj: every vertex sits at one point");
}

#include "mesh/sphere_map.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "core/vec3d_math.h"
#include "mesh/check.h"
#include "mesh/normalise.h"
#include "mesh/read.h"
#include "tests/mesh/test_shapes.h"
#include "tests/support/run_program.h"

// The goal for the spread of area ratios, p99 / p1.
constexpr double kSpreadGoal = 100.0;
constexpr int kShapeLevel = 4;  // 2,562 vertices
// Written by scripts/fetch_models.sh (run by scripts/setup.sh).
constexpr const char* kBunnyPath = ".cache/models/bunny.obj";

// Reads `path` the way prelune-scene sphere does: read, check, normalise.
static TriangleMesh loadChecked(const std::string& path) {
  TriangleMesh mesh;
  MeshReadReport readReport;
  std::string error;
  EXPECT_TRUE(readMesh(path, mesh, readReport, error)) << error;
  MeshCheckReport checkReport;
  EXPECT_TRUE(checkMesh(path, mesh, checkReport, error)) << error;
  MeshTransform transform;
  EXPECT_TRUE(computeNormalisingTransform(path, mesh, transform, error)) << error;
  applyTransform(transform, mesh);
  return mesh;
}

// The area of the spherical triangle (a, b, c) by Girard's theorem, the
// sum of its angles less pi, negative when the corners run clockwise seen
// from outside. The angle at a lies between the great circles to b and c:
// between the parts of b and c across a.
static double computeGirardArea(const Vec3d& a, const Vec3d& b, const Vec3d& c) {
  const auto angleAt = [](const Vec3d& p, const Vec3d& q, const Vec3d& r) {
    const Vec3d towardQ = q - p * dot(p, q);
    const Vec3d towardR = r - p * dot(p, r);
    return std::atan2(computeLength(cross(towardQ, towardR)), dot(towardQ, towardR));
  };
  const double area = angleAt(a, b, c) + angleAt(b, c, a) + angleAt(c, a, b) - kPi;
  return dot(a, cross(b, c)) > 0.0 ? area : -area;
}

// p99 / p1 of each face's share of the sphere over its share of the
// surface, faces of zero surface area left out; the percentile is the
// sorted value at the nearest rank.
static double computeSpreadByGirard(const TriangleMesh& mesh, const Vec3dArray& points) {
  std::vector<double> sphereArea;
  std::vector<double> surfaceArea;
  double surfaceTotal = 0.0;
  for (size_t f = 0; f < mesh.triangles.size(); f += 3) {
    const int i = mesh.triangles[f], j = mesh.triangles[f + 1], k = mesh.triangles[f + 2];
    sphereArea.push_back(computeGirardArea(points[i], points[j], points[k]));
    const Vec3d& p = mesh.positions[i];
    surfaceArea.push_back(
        0.5 * computeLength(cross(mesh.positions[j] - p, mesh.positions[k] - p)));
    surfaceTotal += surfaceArea.back();
  }
  std::vector<double> ratios;
  for (size_t f = 0; f < sphereArea.size(); ++f) {
    if (surfaceArea[f] > 0.0) ratios.push_back(sphereArea[f] / (4.0 * kPi) / (surfaceArea[f] / surfaceTotal));
  }
  std::sort(ratios.begin(), ratios.end());
  const auto rank = [&](double fraction) { return ratios[std::lround(fraction * (ratios.size() - 1))]; };
  return rank(0.99) / rank(0.01);
}

// Maps `mesh` and checks the promise of the map against figures worked
// out here: unit points, every face positive by its own determinant, the
// faces' spherical areas adding up to the whole sphere once (4 pi), so
// nothing overlaps and nothing is left bare, and the reported spread as
// Girard's areas give it, within goal.
static void expectFoldFreeMap(const TriangleMesh& mesh, double spreadGoal) {
  Vec3dArray points;
  SphereMapFigures figures;
  std::string error;
  ASSERT_TRUE(computeSphereMap("shape", mesh, points, figures, {}, error)) << error;
  ASSERT_EQ(points.size(), mesh.positions.size());
  for (const Vec3d& p : points) ASSERT_NEAR(computeLength(p), 1.0, 1e-12);
  int negative = 0;
  double solidAngle = 0.0;
  for (size_t f = 0; f < mesh.triangles.size(); f += 3) {
    const Vec3d& a = points[mesh.triangles[f]];
    const Vec3d& b = points[mesh.triangles[f + 1]];
    const Vec3d& c = points[mesh.triangles[f + 2]];
    negative += !(dot(a, cross(b, c)) > 0.0);
    solidAngle += computeGirardArea(a, b, c);
  }
  EXPECT_EQ(negative, 0);
  EXPECT_EQ(figures.flippedFaceCount, negative);
  EXPECT_NEAR(solidAngle, 4.0 * kPi, 1e-6);
  const double spread = computeSpreadByGirard(mesh, points);
  EXPECT_NEAR(figures.areaRatioSpread, spread, 1e-6 * spread);
  EXPECT_GE(figures.areaRatioSpread, 1.0);
  EXPECT_LE(figures.areaRatioSpread, spreadGoal);
  EXPECT_GE(figures.worstAreaRatio, 1.0);
  EXPECT_GE(figures.relaxSweepCount, 1);
}

// Radial projection from the centre: the map that works only for
// star-shaped meshes.
static Vec3dArray projectRadially(const TriangleMesh& mesh) {
  Vec3dArray points;
  for (const Vec3d& p : mesh.positions) points.push_back(normalizeVector(p));
  return points;
}

TEST(SphereMap, ShapesThatAreNotStarShapedMapWithoutFolds) {
  const std::string dir = makeTempDir("sphere_map");
  struct Case {
    const char* name;
    std::function<TriangleMesh(int)> make;
    const char* file;
  };
  const Case cases[] = {
      {"dumbbell", makeDumbbell, "dumbbell.stl"},
      {"U-shaped tube", makeUTube, "tube.ply"},
      {"hand", makeHand, "hand.obj"},
      {"spiky star", makeSpikyStar, "star.obj"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.file;
    const TriangleMesh drawn = c.make(kShapeLevel);
    ASSERT_TRUE(writeMeshFileByExtension(path, drawn));
    const TriangleMesh mesh = loadChecked(path);
    ASSERT_EQ(mesh.positions.size(), drawn.positions.size());
    // The shape is really not star-shaped about its centre.
    EXPECT_GT(measureSphereMap(mesh, projectRadially(mesh)).flippedFaceCount, 0);
    expectFoldFreeMap(mesh, kSpreadGoal);
  }
}

TEST(SphereMap, TheBunnyMapsWithoutFolds) {
  std::ifstream probe(kBunnyPath);
  ASSERT_TRUE(probe.good()) << kBunnyPath << " is missing: run scripts/fetch_models.sh";
  const TriangleMesh mesh = loadChecked(kBunnyPath);
  ASSERT_GT(countVertices(mesh), 1000);
  expectFoldFreeMap(mesh, kSpreadGoal);
}

TEST(SphereMap, ZeroAreaFacesMapLikeAnyOther) {
  TriangleMesh mesh = makeFlatTopBipyramid();
  Vec3dArray points;
  SphereMapFigures figures;
  std::string error;
  ASSERT_TRUE(computeSphereMap("flat", mesh, points, figures, {}, error)) << error;
  EXPECT_EQ(figures.flippedFaceCount, 0);
}

TEST(SphereMap, ATetrahedronIsPlacedAtOnce) {
  TriangleMesh mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  mesh.triangles = {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3};
  expectFoldFreeMap(mesh, kSpreadGoal);
}

// A ball and a torus side by side: 42 + 48 vertices and 80 + 96 faces,
// the counts of one sphere-like mesh (F = 2V - 4), but the torus never
// shrinks to a tetrahedron.
static TriangleMesh makeBallBesideTorus() {
  TriangleMesh mesh = makeIcosphere(1);
  const TriangleMesh torus = makeTorus(8, 6);
  const int offset = static_cast<int>(mesh.positions.size());
  for (const Vec3d& p : torus.positions) mesh.positions.push_back(p + Vec3d{5, 0, 0});
  for (int index : torus.triangles) mesh.triangles.push_back(index + offset);
  return mesh;
}

TEST(SphereMap, RefusesAMeshThatIsNotSphereLike) {
  struct Case {
    const char* name;
    TriangleMesh mesh;
    const char* messageStart;
  };
  const Case cases[] = {
      {"torus.obj", makeTorus(8, 6),
       "mesh: torus.obj: cannot be mapped onto the sphere: 48 vertices and 96 faces do not close a "
       "sphere-like surface"},
      {"pair.obj", makeBallBesideTorus(), "mesh: pair.obj: cannot be simplified to a tetrahedron: stopped at "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(countTriangles(c.mesh) == 2 * countVertices(c.mesh) - 4, c.name == std::string("pair.obj"));
    Vec3dArray points;
    SphereMapFigures figures;
    std::string error;
    EXPECT_FALSE(computeSphereMap(c.name, c.mesh, points, figures, {}, error));
    EXPECT_EQ(error.rfind(c.messageStart, 0), 0u) << error;
  }
}

TEST(SphereMap, ReportsProgressStageByStage) {
  const TriangleMesh mesh = makeIcosphere(3);
  std::vector<std::string> stages;
  bool inRange = true;
  const SphereMapProgress progress = [&](const char* stage, double fraction) {
    if (stages.empty() || stages.back() != stage) stages.push_back(stage);
    inRange = inRange && fraction >= 0.0 && fraction <= 1.0;
  };
  Vec3dArray points;
  SphereMapFigures figures;
  std::string error;
  ASSERT_TRUE(computeSphereMap("ball", mesh, points, figures, progress, error)) << error;
  EXPECT_EQ(stages, (std::vector<std::string>{"simplifying", "refining", "relaxing"}));
  EXPECT_TRUE(inRange);
}

// measureSphereMap on hand-made maps: the sphere's own points fold
// nothing and spread area evenly; two swapped points fold faces.
TEST(MeasureSphereMap, CountsFoldsAndSpread) {
  const TriangleMesh ball = makeIcosphere(2);
  const SphereMapFigures even = measureSphereMap(ball, ball.positions);
  EXPECT_EQ(even.flippedFaceCount, 0);
  EXPECT_LT(even.areaRatioSpread, 1.5);
  Vec3dArray swapped = ball.positions;
  std::swap(swapped[0], swapped[1]);
  const SphereMapFigures folded = measureSphereMap(ball, swapped);
  EXPECT_GT(folded.flippedFaceCount, 0);
}

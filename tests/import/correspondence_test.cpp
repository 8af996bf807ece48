#include "import/correspondence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "core/fold.h"
#include "core/vec3d_math.h"
#include "mesh/sphere_map.h"
#include "tests/import/mapped_fixtures.h"
#include "tests/mesh/test_shapes.h"

namespace {

void expectNear(Vec3d a, Vec3d b, double tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// The surface's area centroid moved to the origin, as normalising does.
TriangleMesh centreOnArea(TriangleMesh mesh) {
  Vec3d sum;
  double total = 0.0;
  for (size_t t = 0; t < mesh.triangles.size(); t += 3) {
    const Vec3d a = mesh.positions[mesh.triangles[t]], b = mesh.positions[mesh.triangles[t + 1]],
                c = mesh.positions[mesh.triangles[t + 2]];
    const double area = 0.5 * computeLength(cross(b - a, c - a));
    sum += (a + (b + c)) * (area / 3.0);
    total += area;
  }
  const Vec3d centre = sum * (1.0 / total);
  for (Vec3d& p : mesh.positions) p -= centre;
  return mesh;
}

} // namespace

TEST(Rotation, DegreesTurnAboutXThenYThenZ) {
  struct Case {
    const char* name;
    Vec3d degrees;
    Vec3d input;
    Vec3d expected;
  };
  static const Case kCases[] = {
      {"z 90", {0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
      {"x 90", {90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"y 90", {0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
      {"x then z", {90, 0, 90}, {0, 1, 0}, {0, 0, 1}},
      {"x then y", {90, 90, 0}, {0, 1, 0}, {1, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    expectNear(rotateVector(makeRotationFromDegrees(c.degrees), c.input), c.expected, 1e-15);
  }
}

TEST(Rotation, ChainAppliesTheFirstRotationFirst) {
  const Rotation aboutX = makeRotationFromDegrees({90, 0, 0});
  const Rotation aboutZ = makeRotationFromDegrees({0, 0, 90});
  const Vec3d v = {0.2, 0.7, -0.4};
  expectNear(rotateVector(chainRotations(aboutX, aboutZ), v),
             rotateVector(aboutZ, rotateVector(aboutX, v)), 1e-15);
}

TEST(AxisAlignment, UndoesATurnOfTheSameShape) {
  Vec3dArray directions;
  const TriangleMesh fixed = centreOnArea(makeStarMesh(3, computeEggRadius, directions));
  static const Vec3d kTurns[] = {{0, 0, 180}, {30, -50, 70}, {180, 0, 0}, {0, 90, 0}};
  for (const Vec3d& turn : kTurns) {
    SCOPED_TRACE(testing::Message() << turn.x << " " << turn.y << " " << turn.z);
    TriangleMesh moving = fixed;
    rotatePoints(makeRotationFromDegrees(turn), moving.positions);
    const Rotation alignment = computeAxisAlignment(fixed, moving);
    for (size_t v = 0; v < fixed.positions.size(); v += 17) {
      expectNear(rotateVector(alignment, moving.positions[v]), fixed.positions[v], 1e-9);
    }
  }
}

TEST(UprightAlignment, UndoesATurnAboutTheUpAxisOnly) {
  Vec3dArray directions;
  const TriangleMesh fixed = centreOnArea(makeStarMesh(3, computeEggRadius, directions));
  // Turns a quarter apart and beyond lead to the same principal axis; the
  // surfaces' distance must pick the one that undoes the turn.
  static const double kDegrees[] = {37.0, 90.0, 180.0, -120.0, 265.0};
  for (double degrees : kDegrees) {
    SCOPED_TRACE(degrees);
    TriangleMesh moving = fixed;
    rotatePoints(makeRotationFromDegrees({0, degrees, 0}), moving.positions);
    const Rotation alignment = computeUprightAlignment(fixed, moving);
    expectNear(rotateVector(alignment, {0, 1, 0}), {0, 1, 0}, 1e-12);
    for (size_t v = 0; v < fixed.positions.size(); v += 17) {
      expectNear(rotateVector(alignment, moving.positions[v]), fixed.positions[v], 1e-9);
    }
  }
}

TEST(CentreSphereMap, BalancesTheAreaWithoutFolds) {
  // A sphere whose map crowds towards +z: the area centroid is far off.
  const TriangleMesh mesh = makeUnitIcosphere(3);
  Vec3dArray map = mesh.positions;
  for (Vec3d& p : map) p = normalizeVector(p + Vec3d{0.0, 0.3, 0.8});
  ASSERT_EQ(countFoldedFaces(map, mesh.triangles), 0);
  const MapCentring centring = centreSphereMap(mesh, map);
  EXPECT_GT(centring.startOffset, 0.3);
  EXPECT_LT(centring.endOffset, 1e-9);
  EXPECT_GT(centring.stepCount, 0);
  EXPECT_EQ(countFoldedFaces(map, mesh.triangles), 0);
  for (const Vec3d& p : map) ASSERT_NEAR(computeLength(p), 1.0, 1e-12);
}

TEST(CentreSphereMap, TurnsBackSliversAStepWouldFold) {
  // The crowded map of an icosphere with one vertex c pushed onto the
  // middle of the arc between the two other corners a, b of one of its
  // faces, 1e-12 of the way back towards where it was:
  //
  //        c
  //   a ---.--- b    ->    a ---c--- b
  //
  // The face (a, b, c) stays positive but a bent great circle turns it
  // over, so for many such faces no Moebius step, however short, keeps
  // every face positive. Every corner of every face gets its turn, except
  // where c's other faces do not survive the push (a ring that bends in
  // at a or b).
  const TriangleMesh mesh = makeUnitIcosphere(1);
  Vec3dArray crowded = mesh.positions;
  for (Vec3d& p : crowded) p = normalizeVector(p + Vec3d{0.0, 0.3, 0.8});
  int unfoldedCaseCount = 0;
  for (size_t face = 0; face < mesh.triangles.size() / 3; ++face) {
    for (size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(testing::Message() << "face " << face << " corner " << k);
      const int a = mesh.triangles[3 * face + (k + 1) % 3];
      const int b = mesh.triangles[3 * face + (k + 2) % 3];
      const int c = mesh.triangles[3 * face + k];
      Vec3dArray map = crowded;
      const Vec3d middle = normalizeVector(map[a] + map[b]);
      map[c] = normalizeVector(middle + (map[c] - middle) * 1e-12);
      if (countFoldedFaces(map, mesh.triangles) != 0) continue;
      const MapCentring centring = centreSphereMap(mesh, map);
      EXPECT_GT(centring.startOffset, 0.5);
      EXPECT_LT(centring.endOffset, 1e-9);
      EXPECT_EQ(countFoldedFaces(map, mesh.triangles), 0);
      if (centring.unfoldedVertexCount > 0) ++unfoldedCaseCount;
    }
  }
  // The fixture does reach the faults it is drawn for.
  EXPECT_GT(unfoldedCaseCount, 0);
}

// `mesh` with its vertices numbered the other way round: the same surface,
// the map made in another order.
TriangleMesh reverseNumbering(TriangleMesh mesh) {
  const int last = static_cast<int>(mesh.positions.size()) - 1;
  std::reverse(mesh.positions.begin(), mesh.positions.end());
  for (int& corner : mesh.triangles) corner = last - corner;
  return mesh;
}

// `mesh` with its vertices numbered in the order its triangles first use
// them, as the reader numbers the vertices of a file.
TriangleMesh numberByFirstUse(TriangleMesh mesh) {
  IntArray number(mesh.positions.size(), -1);
  Vec3dArray positions;
  for (int& corner : mesh.triangles) {
    if (number[corner] < 0) {
      number[corner] = static_cast<int>(positions.size());
      positions.push_back(mesh.positions[corner]);
    }
    corner = number[corner];
  }
  mesh.positions = positions;
  return mesh;
}

// `mesh` with its vertices numbered in a shuffled order, the same for the
// same `seed`.
TriangleMesh shuffleNumbering(TriangleMesh mesh, unsigned seed) {
  IntArray number(mesh.positions.size());
  for (size_t v = 0; v < number.size(); ++v) number[v] = static_cast<int>(v);
  std::shuffle(number.begin(), number.end(), std::mt19937(seed));
  Vec3dArray positions(mesh.positions.size());
  for (size_t v = 0; v < number.size(); ++v) positions[number[v]] = mesh.positions[v];
  for (int& corner : mesh.triangles) corner = number[corner];
  mesh.positions = positions;
  return mesh;
}

struct MappedShapeCase {
  const char* name;
  std::function<TriangleMesh()> make;
};

// Maps the mesh of `shapeCase`, checks the map has no fold and no face
// stretched across the sphere, centres it and checks the area centroid
// by its own sum.
void expectMapCentres(const MappedShapeCase& shapeCase) {
  SCOPED_TRACE(shapeCase.name);
  const TriangleMesh mesh = shapeCase.make();
  Vec3dArray map;
  SphereMapFigures figures;
  std::string error;
  ASSERT_TRUE(computeSphereMap(shapeCase.name, mesh, map, figures, {}, error)) << error;
  ASSERT_EQ(countFoldedFaces(map, mesh.triangles), 0);
  // A face whose sphere edge spans a sixth of a great circle or more, on
  // meshes of this size, is a pleat that a Moebius step folds.
  double longestEdge = 0.0;
  for (size_t t = 0; t < mesh.triangles.size(); t += 3) {
    for (int k = 0; k < 3; ++k) {
      longestEdge = std::max(longestEdge, computeLength(map[mesh.triangles[t + k]] -
                                                        map[mesh.triangles[t + (k + 1) % 3]]));
    }
  }
  EXPECT_LT(longestEdge, 1.0);
  const MapCentring centring = centreSphereMap(mesh, map);
  EXPECT_LE(centring.endOffset, kCentringGoal);
  EXPECT_EQ(centring.stop, CentringStop::kCentred);
  EXPECT_EQ(describeCentringStop(centring), "");
  EXPECT_EQ(countFoldedFaces(map, mesh.triangles), 0);
  Vec3d centroid;
  double total = 0.0;
  for (size_t t = 0; t < mesh.triangles.size(); t += 3) {
    const double area = 0.5 * computeLength(cross(mesh.positions[mesh.triangles[t + 1]] -
                                                      mesh.positions[mesh.triangles[t]],
                                                  mesh.positions[mesh.triangles[t + 2]] -
                                                      mesh.positions[mesh.triangles[t]]));
    for (int k = 0; k < 3; ++k) centroid += map[mesh.triangles[t + k]] * (area / 3.0);
    total += area;
  }
  EXPECT_LE(computeLength(centroid * (1.0 / total)), kCentringGoal);
}

TEST(CentreSphereMap, CentresMapsOfShapesWithThinParts) {
  const MappedShapeCase cases[] = {
      {"dumbbell", [] { return makeDumbbell(4); }},
      {"dumbbell numbered backwards", [] { return reverseNumbering(makeDumbbell(4)); }},
      {"hand", [] { return makeHand(4); }},
      {"spiky star", [] { return makeSpikyStar(4); }},
      {"U-tube", [] { return makeUTube(4); }},
      {"four-legged animal", [] { return makeQuadruped(1.5 * kQuadrupedCell); }},
      {"standing figure", [] { return makeStandingFigure(1.5 * kStandingFigureCell); }},
  };
  for (const MappedShapeCase& c : cases) expectMapCentres(c);
}

// At full size the coarse levels of the map depend on how the vertices
// are numbered (the simplification breaks ties of equal edges by
// number): numbered as a file's reader does, the dumbbell's map once laid
// a ring of pleats around the neck and its centring stopped at 0.041, the
// standing figure's at 0.06, while the drawn numbering centred.
TEST(CentreSphereMap, CentresLargeMapsInAnyVertexOrder) {
  const MappedShapeCase cases[] = {
      {"dumbbell, 40,962 vertices, drawn order", [] { return makeDumbbell(6); }},
      {"dumbbell, 40,962 vertices, first-use order",
       [] { return numberByFirstUse(makeDumbbell(6)); }},
      {"dumbbell, 40,962 vertices, shuffled", [] { return shuffleNumbering(makeDumbbell(6), 7); }},
      {"standing figure, first-use order", [] { return numberByFirstUse(makeStandingFigure()); }},
      {"standing figure, shuffled", [] { return shuffleNumbering(makeStandingFigure(), 11); }},
  };
  for (const MappedShapeCase& c : cases) expectMapCentres(c);
}

TEST(CentreSphereMap, NamesWhyItStopsShort) {
  // The egg's radial map pressed towards the equator: every face becomes
  // a sliver along one great circle, still positive, that any Moebius
  // step bends over, and its corners have nowhere to go.
  Vec3dArray directions;
  const TriangleMesh mesh = makeStarMesh(1, computeEggRadius, directions);
  Vec3dArray map = directions;
  for (Vec3d& p : map) p = normalizeVector({p.x, p.y, p.z * 1e-12});
  ASSERT_EQ(countFoldedFaces(map, mesh.triangles), 0);
  const MapCentring centring = centreSphereMap(mesh, map);
  EXPECT_GT(centring.endOffset, kCentringGoal);
  EXPECT_LE(centring.endOffset, centring.startOffset);
  EXPECT_EQ(centring.stop, CentringStop::kFoldsFaces);
  EXPECT_GT(centring.blockingFaceCount, 0);
  EXPECT_EQ(countFoldedFaces(map, mesh.triangles), 0);
  const std::string line = describeCentringStop(centring);
  EXPECT_EQ(line.rfind("centring stopped at ", 0), 0u) << line;
  EXPECT_NE(line.find(" that cannot be turned back"), std::string::npos) << line;
}

TEST(CentreSphereMap, LeavesABalancedMapAlone) {
  const TriangleMesh mesh = makeUnitIcosphere(2);
  Vec3dArray map = mesh.positions;
  const MapCentring centring = centreSphereMap(mesh, map);
  EXPECT_LT(centring.startOffset, 1e-9);
  EXPECT_EQ(centring.stepCount, 0);
  for (size_t v = 0; v < map.size(); ++v) {
    EXPECT_EQ(map[v].x, mesh.positions[v].x);
  }
}

TEST(MapRotation, TurnsARadialMapBackTowardsTheSurface) {
  Vec3dArray directions;
  const TriangleMesh mesh = makeStarMesh(3, computeEggRadius, directions);
  Vec3dArray turned = directions;
  rotatePoints(makeRotationFromDegrees({20, 140, -35}), turned);
  const Rotation back = computeMapRotation(mesh, turned);
  for (size_t v = 0; v < directions.size(); v += 11) {
    expectNear(rotateVector(back, turned[v]), directions[v], 1e-9);
  }
}

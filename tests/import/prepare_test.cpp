#include "import/prepare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/vec3d_math.h"
#include "import/base_mesh.h"
#include "import/measure.h"
#include "import/sampling.h"
#include "tests/import/mapped_fixtures.h"

namespace {

constexpr int kSplits = 4;     // 2,562 vertices per egg
constexpr int kSampleLevel = 3;

// Turns by matrix, written out here rather than taken from the code under
// test: about x, then y, then z, each counter-clockwise looking down the
// axis.
Vec3d turnAboutAxes(Vec3d p, Vec3d degrees) {
  const double toRadians = kPi / 180.0;
  const double cx = std::cos(degrees.x * toRadians), sx = std::sin(degrees.x * toRadians);
  const double cy = std::cos(degrees.y * toRadians), sy = std::sin(degrees.y * toRadians);
  const double cz = std::cos(degrees.z * toRadians), sz = std::sin(degrees.z * toRadians);
  p = {p.x, cx * p.y - sx * p.z, sx * p.y + cx * p.z};
  p = {cy * p.x + sy * p.z, p.y, -sy * p.x + cy * p.z};
  return {cz * p.x - sz * p.y, sz * p.x + cz * p.y, p.z};
}

// The egg drawn over an icosphere whose vertices are first turned by
// `meshTurn` (so a different `meshTurn` remeshes it), then the whole body
// turned by `bodyTurn`; its spherical map is the radial one turned by
// `mapTurn`, which any map may be, so that the import must find and undo
// that turn.
MeshWithMap makeTurnedEgg(Vec3d meshTurn, Vec3d bodyTurn, Vec3d mapTurn) {
  MeshWithMap input;
  input.mesh = makeUnitIcosphere(kSplits);
  for (Vec3d& p : input.mesh.positions) {
    const Vec3d d = turnAboutAxes(p, meshTurn);
    p = turnAboutAxes(d * computeEggRadius(d), bodyTurn);
    input.spherePoints.push_back(turnAboutAxes(d, mapTurn));
  }
  return input;
}

double computeLargestGap(const DoubleArray& a, const DoubleArray& b) {
  double largest = 0.0;
  for (size_t i = 0; i < a.size(); i += 3) {
    largest = std::max(largest, std::hypot(a[i] - b[i], a[i + 1] - b[i + 1], a[i + 2] - b[i + 2]));
  }
  return largest;
}

} // namespace

// B is A remeshed and turned, and each map comes turned its own way. In
// the input coordinates the morph must then be that turn: every sample of
// B is the turned sample of A, up to where the two triangulations of the
// egg differ and the samples fall between their vertices.
TEST(PrepareShapes, ATurnedCopyMorphsByItsTurn) {
  struct Case {
    const char* name;
    Vec3d bodyTurn;
    Vec3d mapTurnA;
    Vec3d mapTurnB;
  };
  const Case cases[] = {
      {"maps as they are", {25, -40, 70}, {0, 0, 0}, {0, 0, 0}},
      {"both maps turned", {25, -40, 70}, {-60, 10, 35}, {80, 45, -20}},
      {"a quarter about z", {0, 0, 90}, {0, 30, 0}, {170, 0, 10}},
  };
  // Where the two triangulations differ the samples part by about 0.1% of
  // the egg's diagonal; a correspondence turned the wrong way moves them
  // by several percent.
  constexpr double kGapShare = 0.005;
  const BaseMesh base = makeSphereBaseMesh(kSphereBasePatchCount);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MeshWithMap inputs[2] = {makeTurnedEgg({0, 0, 0}, {0, 0, 0}, c.mapTurnA),
                                   makeTurnedEgg({11, 23, 37}, c.bodyTurn, c.mapTurnB)};
    const std::string names[2] = {"a.obj", "b.obj"};
    CorrespondenceOptions options;
    options.keepCoordinates = true;
    MappedShape shapes[2];
    CorrespondenceReport report;
    std::string error;
    ASSERT_TRUE(prepareShapes(inputs, names, options, shapes, report, error)) << error;
    EXPECT_EQ(report.foldedFaceCount[0], 0);
    EXPECT_EQ(report.foldedFaceCount[1], 0);
    const SampledScene sampled = sampleScene(makeSphereSampling(base, kSampleLevel), shapes);
    const double diagonal = computeBoxDiagonal(inputs[0].mesh.positions);
    double largestGap = 0.0;
    for (int p = 0; p < kSphereBasePatchCount; ++p) {
      DoubleArray turned = sampled.grids[0][p];
      for (size_t i = 0; i < turned.size(); i += 3) {
        const Vec3d q = turnAboutAxes({turned[i], turned[i + 1], turned[i + 2]}, c.bodyTurn);
        turned[i] = q.x;
        turned[i + 1] = q.y;
        turned[i + 2] = q.z;
      }
      largestGap = std::max(largestGap, computeLargestGap(sampled.grids[1][p], turned));
    }
    EXPECT_LE(largestGap, kGapShare * diagonal);
  }
}

// The drawn creatures the import tests and benchmarks lean on: each must
// stay a closed, outward, genus-0 surface of the size the import is
// measured at, with its narrow gaps open.
#include "tests/mesh/test_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "core/vec3d_math.h"
#include "mesh/check.h"

namespace {

constexpr int kFewestVertices = 10000;
constexpr int kMostVertices = 40000;

struct Creature {
  const char* name;
  std::function<TriangleMesh()> make;
  double height; // extent along y, about
};

TEST(DrawnCreatures, AreClosedOutwardGenusZeroAndSizedForTheImport) {
  const Creature creatures[] = {
      {"quadruped", [] { return makeQuadruped(); }, 1.9},
      {"standing figure", [] { return makeStandingFigure(); }, 1.8},
      {"biped", [] { return makeBiped(); }, 1.9},
      {"side-by-side hand", [] { return makeSideBySideHand(); }, 2.1},
      {"cartoon figure", [] { return makeCartoonFigure(); }, 2.0},
  };
  for (const Creature& c : creatures) {
    SCOPED_TRACE(c.name);
    TriangleMesh mesh = c.make();
    const IntArray drawn = mesh.triangles;
    MeshCheckReport report;
    std::string error;
    ASSERT_TRUE(checkMesh(c.name, mesh, report, error)) << error;
    EXPECT_EQ(report.reorientedFaceCount, 0);
    EXPECT_FALSE(report.turnedInsideOut);
    EXPECT_EQ(mesh.triangles, drawn);
    EXPECT_GE(countVertices(mesh), kFewestVertices);
    EXPECT_LE(countVertices(mesh), kMostVertices);
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const Vec3d& p : mesh.positions) {
      low = std::min(low, p.y);
      high = std::max(high, p.y);
    }
    EXPECT_NEAR(high - low, c.height, 0.1 * c.height);
  }
}

// Between neighbouring fingers the surface keeps away from the middle
// line: the fingers lie side by side, not joined into a web.
TEST(DrawnCreatures, FingersSideBySideLeaveTheirGapsOpen) {
  const TriangleMesh mesh = makeSideBySideHand();
  constexpr double kHalfGap = 0.03;
  for (double x : {-0.2, 0.0, 0.2}) {
    for (double y = 0.9; y <= 1.1; y += 0.05) {
      const Vec3d middle = {x, y, 0.0};
      double nearest = std::numeric_limits<double>::infinity();
      for (const Vec3d& p : mesh.positions) nearest = std::min(nearest, computeLength(p - middle));
      EXPECT_GT(nearest, 0.5 * kHalfGap) << "between fingers at x = " << x << ", y = " << y;
    }
  }
}

} // namespace

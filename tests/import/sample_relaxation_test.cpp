#include "import/sample_relaxation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/vec3d_math.h"
#include "import/measure.h"
#include "import/prepare.h"
#include "mesh/sphere_map.h"
#include "tests/import/mapped_fixtures.h"
#include "tests/mesh/test_shapes.h"

namespace {

constexpr int kLevel = 4;

bool sameBits(Vec3d a, Vec3d b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

int gridIndex(int steps, int c, int r) { return r * (steps + 1) - r * (r - 1) / 2 + c; }

// The grid points along side k of a patch (from corner k to corner k + 1),
// corner to corner: side 0 along row 0, side 1 along the diagonal, side 2
// back along column 0.
std::vector<Vec3d> collectSide(const Vec3dArray& grid, int level, int side) {
  const int steps = 1 << level;
  std::vector<Vec3d> points;
  for (int i = 0; i <= steps; ++i) {
    const int c = side == 0 ? i : side == 1 ? steps - i : 0;
    const int r = side == 0 ? 0 : side == 1 ? i : steps - i;
    points.push_back(grid[static_cast<size_t>(gridIndex(steps, c, r))]);
  }
  return points;
}

double stretchedRadius(Vec3d d) { return 0.5 + 0.45 * std::pow(std::fabs(d.x), 8.0); }

// The relaxed samples at a level beside the regular grid, both sampled.
struct SamplingPair {
  SphereSampling relaxed;
  SphereSampling regular;
  SampledScene relaxedScene;
  SampledScene regularScene;
};

SamplingPair relaxAndGrid(const BaseMesh& base, int level, const MappedShape shapes[2]) {
  SamplingPair pair;
  SampleRelaxationFigures figures;
  pair.relaxed = relaxSphereSampling(base, level, shapes, {}, figures);
  pair.regular = makeSphereSampling(base, level);
  pair.relaxedScene = sampleScene(pair.relaxed, shapes);
  pair.regularScene = sampleScene(pair.regular, shapes);
  return pair;
}

class RelaxSphereSampling : public testing::Test {
 protected:
  void SetUp() override {
    Vec3dArray directionsA, directionsB;
    shapes[0] = makeMappedShape(makeStarMesh(4, stretchedRadius, directionsA), directionsA);
    shapes[1] = makeMappedShape(makeStarMesh(4, computeEggRadius, directionsB), directionsB);
    base = makeSphereBaseMesh(kSphereBasePatchCount);
  }
  MappedShape shapes[2];
  BaseMesh base;
};

} // namespace

TEST_F(RelaxSphereSampling, NeighbouringPatchesShareTheirSidesBitForBit) {
  SampleRelaxationFigures figures;
  const SphereSampling sampling = relaxSphereSampling(base, kLevel, shapes, {}, figures);
  ASSERT_GT(figures.movedPointCount, 0) << "nothing moved, so nothing is shown";
  ASSERT_EQ(sampling.sphereGrids.size(), static_cast<size_t>(kSphereBasePatchCount));
  // Each side is met from both of its patches, in opposite directions.
  std::map<std::pair<int, int>, std::vector<Vec3d>> sides;
  int matched = 0;
  for (int p = 0; p < kSphereBasePatchCount; ++p) {
    const int* corners = &sampling.base.triangles[3 * static_cast<size_t>(p)];
    for (int k = 0; k < 3; ++k) {
      const int from = corners[k], to = corners[(k + 1) % 3];
      const std::vector<Vec3d> side = collectSide(sampling.sphereGrids[static_cast<size_t>(p)], kLevel, k);
      EXPECT_TRUE(sameBits(side.front(), sampling.base.vertices[static_cast<size_t>(from)]));
      EXPECT_TRUE(sameBits(side.back(), sampling.base.vertices[static_cast<size_t>(to)]));
      const auto other = sides.find({to, from});
      if (other == sides.end()) {
        sides[{from, to}] = side;
        continue;
      }
      ++matched;
      for (size_t i = 0; i < side.size(); ++i) {
        EXPECT_TRUE(sameBits(side[i], other->second[side.size() - 1 - i]))
            << "patch " << p << " side " << k << " point " << i;
      }
    }
  }
  EXPECT_EQ(matched, 3 * kSphereBasePatchCount / 2);
  for (const Vec3dArray& grid : sampling.sphereGrids) {
    for (const Vec3d& point : grid) EXPECT_NEAR(computeLength(point), 1.0, 1e-15);
  }
}

TEST_F(RelaxSphereSampling, PinnedPointsStayWhereTheyAreAsked) {
  const Vec3d somewhere = normalizeVector({0.3, -0.5, 0.8});
  const Vec3d elsewhere = normalizeVector({-0.7, 0.2, -0.1});
  const std::vector<PinnedSample> pinned = {{3, 40, somewhere},
                                            {kNearestGridPoint, 0, elsewhere},
                                            {99, 0, somewhere}}; // no such patch: ignored
  SampleRelaxationFigures figures;
  const SphereSampling sampling = relaxSphereSampling(base, kLevel, shapes, pinned, figures);
  EXPECT_EQ(figures.pinnedCount, 2);
  EXPECT_TRUE(sameBits(sampling.sphereGrids[3][40], somewhere));
  int found = 0;
  for (const Vec3dArray& grid : sampling.sphereGrids) {
    for (const Vec3d& point : grid) found += sameBits(point, elsewhere) ? 1 : 0;
  }
  EXPECT_GE(found, 1) << "the nearest grid point is held at the asked place";
}

// A long thin shape against a lumpy egg: the regular grid leaves the thin
// ends with few, long sample triangles; relaxing spreads the samples by
// area on both shapes and folds no more of them.
TEST_F(RelaxSphereSampling, FoldsNoMoreThanTheRegularGrid) {
  const SamplingPair pair = relaxAndGrid(base, kLevel, shapes);
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    EXPECT_LE(countMeshFolds(pair.relaxed, pair.relaxedScene.grids[s], shapes[s]),
              countMeshFolds(pair.regular, pair.regularScene.grids[s], shapes[s]));
  }
}

// The hand's fingertips and the dumbbell's ends are their sharpest turns:
// relaxing by area alone drew samples away from them and the sampled
// surface cut them off further than the regular grid does, by more than
// the import allows (it then keeps the grid, folds and all).
TEST(RelaxMappedShapes, CoverTheSharpTurnsAboutAsWellAsTheRegularGrid) {
  constexpr int kShapeLevel = 4; // 2,562 vertices
  constexpr double kCoverageSlack = 0.001; // of the box diagonal, as the import allows
  MappedShape shapes[2];
  std::string error;
  ASSERT_TRUE(prepareDumbbellAndHand(kShapeLevel, shapes, error)) << error;
  const BaseMesh base = makeSphereBaseMesh(kSphereBasePatchCount);
  const SamplingPair pair = relaxAndGrid(base, kLevel, shapes);
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(kDumbbellAndHandNames[s]);
    const Vec3dArray& vertices = shapes[s].mesh.positions;
    const double diagonal = computeBoxDiagonal(vertices);
    EXPECT_LE(computeLargestDistance(vertices, makeSampledSurface(pair.relaxedScene.grids[s], kLevel)) / diagonal,
              computeLargestDistance(vertices, makeSampledSurface(pair.regularScene.grids[s], kLevel)) / diagonal +
                  kCoverageSlack);
  }
}

TEST_F(RelaxSphereSampling, SameInputsGiveTheSameBits) {
  SampleRelaxationFigures first, second;
  const SphereSampling a = relaxSphereSampling(base, 3, shapes, {}, first);
  const SphereSampling b = relaxSphereSampling(base, 3, shapes, {}, second);
  ASSERT_EQ(a.sphereGrids.size(), b.sphereGrids.size());
  for (size_t p = 0; p < a.sphereGrids.size(); ++p) {
    for (size_t i = 0; i < a.sphereGrids[p].size(); ++i) {
      ASSERT_TRUE(sameBits(a.sphereGrids[p][i], b.sphereGrids[p][i])) << p << " " << i;
    }
  }
}

// The regular grid of the drawn dumbbell and hand folds many sample
// triangles of the hand: long, thin ones whose rows cross on the surface
// while they lie well on the sphere. Mending moves one point at a time
// and leaves many of them; chains (a point stepped over the row beside it
// even where that alone fares worse, its neighbours mended after it)
// unfold more, and neither leaves more than it found.
TEST(MendSphereSampling, ChainsUnfoldWhatOnePointMovesLeave) {
  constexpr int kShapeLevel = 3; // 642 vertices
  MappedShape shapes[2];
  std::string error;
  ASSERT_TRUE(prepareDumbbellAndHand(kShapeLevel, shapes, error)) << error;
  const BaseMesh base = makeSphereBaseMesh(kSphereBasePatchCount);
  const SphereSampling regular = makeSphereSampling(base, kLevel);
  auto countFolds = [&shapes](const SphereSampling& sampling, int s) {
    return countMeshFolds(sampling, sampleScene(sampling, shapes).grids[s], shapes[s]);
  };
  SphereSampling singly = regular, chained = regular;
  SampleRelaxationFigures figures;
  mendSphereSampling(singly, shapes, false, figures);
  mendSphereSampling(chained, shapes, true, figures);
  ASSERT_GT(countFolds(regular, 1), 0) << "nothing folded, so nothing is shown";
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(kDumbbellAndHandNames[s]);
    EXPECT_LE(countFolds(singly, s), countFolds(regular, s));
    EXPECT_LE(countFolds(chained, s), countFolds(singly, s));
  }
  EXPECT_LT(countFolds(chained, 1), countFolds(singly, 1));
}

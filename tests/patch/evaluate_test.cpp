/*
 * Checks the two steps that turn a built patch into drawable data. setWeights and pinCorners
 * supply the blend and the three corner positions, rebuildPositions then places each midpoint at
 * the middle of its parents plus the weighted details, and computePatchArrays derives scaled
 * coordinates, unit face normals and, on request, unit light directions. The second step reads
 * whatever positions and triangle list the patch holds at that moment, so tests rebuild first and
 * choose the level before computing arrays. Random grids test the arithmetic broadly, while flat
 * grids give results that can be worked out by hand.
 */
#include "patch/evaluate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "patch/build.h"
#include "patch/level.h"
#include "tests/patch/grids.h"

namespace {

// Multiplied by a coordinate scale before use; a scale of 10 allows an error of 1e-11.
constexpr double kRelativeTolerance = 1e-12;

// Returns the corner as the input grid gave it, for shape 0 or 1, without the display scale.
Vec3d cornerShapePos(const Patch& patch, int corner, int shape) {
  return patch.vertices[static_cast<size_t>(cornerIndex(patch, corner))].shapePos[static_cast<size_t>(shape)];
}

// The rebuild takes corner positions as given, so reproducing a shape needs that shape's own
// corners pinned beforehand, not just its weight set to 1.
void pinShapeCorners(Patch& patch, int shape) {
  pinCorners(patch, cornerShapePos(patch, 0, shape), cornerShapePos(patch, 1, shape), cornerShapePos(patch, 2, shape));
}

// One absolute tolerance serves all three components. A coordinate near zero may carry rounding
// from much larger parents, so a tolerance relative to its own value would be too strict.
void expectNearRelative(const Vec3d& actual, const Vec3d& expected, double scale) {
  const double tolerance = kRelativeTolerance * scale;
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Uses magnitudes, so a grid of large negative values still gives a positive scale. An empty grid
// gives 0 and would leave no tolerance at all.
double largestCoordinate(const DoubleArray& grid) {
  double largest = 0.0;
  for (double value : grid) largest = std::max(largest, std::fabs(value));
  return largest;
}

// An empty array passes, so this says nothing about whether the values were produced.
bool allFinite(const DoubleArray& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Length of the i-th triple; the array must hold at least 3 * i + 3 values, which is not checked.
double lengthAt(const DoubleArray& values, size_t i) {
  return std::sqrt(values[3 * i] * values[3 * i] + values[3 * i + 1] * values[3 * i + 1] +
                   values[3 * i + 2] * values[3 * i + 2]);
}

}  // namespace

TEST(SetWeights, CopiesTheArray) {
  Patch patch = makePatch(makeFlatGrid(1), makeFlatGrid(1), 1);
  DoubleArray weights = {0.3, 0.7};
  setWeights(patch, weights);
  // Changing the caller's array afterwards must not reach the patch.
  weights[0] = 5.0;
  EXPECT_EQ(patch.weights, (DoubleArray{0.3, 0.7}));
  // A shorter array replaces the old one entirely, leaving no second weight behind.
  setWeights(patch, DoubleArray{1.0});
  EXPECT_EQ(patch.weights, (DoubleArray{1.0}));
}

// L = 2: corners are vertices 0, 4 and 14; nothing else moves.
TEST(PinCorners, SetsTheThreeCornersOnly) {
  // The flat shape has vertex 1 at (1, 0, 0), yet its pos is expected to be zero: makePatch fills
  // shapePos and detail, and pos waits for the rebuild.
  Patch patch = makePatch(makeFlatGrid(2), makeFlatGrid(2), 2);
  pinCorners(patch, Vec3d{1, 2, 3}, Vec3d{4, 5, 6}, Vec3d{7, 8, 9});
  EXPECT_EQ(patch.vertices[0].pos.z, 3.0);
  EXPECT_EQ(patch.vertices[4].pos.z, 6.0);
  EXPECT_EQ(patch.vertices[14].pos.z, 9.0);
  for (const PatchVertex& vertex : patch.vertices) {
    if (vertex.isCorner) continue;
    EXPECT_EQ(vertex.pos.x, 0.0) << "vertex " << vertex.index;
    EXPECT_EQ(vertex.pos.z, 0.0) << "vertex " << vertex.index;
  }
}

// One weight of 1 with the corners at that shape's corners gives back that
// shape's grid, at every supported level.
TEST(RebuildPositions, SingleShapeWeightsReproduceThatShape) {
  for (int level = 0; level <= kMaxSupportedLevel; ++level) {
    const DoubleArray grids[2] = {makeRandomGrid(level, 100u + level), makeRandomGrid(level, 200u + level)};
    Patch patch = makePatch(grids[0], grids[1], level);
    // The same patch serves both shapes, so the second pass also shows that nothing of the first
    // shape's positions remains.
    for (int shape = 0; shape < 2; ++shape) {
      SCOPED_TRACE(::testing::Message() << "L " << level << " shape " << shape);
      setWeights(patch, shape == 0 ? DoubleArray{1.0, 0.0} : DoubleArray{0.0, 1.0});
      // Needed for each shape, since the two random grids have different corners and each midpoint
      // depends on them through its parents.
      pinShapeCorners(patch, shape);
      rebuildPositions(patch);
      const double scale = largestCoordinate(grids[shape]);
      for (int i = 0; i < computeVertexCount(level); ++i) {
        SCOPED_TRACE(i);
        expectNearRelative(patch.vertices[static_cast<size_t>(i)].pos, gridPoint(grids[shape], i), scale);
      }
    }
  }
}

// The rebuild is linear: equal weights with the corners at the mean of the
// two shapes' corners give the mean of the two grids.
TEST(RebuildPositions, EqualWeightsGiveTheMeanShape) {
  const int level = 4;
  const DoubleArray first = makeRandomGrid(level, 3u);
  const DoubleArray second = makeRandomGrid(level, 4u);
  Patch patch = makePatch(first, second, level);
  const auto mean = [](Vec3d a, Vec3d b) { return Vec3d{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}; };
  // Corners are not blended by the weights, so their mean has to be computed here and pinned.
  setWeights(patch, DoubleArray{0.5, 0.5});
  pinCorners(patch, mean(cornerShapePos(patch, 0, 0), cornerShapePos(patch, 0, 1)),
             mean(cornerShapePos(patch, 1, 0), cornerShapePos(patch, 1, 1)),
             mean(cornerShapePos(patch, 2, 0), cornerShapePos(patch, 2, 1)));
  rebuildPositions(patch);
  for (int i = 0; i < computeVertexCount(level); ++i) {
    SCOPED_TRACE(i);
    // The scale of 10 is the bound of the random grid's coordinates.
    expectNearRelative(patch.vertices[static_cast<size_t>(i)].pos, mean(gridPoint(first, i), gridPoint(second, i)),
                       10.0);
  }
}

// Moving all three corners by the same offset moves the whole patch by it.
TEST(RebuildPositions, CornerOffsetCarriesThroughEveryLevel) {
  const int level = 5;
  const DoubleArray grid = makeRandomGrid(level, 8u);
  Patch patch = makePatch(grid, makeRandomGrid(level, 9u), level);
  const Vec3d offset{3.0, -1.5, 0.25};
  // An offset o on both parents survives the averaging, ((a + o) + (b + o)) / 2 = (a + b) / 2 + o,
  // and the detail is then added unchanged. By repetition it reaches the finest vertices.
  const auto moved = [&](Vec3d p) { return Vec3d{p.x + offset.x, p.y + offset.y, p.z + offset.z}; };
  setWeights(patch, DoubleArray{1.0, 0.0});
  pinCorners(patch, moved(cornerShapePos(patch, 0, 0)), moved(cornerShapePos(patch, 1, 0)),
             moved(cornerShapePos(patch, 2, 0)));
  rebuildPositions(patch);
  for (int i = 0; i < computeVertexCount(level); ++i) {
    SCOPED_TRACE(i);
    expectNearRelative(patch.vertices[static_cast<size_t>(i)].pos, moved(gridPoint(grid, i)), 10.0);
  }
}

TEST(RebuildPositions, StartsFromDetailsNotFromLastPositions) {
  Patch patch = makePatch(makeRandomGrid(5, 21u), makeRandomGrid(5, 22u), 5);
  setWeights(patch, DoubleArray{0.4, 0.6});
  pinCorners(patch, Vec3d{0, 0, 0}, Vec3d{1, 0, 0}, Vec3d{0, 1, 0});
  rebuildPositions(patch);
  // This copy keeps the first result, since the next rebuild writes over the patch's own
  // positions.
  const Patch first = patch;
  rebuildPositions(patch);
  for (size_t i = 0; i < patch.vertices.size(); ++i) {
    // Exact equality is intended: the same corners, weights and details go through the same
    // arithmetic. A rebuild that added to the previous positions would drift here.
    EXPECT_EQ(patch.vertices[i].pos.x, first.vertices[i].pos.x) << "vertex " << i;
    EXPECT_EQ(patch.vertices[i].pos.y, first.vertices[i].pos.y) << "vertex " << i;
    EXPECT_EQ(patch.vertices[i].pos.z, first.vertices[i].pos.z) << "vertex " << i;
  }
  for (PatchVertex& vertex : patch.vertices) {
    // Corners are spared because their positions are input to the rebuild, and nothing would
    // restore them.
    if (!vertex.isCorner) vertex.pos = Vec3d{1e6, -1e6, 1e6};
  }
  rebuildPositions(patch);
  for (size_t i = 0; i < patch.vertices.size(); ++i) {
    EXPECT_EQ(patch.vertices[i].pos.x, first.vertices[i].pos.x) << "vertex " << i;
    EXPECT_EQ(patch.vertices[i].pos.z, first.vertices[i].pos.z) << "vertex " << i;
  }
}

TEST(ComputePatchArrays, TwoRebuildsInARowGiveIdenticalArrays) {
  Patch patch = makePatch(makeRandomGrid(4, 31u), makeRandomGrid(4, 32u), 4);
  // Level 3 of a level 4 patch, so the normals cover a coarser triangle list than the one
  // makePatch leaves behind.
  selectLevel(patch, 3);
  setWeights(patch, DoubleArray{0.75, 0.25});
  pinCorners(patch, Vec3d{0, 0, 1}, Vec3d{2, 0, 0}, Vec3d{0, 2, 0});
  patch.lightVec = Vec3d{5, 0, 5};
  PatchArrays first;
  rebuildPositions(patch);
  computePatchArrays(patch, true, first);
  PatchArrays second;
  rebuildPositions(patch);
  computePatchArrays(patch, true, second);
  EXPECT_EQ(first.coords, second.coords);
  EXPECT_EQ(first.lightDirections, second.lightDirections);
  EXPECT_EQ(first.faceNormals, second.faceNormals);
}

// L = 1 with hand-placed positions:   5
//                                    3 4
//                                   0 1 2
TEST(ComputePatchArrays, ScalesPositionsAndNormalizesFaceNormals) {
  // Flat details are zero, so each midpoint lands exactly between the pinned corners. The level 0
  // triangle is (0, 2, 5), whose corners scale from (2, 0, 0) and (0, 0, 2) to (3, 0, 0) and (0,
  // 0, 3). The cross product (0, -9, 0) has length 9 and normalizes to (0, -1, 0).
  Patch patch = makePatch(makeFlatGrid(1), makeFlatGrid(1), 1);
  selectLevel(patch, 0);
  pinCorners(patch, Vec3d{0, 0, 0}, Vec3d{2, 0, 0}, Vec3d{0, 0, 2});
  setWeights(patch, DoubleArray{1.0, 0.0});
  rebuildPositions(patch);
  PatchArrays arrays;
  computePatchArrays(patch, false, arrays);
  // Six vertices of three values, although level 0 draws a single triangle: coordinates cover the
  // whole grid, and only the normals follow the selected level.
  ASSERT_EQ(arrays.coords.size(), 18u);
  for (size_t i = 0; i < patch.vertices.size(); ++i) {
    EXPECT_EQ(arrays.coords[3 * i], kDisplayScale * patch.vertices[i].pos.x);
    EXPECT_EQ(arrays.coords[3 * i + 1], kDisplayScale * patch.vertices[i].pos.y);
    EXPECT_EQ(arrays.coords[3 * i + 2], kDisplayScale * patch.vertices[i].pos.z);
  }
  // Vertex 5 was pinned at z = 2, so this also fixes the display scale at 1.5.
  EXPECT_EQ(arrays.coords[3 * 5 + 2], 3.0);
  // (B - A) x (C - A) = (3, 0, 0) x (0, 0, 3) points along -y.
  EXPECT_EQ(arrays.faceNormals, (DoubleArray{0.0, -1.0, 0.0}));
  EXPECT_TRUE(arrays.lightDirections.empty()) << "no light directions without normal mapping";
}

TEST(ComputePatchArrays, FlatGridNormalsFaceUpAtEveryLevel) {
  Patch patch = makePatch(makeFlatGrid(3), makeFlatGrid(3), 3);
  setWeights(patch, DoubleArray{1.0, 0.0});
  pinShapeCorners(patch, 0);
  rebuildPositions(patch);
  PatchArrays arrays;
  // One rebuild is enough for all four levels, because positions exist for the finest grid and a
  // level only selects among them. The normal count grows from 1 to 4, 16 and 64.
  for (int level = 0; level <= 3; ++level) {
    SCOPED_TRACE(level);
    selectLevel(patch, level);
    computePatchArrays(patch, false, arrays);
    ASSERT_EQ(arrays.faceNormals.size(), 3u << (2 * level));
    for (size_t t = 0; t < arrays.faceNormals.size() / 3; ++t) {
      EXPECT_EQ(arrays.faceNormals[3 * t], 0.0) << "triangle " << t;
      EXPECT_EQ(arrays.faceNormals[3 * t + 1], 0.0) << "triangle " << t;
      EXPECT_DOUBLE_EQ(arrays.faceNormals[3 * t + 2], 1.0) << "triangle " << t;
    }
  }
}

// The light is compared with unscaled positions. Vertex 3 lies at (3, 0, 0) and the light at (0,
// 0, 4), so the distance is 5 and the direction (-0.6, 0, 0.8); the display scale would have
// changed it.
TEST(ComputePatchArrays, LightDirectionsPointFromVertexToLight) {
  Patch patch = makePatch(makeFlatGrid(2), makeFlatGrid(2), 2);
  setWeights(patch, DoubleArray{1.0, 0.0});
  pinShapeCorners(patch, 0);
  rebuildPositions(patch);
  patch.lightVec = Vec3d{0.0, 0.0, 4.0};
  PatchArrays arrays;
  computePatchArrays(patch, true, arrays);
  ASSERT_EQ(arrays.lightDirections.size(), 3 * patch.vertices.size());
  for (size_t i = 0; i < patch.vertices.size(); ++i) {
    SCOPED_TRACE(i);
    const Vec3d& p = patch.vertices[i].pos;  // unscaled, z = 0
    const double length = std::sqrt(p.x * p.x + p.y * p.y + 16.0);
    EXPECT_DOUBLE_EQ(arrays.lightDirections[3 * i], -p.x / length);
    EXPECT_DOUBLE_EQ(arrays.lightDirections[3 * i + 1], -p.y / length);
    EXPECT_DOUBLE_EQ(arrays.lightDirections[3 * i + 2], 4.0 / length);
  }
}

TEST(ComputePatchArrays, DegenerateCasesGiveZeroVectorsNotNaN) {
  // Every vertex at one point: every triangle has zero area.
  Patch patch = makePatch(makeFlatGrid(2), makeFlatGrid(2), 2);
  // Zero weights cancel the details, so each midpoint becomes the average of two equal points and
  // all 15 vertices meet at the pinned corner.
  setWeights(patch, DoubleArray{0.0, 0.0});
  const Vec3d point{1.0, 2.0, 3.0};
  pinCorners(patch, point, point, point);
  rebuildPositions(patch);
  patch.lightVec = point;  // and every vertex sits exactly at the light
  PatchArrays arrays;
  computePatchArrays(patch, true, arrays);
  // The sizes are checked first, since the loops over the values would pass on empty arrays.
  ASSERT_EQ(arrays.faceNormals.size(), 3u * 16u);
  for (double value : arrays.faceNormals) EXPECT_EQ(value, 0.0);
  ASSERT_EQ(arrays.lightDirections.size(), 3u * 15u);
  for (double value : arrays.lightDirections) EXPECT_EQ(value, 0.0);

  // One collapsed triangle and one vertex at the light among healthy ones.
  Patch mixed = makePatch(makeFlatGrid(1), makeFlatGrid(1), 1);
  setWeights(mixed, DoubleArray{1.0, 0.0});
  pinShapeCorners(mixed, 0);
  rebuildPositions(mixed);
  // Moving vertex 3 comes after the rebuild, which would otherwise put it back. Triangle (3, 4, 5)
  // also changes shape but keeps an area, so its normal still has length 1.
  mixed.vertices[3].pos = mixed.vertices[1].pos;  // triangles (0,1,3) and (3,1,4) collapse
  // The light lands on vertex 4 alone, which must get a zero direction while the other five keep
  // unit length.
  mixed.lightVec = mixed.vertices[4].pos;
  computePatchArrays(mixed, true, arrays);
  EXPECT_TRUE(allFinite(arrays.faceNormals));
  EXPECT_TRUE(allFinite(arrays.lightDirections));
  static const double kExpectedNormalLength[] = {0.0, 0.0, 1.0, 1.0};
  for (size_t t = 0; t < 4; ++t) EXPECT_DOUBLE_EQ(lengthAt(arrays.faceNormals, t), kExpectedNormalLength[t]) << t;
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(lengthAt(arrays.lightDirections, i), i == 4 ? 0.0 : 1.0) << "vertex " << i;
  }
}

TEST(ComputePatchArrays, ReusesItsStorage) {
  Patch patch = makePatch(makeRandomGrid(5, 41u), makeRandomGrid(5, 42u), 5);
  setWeights(patch, DoubleArray{0.5, 0.5});
  pinShapeCorners(patch, 0);
  PatchArrays arrays;
  rebuildPositions(patch);
  computePatchArrays(patch, true, arrays);
  // The addresses are noted after the first full computation; later calls of the same size must
  // write into the same blocks.
  const double* coords = arrays.coords.data();
  const double* directions = arrays.lightDirections.data();
  const double* normals = arrays.faceNormals.data();
  rebuildPositions(patch);
  // Switching normal mapping off in between must not give up the light directions' storage, or the
  // next call with it on would have to allocate again.
  computePatchArrays(patch, false, arrays);
  computePatchArrays(patch, true, arrays);
  EXPECT_EQ(arrays.coords.data(), coords);
  EXPECT_EQ(arrays.lightDirections.data(), directions);
  EXPECT_EQ(arrays.faceNormals.data(), normals);
}

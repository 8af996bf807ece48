/*
 * Checks how makePatch turns two vertex grids, one per shape, into a triangular patch. Vertices
 * are numbered row by row, and rowStart, the parent links and the triangle list all refer to those
 * numbers. A corner stores its absolute position as its detail, while a midpoint stores its offset
 * from the middle of its two parents, so the expected details are worked out here straight from
 * the grids. The final test runs a copied patch through setWeights, pinCorners and
 * rebuildPositions, in that order, to show that a copy owns its storage.
 */
#include "patch/build.h"

#include <gtest/gtest.h>

#include "patch/evaluate.h"
#include "tests/patch/grids.h"

namespace {

// EXPECT_DOUBLE_EQ allows four units in the last place, so a sum evaluated in another order still
// passes. The checks are not fatal and name no vertex, which is why callers that loop set a
// SCOPED_TRACE first.
void expectVecEq(const Vec3d& actual, const Vec3d& expected) {
  EXPECT_DOUBLE_EQ(actual.x, expected.x);
  EXPECT_DOUBLE_EQ(actual.y, expected.y);
  EXPECT_DOUBLE_EQ(actual.z, expected.z);
}

// The two seeds differ by 86 at the same level, so the two shapes are different grids. They depend
// on the level alone, which makes repeated calls for one level build the same patch.
Patch makeRandomPatch(int maxLevel) {
  return makePatch(makeRandomGrid(maxLevel, 11u + maxLevel), makeRandomGrid(maxLevel, 97u + maxLevel), maxLevel);
}

}  // namespace

TEST(MakePatch, SizesFollowTheLevel) {
  struct Case {
    int level;
    int edgeVertices;
    int vertices;
    int nodes;
  };
  // With side = 2^level, an edge has side + 1 vertices, the patch (side + 1)(side + 2) / 2, and
  // the node count sums the powers of four up to 4^level. Level 3 gives 9 edge vertices, 9 * 10 /
  // 2 = 45 vertices and 1 + 4 + 16 + 64 = 85 nodes.
  static const Case kCases[] = {
      {0, 2, 3, 1},          {1, 3, 6, 5},          {2, 5, 15, 21},
      {3, 9, 45, 85},        {4, 17, 153, 341},     {5, 33, 561, 1365},
      {6, 65, 2145, 5461},   {7, 129, 8385, 21845}, {8, 257, 33153, 87381},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(computeEdgeVertexCount(c.level), c.edgeVertices);
    EXPECT_EQ(computeVertexCount(c.level), c.vertices);
    const Patch patch = makeRandomPatch(c.level);
    EXPECT_EQ(patch.maxLevel, c.level);
    ASSERT_EQ(patch.vertices.size(), static_cast<size_t>(c.vertices));
    // Fatal on a wrong size, because the call to back() further down is undefined on an empty
    // array.
    ASSERT_EQ(patch.rowStart.size(), static_cast<size_t>(c.edgeVertices));
    EXPECT_EQ(patch.nodes.size(), static_cast<size_t>(c.nodes));
    EXPECT_EQ(patch.nodeCount, c.nodes);
    const size_t side = static_cast<size_t>(1) << c.level;
    // A new patch already holds its finest triangle list: side * side triangles of three indices,
    // so 192 entries at level 3.
    EXPECT_EQ(patch.triangles.size(), 3 * side * side);
    // The top row holds a single vertex, so its start is also the last vertex index, for example
    // 14 at level 2.
    EXPECT_EQ(patch.rowStart.back(), c.vertices - 1);
  }
}

// Row r holds side + 1 - r vertices, and each start is the sum of the rows before it. At level 2
// the rows hold 5, 4, 3, 2 and 1 vertices, giving starts 0, 5, 9, 12 and 14. Setting maxLevel on
// an otherwise default patch is enough for buildRowStart.
TEST(BuildRowStart, RowsShrinkByOne) {
  struct Case {
    int level;
    IntArray expected;
  };
  static const Case kCases[] = {
      {0, {0, 2}},
      {1, {0, 3, 5}},
      {2, {0, 5, 9, 12, 14}},
      {4, {0, 17, 33, 48, 62, 75, 87, 98, 108, 117, 125, 132, 138, 143, 147, 150, 152}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.level);
    Patch patch;
    patch.maxLevel = c.level;
    buildRowStart(patch);
    EXPECT_EQ(patch.rowStart, c.expected);
    buildRowStart(patch);
    EXPECT_EQ(patch.rowStart, c.expected) << "a second call must not append";
  }
}

TEST(MakePatch, VerticesKeepBothShapesInIndexOrder) {
  const int level = 3;
  const DoubleArray first = makeRandomGrid(level, 1u);
  const DoubleArray second = makeRandomGrid(level, 2u);
  const Patch patch = makePatch(first, second, level);
  for (int i = 0; i < computeVertexCount(level); ++i) {
    SCOPED_TRACE(i);
    const PatchVertex& vertex = patch.vertices[static_cast<size_t>(i)];
    EXPECT_EQ(vertex.index, i);
    // The size checks are fatal so that the indexing below cannot run past a short array.
    ASSERT_EQ(vertex.shapePos.size(), 2u);
    ASSERT_EQ(vertex.detail.size(), 2u);
    expectVecEq(vertex.shapePos[0], gridPoint(first, i));
    expectVecEq(vertex.shapePos[1], gridPoint(second, i));
  }
}

// A vertex is either a corner without parents or a midpoint with two different ones. At level 0
// all three vertices are corners, so the midpoint branch is first reached at level 1.
TEST(MakePatch, CornersAndMidpointsAreFlaggedExclusively) {
  for (int level = 0; level <= 5; ++level) {
    SCOPED_TRACE(level);
    const Patch patch = makeRandomPatch(level);
    const int corners[3] = {cornerIndex(patch, 0), cornerIndex(patch, 1), cornerIndex(patch, 2)};
    int cornerCount = 0;
    for (const PatchVertex& vertex : patch.vertices) {
      const bool isCorner = vertex.index == corners[0] || vertex.index == corners[1] || vertex.index == corners[2];
      EXPECT_EQ(vertex.isCorner, isCorner ? 1 : 0) << "vertex " << vertex.index;
      EXPECT_EQ(vertex.hasParents, isCorner ? 0 : 1) << "vertex " << vertex.index;
      if (isCorner) {
        ++cornerCount;
        EXPECT_EQ(vertex.parentA, kNoIndex);
        EXPECT_EQ(vertex.parentB, kNoIndex);
      } else {
        EXPECT_GE(vertex.parentA, 0);
        EXPECT_GE(vertex.parentB, 0);
        EXPECT_NE(vertex.parentA, vertex.parentB);
      }
    }
    EXPECT_EQ(cornerCount, 3);
  }
}

// The weights come from a later setWeights call, so a new patch has none. The light starts at (1,
// 0, 0), a value the copy test below relies on when it expects z to be 0.
TEST(MakePatch, LeavesWeightsAndTexCoordsEmptyAndLightOnX) {
  const Patch patch = makeRandomPatch(2);
  EXPECT_TRUE(patch.weights.empty());
  EXPECT_TRUE(patch.texCoords.empty());
  expectVecEq(patch.lightVec, Vec3d{1.0, 0.0, 0.0});
}

// With no edge to split, each detail equals the grid point itself: vertex 1 keeps (4, 5, 6) for
// the first shape and (-4, -5, -6) for the second.
TEST(MakePatch, Level0IsThreeCornersWithAbsoluteDetails) {
  const DoubleArray first = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const DoubleArray second = {-1, -2, -3, -4, -5, -6, -7, -8, -9};
  const Patch patch = makePatch(first, second, 0);
  ASSERT_EQ(patch.vertices.size(), 3u);
  EXPECT_EQ(patch.rowStart, (IntArray{0, 2}));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const PatchVertex& vertex = patch.vertices[static_cast<size_t>(i)];
    EXPECT_EQ(vertex.isCorner, 1);
    expectVecEq(vertex.detail[0], gridPoint(first, i));
    expectVecEq(vertex.detail[1], gridPoint(second, i));
  }
  EXPECT_EQ(patch.triangles, (IntArray{0, 1, 2}));
}

// L = 1:      5
//            3 4
//           0 1 2
TEST(MakePatch, Level1DetailsAreOffsetsFromEdgeMidpoints) {
  // Worked for vertex 1 of the first shape: its point is (1.25, 0.5, -1), its parents 0 and 2 lie
  // at (0, 0, 0) and (2, 0, 0), so the middle is (1, 0, 0) and the detail (0.25, 0.5, -1).
  const DoubleArray first = {0, 0, 0, 1.25, 0.5, -1, 2, 0, 0, 0.25, 1, 3, 1, 1, 0.5, 0, 2, 0};
  const DoubleArray second = {1, 1, 1, 3, 4, 5, -2, 6, 0, 7, -1, 2, 0.5, 0.5, 0.5, 8, 8, 8};
  const Patch patch = makePatch(first, second, 1);
  EXPECT_EQ(patch.rowStart, (IntArray{0, 3, 5}));
  struct Case {
    int vertex;
    int parentA;
    int parentB;
  };
  // The parents run round the triangle, 0 to 2, 2 to 5 and 5 to 0. Swapping a pair would leave the
  // detail unchanged, but the order itself is checked too.
  static const Case kCases[] = {{1, 0, 2}, {4, 2, 5}, {3, 5, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.vertex);
    const PatchVertex& vertex = patch.vertices[static_cast<size_t>(c.vertex)];
    EXPECT_EQ(vertex.parentA, c.parentA);
    EXPECT_EQ(vertex.parentB, c.parentB);
    const DoubleArray* grids[2] = {&first, &second};
    for (int s = 0; s < 2; ++s) {
      const Vec3d own = gridPoint(*grids[s], c.vertex);
      const Vec3d a = gridPoint(*grids[s], c.parentA);
      const Vec3d b = gridPoint(*grids[s], c.parentB);
      expectVecEq(vertex.detail[static_cast<size_t>(s)],
                  Vec3d{own.x - (a.x + b.x) * 0.5, own.y - (a.y + b.y) * 0.5, own.z - (a.z + b.z) * 0.5});
    }
  }
  for (int corner : {0, 2, 5}) {
    SCOPED_TRACE(corner);
    expectVecEq(patch.vertices[static_cast<size_t>(corner)].detail[0], gridPoint(first, corner));
    expectVecEq(patch.vertices[static_cast<size_t>(corner)].detail[1], gridPoint(second, corner));
  }
}

// Grid coordinates are small whole numbers, so halving their sums is exact and the midpoint
// details can be compared with plain zero instead of a tolerance.
TEST(MakePatch, FlatGridHasZeroDetailsBelowTheCorners) {
  for (int level = 0; level <= 6; ++level) {
    SCOPED_TRACE(level);
    const DoubleArray grid = makeFlatGrid(level);
    const Patch patch = makePatch(grid, grid, level);
    const double side = 1 << level;
    const Vec3d cornerPositions[3] = {{0, 0, 0}, {side, 0, 0}, {0, side, 0}};
    for (int corner = 0; corner < 3; ++corner) {
      const PatchVertex& vertex = patch.vertices[static_cast<size_t>(cornerIndex(patch, corner))];
      expectVecEq(vertex.detail[0], cornerPositions[corner]);
      expectVecEq(vertex.detail[1], cornerPositions[corner]);
    }
    for (const PatchVertex& vertex : patch.vertices) {
      // Corner details are absolute positions, not offsets, and were checked above.
      if (vertex.isCorner) continue;
      for (const Vec3d& d : vertex.detail) {
        EXPECT_EQ(d.x, 0.0) << "vertex " << vertex.index;
        EXPECT_EQ(d.y, 0.0) << "vertex " << vertex.index;
        EXPECT_EQ(d.z, 0.0) << "vertex " << vertex.index;
      }
    }
  }
}

// Both shapes go through the same arithmetic on the same input, so the results must match bit for
// bit and EXPECT_EQ is right here.
TEST(MakePatch, IdenticalGridsGiveIdenticalDetails) {
  const DoubleArray grid = makeRandomGrid(4, 5u);
  const Patch patch = makePatch(grid, grid, 4);
  for (const PatchVertex& vertex : patch.vertices) {
    EXPECT_EQ(vertex.detail[0].x, vertex.detail[1].x);
    EXPECT_EQ(vertex.detail[0].y, vertex.detail[1].y);
    EXPECT_EQ(vertex.detail[0].z, vertex.detail[1].z);
  }
}

TEST(ComputeDetails, UsesParentShapePositionsNotTheirDetails) {
  Patch patch = makeRandomPatch(2);
  // Spoil every detail; recomputing in reverse order must restore them all.
  const Patch built = patch;
  for (PatchVertex& vertex : patch.vertices) {
    for (Vec3d& d : vertex.detail) d = Vec3d{1e9, -1e9, 1e9};
  }
  // Going downwards handles many midpoints while their parents still hold 1e9, so reading a
  // parent's detail instead of its shapePos would show up. The counter is a signed int because an
  // unsigned one would never drop below zero.
  for (int i = static_cast<int>(patch.vertices.size()) - 1; i >= 0; --i) computeDetails(patch.vertices, i);
  for (size_t i = 0; i < patch.vertices.size(); ++i) {
    SCOPED_TRACE(i);
    for (size_t s = 0; s < 2; ++s) expectVecEq(patch.vertices[i].detail[s], built.vertices[i].detail[s]);
  }
}

TEST(MakePatch, CopySharesNothingWithItsSource) {
  const Patch source = makeRandomPatch(3);
  const Patch pristine = source;
  Patch copy = source;

  setWeights(copy, DoubleArray{0.25, 0.75});
  pinCorners(copy, Vec3d{100, 0, 0}, Vec3d{0, 100, 0}, Vec3d{0, 0, 100});
  rebuildPositions(copy);
  copy.triangles.push_back(0);
  copy.texCoords.push_back(1.0);
  // Vertex 7 is column 7 of the bottom row, a midpoint of the finest step. It is changed after
  // rebuildPositions, so its pos no longer matches its detail.
  copy.vertices[7].detail[0].x += 1.0;
  copy.vertices[7].shapePos[1].y += 1.0;
  copy.splits[0] = 999;
  copy.lightVec.z = 5.0;

  EXPECT_TRUE(source.weights.empty());
  EXPECT_TRUE(source.texCoords.empty());
  EXPECT_EQ(source.triangles, pristine.triangles);
  EXPECT_EQ(source.splits, pristine.splits);
  EXPECT_EQ(source.lightVec.z, 0.0);
  for (size_t i = 0; i < source.vertices.size(); ++i) {
    SCOPED_TRACE(i);
    expectVecEq(source.vertices[i].pos, pristine.vertices[i].pos);
    for (size_t s = 0; s < 2; ++s) {
      expectVecEq(source.vertices[i].detail[s], pristine.vertices[i].detail[s]);
      expectVecEq(source.vertices[i].shapePos[s], pristine.vertices[i].shapePos[s]);
    }
  }
  // The reference patch is itself a copy, so storage shared by all three would change in step and
  // still compare equal above. Comparing addresses rules that out.
  EXPECT_NE(copy.vertices.data(), source.vertices.data());
  EXPECT_NE(copy.vertices[7].detail.data(), source.vertices[7].detail.data());

  // The copy's parent links name its own vertices: its rebuilt midpoints sit
  // between its own (moved) corners.
  const PatchVertex& mid = copy.vertices[static_cast<size_t>(copy.splits[copy.splitStart[1] + 3])];
  const Vec3d& a = copy.vertices[static_cast<size_t>(mid.parentA)].pos;
  const Vec3d& b = copy.vertices[static_cast<size_t>(mid.parentB)].pos;
  const Vec3d blend{0.25 * mid.detail[0].x + 0.75 * mid.detail[1].x,
                    0.25 * mid.detail[0].y + 0.75 * mid.detail[1].y,
                    0.25 * mid.detail[0].z + 0.75 * mid.detail[1].z};
  expectVecEq(mid.pos, Vec3d{(a.x + b.x) * 0.5 + blend.x, (a.y + b.y) * 0.5 + blend.y, (a.z + b.z) * 0.5 + blend.z});
  // Grid coordinates lie in [-10, 10], so two grid points add up to at most 60. The coordinates of
  // a pinned corner alone sum to 100, so a total above 100 can only come from the moved corners.
  EXPECT_GT(a.x + a.y + a.z + b.x + b.y + b.z, 100.0) << "parents are the copy's pinned corners";
}

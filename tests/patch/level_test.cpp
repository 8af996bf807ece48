/*
 * Checks selectLevel, which fills patch.triangles with index triples that sample the finest vertex
 * grid at a coarser spacing. Small lists are compared with triangles worked out by hand, then
 * levels outside the patch's range and repeated calls are tried. The closing test looks at the
 * geometry for patches up to level 6, turning indices back into columns and rows to check spacing,
 * winding and the number of edges.
 */
#include "patch/level.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "patch/build.h"

namespace {

// selectLevel reads only maxLevel and rowStart.
Patch makeGridOnly(int maxLevel) {
  Patch patch;
  // Must be set before buildRowStart, which derives the row lengths from it.
  patch.maxLevel = maxLevel;
  buildRowStart(patch);
  return patch;
}

// Copies the three indices of triangle t. Nothing checks the range, so the list must hold at least
// 3 * t + 3 entries.
IntArray triangle(const IntArray& list, size_t t) {
  return IntArray(list.begin() + 3 * t, list.begin() + 3 * t + 3);
}

// Column and row of a vertex in the finest grid.
struct GridPosition {
  int c;
  int r;
};

// Walks the rows in the order in which vertices are numbered, so entry i belongs to vertex i. At L
// = 1, entry 4 is column 1, row 1.
std::vector<GridPosition> gridPositions(const Patch& patch) {
  const int side = 1 << patch.maxLevel;
  std::vector<GridPosition> positions;
  for (int r = 0; r <= side; ++r) {
    for (int c = 0; c <= side - r; ++c) positions.push_back({c, r});
  }
  return positions;
}

}  // namespace

TEST(SelectLevel, WorkedExamples) {
  struct Case {
    const char* name;
    int maxLevel;
    int level;
    IntArray expected;
  };
  static const Case kCases[] = {
      {"L0 level 0", 0, 0, {0, 1, 2}},
      {"L0 level 3", 0, 3, {0, 1, 2}},
      {"L1 level 0", 1, 0, {0, 2, 5}},
      // L = 1:  5
      //        3 4
      //       0 1 2
      {"L1 level 1", 1, 1, {0, 1, 3, 3, 1, 4, 1, 2, 4, 3, 4, 5}},
      {"L1 level 4", 1, 4, {0, 1, 3, 3, 1, 4, 1, 2, 4, 3, 4, 5}},
      {"L4 level 0", 4, 0, {0, 16, 152}},
      {"L5 level 0", 5, 0, {0, 32, 560}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Patch patch = makeGridOnly(c.maxLevel);
    selectLevel(patch, c.level);
    EXPECT_EQ(patch.triangles, c.expected);
  }
}

TEST(SelectLevel, Level2OfLevel4Patch) {
  Patch patch = makeGridOnly(4);
  // The spacing is 2^(4 - 2) = 4, and row 4 starts at vertex 62, so the first triangle is (0, 4,
  // 62). The strips hold 7, 5, 3 and 1 triangles, 16 in all, and the last uses row 12, which
  // starts at 138, and the top vertex 152.
  selectLevel(patch, 2);
  ASSERT_EQ(patch.triangles.size(), 48u);
  static const IntArray kFirstRow[] = {{0, 4, 62},   {62, 4, 66}, {4, 8, 66},   {66, 8, 70},
                                       {8, 12, 70}, {70, 12, 74}, {12, 16, 74}};
  for (size_t t = 0; t < 7; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(triangle(patch.triangles, t), kFirstRow[t]);
  }
  EXPECT_EQ(triangle(patch.triangles, 15), (IntArray{138, 142, 152}));
}

TEST(SelectLevel, LevelAboveMaxGivesFinestList) {
  for (int maxLevel = 0; maxLevel <= 5; ++maxLevel) {
    SCOPED_TRACE(maxLevel);
    Patch patch = makeGridOnly(maxLevel);
    selectLevel(patch, maxLevel);
    const IntArray finest = patch.triangles;
    // Level 31 is far beyond these patches. Uncapped, a spacing of 1 << (maxLevel - level) would
    // have a negative shift count, which is undefined.
    for (int level : {maxLevel + 1, maxLevel + 3, 31}) {
      selectLevel(patch, level);
      EXPECT_EQ(patch.triangles, finest) << "level " << level;
    }
  }
}

TEST(SelectLevel, CallingTwiceReplacesTheList) {
  Patch patch = makeGridOnly(3);
  selectLevel(patch, 2);
  const IntArray once = patch.triangles;
  selectLevel(patch, 2);
  EXPECT_EQ(patch.triangles, once);
  // Shrinking to one triangle and growing back shows that no entries of a previous list survive.
  selectLevel(patch, 0);
  selectLevel(patch, 2);
  EXPECT_EQ(patch.triangles, once);
}

TEST(SelectLevel, NegativeLevelGivesNoTriangles) {
  Patch patch = makeGridOnly(3);
  // Fills the list first, since a new patch has none and the check below would prove nothing.
  selectLevel(patch, 3);
  selectLevel(patch, -1);
  EXPECT_TRUE(patch.triangles.empty());
}

// At every level the list holds 4^level triangles on the vertices spaced
// s = 2^(L - level) apart, each of area s^2 / 2 and with the same
// counter-clockwise turn in the (column, row) plane, and together they
// cover every sampled edge.
TEST(SelectLevel, TrianglesTileTheGridWithOneWinding) {
  for (int maxLevel = 0; maxLevel <= 6; ++maxLevel) {
    Patch patch = makeGridOnly(maxLevel);
    const std::vector<GridPosition> position = gridPositions(patch);
    for (int level = 0; level <= maxLevel; ++level) {
      SCOPED_TRACE(::testing::Message() << "L " << maxLevel << " level " << level);
      selectLevel(patch, level);
      const int step = 1 << (maxLevel - level);
      const size_t triangleCount = patch.triangles.size() / 3;
      ASSERT_EQ(triangleCount, static_cast<size_t>(1) << (2 * level));
      std::set<std::pair<int, int>> edges;
      for (size_t t = 0; t < triangleCount; ++t) {
        const IntArray tri = triangle(patch.triangles, t);
        const GridPosition a = position[static_cast<size_t>(tri[0])];
        const GridPosition b = position[static_cast<size_t>(tri[1])];
        const GridPosition c = position[static_cast<size_t>(tri[2])];
        for (const GridPosition& p : {a, b, c}) {
          ASSERT_EQ(p.c % step, 0);
          ASSERT_EQ(p.r % step, 0);
        }
        // Cross product of the sides from a to b and from a to c; its sign gives the turn and its
        // size twice the area. For (0, 1, 3) at L = 1 it is 1 * 1 - 0 * 0 = 1.
        const int twiceArea = (b.c - a.c) * (c.r - a.r) - (b.r - a.r) * (c.c - a.c);
        ASSERT_EQ(twiceArea, step * step) << "triangle " << t;
        for (int k = 0; k < 3; ++k) {
          const int u = tri[static_cast<size_t>(k)], v = tri[static_cast<size_t>((k + 1) % 3)];
          // Ordering the two ends makes an edge shared by neighbouring triangles count once.
          edges.insert({std::min(u, v), std::max(u, v)});
        }
      }
      const size_t m = static_cast<size_t>(1) << level;
      // At level 1, m = 2 gives 9 edges: four triangles have 12 sides, and the 3 inner edges are
      // each shared by two.
      EXPECT_EQ(edges.size(), 3 * m * (m + 1) / 2);
    }
  }
}

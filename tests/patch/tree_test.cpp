/*
 * Checks the quadtree and the split table that makePatch builds over a triangular vertex grid.
 * Small levels are compared with complete hand-written tables, larger ones with counts and with
 * rules that hold at any level. The split table is one flat array of three-int records (midpoint,
 * endpoint, endpoint), cut into levels by splitStart and splitCount, and levelList extracts one
 * such level. The last tests call registerSplit and the vertex flag helpers directly, on a
 * finished patch, a hand-made one and a lone vertex.
 */
#include "patch/tree.h"

#include <gtest/gtest.h>

#include <vector>

#include "patch/build.h"
#include "tests/patch/grids.h"

namespace {

Patch makeFlatPatch(int maxLevel) {
  const DoubleArray grid = makeFlatGrid(maxLevel);
  return makePatch(grid, grid, maxLevel);
}

// The records of one level, as written in the split table.
IntArray levelList(const Patch& patch, int level) {
  // Both splitStart and splitCount are measured in ints, not records, so they serve as iterator
  // offsets unscaled; a level with 9 ints holds three records.
  const size_t slot = static_cast<size_t>(level);
  const auto begin = patch.splits.begin() + patch.splitStart[slot];
  return IntArray(begin, begin + patch.splitCount[slot]);
}

struct ExpectedNode {
  int id;
  int parent;
  int children[4];
  int corners[3];
};

void expectNodes(const Patch& patch, const std::vector<ExpectedNode>& expected) {
  // A fatal failure here leaves only this helper, which is enough to keep the loop from indexing
  // past a node array that came out too short.
  ASSERT_EQ(patch.nodes.size(), expected.size());
  for (const ExpectedNode& e : expected) {
    SCOPED_TRACE(e.id);
    // Ids double as positions in the node array, so the lookup by id and the id check below
    // together prove that numbering.
    const QuadNode& node = patch.nodes[static_cast<size_t>(e.id)];
    EXPECT_EQ(node.id, e.id);
    EXPECT_EQ(node.parent, e.parent);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(node.children[k], e.children[k]) << "child " << k;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(node.corners[k], e.corners[k]) << "corner " << k;
  }
}

// Short form for the tables below, where it marks the root's missing parent and the missing
// children of leaves.
constexpr int N = kNoIndex;

}  // namespace

TEST(BuildTree, Level0IsOneLeafAndNoSplits) {
  const Patch patch = makeFlatPatch(0);
  expectNodes(patch, {{0, N, {N, N, N, N}, {0, 1, 2}}});
  EXPECT_EQ(patch.nodeCount, 1);
  EXPECT_TRUE(patch.splits.empty());
  for (int count : patch.splitCount) EXPECT_EQ(count, 0);
  for (const PatchVertex& vertex : patch.vertices) EXPECT_EQ(vertex.hasParents, 0);
}

// L = 1:      5
//            3 4
//           0 1 2
TEST(BuildTree, Level1NodesAndSplitList) {
  const Patch patch = makeFlatPatch(1);
  expectNodes(patch, {
                         {0, N, {1, 2, 3, 4}, {0, 2, 5}},
                         {1, 0, {N, N, N, N}, {0, 1, 3}},
                         {2, 0, {N, N, N, N}, {2, 4, 1}},
                         {3, 0, {N, N, N, N}, {5, 3, 4}},
                         {4, 0, {N, N, N, N}, {1, 4, 3}},
                     });
  // Level 0 has no records. Level 1 halves the three edges of the root: 1 lies between 0 and 2, 4
  // between 2 and 5, 3 between 5 and 0, which makes 9 ints.
  EXPECT_EQ(patch.splitCount, (IntArray{0, 9}));
  EXPECT_EQ(levelList(patch, 1), (IntArray{1, 0, 2, 4, 2, 5, 3, 5, 0}));
}

// L = 2:        14
//             12  13
//           9   10  11
//         5   6   7   8
//       0   1   2   3   4
TEST(BuildTree, Level2NodesAndSplitLists) {
  const Patch patch = makeFlatPatch(2);
  expectNodes(patch, {
                         {0, N, {1, 6, 11, 16}, {0, 4, 14}},
                         {1, 0, {2, 3, 4, 5}, {0, 2, 9}},
                         {2, 1, {N, N, N, N}, {0, 1, 5}},
                         {3, 1, {N, N, N, N}, {2, 6, 1}},
                         {4, 1, {N, N, N, N}, {9, 5, 6}},
                         {5, 1, {N, N, N, N}, {1, 6, 5}},
                         {6, 0, {7, 8, 9, 10}, {4, 11, 2}},
                         {7, 6, {N, N, N, N}, {4, 8, 3}},
                         {8, 6, {N, N, N, N}, {11, 7, 8}},
                         {9, 6, {N, N, N, N}, {2, 3, 7}},
                         {10, 6, {N, N, N, N}, {8, 7, 3}},
                         {11, 0, {12, 13, 14, 15}, {14, 9, 11}},
                         {12, 11, {N, N, N, N}, {14, 12, 13}},
                         {13, 11, {N, N, N, N}, {9, 10, 12}},
                         {14, 11, {N, N, N, N}, {11, 13, 10}},
                         {15, 11, {N, N, N, N}, {12, 10, 13}},
                         {16, 0, {17, 18, 19, 20}, {2, 11, 9}},
                         {17, 16, {N, N, N, N}, {2, 7, 6}},
                         {18, 16, {N, N, N, N}, {11, 10, 7}},
                         {19, 16, {N, N, N, N}, {9, 6, 10}},
                         {20, 16, {N, N, N, N}, {7, 10, 6}},
                     });
  EXPECT_EQ(patch.splitCount, (IntArray{0, 9, 27}));
  EXPECT_EQ(levelList(patch, 1), (IntArray{2, 0, 4, 11, 4, 14, 9, 14, 0}));
  // Nodes 1, 6 and 11 contribute three records each. Node 16, the middle triangle with corners 2,
  // 11 and 9, adds none, because its edges were already split from the neighbouring side; the list
  // therefore has 27 ints and not 36.
  EXPECT_EQ(levelList(patch, 2),
            (IntArray{1, 0, 2, 6, 2, 9, 5, 9, 0, 8, 4, 11, 7, 11, 2, 3, 2, 4, 12, 14, 9, 10, 9, 11, 13, 11, 14}));
}

TEST(BuildTree, CountsPerLevel) {
  struct Case {
    int level;
    int nodes;
    IntArray intsPerLevel;  // levels 0 .. L
    int records;
  };
  // Node counts follow (4^(L+1) - 1) / 3, so level 2 has 63 / 3 = 21. Level k splits the 3n(n + 1)
  // / 2 edges of a triangle with n = 2^(k-1) segments per side: for k = 3, n = 4 gives 30 edges
  // and 90 ints.
  static const Case kCases[] = {
      {1, 5, {0, 9}, 3},
      {2, 21, {0, 9, 27}, 12},
      {3, 85, {0, 9, 27, 90}, 42},
      {4, 341, {0, 9, 27, 90, 324}, 150},
      {5, 1365, {0, 9, 27, 90, 324, 1224}, 558},
      {6, 5461, {0, 9, 27, 90, 324, 1224, 4752}, 2142},
      {7, 21845, {0, 9, 27, 90, 324, 1224, 4752, 18720}, 8382},
      {8, 87381, {0, 9, 27, 90, 324, 1224, 4752, 18720, 74304}, 33150},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.level);
    const Patch patch = makeFlatPatch(c.level);
    EXPECT_EQ(patch.nodeCount, c.nodes);
    EXPECT_EQ(patch.splitCount, c.intsPerLevel);
    EXPECT_EQ(patch.splits.size(), static_cast<size_t>(3 * c.records));
    // Each vertex except the three corners has one record: level 2 has 15 vertices and 12 records,
    // stored as 9 + 27 = 36 ints.
    EXPECT_EQ(c.records, static_cast<int>(patch.vertices.size()) - 3);
  }
}

TEST(BuildTree, LevelListsAreContiguousInLevelOrder) {
  for (int level = 0; level <= kMaxSupportedLevel; ++level) {
    SCOPED_TRACE(level);
    const Patch patch = makeFlatPatch(level);
    ASSERT_EQ(patch.splitStart.size(), static_cast<size_t>(level) + 1);
    ASSERT_EQ(patch.splitCount.size(), static_cast<size_t>(level) + 1);
    EXPECT_EQ(patch.splitStart[0], 0);
    EXPECT_EQ(patch.splitCount[0], 0);
    // Running end of the levels seen so far. For level 2 the starts are 0, 0 and 9, and the end
    // reaches 36, the size of the whole table, so there are neither gaps nor spare slots.
    int end = 0;
    for (int k = 1; k <= level; ++k) {
      EXPECT_EQ(patch.splitStart[static_cast<size_t>(k)], end) << "level " << k;
      end += patch.splitCount[static_cast<size_t>(k)];
    }
    EXPECT_EQ(static_cast<size_t>(end), patch.splits.size());
  }
}

// Every non-corner vertex is the midpoint of exactly one record; on the flat
// grid a record's midpoint lies exactly between its endpoints, and both
// endpoints are corners or midpoints of an earlier level.
TEST(BuildTree, EveryMidpointIsSplitOnceFromEarlierLevels) {
  for (int level = 0; level <= kMaxSupportedLevel; ++level) {
    SCOPED_TRACE(level);
    const DoubleArray grid = makeFlatGrid(level);
    const Patch patch = makePatch(grid, grid, level);
    // Holds the level at which each vertex came into being, with -1 for not yet. Corners count as
    // level 0, since they exist before any split.
    std::vector<int> madeAtLevel(patch.vertices.size(), -1);
    for (int corner = 0; corner < 3; ++corner) madeAtLevel[static_cast<size_t>(cornerIndex(patch, corner))] = 0;
    for (int k = 1; k <= level; ++k) {
      const IntArray list = levelList(patch, k);
      for (size_t i = 0; i < list.size(); i += 3) {
        const int mid = list[i], a = list[i + 1], b = list[i + 2];
        ASSERT_EQ(madeAtLevel[static_cast<size_t>(mid)], -1) << "vertex " << mid << " split twice";
        ASSERT_GE(madeAtLevel[static_cast<size_t>(a)], 0) << "endpoint " << a << " of " << mid;
        // An endpoint made in the same level would carry the value k and fail here, while one not
        // made yet is still -1 and fails the check before. Together they allow a level's records
        // to be worked through in any order once the earlier levels are done.
        ASSERT_LT(madeAtLevel[static_cast<size_t>(a)], k);
        ASSERT_GE(madeAtLevel[static_cast<size_t>(b)], 0) << "endpoint " << b << " of " << mid;
        ASSERT_LT(madeAtLevel[static_cast<size_t>(b)], k);
        const Vec3d m = gridPoint(grid, mid), pa = gridPoint(grid, a), pb = gridPoint(grid, b);
        // Compared without tolerance and without a division: twice the midpoint must equal the sum
        // of the endpoints to the last bit.
        ASSERT_EQ(2 * m.x, pa.x + pb.x) << "vertex " << mid;
        ASSERT_EQ(2 * m.y, pa.y + pb.y) << "vertex " << mid;
        const PatchVertex& vertex = patch.vertices[static_cast<size_t>(mid)];
        // The vertex stores its endpoints in the same order as the record, so swapping them in
        // only one of the two places fails.
        ASSERT_EQ(vertex.parentA, a);
        ASSERT_EQ(vertex.parentB, b);
        madeAtLevel[static_cast<size_t>(mid)] = k;
      }
    }
    for (size_t i = 0; i < madeAtLevel.size(); ++i) ASSERT_GE(madeAtLevel[i], 0) << "vertex " << i << " never split";
  }
}

// Depth-first pre-order: the root's children start their subtrees at
// 1, 1 + s, 1 + 2s, 1 + 3s with s = (4^L - 1) / 3, every child names its
// parent, and the leaves are exactly the nodes at depth L.
TEST(BuildTree, NodesAreNumberedDepthFirst) {
  for (int level = 1; level <= 6; ++level) {
    SCOPED_TRACE(level);
    const Patch patch = makeFlatPatch(level);
    // For level 2 this is (16 - 1) / 3 = 5, which puts the root's children at 1, 6, 11 and 16.
    const int subtree = ((1 << (2 * level)) - 1) / 3;
    const QuadNode& root = patch.nodes[0];
    for (int k = 0; k < 4; ++k) EXPECT_EQ(root.children[k], 1 + k * subtree);
    std::vector<int> depth(patch.nodes.size(), 0);
    int leafCount = 0;
    // One forward pass is enough to fill in the depths because a child has a larger id than its
    // parent, which is asserted below; otherwise a depth would be read before it was set.
    for (const QuadNode& node : patch.nodes) {
      if (node.children[0] == kNoIndex) {
        for (int k = 0; k < 4; ++k) EXPECT_EQ(node.children[k], kNoIndex);
        EXPECT_EQ(depth[static_cast<size_t>(node.id)], level) << "leaf " << node.id;
        ++leafCount;
        continue;
      }
      for (int k = 0; k < 4; ++k) {
        const int child = node.children[k];
        ASSERT_GT(child, node.id);
        EXPECT_EQ(patch.nodes[static_cast<size_t>(child)].parent, node.id);
        depth[static_cast<size_t>(child)] = depth[static_cast<size_t>(node.id)] + 1;
      }
      EXPECT_EQ(node.children[0], node.id + 1);
    }
    EXPECT_EQ(leafCount, 1 << (2 * level));
  }
}

TEST(RegisterSplit, SecondRegistrationOfAMidpointAddsNothing) {
  Patch patch = makeFlatPatch(1);
  const IntArray before = patch.splits;
  // Vertex 1 already has the parents 0 and 2. Offering them in reverse order must neither add a
  // record nor swap the stored parents.
  registerSplit(patch, 1, 2, 0, 1);
  EXPECT_EQ(patch.splitCount, (IntArray{0, 9}));
  EXPECT_EQ(patch.splits, before);
  EXPECT_EQ(patch.vertices[1].parentA, 0);
  EXPECT_EQ(patch.vertices[1].parentB, 2);
}

TEST(RegisterSplit, AppendsToItsLevelAndSetsParents) {
  Patch patch;
  patch.maxLevel = 1;
  buildRowStart(patch);
  for (int i = 0; i < computeVertexCount(1); ++i) {
    PatchVertex vertex;
    vertex.index = i;
    patch.vertices.push_back(vertex);
  }
  patch.splitStart = {0, 0};
  patch.splitCount = {0, 0};
  // The table is given its full size beforehand, three records of three ints. registerSplit fills
  // slots from the level's start and moves splitCount on, so after two calls the count is 6 and
  // the last three slots remain unused.
  patch.splits.assign(9, kNoIndex);
  registerSplit(patch, 4, 2, 5, 1);
  registerSplit(patch, 1, 0, 2, 1);
  EXPECT_EQ(patch.splitCount, (IntArray{0, 6}));
  EXPECT_EQ(levelList(patch, 1), (IntArray{4, 2, 5, 1, 0, 2}));
  EXPECT_EQ(patch.vertices[4].hasParents, 1);
  EXPECT_EQ(patch.vertices[4].parentA, 2);
  EXPECT_EQ(patch.vertices[4].parentB, 5);
}

TEST(PatchVertexFlags, MarkCornerAndSetParents) {
  PatchVertex vertex;
  markCorner(vertex);
  EXPECT_EQ(vertex.isCorner, 1);
  EXPECT_EQ(vertex.hasParents, 0);
  setParents(vertex, 3, 8);
  // Gaining parents ends a vertex's time as a corner: setParents clears the corner flag as well as
  // setting its own.
  EXPECT_EQ(vertex.isCorner, 0);
  EXPECT_EQ(vertex.hasParents, 1);
  EXPECT_EQ(vertex.parentA, 3);
  EXPECT_EQ(vertex.parentB, 8);
}

#include "import/base_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "morph/frame.h"
#include "core/vec3d_math.h"

namespace {

Vec3d vertexOf(const BaseMesh& mesh, int triangle, int corner) {
  return mesh.vertices[mesh.triangles[3 * triangle + corner]];
}

bool sameBits(Vec3d a, Vec3d b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Grid point (c, r) of a level-L grid: the vertex index inside the patch
// does not matter here, only its barycentric numerators (2^L - c - r, c, r).
struct GridPointCase {
  int c;
  int r;
};

} // namespace

TEST(BaseMesh, OctahedronSplitInFourGivesThirtyTwoTrianglesOverEighteenVertices) {
  const BaseMesh mesh = makeBaseMesh();
  ASSERT_EQ(static_cast<int>(mesh.vertices.size()), kBaseVertexCount);
  ASSERT_EQ(static_cast<int>(mesh.triangles.size()), 3 * kBaseTriangleCount);
  std::map<int, int> uses;
  for (int index : mesh.triangles) {
    ASSERT_GE(index, 0);
    ASSERT_LT(index, kBaseVertexCount);
    ++uses[index];
  }
  EXPECT_EQ(static_cast<int>(uses.size()), kBaseVertexCount) << "every vertex is a corner";
  for (int tip = 0; tip < 6; ++tip) {
    EXPECT_EQ(uses[tip], 4) << "tip " << tip;
  }
  for (int mid = 6; mid < kBaseVertexCount; ++mid) {
    EXPECT_EQ(uses[mid], 6) << "midpoint " << mid;
  }
}

TEST(BaseMesh, EveryTriangleWindsOutward) {
  const BaseMesh mesh = makeBaseMesh();
  for (int t = 0; t < kBaseTriangleCount; ++t) {
    SCOPED_TRACE("triangle " + std::to_string(t));
    const Vec3d a = vertexOf(mesh, t, 0), b = vertexOf(mesh, t, 1), c = vertexOf(mesh, t, 2);
    const Vec3d normal = cross(b - a, c - a);
    const Vec3d centroid = (a + (b + c)) * (1.0 / 3.0);
    EXPECT_GT(dot(normal, centroid), 0.0);
  }
}

TEST(BaseMesh, SurfaceIsClosedWithEveryEdgeUsedOnceEachWay) {
  const BaseMesh mesh = makeBaseMesh();
  std::map<std::pair<int, int>, int> directed;
  for (int t = 0; t < kBaseTriangleCount; ++t) {
    for (int e = 0; e < 3; ++e) {
      ++directed[{mesh.triangles[3 * t + e], mesh.triangles[3 * t + (e + 1) % 3]}];
    }
  }
  EXPECT_EQ(directed.size(), 3u * kBaseTriangleCount);
  for (const auto& entry : directed) {
    SCOPED_TRACE(std::to_string(entry.first.first) + "-" + std::to_string(entry.first.second));
    EXPECT_EQ(entry.second, 1);
    EXPECT_EQ(directed.count({entry.first.second, entry.first.first}), 1u);
  }
}

TEST(BaseMesh, TrackedControlVerticesFaceTheCamera) {
  const BaseMesh mesh = makeBaseMesh();
  for (int v : {kTrackedVertexA, kTrackedVertexB}) {
    SCOPED_TRACE("vertex " + std::to_string(v));
    const Vec3d p = mesh.vertices[v];
    EXPECT_GT(p.z / computeLength(p), 0.5);
  }
  EXPECT_GT(mesh.vertices[kTrackedVertexA].x, 0.0);
  EXPECT_LT(mesh.vertices[kTrackedVertexB].x, 0.0);
}

TEST(BaseMesh, GridCornersAreTheTriangleVerticesExactly) {
  const BaseMesh mesh = makeBaseMesh();
  for (int level : {0, 3, 5}) {
    const int steps = 1 << level;
    for (int t = 0; t < kBaseTriangleCount; ++t) {
      SCOPED_TRACE("level " + std::to_string(level) + " triangle " + std::to_string(t));
      EXPECT_TRUE(sameBits(computeGridRestPoint(mesh, t, 0, 0, level), vertexOf(mesh, t, 0)));
      EXPECT_TRUE(sameBits(computeGridRestPoint(mesh, t, steps, 0, level), vertexOf(mesh, t, 1)));
      EXPECT_TRUE(sameBits(computeGridRestPoint(mesh, t, 0, steps, level), vertexOf(mesh, t, 2)));
    }
  }
}

TEST(BaseMesh, GridPointsFollowTheTriangleParametrisation) {
  static const GridPointCase kCases[] = {{0, 0}, {32, 0}, {0, 32}, {1, 0}, {16, 16},
                                         {5, 11}, {31, 1}, {0, 17}, {10, 10}};
  const BaseMesh mesh = makeBaseMesh();
  for (const GridPointCase& g : kCases) {
    for (int t = 0; t < kBaseTriangleCount; ++t) {
      SCOPED_TRACE("c " + std::to_string(g.c) + " r " + std::to_string(g.r) + " triangle " +
                   std::to_string(t));
      const Vec3d grid = computeGridRestPoint(mesh, t, g.c, g.r, 5);
      const Vec3d plane = computeRestPoint(mesh, t, g.c / 32.0, g.r / 32.0);
      EXPECT_NEAR(grid.x, plane.x, 1e-15);
      EXPECT_NEAR(grid.y, plane.y, 1e-15);
      EXPECT_NEAR(grid.z, plane.z, 1e-15);
    }
  }
}

TEST(BaseMesh, SharedEdgePointsHaveTheSameBitsFromBothTriangles) {
  // Each directed edge (u, w) of triangle t is walked at every step of a
  // level-5 grid and compared with the same point on the neighbour, which
  // runs the edge from w to u.
  const BaseMesh mesh = makeBaseMesh();
  const int level = 5, steps = 1 << level;
  // Grid point of step i along edge e (from corner e to corner e + 1).
  auto edgePoint = [&](int t, int e, int i) {
    if (e == 0) return computeGridRestPoint(mesh, t, i, 0, level);
    if (e == 1) return computeGridRestPoint(mesh, t, steps - i, i, level);
    return computeGridRestPoint(mesh, t, 0, steps - i, level);
  };
  std::map<std::pair<int, int>, std::pair<int, int>> owner; // directed edge -> triangle, edge
  for (int t = 0; t < kBaseTriangleCount; ++t) {
    for (int e = 0; e < 3; ++e) {
      owner[{mesh.triangles[3 * t + e], mesh.triangles[3 * t + (e + 1) % 3]}] = {t, e};
    }
  }
  int compared = 0;
  for (const auto& entry : owner) {
    const auto reverse = owner.find({entry.first.second, entry.first.first});
    ASSERT_NE(reverse, owner.end());
    const auto [t, e] = entry.second;
    const auto [nt, ne] = reverse->second;
    for (int i = 0; i <= steps; ++i) {
      SCOPED_TRACE("triangles " + std::to_string(t) + " and " + std::to_string(nt) + " step " +
                   std::to_string(i));
      EXPECT_TRUE(sameBits(edgePoint(t, e, i), edgePoint(nt, ne, steps - i)));
      ++compared;
    }
  }
  EXPECT_EQ(compared, 3 * kBaseTriangleCount * (steps + 1));
}

TEST(SphereBaseMesh, PatchCountsGiveTheirVertexCountsOnTheUnitSphere) {
  struct Case {
    int patchCount;
    int vertexCount;
  };
  static const Case kCases[] = {{kSphereBasePatchCount, 18}, {kFineSphereBasePatchCount, 34}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.patchCount);
    const BaseMesh mesh = makeSphereBaseMesh(c.patchCount);
    ASSERT_EQ(static_cast<int>(mesh.triangles.size()), 3 * c.patchCount);
    ASSERT_EQ(static_cast<int>(mesh.vertices.size()), c.vertexCount);
    for (const Vec3d& v : mesh.vertices) EXPECT_NEAR(computeLength(v), 1.0, 1e-15);
    std::map<std::pair<int, int>, int> directed;
    for (int t = 0; t < c.patchCount; ++t) {
      const Vec3d a = vertexOf(mesh, t, 0), b = vertexOf(mesh, t, 1), d = vertexOf(mesh, t, 2);
      EXPECT_GT(dot(a, cross(b, d)), 0.0) << "triangle " << t << " winds outward";
      for (int e = 0; e < 3; ++e) {
        ++directed[{mesh.triangles[3 * t + e], mesh.triangles[3 * t + (e + 1) % 3]}];
      }
    }
    for (const auto& entry : directed) {
      EXPECT_EQ(entry.second, 1);
      EXPECT_EQ(directed.count({entry.first.second, entry.first.first}), 1u) << "closed";
    }
  }
  EXPECT_TRUE(makeSphereBaseMesh(48).triangles.empty());
}

TEST(SphereBaseMesh, ThirtyTwoPatchesKeepTheDefaultNumbering) {
  const BaseMesh flat = makeBaseMesh();
  const BaseMesh sphere = makeSphereBaseMesh(kSphereBasePatchCount);
  EXPECT_EQ(sphere.triangles, flat.triangles);
  for (size_t v = 0; v < flat.vertices.size(); ++v) {
    const Vec3d expected = normalizeVector(flat.vertices[v]);
    EXPECT_TRUE(sameBits(sphere.vertices[v], expected)) << "vertex " << v;
  }
}

TEST(SphereGrid, CornersAreTheBaseVerticesAndEveryPointIsOnTheSphere) {
  for (int patchCount : {kSphereBasePatchCount, kFineSphereBasePatchCount}) {
    const BaseMesh mesh = makeSphereBaseMesh(patchCount);
    for (int level : {0, 1, 5}) {
      const int steps = 1 << level;
      for (int t = 0; t < patchCount; ++t) {
        SCOPED_TRACE("patches " + std::to_string(patchCount) + " level " +
                     std::to_string(level) + " triangle " + std::to_string(t));
        Vec3dArray grid;
        computeSphereGrid(mesh, t, level, grid);
        ASSERT_EQ(grid.size(), static_cast<size_t>((steps + 1) * (steps + 2) / 2));
        EXPECT_TRUE(sameBits(grid[0], vertexOf(mesh, t, 0)));
        EXPECT_TRUE(sameBits(grid[static_cast<size_t>(steps)], vertexOf(mesh, t, 1)));
        EXPECT_TRUE(sameBits(grid.back(), vertexOf(mesh, t, 2)));
        for (const Vec3d& p : grid) ASSERT_NEAR(computeLength(p), 1.0, 1e-15);
      }
    }
  }
}

TEST(SphereGrid, LevelOneSplitsEachEdgeAtItsNormalisedMidpoint) {
  const BaseMesh mesh = makeSphereBaseMesh(kSphereBasePatchCount);
  Vec3dArray grid;
  computeSphereGrid(mesh, 3, 1, grid);
  // Level 1, vertex order: 0 1 2 / 3 4 / 5; corners 0, 2, 5.
  const Vec3d a = vertexOf(mesh, 3, 0), b = vertexOf(mesh, 3, 1), c = vertexOf(mesh, 3, 2);
  EXPECT_TRUE(sameBits(grid[1], normalizeVector(a + b)));
  EXPECT_TRUE(sameBits(grid[3], normalizeVector(a + c)));
  EXPECT_TRUE(sameBits(grid[4], normalizeVector(b + c)));
}

TEST(SphereGrid, SharedEdgePointsHaveTheSameBitsFromBothPatches) {
  constexpr int kLevel = 5;
  constexpr int kSteps = 1 << kLevel;
  for (int patchCount : {kSphereBasePatchCount, kFineSphereBasePatchCount}) {
    const BaseMesh mesh = makeSphereBaseMesh(patchCount);
    std::vector<Vec3dArray> grids(static_cast<size_t>(patchCount));
    for (int t = 0; t < patchCount; ++t) computeSphereGrid(mesh, t, kLevel, grids[t]);
    // Grid points along corner k -> corner k+1 of a triangle, as (c, r).
    auto edgePoint = [](int k, int i) -> std::pair<int, int> {
      if (k == 0) return {i, 0};
      if (k == 1) return {kSteps - i, i};
      return {0, kSteps - i};
    };
    auto indexOf = [](int c, int r) { return r * (kSteps + 1) - r * (r - 1) / 2 + c; };
    std::map<std::pair<int, int>, std::pair<int, int>> edges; // directed edge -> (triangle, k)
    for (int t = 0; t < patchCount; ++t) {
      for (int k = 0; k < 3; ++k) {
        edges[{mesh.triangles[3 * t + k], mesh.triangles[3 * t + (k + 1) % 3]}] = {t, k};
      }
    }
    int compared = 0;
    for (const auto& entry : edges) {
      const auto& twin = edges.at({entry.first.second, entry.first.first});
      for (int i = 0; i <= kSteps; ++i) {
        const auto p = edgePoint(entry.second.second, i);
        const auto q = edgePoint(twin.second, kSteps - i);
        ASSERT_TRUE(sameBits(grids[entry.second.first][indexOf(p.first, p.second)],
                             grids[twin.first][indexOf(q.first, q.second)]))
            << "patches " << patchCount << " triangle " << entry.second.first << " edge "
            << entry.second.second << " step " << i;
        ++compared;
      }
    }
    EXPECT_EQ(compared, 3 * patchCount * (kSteps + 1));
  }
}

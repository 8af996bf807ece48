/*
 * Checks the base meshes that patches are built on, the flat split octahedron and the unit
 * spheres, together with the triangular grids laid over their triangles. The topology and
 * shared-edge tests run over all meshes from makeBaseMeshCases and reach grid points through one
 * callable, so flat and spherical grids meet the same rules. Many comparisons are exact, because
 * neighbouring patches compute their common border separately and have to arrive at identical
 * points.
 */
#include "import/base_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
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

// Compares with == and no tolerance. By that rule 0.0 and -0.0 match, and a NaN matches nothing.
bool sameBits(Vec3d a, Vec3d b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Grid point (c, r) of a level-L grid: the vertex index inside the patch
// does not matter here, only its barycentric numerators (2^L - c - r, c, r).
struct GridPointCase {
  int c;
  int r;
};

constexpr int kEdgeLevel = 5;
constexpr int kEdgeSteps = 1 << kEdgeLevel;

// A point of the level-kEdgeLevel grid of triangle t at (c, r).
using GridPointOf = std::function<Vec3d(int t, int c, int r)>;

// A base mesh and how its grid points are made: the flat octahedron's
// rest points, or the sphere's grids.
struct BaseMeshCase {
  const char* name;
  BaseMesh mesh;
  GridPointOf gridPoint;
};

// Builds the meshes together with their grid lookups. The callables own what they need, so they
// stay valid after the locals here are gone.
std::vector<BaseMeshCase> makeBaseMeshCases() {
  std::vector<BaseMeshCase> cases;
  const BaseMesh flat = makeBaseMesh();
  // Captures the mesh by value, as the callable outlives this function.
  cases.push_back({"flat octahedron", flat, [flat](int t, int c, int r) {
                     return computeGridRestPoint(flat, t, c, r, kEdgeLevel);
                   }});
  for (int patchCount : {kSphereBasePatchCount, kFineSphereBasePatchCount}) {
    const BaseMesh sphere = makeSphereBaseMesh(patchCount);
    // Held by a shared pointer, so copies of the case share one set of grids instead of
    // duplicating it.
    auto grids = std::make_shared<std::vector<Vec3dArray>>(static_cast<size_t>(patchCount));
    for (int t = 0; t < patchCount; ++t) computeSphereGrid(sphere, t, kEdgeLevel, (*grids)[t]);
    cases.push_back({patchCount == kSphereBasePatchCount ? "sphere" : "fine sphere", sphere,
                     [grids](int t, int c, int r) {
                       // Row r has 33 - r points, so it starts at 33 * r - r * (r - 1) / 2. Row 2
                       // starts at 66 - 1 = 65, after rows of 33 and 32; the last point, r = 32
                       // and c = 0, is index 560 of 561 points.
                       return (*grids)[t][r * (kEdgeSteps + 1) - r * (r - 1) / 2 + c];
                     }});
  }
  return cases;
}

} // namespace

// Every edge is used once each way (closed, wound consistently) and every
// triangle winds outward: its normal (b - a) x (c - a) points away from
// the centre, at a as at the centroid.
TEST(BaseMeshes, AreClosedAndWindOutward) {
  for (const BaseMeshCase& m : makeBaseMeshCases()) {
    SCOPED_TRACE(m.name);
    const int triangleCount = static_cast<int>(m.mesh.triangles.size() / 3);
    std::map<std::pair<int, int>, int> directed;
    for (int t = 0; t < triangleCount; ++t) {
      const Vec3d a = vertexOf(m.mesh, t, 0), b = vertexOf(m.mesh, t, 1), c = vertexOf(m.mesh, t, 2);
      const Vec3d normal = cross(b - a, c - a);
      // a + b + c is three times the centroid, which leaves the sign unchanged. The normal is
      // perpendicular to the triangle's plane, so its dot product with a has that sign too.
      EXPECT_GT(dot(normal, a + b + c), 0.0) << "triangle " << t;
      for (int e = 0; e < 3; ++e) {
        ++directed[{m.mesh.triangles[3 * t + e], m.mesh.triangles[3 * t + (e + 1) % 3]}];
      }
    }
    // Three distinct directed edges per triangle; an edge used twice in the same direction would
    // make the map smaller.
    EXPECT_EQ(directed.size(), 3u * triangleCount);
    for (const auto& entry : directed) {
      SCOPED_TRACE(std::to_string(entry.first.first) + "-" + std::to_string(entry.first.second));
      EXPECT_EQ(entry.second, 1);
      // The reverse edge belongs to the neighbour. Without it the surface would have a hole or a
      // flipped triangle here.
      EXPECT_EQ(directed.count({entry.first.second, entry.first.first}), 1u);
    }
  }
}

// Each directed edge (u, w) of triangle t is walked at every step of a
// level-5 grid and compared with the same point on the neighbour, which
// runs the edge from w to u.
TEST(BaseMeshes, SharedEdgePointsHaveTheSameBitsFromBothTriangles) {
  // Grid point (c, r) of step i along edge e, from corner e to corner e + 1.
  const auto edgePoint = [](int e, int i) -> std::pair<int, int> {
    // Corners 0, 1 and 2 are (0, 0), (32, 0) and (0, 32). Edge 1 therefore starts at (32, 0) and
    // reaches (0, 32) at i = 32, and edge 2 comes back from there to (0, 0).
    if (e == 0) return {i, 0};
    if (e == 1) return {kEdgeSteps - i, i};
    return {0, kEdgeSteps - i};
  };
  for (const BaseMeshCase& m : makeBaseMeshCases()) {
    SCOPED_TRACE(m.name);
    std::map<std::pair<int, int>, std::pair<int, int>> owner; // directed edge -> triangle, edge
    for (int t = 0; 3 * t < static_cast<int>(m.mesh.triangles.size()); ++t) {
      for (int e = 0; e < 3; ++e) {
        owner[{m.mesh.triangles[3 * t + e], m.mesh.triangles[3 * t + (e + 1) % 3]}] = {t, e};
      }
    }
    for (const auto& entry : owner) {
      const auto reverse = owner.find({entry.first.second, entry.first.first});
      // Has to be fatal, since the iterator is dereferenced below.
      ASSERT_NE(reverse, owner.end());
      const auto [t, e] = entry.second;
      const auto [nt, ne] = reverse->second;
      for (int i = 0; i <= kEdgeSteps; ++i) {
        const auto p = edgePoint(e, i);
        // The neighbour walks the edge the other way, so its step is counted from the far end:
        // step 0 here is step 32 there.
        const auto q = edgePoint(ne, kEdgeSteps - i);
        // A tolerance would hide rounding differences, and even the smallest would leave the
        // borders of the two patches slightly apart.
        ASSERT_TRUE(sameBits(m.gridPoint(t, p.first, p.second), m.gridPoint(nt, q.first, q.second)))
            << "triangles " << t << " and " << nt << " step " << i;
      }
    }
  }
}

TEST(BaseMesh, OctahedronSplitInFourGivesThirtyTwoTrianglesOverEighteenVertices) {
  const BaseMesh mesh = makeBaseMesh();
  ASSERT_EQ(static_cast<int>(mesh.vertices.size()), kBaseVertexCount);
  ASSERT_EQ(static_cast<int>(mesh.triangles.size()), 3 * kBaseTriangleCount);
  // Holds an entry only for vertices that a triangle refers to, so its size reveals unused ones.
  std::map<int, int> uses;
  for (int index : mesh.triangles) {
    ASSERT_GE(index, 0);
    ASSERT_LT(index, kBaseVertexCount);
    ++uses[index];
  }
  EXPECT_EQ(static_cast<int>(uses.size()), kBaseVertexCount) << "every vertex is a corner";
  // Indices 0 to 5 are the octahedron's tips and 6 to 17 its edge midpoints. The corner counts add
  // up: 6 * 4 + 12 * 6 = 96 = 3 * 32.
  for (int tip = 0; tip < 6; ++tip) {
    EXPECT_EQ(uses[tip], 4) << "tip " << tip;
  }
  for (int mid = 6; mid < kBaseVertexCount; ++mid) {
    EXPECT_EQ(uses[mid], 6) << "midpoint " << mid;
  }
}

TEST(BaseMesh, TrackedControlVerticesFaceTheCamera) {
  const BaseMesh mesh = makeBaseMesh();
  for (int v : {kTrackedVertexA, kTrackedVertexB}) {
    SCOPED_TRACE("vertex " + std::to_string(v));
    const Vec3d p = mesh.vertices[v];
    // The ratio is the cosine of the angle to the +z axis, so above 0.5 means closer than 60
    // degrees.
    EXPECT_GT(p.z / computeLength(p), 0.5);
  }
  EXPECT_GT(mesh.vertices[kTrackedVertexA].x, 0.0);
  EXPECT_LT(mesh.vertices[kTrackedVertexB].x, 0.0);
}

// Exact equality: the grid formula may not add rounding at the corners. Level 0 has one step, so
// its grid consists of the corners alone.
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
      // The divisor 32 is the step count of level 5 and has to change along with the level above.
      // Points with c + r = 32, such as (16, 16), lie on the edge opposite corner 0.
      const Vec3d plane = computeRestPoint(mesh, t, g.c / 32.0, g.r / 32.0);
      EXPECT_NEAR(grid.x, plane.x, 1e-15);
      EXPECT_NEAR(grid.y, plane.y, 1e-15);
      EXPECT_NEAR(grid.z, plane.z, 1e-15);
    }
  }
}

TEST(SphereBaseMesh, PatchCountsGiveTheirVertexCountsOnTheUnitSphere) {
  struct Case {
    int patchCount;
    int vertexCount;
  };
  // A closed triangulated sphere has half as many vertices as triangles, plus two: 32 / 2 + 2 =
  // 18.
  static const Case kCases[] = {{kSphereBasePatchCount, 18}, {kFineSphereBasePatchCount, 34}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.patchCount);
    const BaseMesh mesh = makeSphereBaseMesh(c.patchCount);
    ASSERT_EQ(static_cast<int>(mesh.triangles.size()), 3 * c.patchCount);
    ASSERT_EQ(static_cast<int>(mesh.vertices.size()), c.vertexCount);
    for (const Vec3d& v : mesh.vertices) EXPECT_NEAR(computeLength(v), 1.0, 1e-15);
  }
  // An unsupported patch count gives a mesh without triangles, not the nearest supported one.
  EXPECT_TRUE(makeSphereBaseMesh(48).triangles.empty());
}

// The sphere has to keep the flat mesh's vertex and triangle order, so that an index means the
// same place on both; just the positions are pushed out to unit length.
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
        // Rows shrink from steps + 1 points to one, so level 5 has 33 * 34 / 2 = 561. Corner 1
        // ends the first row and corner 2 is the single point of the last.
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
  // a + b is twice the midpoint, and normalising removes the factor. The sum has the same bits in
  // either order, so a neighbour that runs the edge from b to a gets the same point.
  EXPECT_TRUE(sameBits(grid[1], normalizeVector(a + b)));
  EXPECT_TRUE(sameBits(grid[3], normalizeVector(a + c)));
  EXPECT_TRUE(sameBits(grid[4], normalizeVector(b + c)));
}


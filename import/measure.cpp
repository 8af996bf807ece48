#include "import/measure.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "core/vec3d_math.h"
#include "import/landmark_mesh.h"
#include "import/nearest_point.h"
#include "import/sampling.h"

// Triangles per leaf of the distance search's box tree.
constexpr int kLeafTriangleCount = 4;
// Rounding allowance of a distance, as a share of the extent of the
// surface and the points.
constexpr double kRoundingShare = 1e-12;

// Triangle list of the finest level in patch vertex order, as the viewer
// selects it: per cell the triangle (c, r), (c + 1, r), (c, r + 1) and,
// where it fits, (c, r + 1), (c + 1, r), (c + 1, r + 1).
static void appendGridTriangles(int steps, int offset, IntArray& triangles) {
  int a = 0; // first vertex of row r
  for (int r = 0; r < steps; ++r) {
    const int b = a + steps + 1 - r; // first vertex of row r + 1
    for (int c = 0; c < steps - r; ++c) {
      triangles.push_back(offset + a + c);
      triangles.push_back(offset + a + c + 1);
      triangles.push_back(offset + b + c);
      if (c + 1 < steps - r) {
        triangles.push_back(offset + b + c);
        triangles.push_back(offset + a + c + 1);
        triangles.push_back(offset + b + c + 1);
      }
    }
    a = b;
  }
}

// Closest point of triangle (a, b, c) to p (Ericson, Real-Time Collision
// Detection, 5.1.5), as its squared distance.
static double squaredDistanceToTriangle(Vec3d p, Vec3d a, Vec3d b, Vec3d c) {
  const Vec3d ab = b - a, ac = c - a, ap = p - a;
  auto squared = [](Vec3d v) { return dot(v, v); };
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0.0 && d2 <= 0.0) return squared(ap);
  const Vec3d bp = p - b;
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0.0 && d4 <= d3) return squared(bp);
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
    const double v = d1 / (d1 - d3);
    return squared(ap - ab * v);
  }
  const Vec3d cp = p - c;
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0.0 && d5 <= d6) return squared(cp);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
    const double w = d2 / (d2 - d6);
    return squared(ap - ac * w);
  }
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
    const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return squared(bp - (c - b) * w);
  }
  const double denominator = 1.0 / (va + vb + vc);
  const double v = vb * denominator, w = vc * denominator;
  return squared(ap - (ab * v + ac * w));
}


static void growBox(Vec3d& low, Vec3d& high, Vec3d p) {
  low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
  high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
}

static double computeSquaredBoxDistance(Vec3d p, Vec3d low, Vec3d high) {
  const double dx = std::max(0.0, std::max(low.x - p.x, p.x - high.x));
  const double dy = std::max(0.0, std::max(low.y - p.y, p.y - high.y));
  const double dz = std::max(0.0, std::max(low.z - p.z, p.z - high.z));
  return dx * dx + dy * dy + dz * dz;
}

// Splits each node at the median of its triangles' centres along the
// longest side of their box, down to kLeafTriangleCount per leaf.
SurfaceTree buildSurfaceTree(const Vec3dArray& positions, const IntArray& triangles) {
  SurfaceTree tree;
  const int triangleCount = static_cast<int>(triangles.size() / 3);
  if (triangleCount == 0) return tree;
  Vec3dArray centres(static_cast<size_t>(triangleCount));
  for (int t = 0; t < triangleCount; ++t) {
    const int* corners = &triangles[3 * static_cast<size_t>(t)];
    centres[static_cast<size_t>(t)] = positions[static_cast<size_t>(corners[0])] +
                                      (positions[static_cast<size_t>(corners[1])] +
                                       positions[static_cast<size_t>(corners[2])]);
    tree.order.push_back(t);
  }
  tree.nodes.reserve(2 * static_cast<size_t>(triangleCount / kLeafTriangleCount + 1));
  tree.nodes.push_back({});
  tree.nodes[0].count = triangleCount;
  // Nodes are finished in the order they were made: children come after
  // their parent.
  for (size_t n = 0; n < tree.nodes.size(); ++n) {
    const int first = tree.nodes[n].first, count = tree.nodes[n].count;
    auto corner = [&](int t, int k) {
      return positions[static_cast<size_t>(triangles[3 * static_cast<size_t>(t) + k])];
    };
    const int firstTriangle = tree.order[static_cast<size_t>(first)];
    Vec3d low = corner(firstTriangle, 0), high = low;
    Vec3d centreLow = centres[static_cast<size_t>(firstTriangle)], centreHigh = centreLow;
    for (int e = first; e < first + count; ++e) {
      const int t = tree.order[static_cast<size_t>(e)];
      for (int k = 0; k < 3; ++k) growBox(low, high, corner(t, k));
      growBox(centreLow, centreHigh, centres[static_cast<size_t>(t)]);
    }
    tree.nodes[n].low = low;
    tree.nodes[n].high = high;
    if (count <= kLeafTriangleCount) continue;
    const Vec3d extent = centreHigh - centreLow;
    const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
    auto along = [axis](Vec3d v) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); };
    const int half = count / 2;
    const auto begin = tree.order.begin() + first;
    std::nth_element(begin, begin + half, begin + count, [&](int a, int b) {
      return along(centres[static_cast<size_t>(a)]) < along(centres[static_cast<size_t>(b)]);
    });
    tree.nodes[n].firstChild = static_cast<int>(tree.nodes.size());
    SurfaceTreeNode left, right;
    left.first = first;
    left.count = half;
    right.first = first + half;
    right.count = count - half;
    tree.nodes.push_back(left);
    tree.nodes.push_back(right);
  }
  return tree;
}

SampledSurface makeSampledSurface(const std::vector<DoubleArray>& grids, int maxLevel) {
  SampledSurface surface;
  const int steps = 1 << maxLevel;
  for (const DoubleArray& grid : grids) {
    const int offset = static_cast<int>(surface.positions.size());
    for (size_t i = 0; i + 2 < grid.size(); i += 3) {
      surface.positions.push_back({grid[i], grid[i + 1], grid[i + 2]});
    }
    appendGridTriangles(steps, offset, surface.triangles);
  }
  return surface;
}

// The triangle of `tree` (over `positions` and `triangles`) nearest to p,
// searched from `nearest` (any triangle; a near one prunes more), with its
// squared distance in `best`, stopping early once no triangle can be
// nearer than `enough` (squared). A box farther than the nearest triangle
// found is passed over; by `slack` more, so that a triangle a rounding
// nearer than its box is never missed.
static int findNearestTriangle(const SurfaceTree& tree, const Vec3dArray& positions,
                               const IntArray& triangles, Vec3d p, int nearest, double slack,
                               double enough, double& best, IntArray& stack) {
  auto distanceTo = [&](int t) {
    const int* corners = &triangles[3 * static_cast<size_t>(t)];
    return squaredDistanceToTriangle(p, positions[static_cast<size_t>(corners[0])],
                                     positions[static_cast<size_t>(corners[1])],
                                     positions[static_cast<size_t>(corners[2])]);
  };
  best = distanceTo(nearest);
  if (best <= enough) return nearest;
  stack.assign(1, 0);
  while (!stack.empty() && best > enough) {
    const SurfaceTreeNode& node = tree.nodes[static_cast<size_t>(stack.back())];
    stack.pop_back();
    const double reach = std::sqrt(best) + slack;
    if (computeSquaredBoxDistance(p, node.low, node.high) > reach * reach) continue;
    if (node.firstChild == kNoChild) {
      for (int e = node.first; e < node.first + node.count; ++e) {
        const int t = tree.order[static_cast<size_t>(e)];
        const double distance = distanceTo(t);
        if (distance < best) {
          best = distance;
          nearest = t;
        }
      }
      continue;
    }
    // The nearer child is searched first: pushed last.
    const SurfaceTreeNode& a = tree.nodes[static_cast<size_t>(node.firstChild)];
    const SurfaceTreeNode& b = tree.nodes[static_cast<size_t>(node.firstChild + 1)];
    const bool aNearer = computeSquaredBoxDistance(p, a.low, a.high) <=
                         computeSquaredBoxDistance(p, b.low, b.high);
    stack.push_back(aNearer ? node.firstChild + 1 : node.firstChild);
    stack.push_back(aNearer ? node.firstChild : node.firstChild + 1);
  }
  return nearest;
}

static double computeRoundingSlack(const Vec3dArray& a, const Vec3dArray& b) {
  Vec3d low = a[0], high = low;
  for (const Vec3d& p : a) growBox(low, high, p);
  for (const Vec3d& p : b) growBox(low, high, p);
  return kRoundingShare * computeLength(high - low);
}

double computeLargestDistance(const Vec3dArray& points, const SampledSurface& surface) {
  if (points.empty()) return 0.0;
  if (surface.triangles.size() < 3) return std::numeric_limits<double>::infinity();
  const SurfaceTree tree = buildSurfaceTree(surface.positions, surface.triangles);
  const double slack = computeRoundingSlack(surface.positions, points);
  double largestSquared = 0.0;
  int nearest = 0; // nearest triangle of the point before: neighbours in a mesh lie near
  IntArray stack;
  for (const Vec3d& p : points) {
    // A point nearer than the largest distance so far cannot change it,
    // however much nearer its nearest triangle is.
    double best = 0.0;
    nearest = findNearestTriangle(tree, surface.positions, surface.triangles, p, nearest, slack,
                                  largestSquared, best, stack);
    largestSquared = std::max(largestSquared, best);
  }
  return std::sqrt(largestSquared);
}

double computeBoxDiagonal(const Vec3dArray& points) {
  if (points.empty()) return 0.0;
  Vec3d low = points[0], high = points[0];
  for (const Vec3d& p : points) growBox(low, high, p);
  return computeLength(high - low);
}

int countFoldedSamples(const SphereSampling& sampling, const std::vector<DoubleArray>& grids,
                       const MappedShape& shape, const SurfaceTree& meshTree) {
  const int steps = 1 << sampling.maxLevel;
  IntArray triangles;
  appendGridTriangles(steps, 0, triangles);
  const Vec3dArray& positions = shape.mesh.positions;
  const IntArray& faces = shape.mesh.triangles;
  if (positions.empty() || faces.size() < 3 || meshTree.nodes.empty()) return 0;
  const double slack = computeRoundingSlack(positions, positions);
  IntArray stack;
  int folded = 0;
  const int patchCount = static_cast<int>(sampling.sphereGrids.size());
  for (int p = 0; p < patchCount && static_cast<size_t>(p) < grids.size(); ++p) {
    const Vec3dArray& sphereGrid = sampling.sphereGrids[static_cast<size_t>(p)];
    const DoubleArray& grid = grids[static_cast<size_t>(p)];
    auto at = [&grid](int v) {
      const size_t i = 3 * static_cast<size_t>(v);
      return Vec3d{grid[i], grid[i + 1], grid[i + 2]};
    };
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
      const Vec3d a = at(triangles[t]), b = at(triangles[t + 1]), c = at(triangles[t + 2]);
      const Vec3d drawn = cross(b - a, c - a);
      const Vec3d drawnCentre = (a + b + c) * (1.0 / 3.0);
      const Vec3d sphereCentre = sphereGrid[static_cast<size_t>(triangles[t])] +
                                 (sphereGrid[static_cast<size_t>(triangles[t + 1])] +
                                  sphereGrid[static_cast<size_t>(triangles[t + 2])]);
      // The walk from where the map puts the centre ends on a nearest point
      // of its own sheet; where limbs or ears lie side by side another sheet
      // can be nearer, so the whole mesh is searched from there.
      SpherePosition nearest =
          findNearestOnShape(shape, drawnCentre, locateOnShape(shape, sphereCentre));
      double best = 0.0;
      nearest.face = findNearestTriangle(meshTree, positions, faces, drawnCentre, nearest.face, slack, -1.0,
                                         best, stack);
      const int* corners = &faces[3 * static_cast<size_t>(nearest.face)];
      computeNearestTrianglePoint(drawnCentre, positions[static_cast<size_t>(corners[0])],
                                  positions[static_cast<size_t>(corners[1])],
                                  positions[static_cast<size_t>(corners[2])], nearest.weights);
      if (!(dot(drawn, sampleNormal(shape, nearest)) > 0.0)) ++folded;
    }
  }
  return folded;
}

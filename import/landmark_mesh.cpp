/*
 * Makes each landmark a vertex of the mesh. Landmarks are handled in order on a working copy: the
 * nearest surface point over all faces is found and checked for reach and separation, then an
 * existing vertex is reused, or an edge or face is split there. Later landmarks search the faces
 * that earlier splits left. Vertices are only appended, so indices already recorded in `placement`
 * stay valid. The copy's positions and triangles go back to the caller only when all landmarks are
 * placed, so a failed call leaves the mesh unchanged.
 */
#include "import/landmark_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>

#include "core/vec3d_math.h"

// A weight below this puts the point on the opposite edge: splitting the
// face there would only make a sliver.
constexpr double kOnEdgeWeight = 1e-9;

static double computeBoxDiagonal(const Vec3dArray& positions) {
  if (positions.empty()) return 0.0;
  Vec3d low = positions[0], high = positions[0];
  for (const Vec3d& p : positions) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  return computeLength(high - low);
}

// The nearest point of segment a-b to p, with its weight t of b.
static Vec3d computeNearestSegmentPoint(Vec3d p, Vec3d a, Vec3d b, double& t) {
  const Vec3d ab = (b - a);
  const double lengthSquared = dot(ab, ab);
  // The clamp keeps the point on the segment: for a = (0,0,0), b = (2,0,0) and p = (3,1,0) the
  // quotient 6/4 becomes 1, which gives b. A segment of zero length gives a and avoids dividing by
  // zero.
  t = lengthSquared > 0.0 ? std::clamp(dot(p - a, ab) / lengthSquared, 0.0, 1.0) : 0.0;
  return (a + (ab * t));
}

// Prints a distance as a percentage of the diagonal, so 0.5 with diagonal 10 gives "5%". Passing
// 1.0 as the diagonal prints a limit that is already a share.
static std::string formatDistance(double distance, double diagonal) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3g%%", diagonal > 0.0 ? 100.0 * distance / diagonal : 0.0);
  return text;
}

// Replaces face `face` (a, b, c) by (a, b, p), (b, c, p), (c, a, p).
static void splitFace(TriangleMesh& mesh, size_t face, int p) {
  const int a = mesh.triangles[3 * face], b = mesh.triangles[3 * face + 1],
            c = mesh.triangles[3 * face + 2];
  // The first part reuses the old slot, so other face indices stay valid. Each part keeps one edge
  // of the old face in its old direction, which preserves the winding.
  mesh.triangles[3 * face + 2] = p;
  mesh.triangles.insert(mesh.triangles.end(), {b, c, p, c, a, p});
}

// Splits edge a-b, which face `face` holds as (a, b, c), at the new vertex
// p: that face becomes (a, p, c), (p, b, c), and the face across the edge,
// (b, a, d), becomes (b, p, d), (p, a, d).
static void splitEdge(TriangleMesh& mesh, size_t face, int corner, int p) {
  const int a = mesh.triangles[3 * face + static_cast<size_t>(corner)];
  const int b = mesh.triangles[3 * face + static_cast<size_t>((corner + 1) % 3)];
  const int c = mesh.triangles[3 * face + static_cast<size_t>((corner + 2) % 3)];
  const size_t faceCount = mesh.triangles.size() / 3;
  for (size_t other = 0; other < faceCount; ++other) {
    for (int k = 0; k < 3; ++k) {
      // Neighbouring faces with the same winding run along their shared edge in opposite
      // directions, so the face across holds b followed by a. It must be split too, or p would lie
      // in the middle of its unsplit edge.
      if (mesh.triangles[3 * other + static_cast<size_t>(k)] != b ||
          mesh.triangles[3 * other + static_cast<size_t>((k + 1) % 3)] != a) {
        continue;
      }
      const int d = mesh.triangles[3 * other + static_cast<size_t>((k + 2) % 3)];
      mesh.triangles[3 * face + 0] = a;
      mesh.triangles[3 * face + 1] = p;
      mesh.triangles[3 * face + 2] = c;
      mesh.triangles[3 * other + 0] = b;
      mesh.triangles[3 * other + 1] = p;
      mesh.triangles[3 * other + 2] = d;
      mesh.triangles.insert(mesh.triangles.end(), {p, b, c, p, a, d});
      return;
    }
  }
  // A closed mesh has the opposite face; without one, split this face alone.
  splitFace(mesh, face, p);
}

Vec3d computeNearestTrianglePoint(Vec3d p, Vec3d a, Vec3d b, Vec3d c, double weights[3]) {
  // Ericson, Real-Time Collision Detection, 5.1.5: regions of the triangle.
  const Vec3d ab = (b - a), ac = (c - a);
  const Vec3d normal = cross(ab, ac);
  const double scale = std::max(dot(ab, ab), dot(ac, ac));
  // Both sides grow with the fourth power of length, so the test does not depend on the mesh's
  // size. A face this thin has no dependable normal, so it is treated as its three edges and the
  // nearest point on them wins.
  if (!(dot(normal, normal) > scale * scale * std::numeric_limits<double>::epsilon())) {
    const Vec3d corners[3] = {a, b, c};
    double best = std::numeric_limits<double>::infinity();
    Vec3d nearest = a;
    for (int k = 0; k < 3; ++k) {
      double t = 0.0;
      const Vec3d q = computeNearestSegmentPoint(p, corners[k], corners[(k + 1) % 3], t);
      const double distance = computeLength(p - q);
      if (distance < best) {
        best = distance;
        nearest = q;
        weights[k] = 1.0 - t;
        weights[(k + 1) % 3] = t;
        weights[(k + 2) % 3] = 0.0;
      }
    }
    return nearest;
  }
  const Vec3d ap = (p - a);
  // d1 to d6 are the offsets of p from a, b and c projected on ab and ac. Their signs tell which
  // corner, edge or interior region p falls in; the corners and edges are tried first, and what is
  // left is the interior.
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0.0 && d2 <= 0.0) {
    weights[0] = 1.0, weights[1] = 0.0, weights[2] = 0.0;
    return a;
  }
  const Vec3d bp = (p - b);
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0.0 && d4 <= d3) {
    weights[0] = 0.0, weights[1] = 1.0, weights[2] = 0.0;
    return b;
  }
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
    // The divisor equals the squared length of ab, which is not zero here because thin faces were
    // handled above. With a = (0,0,0), b = (4,0,0), c = (0,4,0) and p = (1,-1,0), d1 = 4 and d3 =
    // -12 give v = 0.25 and the point (1,0,0).
    const double v = d1 / (d1 - d3);
    weights[0] = 1.0 - v, weights[1] = v, weights[2] = 0.0;
    return (a + (ab * v));
  }
  const Vec3d cp = (p - c);
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0.0 && d5 <= d6) {
    weights[0] = 0.0, weights[1] = 0.0, weights[2] = 1.0;
    return c;
  }
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
    const double w = d2 / (d2 - d6);
    weights[0] = 1.0 - w, weights[1] = 0.0, weights[2] = w;
    return (a + (ac * w));
  }
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
    const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    weights[0] = 0.0, weights[1] = 1.0 - w, weights[2] = w;
    return b + (c - b) * w;
  }
  // va, vb and vc are in proportion to the weights of a, b and c. For the triangle a = (0,0,0), b
  // = (4,0,0), c = (0,4,0) and p = (1,1,5) they are 128, 64 and 64, so the weights are 0.5, 0.25
  // and 0.25 and the point is (1,1,0).
  const double denominator = 1.0 / (va + vb + vc);
  const double v = vb * denominator, w = vc * denominator;
  weights[0] = 1.0 - v - w, weights[1] = v, weights[2] = w;
  return a + (ab * v + ac * w);
}

bool insertLandmarks(const std::string& meshName, const Vec3dArray& points,
                     const std::vector<std::string>& names, TriangleMesh& mesh,
                     LandmarkPlacement& placement, std::string& error) {
  placement = LandmarkPlacement();
  // Measured once, before any split, so the limits for all landmarks refer to the same length.
  placement.diagonal = computeBoxDiagonal(mesh.positions);
  TriangleMesh work = mesh;
  Vec3dArray snapped;
  for (size_t i = 0; i < points.size(); ++i) {
    const std::string where = std::string("landmarks: ") + meshName + ": landmark \"" +
                              (i < names.size() ? names[i] : std::to_string(i + 1)) + "\": ";
    const Vec3d p = points[i];
    double bestDistance = std::numeric_limits<double>::infinity();
    size_t bestFace = 0;
    double bestWeights[3] = {1.0, 0.0, 0.0};
    Vec3d best = p;
    const size_t faceCount = work.triangles.size() / 3;
    for (size_t f = 0; f < faceCount; ++f) {
      double weights[3];
      const Vec3d q = computeNearestTrianglePoint(
          p, work.positions[static_cast<size_t>(work.triangles[3 * f])],
          work.positions[static_cast<size_t>(work.triangles[3 * f + 1])],
          work.positions[static_cast<size_t>(work.triangles[3 * f + 2])], weights);
      const double distance = computeLength(p - q);
      if (distance < bestDistance) {
        bestDistance = distance;
        bestFace = f;
        best = q;
        std::copy(weights, weights + 3, bestWeights);
      }
    }
    // Written as a negated <= so that a mesh without faces, where the distance is still infinite,
    // is refused, and so is a distance that is not a number.
    if (!(bestDistance <= kLandmarkReach * placement.diagonal)) {
      error = where + "lies " + formatDistance(bestDistance, placement.diagonal) +
              " of the bounding-box diagonal from the mesh (at most " +
              formatDistance(kLandmarkReach, 1.0) + ")";
      return false;
    }
    // The points compared are those on the surface, not the ones given, since two separate
    // landmarks may have the same nearest point. `snapped` has one entry per earlier landmark, so
    // j also indexes `names`.
    for (size_t j = 0; j < snapped.size(); ++j) {
      if (computeLength(snapped[j] - best) < kLandmarkSeparation * placement.diagonal) {
        error = where + "lies on the mesh within " + formatDistance(kLandmarkSeparation, 1.0) +
                " of the bounding-box diagonal of landmark \"" +
                (j < names.size() ? names[j] : std::to_string(j + 1)) + "\"";
        return false;
      }
    }
    snapped.push_back(best);
    placement.distances.push_back(bestDistance);

    int small = 0, large = 0;
    for (int k = 0; k < 3; ++k) {
      if (bestWeights[k] < kOnEdgeWeight) ++small;
      if (bestWeights[k] > bestWeights[large]) large = k;
    }
    // The weights sum to 1, so two negligible ones put the point at the remaining corner. That
    // vertex is reused where it is, and the mesh does not change.
    if (small >= 2) {
      placement.vertices.push_back(work.triangles[3 * bestFace + static_cast<size_t>(large)]);
      continue;
    }
    // Taken before the position is appended, so it is the index that the new vertex receives.
    const int vertex = countVertices(work);
    work.positions.push_back(best);
    placement.vertices.push_back(vertex);
    if (small == 1) {
      int opposite = 0;
      for (int k = 0; k < 3; ++k) {
        if (bestWeights[k] < kOnEdgeWeight) opposite = k;
      }
      // The edge starts at the corner after the one with negligible weight. Weights (0.75, 0.25,
      // 0) give opposite = 2 and corner 0, the edge from the first corner to the second.
      splitEdge(work, bestFace, (opposite + 1) % 3, vertex);
    } else {
      splitFace(work, bestFace, vertex);
    }
  }
  mesh.positions.swap(work.positions);
  mesh.triangles.swap(work.triangles);
  return true;
}

#include "import/nearest_point.h"

#include <cstddef>

#include "core/vec3d_math.h"

// Steps of the walk before it stops where it is (a walk over a mesh whose
// map has no folds ends long before), and faces visited around a vertex.
constexpr int kMaxWalkSteps = 256;
constexpr int kMaxFanFaces = 64;

namespace {

// The point of one face nearest to a point: its corner weights and its
// squared distance.
struct FacePoint {
  double weights[3] = {1.0, 0.0, 0.0};
  double squaredDistance = 0.0;
};

} // namespace

// Nearest point of triangle (a, b, c) to p by its corner weights
// (Ericson, Real-Time Collision Detection, 5.1.5). A weight is exactly 0
// where the point lies on the opposite edge and exactly 1 at a corner.
static FacePoint findNearestOnTriangle(Vec3d p, Vec3d a, Vec3d b, Vec3d c) {
  FacePoint result;
  auto finish = [&](double u, double v, double w) {
    result.weights[0] = u;
    result.weights[1] = v;
    result.weights[2] = w;
    const Vec3d q = a * u + b * v + c * w;
    result.squaredDistance = dot(p - q, p - q);
    return result;
  };
  const Vec3d ab = b - a, ac = c - a, ap = p - a;
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0.0 && d2 <= 0.0) return finish(1.0, 0.0, 0.0);
  const Vec3d bp = p - b;
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0.0 && d4 <= d3) return finish(0.0, 1.0, 0.0);
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
    const double v = d1 / (d1 - d3);
    return finish(1.0 - v, v, 0.0);
  }
  const Vec3d cp = p - c;
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0.0 && d5 <= d6) return finish(0.0, 0.0, 1.0);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
    const double w = d2 / (d2 - d6);
    return finish(1.0 - w, 0.0, w);
  }
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
    const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return finish(0.0, 1.0 - w, w);
  }
  const double scale = 1.0 / (va + vb + vc);
  const double v = vb * scale, w = vc * scale;
  return finish(1.0 - v - w, v, w);
}

static FacePoint findNearestOnFace(const MappedShape& shape, Vec3d p, int face) {
  const int* corners = &shape.mesh.triangles[3 * static_cast<size_t>(face)];
  return findNearestOnTriangle(p, shape.mesh.positions[static_cast<size_t>(corners[0])],
                               shape.mesh.positions[static_cast<size_t>(corners[1])],
                               shape.mesh.positions[static_cast<size_t>(corners[2])]);
}

static int findCorner(const MappedShape& shape, int face, int vertex) {
  const int* corners = &shape.mesh.triangles[3 * static_cast<size_t>(face)];
  for (int k = 0; k < 3; ++k) {
    if (corners[k] == vertex) return k;
  }
  return -1;
}

SpherePosition findNearestOnShape(const MappedShape& shape, Vec3d point, const SpherePosition& start) {
  const int faceCount = static_cast<int>(shape.mesh.triangles.size() / 3);
  const IntArray& across = shape.locator.neighbours;
  SpherePosition result = start;
  if (start.face < 0 || start.face >= faceCount || across.size() != shape.mesh.triangles.size()) {
    return result;
  }
  int face = start.face;
  FacePoint nearest = findNearestOnFace(shape, point, face);
  for (int step = 0; step < kMaxWalkSteps; ++step) {
    int bestFace = face;
    FacePoint best = nearest;
    auto consider = [&](int candidate) {
      if (candidate < 0 || candidate >= faceCount || candidate == face) return;
      const FacePoint found = findNearestOnFace(shape, point, candidate);
      if (found.squaredDistance < best.squaredDistance) {
        best = found;
        bestFace = candidate;
      }
    };
    for (int k = 0; k < 3; ++k) {
      // Around the vertex at corner k, across each edge that leaves it
      // forwards, back to this face.
      const int vertex = shape.mesh.triangles[3 * static_cast<size_t>(face) + static_cast<size_t>(k)];
      int fanFace = face, corner = k;
      for (int turn = 0; turn < kMaxFanFaces; ++turn) {
        fanFace = across[3 * static_cast<size_t>(fanFace) + static_cast<size_t>((corner + 2) % 3)];
        if (fanFace < 0 || fanFace == face) break;
        corner = findCorner(shape, fanFace, vertex);
        if (corner < 0) break;
        consider(fanFace);
      }
    }
    if (bestFace == face) break;
    face = bestFace;
    nearest = best;
  }
  result.face = face;
  for (int k = 0; k < 3; ++k) result.weights[k] = nearest.weights[k];
  return result;
}

Vec3d findExpectedNormal(const MappedShape& shape, Vec3d drawnCentre, Vec3d sphereCentre) {
  const SpherePosition start = locateOnShape(shape, sphereCentre);
  return sampleNormal(shape, findNearestOnShape(shape, drawnCentre, start));
}

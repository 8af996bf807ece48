#include "import/nearest_point.h"

#include <cstddef>

#include "core/vec3d_math.h"
#include "import/landmark_mesh.h"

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

static FacePoint findNearestOnFace(const MappedShape& shape, Vec3d p, int face) {
  const int* corners = &shape.mesh.triangles[3 * static_cast<size_t>(face)];
  FacePoint result;
  const Vec3d q = computeNearestTrianglePoint(p, shape.mesh.positions[static_cast<size_t>(corners[0])],
                                              shape.mesh.positions[static_cast<size_t>(corners[1])],
                                              shape.mesh.positions[static_cast<size_t>(corners[2])],
                                              result.weights);
  result.squaredDistance = dot(p - q, p - q);
  return result;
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

/*
 * Builds the starting state of a map from a mesh, with everything alive and no vertex placed yet.
 */
#include "mesh/sphere_map_work.h"

SphereMapWork makeSphereMapWork(const TriangleMesh& mesh) {
  const int vertexCount = countVertices(mesh);
  const int faceCount = countTriangles(mesh);
  SphereMapWork work;
  work.corners = mesh.triangles;
  work.faceAlive.assign(faceCount, 1);
  work.vertexFaces.assign(vertexCount, IntArray{});
  // Going through faces in ascending order leaves each vertex's face list sorted.
  for (int f = 0; f < faceCount; ++f) {
    for (int k = 0; k < kCornersPerTriangle; ++k)
      work.vertexFaces[faceCorner(work, f, k)].push_back(f);
  }
  work.vertexAlive.assign(vertexCount, 1);
  work.aliveCount = vertexCount;
  work.mark.assign(vertexCount, 0);
  work.sphere.assign(vertexCount, Vec3d{});
  // Zero means no step is remembered, so lowerStretch first tries its largest.
  work.stepSize.assign(vertexCount, 0.0);
  work.active.assign(vertexCount, 1);
  return work;
}

#pragma once

#include <string>

#include "mesh/mesh.h"

// The radius a model is scaled to: the largest radius of the default
// scene's shapes, the size the viewer frames.
constexpr double kFramedRadius = 0.75;

// p' = (p - centre) * scale for every position.
struct MeshTransform {
  Vec3d centre;        // model coordinates
  double scale = 1.0;
};

// The transform that puts the area-weighted centroid of the surface at
// the origin and the vertex farthest from it at distance kFramedRadius.
// A mesh of zero total area is centred on the mean of its vertices.
// Returns false with a one-line message naming `name` when every vertex
// sits at one point (nothing to scale), or the mesh has no vertices.
bool computeNormalisingTransform(const std::string& name, const TriangleMesh& mesh,
                                 MeshTransform& transform, std::string& error);

// Applies `transform` to every position of `mesh`; faces are unchanged.
void applyTransform(const MeshTransform& transform, TriangleMesh& mesh);

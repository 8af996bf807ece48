#pragma once

#include "core/vec3d.h"
#include "mesh/mesh.h"

// Carrying chosen vertices of a spherical map onto given points of the
// sphere without folding a face.

constexpr int kNoLandmark = -1;

// What warpSphereMap did.
struct LandmarkWarp {
  int stepCount = 0;          // steps of the flow
  int shortenedCount = 0;     // steps halved because they would bend the sphere too much
  int splitVertexCount = 0;   // vertices added where the flow would fold a face
  int failedLandmark = kNoLandmark; // landmark that could not be carried, or kNoLandmark
};

// Moves the points `spherePoints` of a spherical map of `mesh` (unit
// vectors, faces wound so that det(a, b, c) > 0, none folded) so that
// vertex landmarkVertices[i] lands exactly on targets[i] (unit vectors,
// distinct). Each landmark travels from its point to its target along the
// great circle, bowed to its left (so that two landmarks trading places
// pass each other instead of meeting). The way is cut into steps, each a
// smooth field interpolating the landmarks' moves (Gaussian radial basis
// functions, each as wide as a share of the distance to the nearest other
// landmark) kept so gentle that it is one to one on the sphere; the
// composition of the steps, a fold-free map of the sphere onto itself
// that takes every landmark to its target, is applied to every point.
// Where a face of the mesh is too large for the map's bends and comes out
// folded (isFolded, the one fold rule), it is bisected across its longest
// side in the warped map, after the faces beyond that side that have
// longer sides of their own (so that warped faces keep their angles
// however often they are split), at
// the middle of the edge (in `mesh`, in `alsoPositions`, a second copy of
// the mesh's positions, and on the sphere, where each new point is mapped
// too), until no face is folded; new vertices are appended, existing indices stay
// valid and the surface keeps its shape. Returns true with every landmark
// at its target bit for bit and no face folded; false, with the mesh and
// the points as they were and warp.failedLandmark the landmark that could
// not be carried (whose field became too narrow, or nearest a face that
// stays folded). Runs on one thread.
bool warpSphereMap(TriangleMesh& mesh, Vec3dArray& alsoPositions, const IntArray& landmarkVertices,
                   const Vec3dArray& targets, Vec3dArray& spherePoints, LandmarkWarp& warp);

// The point at `share` (0..1) of the way warpSphereMap carries a landmark
// from unit vector `start` to unit vector `target`: the great circle bowed
// to its left. Share 1 gives `target` bit for bit.
Vec3d computeLandmarkWayPoint(Vec3d start, Vec3d target, double share);

// Longest sphere chord of a face edge that warpSphereMap handles well: a
// longer face spans too much of the field for its corners to stand for it.
constexpr double kLongestWarpEdge = 0.1;

// Splits every edge of the spherical map `spherePoints` of `mesh` whose
// chord on the sphere is longer than `longest`, at its middle, until none
// is: the new vertex lies at the middle of the edge in the mesh (and in
// `alsoPositions`, a second copy of the mesh's positions, such as the same
// mesh in other coordinates) and at the normalised sum of its ends on the
// sphere, so the surface keeps its shape and every face stays positively
// oriented. New vertices are appended; existing indices stay valid.
// Returns the number of vertices added.
int refineLongMapEdges(TriangleMesh& mesh, Vec3dArray& alsoPositions, Vec3dArray& spherePoints,
                       double longest);

#pragma once

#include <string>

#include "core/vec3d.h"
#include "mesh/mesh.h"

// Making two meshes' spherical maps agree on where features are: the
// meshes are turned so that their principal axes coincide, each map is
// centred so that the surface's area is balanced about the sphere's centre
// and then turned so that sphere directions agree with the directions of
// the surface from its centre.

// A rotation of space, applied as matrix times column vector.
struct Rotation {
  double m[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
};

Vec3d rotateVector(const Rotation& rotation, Vec3d v);

// first, then second: the matrix second * first.
Rotation chainRotations(const Rotation& first, const Rotation& second);

// The opposite turn (the transposed matrix).
Rotation invertRotation(const Rotation& rotation);

// Turns about x by degrees.x, then about y by degrees.y, then about z by
// degrees.z (right-handed, counter-clockwise looking down each axis).
Rotation makeRotationFromDegrees(Vec3d degrees);

// Applies `rotation` to every point.
void rotatePoints(const Rotation& rotation, Vec3dArray& points);

// The rotation that turns `moving` so that its principal axes of surface
// area lie along those of `fixed`, smallest on smallest. Of the four
// rotations that do so, the one whose turned surface lies closest to
// `fixed` (mean squared distance between area samples of the two, both
// ways) is chosen. Both meshes are expected centred on their area
// centroid and of similar size (normalised).
Rotation computeAxisAlignment(const TriangleMesh& fixed, const TriangleMesh& moving);

// The turn about the y axis (up) that best lays `moving` onto `fixed`
// while both keep standing on y: of the four quarter turns apart that put
// the larger horizontal principal axis of `moving` (of the surface's
// second moment in x and z) along that of `fixed`, the one whose turned
// surface lies closest to `fixed`, as computeAxisAlignment judges it.
// Both meshes are expected centred and of similar size (normalised).
Rotation computeUprightAlignment(const TriangleMesh& fixed, const TriangleMesh& moving);

// Why centreSphereMap stopped.
enum class CentringStop {
  kCentred,      // the area centroid is within kCentredOffset of the centre
  kStepLimit,    // kMaxCentringSteps steps were taken
  kFoldsFaces,   // every step that brings the centroid closer, down to the
                 // shortest, folds faces that cannot be turned back
  kNoCloser,     // no step, down to the shortest, brings the centroid closer
};

// centreSphereMap aims for this offset of the area centroid and takes at
// most so many steps; a map whose centroid ends within kCentringGoal of the
// centre counts as centred.
constexpr double kCentredOffset = 1e-9;
constexpr int kMaxCentringSteps = 200;
constexpr double kCentringGoal = 1e-6;

// What centreSphereMap did.
struct MapCentring {
  double startOffset = 0.0;    // distance of the area centroid from the centre before
  double endOffset = 0.0;      // and after
  int stepCount = 0;           // Moebius transformations applied
  int unfoldedVertexCount = 0; // vertex moves that turned back faces a step folded
  CentringStop stop = CentringStop::kCentred;
  int blockingFaceCount = 0;   // with kFoldsFaces: faces the shortest step folded for good
};

// Moves the points of the spherical map `spherePoints` of `mesh` over the
// sphere by Moebius transformations (conformal, orientation-preserving)
// until the area centroid, each vertex's point weighted by a third of the
// surface area of its faces, lies at the sphere's centre (within
// kCentredOffset). Each step aims at the centre by Newton's rule: the
// transformation x -> x - 2 (I - x x^T) c to first order moves the
// centroid by -2 (I - M) c, M the area-weighted mean of x x^T, so the step
// takes c = (I - M)^-1 g / 2 for the centroid g, at most 0.5 long, halved
// until the centroid comes closer (from twice the share the step before
// needed; the longer shares only when none of those serves). A step can fold a face
// that is a sliver on the sphere (one point almost on the great circle
// through the other two) even though it keeps circles' orientation; such
// a face is turned back by moving one of its corners towards the centroid
// of its ring, as far as its other faces stay positive. A step whose folds
// cannot all be turned back is shortened. The map is never left with more
// folded faces than it had. `stop` says why it ended.
MapCentring centreSphereMap(const TriangleMesh& mesh, Vec3dArray& spherePoints);

// One line on how centring ended short of kCentringGoal, for example
// "centring stopped at 0.0415 after 58 steps: every step that brings the
// centroid closer folds 1 face that cannot be turned back"; empty when
// the centroid ended within kCentringGoal.
std::string describeCentringStop(const MapCentring& centring);

// The rotation R that best turns the map towards the surface: it maximises
// the sum over vertices of their area weight times R s . p / |p|, with s
// the vertex's sphere point and p its position (the surface's centre at
// the origin). Vertices at the origin do not count.
Rotation computeMapRotation(const TriangleMesh& mesh, const Vec3dArray& spherePoints);

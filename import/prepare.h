#pragma once

#include <string>
#include <vector>

#include "core/vec3d.h"
#include "import/correspondence.h"
#include "import/pose.h"
#include "import/landmark_warp.h"
#include "import/sampling.h"
#include "mesh/mesh.h"

// How two meshes are brought into one scene.
struct CorrespondenceOptions {
  UpAxis up[2] = {UpAxis::kPlusY, UpAxis::kPlusY}; // axis of each input that points up
  bool keepUpright = false;     // align B by a turn about the up axis only
  Vec3d rotateADegrees;         // turn of A once it stands up (makeRotationFromDegrees)
  Vec3d rotateBDegrees;         // turn of B after the automatic alignment
  bool keepCoordinates = false; // sample both in their input coordinates
  // Landmarks: vertex i of A (landmarkVertices[0][i], an index into that
  // input's positions) corresponds to vertex i of B; empty for none.
  IntArray landmarkVertices[2];
  std::vector<std::string> landmarkNames; // one per landmark, for messages
};

// One input: a checked closed genus-0 mesh and its fold-free spherical map
// (one unit vector per position), both as the mesh module gives them.
struct MeshWithMap {
  TriangleMesh mesh;
  Vec3dArray spherePoints;
};

// What prepareShapes did to each shape (index 0 for A, 1 for B).
struct CorrespondenceReport {
  Rotation alignment;            // turn of normalised B onto normalised A, before rotateBDegrees
  MapCentring centring[2];
  Rotation mapRotation[2];       // turn of each centred map towards its surface
  int foldedFaceCount[2] = {0, 0}; // of each final map; sampling needs 0
  bool landmarkAlignment = false; // B turned onto A by the landmarks
  LandmarkWarp warp[2];            // of each map onto the landmarks' meeting points
  double meetingShare = 0.0;       // share of each landmark's way from B's map to A's that
                                   // B's map is warped
  int refinedVertexCount[2] = {0, 0}; // added to each shape where its map's faces were too
                                      // long to warp (the warp's own splits are in
                                      // warp[s].splitVertexCount)
  Vec3dArray landmarkDirections;   // per landmark: where A's final map puts it, turned
  DoubleArray sphereResiduals;     // per landmark: distance between its two final map points
};

// Makes the two maps agree: both meshes are normalised (centred and scaled
// as the mesh module does) and stood up (each turned by makeUpTurn of its
// up axis), A is turned by rotateADegrees, B is turned so that its
// principal axes lie along A's (computeAxisAlignment; with keepUpright,
// about the up axis only, computeUprightAlignment) and then by
// rotateBDegrees, so both turns act in the viewer's axes; each map is
// centred (centreSphereMap) and turned towards its normalised surface
// (computeMapRotation), the two maps side by side on two threads. The shapes are sampled in those normalised
// coordinates; with keepCoordinates, in the input coordinates instead,
// while the maps stay exactly as computed from the normalised copies (so
// the correspondence is the same either way).
// With landmarks, B is turned onto A by the landmarks' positions
// (fitLandmarkRotation; where they leave part of the turn open, as one
// pair does, the principal axes settle it), B's map is turned so that its landmarks lie nearest A's
// (seeded by computeMapRotation where one pair does not settle the turn),
// and then both maps, after their long faces are split (refineLongMapEdges),
// are warped (warpSphereMap, which may split more faces; each mesh in the
// scene, in either coordinates, is the split one) so that every pair of
// landmarks meets on the way from B's landmark to A's
// (computeLandmarkWayPoint): halfway, or, where one map cannot be warped
// that far, nearer that map's landmarks (up to kMeetingAttempts tries, each
// halving the shares both maps might reach), the two warps side by side on
// two threads; a warp that fails gives "landmarks: NAME OF A OR B: landmark "NAME":
// cannot be carried onto its partner without folding the map". Fills `shapes` with the
// meshes in scene coordinates, their vertex normals and the locators of
// the final maps. Returns false with the mesh module's one-line message
// when a mesh cannot be normalised (`names` are the two inputs' names).
bool prepareShapes(const MeshWithMap inputs[2], const std::string names[2],
                   const CorrespondenceOptions& options, MappedShape shapes[2],
                   CorrespondenceReport& report, std::string& error);

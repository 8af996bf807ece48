#pragma once

#include "core/vec3d.h"

// Carrying chosen vertices of a spherical map onto given points of the
// sphere without folding a face.

constexpr int kNoLandmark = -1;

// What warpSphereMap did.
struct LandmarkWarp {
  int stepCount = 0;          // accepted steps of the flow
  int shortenedCount = 0;     // steps halved because they would fold a face
  int failedLandmark = kNoLandmark; // landmark that could not be carried, or kNoLandmark
};

// Moves the points `spherePoints` of a spherical map (unit vectors, faces
// `triangles` wound so that det(a, b, c) > 0, none folded) so that vertex
// landmarkVertices[i] lands exactly on targets[i] (unit vectors, distinct).
// Each landmark travels from its point to its target along the great
// circle, bowed to its left (so that two landmarks trading places pass
// each other instead of meeting), in small steps; each step moves every
// point by a smooth field interpolating the landmarks' moves (Gaussian
// radial basis functions, each as wide as a share of the distance to the
// nearest other landmark), and is halved while it would fold a face
// (det <= 0, as countFoldedFaces counts). Returns true with every landmark
// at its target bit for bit; false, with the points as they were and
// warp.failedLandmark the index of the landmark farthest from its target,
// when a step would have to become too short. Runs on one thread; the
// points may be used on other threads once it returns.
bool warpSphereMap(const IntArray& triangles, const IntArray& landmarkVertices,
                   const Vec3dArray& targets, Vec3dArray& spherePoints, LandmarkWarp& warp);

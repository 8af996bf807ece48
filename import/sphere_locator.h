#pragma once

#include <vector>

#include "core/vec3d.h"

// Point location in a triangulation of the unit sphere: the spherical map
// of a closed genus-0 mesh, no face folded (isFolded, core/fold.h). A
// direction lies in the face whose three edge planes all have it on their
// inner side; its weights are those of the point where the ray meets the
// face's plane, so equal directions give equal weights.
// The walk reads the faces and points in an order of their own
// ("packed"): sorted along a curve that fills each cube face, so that
// faces and points near on the sphere lie near in memory; on maps of
// millions of faces a walk then reads a few cache lines per step instead
// of scattering over the whole map.
struct SphereLocator {
  IntArray neighbours;     // per face and corner k: the face across the edge opposite corner k
                           // (MeshConnectivity::acrossEdge)
  int cellResolution = 0;  // cells along each edge of each cube face of the start table
  IntArray cellFaces;      // start face of every cell of the six cube faces, packed
  Vec3dArray packedPoints;  // the map's unit points, packed
  IntArray packedTriangles; // three packed points per packed face
  IntArray packedNeighbours; // three packed faces per packed face, as in neighbours
  IntArray faceOfPacked;   // the face each packed face is
  IntArray packedOfFace;   // and the other way
};

// Where a direction lies: the face and the weights of its three corners,
// each in [0, 1], summing to 1.
struct SpherePosition {
  int face = 0;
  double weights[3] = {1.0, 0.0, 0.0};
};

// Builds the locator of the spherical map `points` (one unit vector per
// vertex) of the faces `triangles`. Expects a closed manifold
// triangulation: every edge in exactly two faces, once each way.
SphereLocator makeSphereLocator(const Vec3dArray& points, const IntArray& triangles);

// Locates `direction` (any non-zero vector) by walking from a face near it
// across the edges it lies beyond: the edge it lies farthest beyond, and,
// when that walk circles (around a vertex of long slivers) instead of
// arriving, then one of them picked by a fixed pseudo-random sequence. The
// result depends only on the direction, never on earlier calls. Falls back
// to a search of every face when neither walk ends (as in maps with folded
// faces) and then gives the face with the largest smallest weight.
SpherePosition locateOnSphere(const SphereLocator& locator, Vec3d direction);
